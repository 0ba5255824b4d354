#include "tlv01.h"

#include "filebrowsing.h"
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
#include <QStorageInfo>

namespace {

constexpr int PathRole = Qt::UserRole;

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

    // The lists start on the current drive and directory, as the program was started in them,
    // if their path can be known.
    QString why;
    const QString start = FileBrowsing::startDirectory(&why);
    fillDrives(start);
    if (!why.isEmpty())
        showListProblem(this, why);
    showDirectory(start);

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

void TLV01::fillDrives(const QString &start)
{
    // Read once: the window lists the drives it found when it opened.
    m_volumes = FileBrowsing::volumes();
    if (FileBrowsing::volumeRootOf(start, m_volumes).isEmpty()) {
        // Started somewhere no listed drive holds, such as a network share.
        m_volumes.prepend({QStorageInfo(start).rootPath(), {}});
    }
    const QString currentRoot = FileBrowsing::volumeRootOf(start, m_volumes);
    for (const auto &volume : std::as_const(m_volumes)) {
        const QString root = QDir::toNativeSeparators(volume.rootPath);
        const QString text
            = volume.label.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, volume.label);
        Drive1->addItem(text, volume.rootPath);
        if (volume.rootPath == currentRoot)
            m_driveIndex = Drive1->count() - 1;
    }
    Drive1->setCurrentIndex(m_driveIndex);
}

void TLV01::Drive1_Change()
{
    const QString root = Drive1->currentData(PathRole).toString();
    QString directory = m_lastDirectoryOnDrive.value(root, root);
    if (!QFileInfo(directory).isDir())
        directory = root; // the folder last shown there is gone; the drive itself may be fine
    if (showDirectory(directory)) {
        m_driveIndex = Drive1->currentIndex();
        return;
    }
    // The drive cannot be read: keep showing the drive whose lists are still on screen.
    const QSignalBlocker blocker(Drive1);
    Drive1->setCurrentIndex(m_driveIndex);
}

void TLV01::openDirectoryEntry(QListWidgetItem *item)
{
    const QString directory = item->data(PathRole).toString();
    if (directory != m_directory)
        showDirectory(directory);
}

// Fills the directory list for the directory and makes it the current one; says why and changes
// nothing when the directory cannot be read.
bool TLV01::showDirectory(const QString &directory)
{
    QString reason;
    const auto entries = FileBrowsing::directoryEntries(directory, &reason);
    if (entries.isEmpty()) {
        showListProblem(this, reason);
        return false;
    }
    // The program's own folder icons: the style's would have Qt load every image format first.
    const QIcon openIcon = programIcon(QStringLiteral("folder-open"));
    const QIcon closedIcon = programIcon(QStringLiteral("folder-closed"));
    Dir1->clear();
    for (const auto &entry : entries) {
        auto *item = new QListWidgetItem(entry.open ? openIcon : closedIcon, entry.label, Dir1);
        item->setData(PathRole, entry.path);
        item->setData(NameListDelegate::IndentRole, entry.depth);
        // The last open entry of the chain is the directory itself.
        if (entry.open) {
            Dir1->setCurrentItem(item);
            m_directory = entry.path;
        }
    }
    m_lastDirectoryOnDrive.insert(FileBrowsing::volumeRootOf(m_directory, m_volumes), m_directory);
    Dir1_Change();
    return true;
}

void TLV01::Dir1_Change()
{
    // Refilling the list is no selection by the user; the path label keeps the last one.
    const QSignalBlocker blocker(File1);
    File1->clear();
    File1->addItems(FileBrowsing::saveFileNames(m_directory));
    File1->setCurrentRow(-1);
}

void TLV01::File1_Click()
{
    const auto selected = File1->selectedItems();
    if (selected.isEmpty())
        return;
    const QListWidgetItem *item = selected.first();
    Label2->setText(FileBrowsing::selectedFilePath(m_directory, item->text(),
                                                   PlatformFile::fileNamesIgnoreCase()));
    Label3->show();
    Command1->show();
}

void TLV01::Command1_Click()
{
    m_module.state.SaveFilePath = Label2->text();
    const SignatureCheck check = checkSignature(m_module.state.SaveFilePath);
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
        showFileProblem(this, check.message);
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
