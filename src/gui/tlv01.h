#pragma once

#include "drivelist.h"
#include "filebrowsing.h"
#include "placelisting.h"
#include "saveplaces.h"
#include "tlvwindow.h"

#include <QPointer>

QT_BEGIN_NAMESPACE
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
QT_END_NAMESPACE

struct TLV_M;

// The start window: choose a drive, a directory and a save, see its full path and confirm it.
class NameLabel;
class RowFeed;

class TLV01 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV01(TLV_M &module, QWidget *parent = nullptr);

    // The directory the directory list stands in; empty until the first listing has arrived.
    QString currentDirectory() const { return m_directory; }

    // Whether a drive or folder is being listed, the lists showing the previous one meanwhile, or
    // the start folder is yet to be (it is listed once the window is on screen), or the lists are
    // still being filled.
    bool isListing() const;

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
    void fillLists();
    void askDrivesFurther();
    void fillDrives();
    void askDriveLabels();
    void findWinePrefixes();
    void showPrefixDrives();
    void showListing(const FileBrowsing::Listing &listing, const PlaceListing::Choice &choice);
    void keepListsShown();
    void sayListProblem(const QString &message);
    void saySilence(const QString &message);
    void endSilenceMessage();
    void selectShownDrive();
    void highlightShownDirectory();
    void fillDirectoryList();
    void openDirectoryEntry(QListWidgetItem *item);

    TLV_M &m_module;
    DriveList *m_drives; // the drive list's entries
    SavePlaces::PrefixFinder *m_prefixFinder = nullptr;
    QString m_directory;
    QList<FileBrowsing::DirectoryEntry> m_entries; // of the directory, its chain from the root
    QList<FileBrowsing::ListedSave> m_saves;
    QString m_driveRoot;               // of the drive whose lists are on screen
    bool m_listsAsked = false;         // the drives and the start folder
    bool m_drivesAskedFurther = false; // their names and the Wine prefixes' drives
    PlaceListing *m_listing;
    RowFeed *m_folderFeed;
    RowFeed *m_saveFeed;
    QPointer<QMessageBox> m_silenceMessage; // says that the place chosen does not answer

    QLabel *Label1;
    QComboBox *Drive1;
    QListWidget *Dir1;
    QListWidget *File1;
    NameLabel *Label2;
    QLabel *Label4;
    QLabel *Label3;
    QPushButton *Command1;
    QPushButton *Command2;
};
