#include "modaldriver.h"
#include "patience.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

using namespace Fixtures;

// An old game installed below Program Files (x86) that writes its saves without administrator
// rights has Windows put them in the VirtualStore, and reads them back from there. In the game's
// SAVE folder the editor lists, opens and writes the copies that the game reads, and never the
// originals beside it.
class tst_VirtualStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheSavesAsTheGameSeesThem();
    void opensAndSavesTheCopyAlone_data();
    void opensAndSavesTheCopyAlone();
    void savingAnOriginalMakesTheGameCopy();

private:
    // The original and the mirror folder of the game's saves, as the known folders give them.
    QString m_gameFolder;
    QString m_saveFolder;
    QString m_mirrorGameFolder;
    QString m_mirrorSaveFolder;
    QString m_startDirectory;
    // The originals' bytes and modification times, as made.
    QHash<QString, QByteArray> m_originalBytes;
    QHash<QString, QDateTime> m_originalTimes;
};

namespace {

const QString CopyLine = QStringLiteral("（ゲームが使う VirtualStore のコピーです）");
const QString CopiedOnSaveLine = QStringLiteral("（保存すると VirtualStore にコピーを作ります）");

QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder;
}

bool setAttributes(const QString &path, DWORD attributes)
{
    return SetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                              attributes);
}

// The path that the path label shows for a save of the folder, its name in capitals.
QString shownPath(const QString &folder, const QString &name)
{
    return QDir::toNativeSeparators(folder + u'/' + name.toUpper());
}

QStringList listedFiles(QWidget *window)
{
    auto *files = control<QListWidget>(window, "File1");
    QStringList names;
    for (int i = 0; i < files->count(); ++i)
        names << files->item(i)->text();
    return names;
}

// Removes a tree made by the test, read-only files included.
void removeMadeTree(const QString &root)
{
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    const QFileInfoList files = QDir(root).entryInfoList(QDir::Files | QDir::Hidden | QDir::System
                                                         | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        if (file.isDir()) {
            removeMadeTree(file.absoluteFilePath());
        } else {
            setAttributes(file.absoluteFilePath(), FILE_ATTRIBUTE_NORMAL);
            QFile::remove(file.absoluteFilePath());
        }
    }
    QDir().rmdir(root);
}

} // namespace

// Makes, below the real Program Files (x86), a game's SAVE folder with two originals, read-only as
// they are for a standard user and last written long ago, and one that the user may write; and in
// the VirtualStore below the real local application data folder, the newer copy of one of them
// (its name in other letter case) and a save that exists only there.
void tst_VirtualStore::init()
{
    failOnEveryWarning();
    m_startDirectory = QDir::currentPath();
    const QString programFiles = knownFolder(FOLDERID_ProgramFilesX86);
    const QString localAppData = knownFolder(FOLDERID_LocalAppData);
    QVERIFY2(!programFiles.isEmpty() && !localAppData.isEmpty(), "no known folders");
    const QString game
        = QStringLiteral("Talvero VirtualStore test %1").arg(QCoreApplication::applicationPid());
    m_gameFolder = programFiles + u'/' + game;
    m_saveFolder = m_gameFolder + QStringLiteral("/SAVE");
    // The folder's path without its drive, below the VirtualStore.
    m_mirrorGameFolder
        = localAppData + QStringLiteral("/VirtualStore") + programFiles.mid(2) + u'/' + game;
    m_mirrorSaveFolder = m_mirrorGameFolder + QStringLiteral("/SAVE");
    // Under Wine the tests run as the unprivileged user who owns the prefix, and who may therefore
    // write below its Program Files (x86), as on Windows only an installer with administrator
    // rights may. Wine redirects nothing, so the test makes the VirtualStore's copies itself.
    QVERIFY2(QDir().mkpath(m_saveFolder), qPrintable(m_saveFolder + " cannot be made"));
    QVERIFY2(QDir().mkpath(m_mirrorSaveFolder), qPrintable(m_mirrorSaveFolder + " cannot be made"));

    const QDateTime longAgo(QDate(2020, 4, 1), QTime(12, 0), Qt::UTC);
    const QList<std::pair<QString, int>> originals
        = {{QStringLiteral("game1.sav"), 1}, {QStringLiteral("game2.sav"), 2}};
    for (const auto &[name, chapter] : originals) {
        const QString path = m_saveFolder + u'/' + name;
        QVERIFY(writeFile(path, SampleSaves::makeSave(chapter)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(setAttributes(path, FILE_ATTRIBUTE_READONLY));
        m_originalBytes.insert(path, readFile(path));
        m_originalTimes.insert(path, QFileInfo(path).lastModified());
    }
    QVERIFY(writeFile(m_saveFolder + QStringLiteral("/game4.sav"), SampleSaves::makeSave(3)));
    QVERIFY(writeFile(m_mirrorSaveFolder + QStringLiteral("/Game1.sav"), SampleSaves::makeSave(4)));
    QVERIFY(writeFile(m_mirrorSaveFolder + QStringLiteral("/game3.sav"), SampleSaves::makeSave(5)));
    QVERIFY(QDir::setCurrent(m_saveFolder));
}

void tst_VirtualStore::cleanup()
{
    QDir::setCurrent(m_startDirectory);
    // Nothing the editor did may have changed the originals, by a byte or in their time.
    QStringList changed;
    for (auto original = m_originalBytes.cbegin(); original != m_originalBytes.cend(); ++original) {
        if (readFile(original.key()) != original.value()
            || QFileInfo(original.key()).lastModified() != m_originalTimes.value(original.key()))
            changed << QDir::toNativeSeparators(original.key());
    }
    m_originalBytes.clear();
    m_originalTimes.clear();
    removeMadeTree(m_gameFolder);
    removeMadeTree(m_mirrorGameFolder);
    // The VirtualStore's own folders go too where the test made them, as they are then empty.
    QDir().rmdir(QFileInfo(m_mirrorGameFolder).path());
    QDir().rmdir(QFileInfo(QFileInfo(m_mirrorGameFolder).path()).path());
    QVERIFY2(changed.isEmpty(), qPrintable("originals changed: " + changed.join(u' ')));
}

void tst_VirtualStore::listsTheSavesAsTheGameSeesThem()
{
    TLV_M module;
    module.endProgram = [] { QFAIL("the program must not end"); };
    TLV01 window(module);
    QVERIFY(showWithLists(window));
    QCOMPARE(QDir::toNativeSeparators(window.currentDirectory()),
             QDir::toNativeSeparators(m_saveFolder));

    // The copy stands in for the original of the same name; the save only in the copy is there.
    QCOMPARE(listedFiles(&window),
             QStringList({"Game1.sav", "game2.sav", "game3.sav", "game4.sav"}));
    auto *path = control<QLabel>(&window, "Label2");
    auto *copyLine = control<QLabel>(&window, "Label4");

    QVERIFY(clickListItem(&window, "File1", "Game1.sav"));
    QCOMPARE(path->text(), shownPath(m_mirrorSaveFolder, "Game1.sav"));
    QVERIFY(copyLine->isVisible());
    QCOMPARE(copyLine->text(), CopyLine);

    // An original with no copy, which the user may not write: the save will make the copy.
    QVERIFY(clickListItem(&window, "File1", "game2.sav"));
    QCOMPARE(path->text(), shownPath(m_saveFolder, "game2.sav"));
    QVERIFY(copyLine->isVisible());
    QCOMPARE(copyLine->text(), CopiedOnSaveLine);

    QVERIFY(clickListItem(&window, "File1", "game3.sav"));
    QCOMPARE(path->text(), shownPath(m_mirrorSaveFolder, "game3.sav"));
    QVERIFY(copyLine->isVisible());
    QCOMPARE(copyLine->text(), CopyLine);

    // An original that the user may write is written in place, as the game writes it.
    QVERIFY(clickListItem(&window, "File1", "game4.sav"));
    QCOMPARE(path->text(), shownPath(m_saveFolder, "game4.sav"));
    QVERIFY(!copyLine->isVisible());
}

void tst_VirtualStore::opensAndSavesTheCopyAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("title");
    QTest::newRow("a newer copy of an original")
        << QStringLiteral("Game1.sav") << 4 << QStringLiteral("第五章　潮騒の彼方");
    QTest::newRow("a save only in the VirtualStore")
        << QStringLiteral("game3.sav") << 5 << QStringLiteral("最終章　約束の岸辺へ・・・");
}

// "ＯＫ！" opens the copy, whose chapter the menu shows, and the save writes exactly the edit into
// it; the originals stay as they were (cleanup() checks their bytes and times).
void tst_VirtualStore::opensAndSavesTheCopyAlone()
{
    QFETCH(QString, name);
    QFETCH(int, chapter);
    QFETCH(QString, title);
    const QString copy = m_mirrorSaveFolder + u'/' + name;
    const QByteArray before = readFile(copy);
    const qint32 funds = 424242;
    QVERIFY(int32At(before, *SaveFormat::fundsOffset(chapter)) != funds);
    QByteArray expected = before;
    putInt32(expected, *SaveFormat::fundsOffset(chapter), funds);

    TLV_M module;
    module.endProgram = [] { QFAIL("the program must not end"); };
    TLV01 window(module);
    QVERIFY(showWithLists(window));
    QVERIFY(clickListItem(&window, "File1", name));

    const FundsSaved saved = confirmAndSaveFunds(&window, funds);
    QVERIFY2(saved.allDone, qPrintable(saved.failures));
    QCOMPARE(saved.seen, QStringList({"TLV02", "TLV04", "TLV08"}));

    QCOMPARE(module.state.SaveFilePath, shownPath(m_mirrorSaveFolder, name));
    QCOMPARE(saved.chapterText, title);
    QCOMPARE(readFile(copy), expected);
}

// An original that the game has not written since it was installed has no copy, and the user
// may not write it. "ＯＫ！" reads it; the save makes the copy, as Windows does when the game
// writes it, the VirtualStore's folders included, and writes the edit into it. The next save,
// from the same path, writes the copy, which the game now reads; the original stays as it was
// (cleanup() checks its bytes and time).
void tst_VirtualStore::savingAnOriginalMakesTheGameCopy()
{
    removeMadeTree(m_mirrorGameFolder);
    const QString original = m_saveFolder + QStringLiteral("/game2.sav");
    const QString copy = m_mirrorSaveFolder + QStringLiteral("/GAME2.SAV");
    QByteArray expected = readFile(original);

    TLV_M module;
    module.endProgram = [] { QFAIL("the program must not end"); };
    TLV01 window(module);
    QVERIFY(showWithLists(window));
    for (const qint32 funds : {424242, 515151}) {
        QVERIFY(clickListItem(&window, "File1", "game2.sav"));
        QCOMPARE(control<QLabel>(&window, "Label4")->text(), CopiedOnSaveLine);
        putInt32(expected, *SaveFormat::fundsOffset(2), funds);

        const FundsSaved saved = confirmAndSaveFunds(&window, funds);
        QVERIFY2(saved.allDone, qPrintable(saved.failures));
        QCOMPARE(saved.seen, QStringList({"TLV02", "TLV04", "TLV08"}));
        QCOMPARE(saved.chapterText, QStringLiteral("第三章　SILVER MERIDIAN"));
        QCOMPARE(readFile(copy), expected);
    }
    QCOMPARE(QDir(m_mirrorSaveFolder).entryList(QDir::Files | QDir::Hidden),
             QStringList({"GAME2.SAV"}));
}

TALVERO_TEST_MAIN(tst_VirtualStore)
#include "tst_virtualstore.moc"
