#pragma once

#include "filebrowsing.h"
#include "mediumprogress.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The listing of the drive or folder that the user chooses in the file selection window, off the
// interface thread: which answer is shown, which is dropped, and when a place is said not to
// answer. The window only asks and draws what the signals say.
//
// - Each choice replaces the one before: only the latest choice's answer is shown.
// - A place chosen again while its call has not come back waits for that call.
// - A place that gives no answer at all for SilenceMs is said not to answer (silent()); the lists
//   stay as they were, and its answer, should it come while nothing newer was chosen, is shown all
//   the same.
// - Once the user has moved on (leave()), nothing chosen before is shown, however late it answers.
class PlaceListing final : public QObject
{
    Q_OBJECT

public:
    enum class Asked { Start, Drive, Folder };
    struct Choice
    {
        Asked asked = Asked::Folder;
        QString directory; // empty for the start folder, which is found by the call
        QString driveRoot; // the drive chosen, or the one shown when a folder was
    };
    // A listing, and where it was started when the program's start place had to be found first:
    // even the current folder's path can wait on its medium.
    struct Answer
    {
        FileBrowsing::Listing listing;
        QString why;
    };
    // Reads a place, on a thread of its own: the directory (or the start folder) and, where the
    // directory is gone, the fallback; each answer of the medium beats `progress`.
    using Reader = std::function<Answer(const Choice &choice, const QString &fallback,
                                        MediumProgress *progress)>;

    // How long a drive or folder may give no answer at all before it is said not to answer. Each
    // answer starts the time anew: a slow share answers every few seconds and is listed, however
    // long the whole listing takes.
    static constexpr int SilenceMs = 3000;

    // Says a place silent after `silenceMs` without an answer: SilenceMs for the window.
    PlaceListing(int silenceMs, QObject *parent);
    PlaceListing(Reader reader, int silenceMs, QObject *parent);

    // The folder the program was started in.
    void chooseStart();
    // A drive: `directory` is the folder to show on it, `root` its root if that folder is gone.
    void chooseDrive(const QString &root, const QString &directory);
    void chooseFolder(const QString &directory, const QString &driveRoot);
    // The user has moved on (to a file of the lists shown): the place chosen last is no longer
    // awaited, whether or not it has been said not to answer.
    void leave();

    // Whether the latest choice is awaited, not yet answered nor said not to answer.
    bool isWaiting() const { return m_pending.has_value(); }

signals:
    // The latest choice answered with a directory to show.
    void listed(const FileBrowsing::Listing &listing, const PlaceListing::Choice &choice);
    // The latest choice cannot be listed: the lists stay as they were, and this says why.
    void notListed(const QString &message);
    // Something true of a listing shown, such as why it is not the folder the program was started
    // in.
    void note(const QString &message);
    // The latest choice has given no answer for the silence time.
    void silent(const QString &message);
    // What silent() said is no longer true: the place answered, or it is no longer awaited.
    void silenceOver();

private:
    struct Call
    {
        std::shared_ptr<MediumProgress> progress = std::make_shared<MediumProgress>();
        quint64 number = 0; // the latest choice that waits for it
        QString placeName;
    };
    struct Waiting
    {
        Choice choice;
        std::shared_ptr<MediumProgress> progress;
        QElapsedTimer sinceChosen; // a choice made again waits its own time
    };

    void choose(const Choice &choice, const QString &fallback);
    void answer(const std::shared_ptr<Call> &call, const Answer &answer);
    void checkSilence();
    void sayNotAnswering();
    const Call *callWaitedBehind(const MediumProgress &progress) const;
    void endSilence();

    Reader m_reader;
    int m_silenceMs;
    // Each choice gets the next number; an answer to anything but the latest choice is dropped.
    quint64 m_number = 0;
    std::optional<Waiting> m_pending;
    // The latest choice once said not to answer: its answer is still shown should it come.
    std::optional<Choice> m_silentChoice;
    // The calls that have not come back, by the place they list.
    QHash<QString, std::shared_ptr<Call>> m_calls;
    QTimer *m_deadline;
};

// How messages name a chosen place.
QString placeName(const PlaceListing::Choice &choice);
