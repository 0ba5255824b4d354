#include "placelisting.h"

#include "mediumcall.h"
#include "platformfile.h"

#include <QDir>
#include <QTimer>

#include <algorithm>

namespace {

PlaceListing::Answer readPlace(const PlaceListing::Choice &choice, const QString &fallback,
                               MediumProgress *progress)
{
    PlaceListing::Answer answer;
    QString place = choice.directory;
    if (choice.asked == PlaceListing::Asked::Start) {
        place = FileBrowsing::startDirectory(&answer.why);
        progress->beat(); // its medium answered where the program is
    }
    answer.listing = FileBrowsing::listDirectory(place, fallback, progress);
    return answer;
}

// The name under which a listing's call waits: choices of the same place share it.
QString placeKey(const PlaceListing::Choice &choice, const QString &fallback)
{
    if (choice.asked == PlaceListing::Asked::Start)
        return {};
    return choice.directory + u'\n' + fallback;
}

} // namespace

QString placeName(const PlaceListing::Choice &choice)
{
    switch (choice.asked) {
    case PlaceListing::Asked::Start:
        return QStringLiteral("起動したときのフォルダー");
    case PlaceListing::Asked::Drive:
        return QStringLiteral("ドライブ %1").arg(QDir::toNativeSeparators(choice.driveRoot));
    case PlaceListing::Asked::Folder:
        break;
    }
    return QStringLiteral("フォルダー %1").arg(QDir::toNativeSeparators(choice.directory));
}

PlaceListing::PlaceListing(int silenceMs, QObject *parent)
    : PlaceListing(readPlace, silenceMs, parent)
{}

PlaceListing::PlaceListing(Reader reader, int silenceMs, QObject *parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_silenceMs(silenceMs)
    , m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &PlaceListing::checkSilence);
}

void PlaceListing::chooseStart()
{
    choose({Asked::Start, {}, {}}, {});
}

void PlaceListing::chooseDrive(const QString &root, const QString &directory)
{
    choose({Asked::Drive, directory, root}, root);
}

void PlaceListing::chooseFolder(const QString &directory, const QString &driveRoot)
{
    choose({Asked::Folder, directory, driveRoot}, {});
}

void PlaceListing::choose(const Choice &choice, const QString &fallback)
{
    endSilence();
    const quint64 number = ++m_number;
    const QString key = placeKey(choice, fallback);
    std::shared_ptr<Call> &call = m_calls[key];
    if (!call) {
        call = std::make_shared<Call>();
        call->placeName = placeName(choice);
        MediumCall::start(
            this,
            [reader = m_reader, choice, fallback, progress = call->progress] {
                return reader(choice, fallback, progress.get());
            },
            [this, key, call](const Answer &answer) {
                if (m_calls.value(key) == call)
                    m_calls.remove(key);
                this->answer(call, answer);
            });
    }
    call->number = number;
    m_pending = Waiting{choice, call->progress, {}};
    m_pending->sinceChosen.start();
    m_deadline->start(m_silenceMs);
}

void PlaceListing::leave()
{
    ++m_number;
    m_pending.reset();
    m_deadline->stop();
    endSilence();
}

// Shows the answer of the latest choice, even after it was said not to answer; drops any other.
void PlaceListing::answer(const std::shared_ptr<Call> &call, const Answer &answer)
{
    if (call->number != m_number)
        return;
    const Choice choice = m_pending ? m_pending->choice : m_silentChoice.value_or(Choice{});
    m_pending.reset();
    m_deadline->stop();
    endSilence();
    const FileBrowsing::Listing &listing = answer.listing;
    if (listing.entries.isEmpty()) {
        QStringList said{answer.why, listing.reason};
        said.removeAll(QString());
        emit notListed(said.join(QStringLiteral("\n\n")));
        return;
    }
    emit listed(listing, choice);
    if (!answer.why.isEmpty())
        emit note(answer.why);
}

// Each answer of the medium starts the time anew; the place is said not to answer only once
// nothing at all has come for the whole time since the last answer, or since it was chosen. Once
// the medium has given its last answer, the rest is the listing's own work.
void PlaceListing::checkSilence()
{
    if (!m_pending || m_pending->progress->finished())
        return;
    const qint64 silent
        = std::min(m_pending->progress->silentMs(), m_pending->sinceChosen.elapsed());
    if (silent < m_silenceMs)
        m_deadline->start(int(m_silenceMs - silent));
    else
        sayNotAnswering();
}

void PlaceListing::sayNotAnswering()
{
    const Waiting waited = *std::exchange(m_pending, std::nullopt);
    m_silentChoice = waited.choice;
    const QString place = placeName(waited.choice);
    QString message;
    if (const Call *ahead = callWaitedBehind(*waited.progress))
        message = QStringLiteral("%1 を読めずにいます。応答しない%2 を読み終えるまで、ほかの"
                                 "フォルダーも読めません（Wine の上では、フォルダーは一つずつ"
                                 "読まれます）。%2 が応答すれば表示します。")
                      .arg(place, ahead->placeName);
    else if (waited.choice.asked == Asked::Start)
        message = QStringLiteral("起動したときのフォルダーが応答しません。"
                                 "応答があれば表示します。ほかのドライブも選べます。");
    else
        message = QStringLiteral("%1 が応答しません。応答があれば表示します。").arg(place);
    emit silent(message);
}

// Where the system reads one directory at a time in a process (Wine), a listing that is silent
// inside its read may only wait behind the read of another place that does not answer: that
// call, if any. Such a place is never said not to answer itself.
const PlaceListing::Call *PlaceListing::callWaitedBehind(const MediumProgress &progress) const
{
    if (!PlatformFile::directoryReadsWaitForEachOther() || !progress.readingDirectory())
        return nullptr;
    const Call *longestSilent = nullptr;
    for (const auto &call : m_calls) {
        if (call->progress.get() != &progress && call->progress->readingDirectory()
            && (!longestSilent || call->progress->silentMs() > longestSilent->progress->silentMs()))
            longestSilent = call.get();
    }
    return longestSilent;
}

void PlaceListing::endSilence()
{
    if (std::exchange(m_silentChoice, std::nullopt))
        emit silenceOver();
}
