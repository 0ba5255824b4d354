#include "tlv01.h"

#include "filebrowsing.h"
#include "mediumcall.h"
#include "mediumwait.h"
#include "nametext.h"
#include "notices.h"
#include "platformfile.h"
#include "programidentity.h"
#include "savefile.h"
#include "tlv02.h"
#include "tlv07.h"
#include "tlv_m.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

constexpr int PathRole = Qt::UserRole;
// Whether a save in the file list is the VirtualStore's copy (past NameListDelegate::IndentRole).
constexpr int VirtualStoreRole = Qt::UserRole + 2;

// How long a drive or folder has to answer before the window says that it does not.
constexpr int ListingDeadlineMs = 1000;

// Where the program was started, and what is there: found off the interface thread, since even
// the current folder's path can wait on its medium.
struct StartPlace
{
    QString why;
    QString directory;
};

// The file list, in which only the user's own choice selects a file. Qt makes the first row of a
// list current when the focus enters it; here the focus alone marks no row, so that the first
// arrow key, Home or End, or a typed first letter selects a file as in any list.
class FileList final : public QListWidget
{
public:
    using QListWidget::QListWidget;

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
    Dir1 = place(new QListWidget(this), QStringLiteral("Dir1"), twipsRect(240, 960, 4335, 1350));
    Dir1->setAccessibleName(QStringLiteral("フォルダー"));
    Dir1->setIconSize(QSize(16, 16));
    Dir1->setItemDelegate(new NameListDelegate(Dir1));
    File1 = place(new FileList(this), QStringLiteral("File1"), twipsRect(240, 2520, 4335, 810));
    File1->setAccessibleName(QStringLiteral("セーブファイル"));
    File1->setItemDelegate(new NameListDelegate(File1));

    // The path, whole however long, is also what "ＯＫ！" reads back.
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

    m_listingDeadline = new QTimer(this);
    m_listingDeadline->setSingleShot(true);
    m_listingDeadline->setInterval(ListingDeadlineMs);
    connect(m_listingDeadline, &QTimer::timeout, this, &TLV01::listingTimedOut);

    // The window shows at once; the lists fill as the drives and folders answer.
    fillDrives();
    listStartDirectory();

    connect(Drive1, &QComboBox::currentIndexChanged, this, &TLV01::Drive1_Change);
    connect(Dir1, &QListWidget::itemActivated, this, &TLV01::openDirectoryEntry);
    // A file is chosen when the user selects it, not when a row merely becomes current.
    connect(File1, &QListWidget::itemSelectionChanged, this, &TLV01::File1_Click);
    connect(Command1, &QPushButton::clicked, this, &TLV01::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TLV01::Command2_Click);
    Form_Load();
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
    m_volumes = FileBrowsing::volumes();
    const QSignalBlocker blocker(Drive1);
    for (const auto &volume : std::as_const(m_volumes))
        Drive1->addItem(QDir::toNativeSeparators(volume.rootPath), volume.rootPath);
    Drive1->setCurrentIndex(-1);
}

void TLV01::paintEvent(QPaintEvent *event)
{
    TlvWindow::paintEvent(event);
    // The drives' names and the Wine prefixes' drives are not on the first frame, which chooses no
    // drive: they are asked once that frame is drawn, so that their threads do not hold it up.
    if (!m_drivesAskedFurther) {
        m_drivesAskedFurther = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                askDriveLabels();
                findWinePrefixes();
            },
            Qt::QueuedConnection);
    }
}

void TLV01::askDriveLabels()
{
    for (const auto &volume : std::as_const(m_volumes)) {
        const QString root = volume.rootPath;
        MediumCall::start(
            this, [root] { return FileBrowsing::volumeLabel(root); },
            [this, root](const QString &label) {
                const int index = Drive1->findData(root, PathRole);
                if (index < 0 || label.isEmpty())
                    return;
                Drive1->setItemText(
                    index, QStringLiteral("%1 [%2]").arg(QDir::toNativeSeparators(root), label));
            });
    }
}

// The drives of the Wine prefixes in the home folder follow the mount points as they are found.
// Each place is looked at in a call of its own, each Steam library too: a library on a drive that
// does not answer holds up only its own prefixes.
void TLV01::findWinePrefixes()
{
    if (!WinePrefixes::looksForPrefixes())
        return;
    const QString home = QDir::homePath();
    const QString winePrefix = qEnvironmentVariable("WINEPREFIX");
    const auto add = [this](const QList<WinePrefixes::Prefix> &found) { addPrefixDrives(found); };
    MediumCall::start(
        this, [home, winePrefix] { return WinePrefixes::plainWinePrefixes(home, winePrefix); },
        add);
    MediumCall::start(
        this, [home] { return WinePrefixes::bottlesPrefixes(home); }, add);
    for (const QString &folder : WinePrefixes::steamFolders(home)) {
        MediumCall::start(
            this, [folder] { return WinePrefixes::readSteam(folder); },
            [this](const WinePrefixes::Steam &steam) {
                lookInSteamLibraries(steam.libraries, steam.shortcutNames);
            });
    }
}

// Each library once, however many Steam folders list it (~/.steam/steam is often a link).
void TLV01::lookInSteamLibraries(const QStringList &libraries,
                                 const QHash<quint32, QString> &shortcutNames)
{
    for (const QString &library : libraries) {
        if (m_steamLibrariesAsked.contains(library))
            continue;
        m_steamLibrariesAsked.insert(library);
        MediumCall::start(
            this,
            [library, shortcutNames] {
                return WinePrefixes::protonPrefixes(library, shortcutNames);
            },
            [this](const QList<WinePrefixes::Prefix> &found) { addPrefixDrives(found); });
    }
}

// A prefix's drive is its drive_c; one reached by two paths is listed once.
void TLV01::addPrefixDrives(const QList<WinePrefixes::Prefix> &prefixes)
{
    const QSignalBlocker blocker(Drive1);
    for (const WinePrefixes::Prefix &prefix : prefixes) {
        const QString root = prefix.driveRoot();
        if (Drive1->findData(root, PathRole) >= 0)
            continue;
        m_volumes.append({root, {}});
        Drive1->addItem(prefix.name, root);
    }
}

void TLV01::listStartDirectory()
{
    // The lists start on the current drive and directory, as the program was started in them,
    // if their path can be known.
    const quint64 number = ++m_listingNumber;
    m_pending = PendingListing{number, Asked::Start, {}, -1};
    m_listingDeadline->start();
    MediumCall::start(
        this,
        [] {
            StartPlace place;
            place.directory = FileBrowsing::reach(FileBrowsing::startDirectory(&place.why));
            return place;
        },
        [this, number](const StartPlace &place) {
            if (number == m_listingNumber)
                listReached(number, place.directory, place.why);
        });
}

void TLV01::Drive1_Change()
{
    const QString root = Drive1->currentData(PathRole).toString();
    // The folder last shown on the drive, or its root when that folder is gone.
    startListing(Asked::Drive, m_lastDirectoryOnDrive.value(root, root), root,
                 Drive1->currentIndex());
}

void TLV01::openDirectoryEntry(QListWidgetItem *item)
{
    const QString directory = item->data(PathRole).toString();
    if (directory != m_directory)
        startListing(Asked::Folder, directory, {}, m_driveIndex);
}

// Lists the directory off the interface thread. Until the listing is done the lists go on showing
// the previous directory, and the window takes input as ever; a newer choice replaces this one.
// A drive or folder that has not answered at all by the deadline is given up; one that has
// answered is listed to the end, however large.
void TLV01::startListing(Asked asked, const QString &directory, const QString &fallback,
                         int driveIndex)
{
    if (asked == Asked::Folder)
        selectShownDrive(); // a folder of the lists shown, whatever drive was chosen meanwhile
    const quint64 number = ++m_listingNumber;
    m_pending = PendingListing{number, asked, directory, driveIndex};
    m_listingDeadline->start();
    MediumCall::start(
        this, [directory, fallback] { return FileBrowsing::reach(directory, fallback); },
        [this, number](const QString &reached) {
            if (number == m_listingNumber)
                listReached(number, reached, {});
        });
}

void TLV01::listReached(quint64 number, const QString &directory, const QString &why)
{
    m_listingDeadline->stop(); // it answers, and a large folder may take a while yet
    MediumCall::start(
        this, [directory] { return FileBrowsing::listDirectory(directory); },
        [this, number, why](const FileBrowsing::Listing &listing) {
            if (number == m_listingNumber)
                showListing(listing, why);
        });
}

// Fills the lists with the answer and makes its directory the current one; says why and changes
// nothing when the directory cannot be read.
void TLV01::showListing(const FileBrowsing::Listing &listing, const QString &why)
{
    const PendingListing asked = *m_pending;
    m_pending.reset();
    m_listingDeadline->stop();
    if (listing.entries.isEmpty()) {
        selectShownDrive();
        if (!why.isEmpty())
            showListProblem(this, why);
        showListProblem(this, listing.reason);
        return;
    }
    // The program's own folder icons: the style's would have Qt load every image format first.
    const QIcon openIcon = programIcon(QStringLiteral("folder-open"));
    const QIcon closedIcon = programIcon(QStringLiteral("folder-closed"));
    Dir1->clear();
    QListWidgetItem *current = nullptr;
    for (const auto &entry : listing.entries) {
        auto *item = new QListWidgetItem(entry.open ? openIcon : closedIcon, entry.label, Dir1);
        item->setData(PathRole, entry.path);
        item->setData(NameListDelegate::IndentRole, entry.depth);
        // The last open entry of the chain is the directory itself.
        if (entry.open)
            current = item;
    }
    Dir1->setCurrentItem(current); // once: each change of the current row lays out the list
    m_directory = listing.directory;
    m_driveIndex = asked.asked == Asked::Drive ? asked.driveIndex : driveIndexOf(m_directory);
    selectShownDrive();
    m_lastDirectoryOnDrive.insert(FileBrowsing::volumeRootOf(m_directory, m_volumes), m_directory);
    m_saves = listing.saves;
    Dir1_Change();
    if (!why.isEmpty())
        showListProblem(this, why);
}

// The drive or folder did not answer in time: the window says so and stays as it was. Its answer,
// should it come, is dropped; choosing the drive or folder again asks it again.
void TLV01::listingTimedOut()
{
    if (!m_pending)
        return;
    const PendingListing asked = *m_pending;
    abandonListing();
    const QString place = QDir::toNativeSeparators(asked.directory);
    switch (asked.asked) {
    case Asked::Start:
        showListProblem(this, QStringLiteral("起動したときのフォルダーが応答しません。"
                                             "ほかのドライブを選んでください。"));
        break;
    case Asked::Drive:
        showListProblem(this,
                        QStringLiteral("ドライブ %1 が応答しません。もう一度選ぶと読み直します。")
                            .arg(QDir::toNativeSeparators(
                                Drive1->itemData(asked.driveIndex, PathRole).toString())));
        break;
    case Asked::Folder:
        showListProblem(this,
                        QStringLiteral("フォルダー %1 が応答しません。もう一度開くと読み直します。")
                            .arg(place));
        break;
    }
}

void TLV01::abandonListing()
{
    ++m_listingNumber;
    m_pending.reset();
    m_listingDeadline->stop();
    selectShownDrive();
}

// Shows in the drive list the drive whose lists are on screen.
void TLV01::selectShownDrive()
{
    const QSignalBlocker blocker(Drive1);
    Drive1->setCurrentIndex(m_driveIndex);
}

// The drive in the list that holds the directory; one is added for a place that no listed drive
// holds, such as a network share the program was started in.
int TLV01::driveIndexOf(const QString &directory)
{
    QString root = FileBrowsing::volumeRootOf(directory, m_volumes);
    if (root.isEmpty()) {
        root = FileBrowsing::rootOfPath(directory);
        m_volumes.prepend({root, {}});
        const QSignalBlocker blocker(Drive1);
        Drive1->insertItem(0, QDir::toNativeSeparators(root), root);
        if (m_driveIndex >= 0)
            ++m_driveIndex;
    }
    return Drive1->findData(root, PathRole);
}

void TLV01::Dir1_Change()
{
    // Refilling the list is no selection by the user; the path label keeps the last one.
    const QSignalBlocker blocker(File1);
    File1->clear();
    for (const auto &save : std::as_const(m_saves)) {
        auto *item = new QListWidgetItem(save.name, File1);
        item->setData(PathRole, save.directory);
        item->setData(VirtualStoreRole, save.inVirtualStore);
    }
    File1->setCurrentRow(-1);
}

void TLV01::File1_Click()
{
    const auto selected = File1->selectedItems();
    if (selected.isEmpty())
        return;
    const QListWidgetItem *item = selected.first();
    // The path of the file that is opened, which for a VirtualStore copy is not in this folder.
    Label2->setText(FileBrowsing::selectedFilePath(item->data(PathRole).toString(), item->text(),
                                                   PlatformFile::fileNamesIgnoreCase()));
    Label4->setVisible(item->data(VirtualStoreRole).toBool());
    Label3->show();
    Command1->show();
}

void TLV01::Command1_Click()
{
    // The user has moved on from a drive or folder that has not answered yet.
    if (m_pending)
        abandonListing();
    m_module.state.SaveFilePath = Label2->text();
    const QString path = m_module.state.SaveFilePath;
    const SignatureCheck check = waitForMedium(this, QStringLiteral("確認しています…"), path,
                                               [path] { return checkSignature(path); });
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

void TLV01::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_module.endProgram();
}
