#include "filebrowsing.h"
#include "modaldriver.h"
#include "patience.h"
#include "platformfile.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using namespace Fixtures;

// What only Windows has: drive letters, backslashes and names that ignore case, file attributes
// and the system's own calls, with real files on real drives.
class tst_WindowsFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void driveListOffersTheSystemsDrives();
    void pathRuleAtTheRootAndInAFolder();
    void hiddenAndSystemFilesAreNotListed();
    void saveHandleLocksSyncsAndReadsFromTheDisk();

private:
    QString m_startDirectory;
    QStringList m_made; // files and folders this test made outside a temporary folder
};

namespace {

// The roots of the drives Windows offers, such as "C:\", in its own order.
QStringList systemDrives()
{
    wchar_t buffer[512] = {};
    const DWORD length = GetLogicalDriveStringsW(DWORD(std::size(buffer)), buffer);
    QStringList roots;
    for (const wchar_t *root = buffer; root < buffer + length && *root; root += wcslen(root) + 1)
        roots.append(QString::fromWCharArray(root));
    return roots;
}

QStringList driveListRoots(QWidget *window)
{
    auto *drives = control<QComboBox>(window, "Drive1");
    QStringList roots;
    for (int i = 0; drives && i < drives->count(); ++i)
        roots.append(drives->itemText(i).left(3)); // the label, if any, follows the root
    return roots;
}

QString firstDirectoryLine(QWidget *window)
{
    auto *directories = control<QListWidget>(window, "Dir1");
    return directories && directories->count() > 0 ? directories->item(0)->text() : QString();
}

bool setAttributes(const QString &path, DWORD attributes)
{
    return SetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                              attributes);
}

} // namespace

void tst_WindowsFiles::init()
{
    m_startDirectory = QDir::currentPath();
}

void tst_WindowsFiles::cleanup()
{
    QDir::setCurrent(m_startDirectory);
    // Files first, then folders from the deepest up.
    for (auto made = m_made.crbegin(); made != m_made.crend(); ++made) {
        if (QFileInfo(*made).isDir())
            QDir().rmdir(*made);
        else
            QFile::remove(*made);
    }
    m_made.clear();
}

void tst_WindowsFiles::driveListOffersTheSystemsDrives()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    TLV_M module;
    TLV01 window(module);
    QVERIFY(showWithLists(window));     // it lists its start folder once it is on screen
    QDir::setCurrent(m_startDirectory); // the folder can be removed only when it is not current

    const QStringList drives = systemDrives();
    QVERIFY2(drives.size() >= 2, qPrintable(drives.join(u' '))); // C: and Wine's Z:
    QCOMPARE(driveListRoots(&window), drives);
    auto *driveList = control<QComboBox>(&window, "Drive1");
    const QString currentRoot = QDir::toNativeSeparators(dir.path()).left(3).toUpper();
    QCOMPARE(driveList->currentText().left(3), currentRoot);
    // The directory chain starts at the root of the drive.
    QCOMPARE(firstDirectoryLine(&window), currentRoot);

    // Another drive shows its own root first; the file list follows it.
    const QString other = drives.last() == currentRoot ? drives.first() : drives.last();
    const int index = driveList->findText(other, Qt::MatchStartsWith);
    QVERIFY(index >= 0);
    QVERIFY(chooseComboItem(&window, "Drive1", driveList->itemText(index)));
    QVERIFY(waitForLists(window));
    QCOMPARE(firstDirectoryLine(&window), other);
    QCOMPARE(QDir::toNativeSeparators(window.currentDirectory()), other);
}

void tst_WindowsFiles::pathRuleAtTheRootAndInAFolder()
{
    const QString rootSave = QStringLiteral("C:/game1.sav");
    const QString folder = QStringLiteral("C:/Games/Save");
    if (QFileInfo::exists(rootSave) || QFileInfo::exists(QStringLiteral("C:/Games")))
        QSKIP("C:\\game1.sav or C:\\Games exists already; it is not this test's to change");
    if (!writeFile(rootSave, SampleSaves::makeSave(1)))
        QSKIP("the root of drive C: cannot be written here");
    m_made << rootSave << QStringLiteral("C:/Games") << folder << folder + "/game1.sav";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/game1.sav", SampleSaves::makeSave(4)));

    QDir::setCurrent(QStringLiteral("C:/"));
    TLV_M module;
    module.endProgram = [] { QFAIL("the program must not end"); };
    TLV01 window(module);
    QVERIFY(showWithLists(window)); // it lists its start folder once it is on screen
    auto *path = control<QLabel>(&window, "Label2");

    // Each confirmation must open the very file listed: the two saves are of other chapters.
    const auto confirmShowsChapter = [&](const QString &title) {
        QString shown;
        ModalDriver driver;
        driver.expect("TLV02", [&](QWidget *menu) {
            shown = control<QLabel>(menu, "Label1")->text();
            clickButton(menu, "Command5");
        });
        clickButton(&window, "Command1");
        QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
        QCOMPARE(shown, title);
    };

    QCOMPARE(firstDirectoryLine(&window), QStringLiteral("C:\\"));
    QVERIFY(clickListItem(&window, "File1", "game1.sav"));
    QCOMPARE(path->text(), QStringLiteral("C:\\GAME1.SAV"));
    confirmShowsChapter(QStringLiteral("第二章　凍てつく港湾"));
    QCOMPARE(module.state.SaveFilePath.trimmed(), QStringLiteral("C:\\GAME1.SAV"));

    QVERIFY(doubleClickListItem(&window, "Dir1", "Games"));
    QVERIFY(waitForLists(window));
    QVERIFY(doubleClickListItem(&window, "Dir1", "Save"));
    QVERIFY(waitForLists(window));
    QVERIFY(clickListItem(&window, "File1", "game1.sav"));
    QCOMPARE(path->text(), QStringLiteral("C:\\Games\\Save\\GAME1.SAV"));
    confirmShowsChapter(QStringLiteral("第五章　潮騒の彼方"));
}

void tst_WindowsFiles::hiddenAndSystemFilesAreNotListed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"plain.sav", "hidden.sav", "system.sav", "readonly.sav"})
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), "TURN_TOTAL"));
    QVERIFY(setAttributes(dir.filePath("hidden.sav"), FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(setAttributes(dir.filePath("system.sav"), FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(setAttributes(dir.filePath("readonly.sav"), FILE_ATTRIBUTE_READONLY));

    QCOMPARE(FileBrowsing::saveFileNames(dir.path()),
             QStringList({QStringLiteral("plain.sav"), QStringLiteral("readonly.sav")}));
    QVERIFY(setAttributes(dir.filePath("readonly.sav"), FILE_ATTRIBUTE_NORMAL));
}

void tst_WindowsFiles::saveHandleLocksSyncsAndReadsFromTheDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("game.sav"));
    QVERIFY(writeFile(path, SampleSaves::makeSave(0)));

    PlatformFile::SaveHandle file;
    QCOMPARE(file.open(path), PlatformFile::SaveHandle::Opened::Yes);
    qint64 written = 0;
    QVERIFY(file.writeAt(5205, "\x01\x02\x03\x04", 4, &written));
    QCOMPARE(written, 4);
    QVERIFY(file.sync());

    // While the save has the file open, another program may open it to read but not to write.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QFile writer(path);
    QVERIFY(!writer.open(QIODevice::ReadWrite));

    // The read-back goes through a handle of its own that bypasses the system's cache.
    char back[4] = {};
    QVERIFY(file.readFromDiskAt(5205, back, 4));
    QCOMPARE(QByteArray(back, 4), QByteArray("\x01\x02\x03\x04", 4));
    QVERIFY(file.close());
    QCOMPARE(int32At(readFile(path), 5205), 0x04030201);
}

TALVERO_TEST_MAIN(tst_WindowsFiles)
#include "tst_windowsfiles.moc"
