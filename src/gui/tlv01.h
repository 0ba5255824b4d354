#pragma once

#include "filebrowsing.h"
#include "saveplaces.h"
#include "tlvwindow.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QTimer;
QT_END_NAMESPACE

struct TLV_M;

// The start window: choose a drive, a directory and a save, see its full path and confirm it.
class TLV01 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV01(TLV_M &module, QWidget *parent = nullptr);

    // The directory the directory list stands in; empty until the first listing has arrived.
    QString currentDirectory() const { return m_directory; }

    // Whether a drive or folder is being listed, the lists showing the previous one meanwhile, or
    // the start folder is yet to be: it is listed once the window is on screen.
    bool isListing() const { return m_pending.has_value() || !m_listsAsked; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void Command1_Click();
    void Command2_Click();

private:
    // What a listing under way was asked for, so that its answer (or its silence) is put right.
    enum class Asked { Start, Drive, Folder };
    // A listing on its way: one call to the medium, which every choice of the same place made
    // before it comes back waits for, rather than starting another.
    struct ListingCall
    {
        std::shared_ptr<MediumProgress> progress = std::make_shared<MediumProgress>();
        quint64 number = 0; // the latest choice that waits for it
        QString placeName;  // as messages name it: "ドライブ X:¥"
    };
    struct PendingListing
    {
        quint64 number = 0;
        Asked asked = Asked::Folder;
        QString directory;
        QString driveRoot; // the drive chosen, or the one shown when a folder was
        std::shared_ptr<MediumProgress> progress;
        QElapsedTimer sinceChosen; // a choice made again waits its own time
    };

    void fillLists();
    void askDrivesFurther();
    void fillDrives();
    void askDriveLabels();
    void findWinePrefixes();
    void showPrefixDrives();
    void listStartDirectory();
    void startListing(Asked asked, const QString &directory, const QString &fallback,
                      const QString &driveRoot);
    void showListing(const FileBrowsing::Listing &listing, const QString &why);
    void checkListingAnswers();
    void listingTimedOut();
    QString placeName(Asked asked, const QString &directory, const QString &driveRoot) const;
    const ListingCall *callWaitedBehind() const;
    void abandonListing();
    void selectShownDrive();
    void highlightShownDirectory();
    void fillDirectoryList();
    QList<FileBrowsing::Volume> everyDrive() const;
    bool isPrefixDrive(const QString &root) const;
    QString driveRootOf(const QString &directory);
    void openDirectoryEntry(QListWidgetItem *item);

    TLV_M &m_module;
    QList<FileBrowsing::Volume> m_volumes; // the mount points, and places started in
    SavePlaces::PrefixFinder *m_prefixFinder = nullptr;
    QList<SavePlaces::Drive> m_prefixDrives;
    QString m_directory;
    QList<FileBrowsing::DirectoryEntry> m_entries; // of the directory, its chain from the root
    QList<FileBrowsing::ListedSave> m_saves;
    QString m_driveRoot; // of the drive whose lists are on screen
    QHash<QString, QString> m_lastDirectoryOnDrive;
    bool m_listsAsked = false;         // the drives and the start folder
    bool m_drivesAskedFurther = false; // their names and the Wine prefixes' drives
    // Each choice of a drive or folder gets the next number; an answer to anything but the latest
    // choice is dropped. The answer to the latest is shown even after the window has said that the
    // drive or folder does not answer.
    quint64 m_listingNumber = 0;
    std::optional<PendingListing> m_pending;
    // The choice that last went unanswered, for its answer should it come late.
    PendingListing m_lastChoice;
    // The calls that have not come back, by the place they list.
    QHash<QString, std::shared_ptr<ListingCall>> m_listingCalls;
    QTimer *m_listingDeadline;

    QLabel *Label1;
    QComboBox *Drive1;
    QListWidget *Dir1;
    QListWidget *File1;
    QLabel *Label2;
    QLabel *Label4;
    QLabel *Label3;
    QPushButton *Command1;
    QPushButton *Command2;
};
