#include "tlv01.h"

#include "filebrowsing.h"
#include "listbox.h"
#include "mediumwait.h"
#include "nametext.h"
#include "notices.h"
#include "platformfile.h"
#include "programidentity.h"
#include "savefile.h"
#include "tlv02.h"
#include "tlv07.h"
#include "tlv_m.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <utility>

namespace {

constexpr int PathRole = Qt::UserRole;

// The file list, in which only the user's own choice selects a file. Qt makes the first row of a
// list current when the focus enters it; here the focus alone marks no row, so that the first
// arrow key, Home or End, or a typed first letter selects a file as in any list.
class FileList final : public ListBox
{
public:
    using ListBox::ListBox;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        const bool hadCurrent = currentIndex().isValid();
        QListWidget::focusInEvent(event);
        if (!hadCurrent && selectedItems().isEmpty())
            selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // With no current row Qt goes to the first row whatever the key; End goes to the last.
        if (action == MoveEnd && !currentIndex().isValid() && count() > 0)
            return indexFromItem(item(count() - 1));
        return QListWidget::moveCursor(action, modifiers);
    }
};

} // namespace

TLV01::TLV01(TLV_M &module, QWidget *parent)
    : TlvWindow(parent, QStringLiteral(TALVERO_CAPTION), 4830, 5730)
    , m_module(module)
{
    Label1 = makeLabel(QStringLiteral("Label1"),
                       QStringLiteral("タルヴェロのデータを指定してください。"),
                       twipsRect(120, 120, 4575, 255));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);

    Drive1 = place(new QComboBox(this), QStringLiteral("Drive1"), twipsRect(240, 480, 4335, 300));
    Drive1->setAccessibleName(QStringLiteral("ドライブ"));
    m_drives = new DriveList(this);
    Drive1->setModel(m_drives);
    Dir1 = place(new ListBox(this), QStringLiteral("Dir1"), twipsRect(240, 960, 4335, 1350));
    Dir1->setAccessibleName(QStringLiteral("フォルダー"));
    Dir1->setIconSize(QSize(16, 16));
    Dir1->setItemDelegate(new NameListDelegate(Dir1));
    File1 = place(new FileList(this), QStringLiteral("File1"), twipsRect(240, 2520, 4335, 810));
    File1->setAccessibleName(QStringLiteral("セーブファイル"));
    File1->setItemDelegate(new NameListDelegate(File1));
    m_folderFeed = new RowFeed(Dir1);
    m_saveFeed = new RowFeed(File1);

    // The path, which "ＯＫ！" reads back whole; a long one is drawn with its middle shortened.
    Label2
        = place(new NameLabel({}, this), QStringLiteral("Label2"), twipsRect(240, 3480, 4335, 855));
    Label2->setAccessibleDescription(QStringLiteral("読み込むファイルのパス"));
    // Under the path, when the file is the copy that Windows keeps for the game in the
    // VirtualStore and that the game reads instead of the file in the folder listed; never part
    // of the path that "ＯＫ！" reads back.
    Label4 = makeLabel(QStringLiteral("Label4"),
                       QStringLiteral("（ゲームが使う VirtualStore のコピーです）"),
                       twipsRect(240, 4335, 4335, 225));
    Label4->hide();
    Label3 = makeLabel(QStringLiteral("Label3"),
                       QStringLiteral("上記のファイルを読み込みます。いいですか？"),
                       twipsRect(240, 4560, 4335, 255));
    Label3->hide();
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("ＯＫ！"),
                          twipsRect(360, 4920, 1095, 615));
    Command1->hide();
    Command2 = makeButton(QStringLiteral("Command2"), QStringLiteral("終わる"),
                          twipsRect(1800, 4920, 1095, 615));

    // The directory list comes before the drive list.
    setFocusOrder({Dir1, Drive1, File1, Command2, Command1});

    m_listing = new PlaceListing(PlaceListing::SilenceMs, this);
    connect(m_listing, &PlaceListing::listed, this, &TLV01::showListing);
    connect(m_listing, &PlaceListing::notListed, this, [this](const QString &message) {
        keepListsShown();
        askDrivesFurther(); // once the first listing has answered, or gone silent
        sayListProblem(message);
    });
    connect(m_listing, &PlaceListing::note, this, &TLV01::sayListProblem);
    connect(m_listing, &PlaceListing::silent, this, &TLV01::saySilence);
    connect(m_listing, &PlaceListing::silenceOver, this, &TLV01::endSilenceMessage);

    // The window shows at once, with empty lists; they fill once it is on screen, as the drives
    // and folders answer (see paintEvent()).

    // The drive list's popup, while open, keeps its entries where they are (see eventFilter()).
    Drive1->view()->window()->installEventFilter(this);
    connect(Drive1, &QComboBox::currentIndexChanged, this, &TLV01::Drive1_Change);
    connect(Dir1, &QListWidget::itemActivated, this, &TLV01::openDirectoryEntry);
    // A file is chosen when the user selects it, not when a row merely becomes current.
    connect(File1, &QListWidget::itemSelectionChanged, this, &TLV01::File1_Click);
    connect(Command1, &QPushButton::clicked, this, &TLV01::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TLV01::Command2_Click);
    Form_Load();
}

bool TLV01::isListing() const
{
    return m_listing->isWaiting() || !m_listsAsked || m_folderFeed->isFeeding()
           || m_saveFeed->isFeeding();
}

void TLV01::Form_Load()
{
    centreOnScreen();
    Dir1->setFocus();
}

void TLV01::fillDrives()
{
    // Read once, from what the system knows without asking any medium: the window lists the
    // drives it found when it opened. Their names follow as each drive answers.
    const QSignalBlocker blocker(Drive1);
    m_drives->setVolumes(FileBrowsing::volumes());
    Drive1->setCurrentIndex(-1);
}

void TLV01::paintEvent(QPaintEvent *event)
{
    TlvWindow::paintEvent(event);
    // The first frame shows the window alone: the start folder's listing and the drives are asked
    // once it is drawn, so that neither the listing's thread nor its answer holds it up. The lists
    // fill a moment later.
    if (!m_listsAsked)
        QMetaObject::invokeMethod(this, &TLV01::fillLists, Qt::QueuedConnection);
}

void TLV01::fillLists()
{
    if (std::exchange(m_listsAsked, true))
        return; // a frame drawn before the first call came asked again
    // The start folder first, as the program was started in it, if its path can be known: its
    // listing reads on while the drive list is filled. Its answer comes through the event loop,
    // once the drives are in the list.
    m_listing->chooseStart();
    fillDrives();
}

// The drives' names and the Wine prefixes' drives are asked once the first listing has come back
// or been said not to answer: the listing the user waits for reads without six other calls on the
// disks and the processor beside it, and a start folder that does not answer delays them only until
// the window says so.
void TLV01::askDrivesFurther()
{
    if (std::exchange(m_drivesAskedFurther, true))
        return;
    askDriveLabels();
    findWinePrefixes();
}

void TLV01::askDriveLabels()
{
    // The mount points: the prefixes' drives, which follow them, have no label of their own.
    for (int row = 0; row < m_drives->rowCount() - m_drives->prefixDriveCount(); ++row) {
        const QString root = m_drives->rootAt(row);
        MediumCall::start(
            this, [root] { return FileBrowsing::volumeLabel(root); },
            [this, root](const QString &label) { m_drives->setLabel(root, label); });
    }
}

// The drives of the Wine prefixes in the home folder follow the mount points, in their own order
// whatever place answers first; each place is asked on its own (see SavePlaces::PrefixFinder).
void TLV01::findWinePrefixes()
{
    if (!SavePlaces::looksForPrefixes())
        return;
    m_prefixFinder
        = new SavePlaces::PrefixFinder(QDir::homePath(), qEnvironmentVariable("WINEPREFIX"), this);
    connect(m_prefixFinder, &SavePlaces::PrefixFinder::drivesChanged, this,
            &TLV01::showPrefixDrives);
    m_prefixFinder->start();
}

// Puts the prefixes' drives after the mount points in the finder's order: the list changes only
// the rows that changed. While the user looks at the open list, nothing moves under the pointer:
// the entries found meanwhile join once it closes. Where the lists show a folder of a prefix's
// drive_c, as when the program was started in one, that drive is then shown.
void TLV01::showPrefixDrives()
{
    {
        const QSignalBlocker blocker(Drive1);
        const QString chosen = m_drives->rootAt(Drive1->currentIndex()); // may wait for its listing
        if (!Drive1->view()->isVisible())
            m_drives->letGo();
        if (m_prefixFinder)
            m_drives->setPrefixDrives(m_prefixFinder->drives()); // held while the list is open
        Drive1->setCurrentIndex(m_drives->rowOf(chosen));
    }
    if (m_directory.isEmpty() || m_listing->isWaiting())
        return;
    const QString root = m_drives->rootHolding(m_directory);
    if (root != m_driveRoot && m_drives->isPrefixDrive(root)) {
        m_driveRoot = root;
        m_drives->setShown(m_directory);
        fillDirectoryList();
        selectShownDrive();
    }
}

void TLV01::Drive1_Change()
{
    const QString root = m_drives->rootAt(Drive1->currentIndex());
    // The folder last shown on the drive, or its root when that folder is gone.
    m_listing->chooseDrive(root, m_drives->folderToShow(root));
}

void TLV01::openDirectoryEntry(QListWidgetItem *item)
{
    const QString directory = item->data(PathRole).toString();
    // The highlight stays on the folder whose saves are shown until the chosen one is listed.
    highlightShownDirectory();
    if (directory == m_directory)
        return;
    selectShownDrive(); // a folder of the lists shown, whatever drive was chosen meanwhile
    m_listing->chooseFolder(directory, m_driveRoot);
}

// Fills the lists with the answer and makes its directory the current one. Until then the lists
// go on showing the previous directory, and the window takes input as ever.
void TLV01::showListing(const FileBrowsing::Listing &listing, const PlaceListing::Choice &choice)
{
    m_directory = listing.directory;
    m_entries = listing.entries;
    if (choice.asked == PlaceListing::Asked::Drive) {
        m_driveRoot = choice.driveRoot;
    } else {
        const QSignalBlocker blocker(Drive1);
        m_driveRoot = m_drives->addDriveHolding(m_directory);
    }
    fillDirectoryList();
    selectShownDrive();
    m_drives->setShown(m_directory);
    m_saves = listing.saves;
    Dir1_Change();
    askDrivesFurther();
}

// The drive and folder whose lists are on screen stay chosen when another cannot be shown.
void TLV01::keepListsShown()
{
    selectShownDrive();
    highlightShownDirectory();
}

// The listing's messages come with answers that nobody waits for: they take no input away from
// the window, nor from a wait's notice (see showListProblem()).
void TLV01::sayListProblem(const QString &message)
{
    showListProblem(this, message);
}

// The drive or folder gave no answer for a while: the window says so and stays as it was, taking
// the message away once it is no longer true.
void TLV01::saySilence(const QString &message)
{
    keepListsShown();
    askDrivesFurther(); // once the first listing has answered, or gone silent
    endSilenceMessage();
    m_silenceMessage = showListProblem(this, message);
    m_silenceMessage->setObjectName(QStringLiteral("ListingSilence"));
}

void TLV01::endSilenceMessage()
{
    if (m_silenceMessage)
        m_silenceMessage->close();
}

// Highlights in the folder list the folder whose saves the file list shows, which ends the chain
// of open folders that leads the list.
void TLV01::highlightShownDirectory()
{
    for (int row = 0; row < Dir1->count(); ++row) {
        const QListWidgetItem *item = Dir1->item(row);
        if (!item->data(NameListDelegate::WholeNameRole).toBool())
            return;
        if (item->data(PathRole).toString() == m_directory) {
            Dir1->setCurrentRow(row);
            return;
        }
    }
}

// Fills the folder list with the shown directory's chain and subfolders; on a prefix's drive the
// chain starts at its drive_c, shown as "C:", rather than at the root of every folder above it.
void TLV01::fillDirectoryList()
{
    const QList<FileBrowsing::DirectoryEntry> entries
        = m_drives->isPrefixDrive(m_driveRoot)
              ? FileBrowsing::chainFrom(m_entries, m_driveRoot, SavePlaces::PrefixDriveLetter)
              : m_entries;
    // The program's own folder icons: the style's would have Qt load every image format first.
    const QIcon openIcon = programIcon(QStringLiteral("folder-open"));
    const QIcon closedIcon = programIcon(QStringLiteral("folder-closed"));
    // Made whole before it joins the list: a change to an item in a list makes the list look for it
    // among all its rows.
    const auto makeRow = [openIcon, closedIcon](const FileBrowsing::DirectoryEntry &entry) {
        auto *item = new QListWidgetItem(entry.open ? openIcon : closedIcon, entry.label);
        item->setData(PathRole, entry.path);
        item->setData(NameListDelegate::IndentRole, entry.depth);
        // The chain's names stay readable however deep it goes; the last is the directory itself.
        if (entry.open)
            item->setData(NameListDelegate::WholeNameRole, true);
        return item;
    };
    m_folderFeed->stop();
    Dir1->clear();
    // The chain at once, with the directory itself current; its subfolders follow.
    qsizetype chain = 0;
    for (; chain < entries.size() && entries[chain].open; ++chain)
        Dir1->addItem(makeRow(entries[chain]));
    Dir1->setCurrentRow(int(chain) - 1); // once: each change of the current row lays out the list
    m_folderFeed->feed(entries.size() - chain, [entries, chain, makeRow](qsizetype row) {
        return makeRow(entries[chain + row]);
    });
}

// Shows in the drive list the drive whose lists are on screen.
void TLV01::selectShownDrive()
{
    const QSignalBlocker blocker(Drive1);
    Drive1->setCurrentIndex(m_drives->rowOf(m_driveRoot));
}

void TLV01::Dir1_Change()
{
    // Refilling the list is no selection by the user; the path label keeps the last one. Each
    // row is the save of the same place in m_saves.
    const QSignalBlocker blocker(File1);
    m_saveFeed->stop();
    File1->clear();
    File1->setCurrentRow(-1);
    m_saveFeed->feed(m_saves.size(), [saves = m_saves](qsizetype row) {
        return new QListWidgetItem(saves[row].name);
    });
}

void TLV01::File1_Click()
{
    const auto selected = File1->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = File1->row(selected.first());
    if (row < 0 || row >= m_saves.size())
        return;
    const FileBrowsing::ListedSave &save = m_saves.at(row);
    // The path of the file that is opened, which for a VirtualStore copy is not in this folder.
    Label2->setPath(FileBrowsing::selectedFilePath(save.directory, save.name,
                                                   PlatformFile::fileNamesIgnoreCase()));
    // Said before the save, which writes such a copy where the save has none yet.
    const QString note = FileBrowsing::virtualStoreNote(save);
    Label4->setText(note);
    Label4->setVisible(!note.isEmpty());
    Label3->show();
    Command1->show();
}

void TLV01::Command1_Click()
{
    // The user has moved on from a drive or folder that has not answered yet, or that was said
    // not to answer: whatever it answers is dropped.
    if (m_listing->isWaiting())
        keepListsShown();
    m_listing->leave();
    m_module.state.SaveFilePath = Label2->text();
    const QString path = m_module.state.SaveFilePath;
    const std::optional<SignatureCheck> checked = waitToRead(
        this, QStringLiteral("確認しています…"), path, [path] { return checkSignature(path); });
    if (!checked)
        return; // the user stopped waiting, or the program ends
    const SignatureCheck &check = *checked;
    switch (check.outcome) {
    case SignatureOutcome::Save: {
        TLV02 menu(m_module, this);
        menu.exec();
        break;
    }
    case SignatureOutcome::NotSave: {
        TLV07 notice(this);
        notice.exec();
        break;
    }
    case SignatureOutcome::TooShort:
    case SignatureOutcome::CannotOpen:
        showFileProblem(this, fileMessage(path, check.problem));
        break;
    }
}

void TLV01::Command2_Click()
{
    m_module.endProgram();
}

// The drive list's open list: its entries hold still under the user's pointer until it closes.
bool TLV01::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        m_drives->hold();
    else if (event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, &TLV01::showPrefixDrives, Qt::QueuedConnection);
    return TlvWindow::eventFilter(watched, event);
}

void TLV01::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_module.endProgram();
}
