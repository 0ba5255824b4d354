#include "failingsavehandle.h"
#include "failonwarning.h"
#include "platformfile.h"
#include "samplesaves.h"
#include "savefile.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#ifdef Q_OS_LINUX
#include <QThread>

#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Fixtures;
using SaveLayout::Field;

namespace {

using Operation = FailingSaveHandle::Operation;

// What the file holds after a failed save: its old bytes (said to be unchanged), its old bytes
// with no sync to confirm them, only the edited commanders, or every edit.
enum class FileAfter { Original, Unconfirmed, Commanders, Edited };

// What the file has become on the disk since it was loaded.
enum class Change { Funds, Chapter, Opaque, Truncated, Lengthened, Replaced, Removed };

// What the file the user selected turned out to be.
enum class Kind { Missing, Directory, Short, Fifo, ReadOnly, HeldOpen, DanglingLink };

// What changed in the file between a save that stopped after the commanders and its retry.
enum class Meanwhile { Nothing, OldCommanders, ThirdValue, Opaque, Longer };

// What the game writes into the file while the editor syncs its save.
enum class GameWrites { OtherChapter, Nothing, CutAfterTheCommanders, OneByte };

// What the game does to the file at one moment of a save: writes a whole new save in place,
// writes the technology levels alone, cuts the file to 20 000 bytes, or changes one byte that no
// save of the editor writes.
enum class GameActs { NewSave, TechLevels, CutShort, OneByte };

// What becomes of the save's path right after the close.
enum class AfterClose { MadeAnew, WrittenInto, MovedAway };

// The blocks that a save of chapter 0 writes, in the order it writes them.
const QList<Field> EveryBlock{Field::Commanders, Field::StockShips, Field::TechLevels,
                              Field::Funds};

// A chapter 0 save on the disk, loaded, with every block that a save writes edited in memory.
struct EditedSave
{
    QByteArray original;
    QString path;
    EditState edits;
    SaveImage image;
    bool ready = false; // written and loaded
};

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(FileAfter)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Meanwhile)
Q_DECLARE_METATYPE(GameWrites)
Q_DECLARE_METATYPE(GameActs)
Q_DECLARE_METATYPE(AfterClose)
Q_DECLARE_METATYPE(FailingSaveHandle::Moment)
Q_DECLARE_METATYPE(SignatureOutcome)
Q_DECLARE_METATYPE(FileStep)
Q_DECLARE_METATYPE(StateReason)
Q_DECLARE_METATYPE(Holds)

class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void saveWithoutEditLeavesFileIdentical_data();
    void saveWithoutEditLeavesFileIdentical();
    void saveWritesOnlyTheEditedFields();
    void savingTwiceWritesTheSameBytes();
    void loadTakesEveryValueAsStored();

    void signatureOfFiles_data();
    void signatureOfFiles();

    void loadRefusesWhatItCannotUse_data();
    void loadRefusesWhatItCannotUse();
    void loadRefusesAFileNoLongerASave_data();
    void loadRefusesAFileNoLongerASave();

    void saveRefusesFileChangedSinceLoad_data();
    void saveRefusesFileChangedSinceLoad();
    void saveReportsFileItCannotWrite();
    void saveWritesTheGameCopyOfASaveItMayNotWrite();
    void gameCopyNotMade_data();
    void gameCopyNotMade();
    void failedSaveSaysWhatTheFileHolds_data();
    void failedSaveSaysWhatTheFileHolds();
    void retryGoesAheadOnlyOverItsOwnBytes_data();
    void retryGoesAheadOnlyOverItsOwnBytes();
    void putBackNeverWritesOverAnotherProgram_data();
    void putBackNeverWritesOverAnotherProgram();
    void fileReplacedDuringTheSave_data();
    void fileReplacedDuringTheSave();
    void pathChangedRightAfterTheClose_data();
    void pathChangedRightAfterTheClose();
    void anotherProgramActsDuringTheSave_data();
    void anotherProgramActsDuringTheSave();
#ifdef Q_OS_LINUX // leases are Linux's own
    void anotherProgramOpeningTheFileWaitsForTheSave_data();
    void anotherProgramOpeningTheFileWaitsForTheSave();
#endif
    void fileLockedByAnotherProgram_data();
    void fileLockedByAnotherProgram();

    void pathsOfAnyLengthAndScript_data();
    void pathsOfAnyLengthAndScript();

private:
    QString writeSave(const QString &name, const QByteArray &bytes);
    EditedSave loadSample(int chapter);
    EditedSave loadWithEveryBlockEdited();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SaveFile::init()
{
    failOnEveryWarning();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(letEveryoneIn(m_dir->path()));
}

QString tst_SaveFile::writeSave(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    if (!writeFile(path, bytes))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// A sample save of the chapter, written as game.sav and loaded; not edited yet.
EditedSave tst_SaveFile::loadSample(int chapter)
{
    EditedSave save;
    save.original = SampleSaves::makeSave(chapter);
    save.path = writeSave(QStringLiteral("game.sav"), save.original);
    save.ready = loadSave(save.path, save.edits, save.image).ok();
    return save;
}

EditedSave tst_SaveFile::loadWithEveryBlockEdited()
{
    EditedSave save = loadSample(0);
    save.edits.Funds = 999999;
    for (auto &slot : save.edits.CommanderSlots)
        slot = ~slot;
    save.edits.StockShips[149] = 42;
    save.edits.TechLevels[7] = 50;
    return save;
}

void tst_SaveFile::saveWithoutEditLeavesFileIdentical_data()
{
    QTest::addColumn<int>("chapter");
    for (int chapter = 0; chapter <= 5; ++chapter)
        QTest::addRow("chapter %d", chapter) << chapter;
}

void tst_SaveFile::saveWithoutEditLeavesFileIdentical()
{
    QFETCH(int, chapter);
    auto [original, path, state, image, ready] = loadSample(chapter);
    QVERIFY2(ready, "load failed");
    QCOMPARE(state.Chapter, qint16(chapter));
    const FileOutcome saved = storeSave(path, state, image);
    QVERIFY2(saved.ok(), qPrintable(fileMessage(path, saved)));
    QCOMPARE(readFile(path), original);
}

void tst_SaveFile::saveWritesOnlyTheEditedFields()
{
    auto [original, path, state, image, ready] = loadSample(2);
    QVERIFY(ready);

    state.Funds = 777777;
    state.CommanderSlots[25] = -1;
    state.CommanderSlots[0] = 13;
    state.StockShips[149] = 99;
    state.TechLevels[7] = 50;
    const EditState edited = state;
    QVERIFY(storeSave(path, state, image).ok());
    QCOMPARE(state, edited);

    const QByteArray after = readFile(path);
    QCOMPARE(after.size(), original.size());
    QCOMPARE(int32At(after, *SaveFormat::fundsOffset(2)), 777777);
    QCOMPARE(int32At(after, SaveFormat::Commanders.at(25)), -1);
    QCOMPARE(int32At(after, SaveFormat::Commanders.at(0)), 13);
    QCOMPARE(int32At(after, SaveFormat::StockShips.at(149)), 99);
    QCOMPARE(int32At(after, SaveFormat::TechLevels.at(7)), 50);
    const std::set<qint64> fields = SaveFormat::writtenOffsets(2);
    for (qint64 offset : differingOffsets(original, after))
        QVERIFY2(fields.count(offset), qPrintable(QStringLiteral("byte %1 changed").arg(offset)));

    // What was saved is what a fresh load finds.
    EditState reloaded;
    SaveImage reloadedImage;
    QVERIFY(loadSave(path, reloaded, reloadedImage).ok());
    reloaded.SaveFilePath = state.SaveFilePath;
    QCOMPARE(reloaded, state);
    QCOMPARE(reloadedImage, image);
}

void tst_SaveFile::savingTwiceWritesTheSameBytes()
{
    const QString path = writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(4));
    EditState state;
    SaveImage image;
    QVERIFY(loadSave(path, state, image).ok());
    state.Funds = 5;
    QVERIFY(storeSave(path, state, image).ok());
    const QByteArray afterFirst = readFile(path);
    // The second save checks the file against what the first one wrote, and finds it unchanged.
    const FileOutcome second = storeSave(path, state, image);
    QVERIFY2(second.ok(), qPrintable(fileMessage(path, second)));
    QCOMPARE(readFile(path), afterFirst);
}

void tst_SaveFile::loadTakesEveryValueAsStored()
{
    QByteArray bytes = SampleSaves::makeSave(1);
    putInt32(bytes, SaveFormat::Commanders.at(3), 7);
    putInt32(bytes, SaveFormat::StockShips.at(20), 250);
    putInt32(bytes, SaveFormat::StockShips.at(21), -2);
    putInt32(bytes, SaveFormat::TechLevels.at(0), 2147483647);
    putInt32(bytes, *SaveFormat::fundsOffset(1), -5);
    const QString path = writeSave(QStringLiteral("odd.sav"), bytes);

    EditState state;
    SaveImage image;
    QVERIFY(loadSave(path, state, image).ok());
    QCOMPARE(state.CommanderSlots[3], 7);
    QCOMPARE(state.StockShips[20], 250);
    QCOMPARE(state.StockShips[21], -2);
    QCOMPARE(state.TechLevels[0], 2147483647);
    QCOMPARE(state.Funds, -5);
    QVERIFY(storeSave(path, state, image).ok());
    QCOMPARE(readFile(path), bytes);
}

void tst_SaveFile::signatureOfFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SignatureOutcome>("outcome");

    const QByteArray save = SampleSaves::makeSave(0);
    QByteArray lowerCase = save;
    lowerCase.replace(SaveFormat::SignatureOffset, SaveFormat::SignatureLength, "turn_total");
    const auto row = [](const char *name, const QByteArray &bytes, SignatureOutcome outcome) {
        QTest::newRow(name) << bytes << outcome;
    };
    row("a save", save, SignatureOutcome::Save);
    row("exactly as long as the last field", save.left(SaveFormat::EndOfLastField),
        SignatureOutcome::Save);
    row("one byte too short", save.left(SaveFormat::EndOfLastField - 1),
        SignatureOutcome::TooShort);
    row("only the signature", QByteArray("TURN_TOTAL"), SignatureOutcome::TooShort);
    row("signature in lower case", lowerCase, SignatureOutcome::NotSave);
    row("nine bytes of the signature", QByteArray("TURN_TOTA"), SignatureOutcome::NotSave);
    row("empty file", QByteArray(), SignatureOutcome::NotSave);
    row("text file", QByteArray("hello, world\n"), SignatureOutcome::NotSave);
}

void tst_SaveFile::signatureOfFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(SignatureOutcome, outcome);
    const QString path = writeSave(QStringLiteral("x.sav"), bytes);
    const SignatureCheck check = checkSignature(path);
    QCOMPARE(check.outcome, outcome);
    if (check.outcome == SignatureOutcome::TooShort)
        QCOMPARE(check.problem.step, FileStep::TooShort);
    QCOMPARE(readFile(path), bytes);
}

void tst_SaveFile::loadRefusesWhatItCannotUse_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<FileStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<SignatureOutcome>("signatureOutcome");

    QTest::newRow("removed after selection")
        << Kind::Missing << FileStep::Missing << 0 << SignatureOutcome::NotSave;
    QTest::newRow("a directory named *.sav")
        << Kind::Directory << FileStep::NotRegular << 0 << SignatureOutcome::NotSave;
    QTest::newRow("cut short") << Kind::Short << FileStep::TooShort << 0
                               << SignatureOutcome::TooShort;
    QTest::newRow("read-only file") << Kind::ReadOnly << FileStep::OpenRefused
                                    << accessDeniedError() << SignatureOutcome::CannotOpen;
#ifdef Q_OS_WIN
    QTest::newRow("held open by another program")
        << Kind::HeldOpen << FileStep::InUse << 0 << SignatureOutcome::CannotOpen;
#else
    // Windows has no FIFOs, and no links that a folder lists as files.
    QTest::newRow("a FIFO named *.sav")
        << Kind::Fifo << FileStep::NotRegular << 0 << SignatureOutcome::NotSave;
    QTest::newRow("a link to nothing")
        << Kind::DanglingLink << FileStep::Missing << 0 << SignatureOutcome::NotSave;
#endif
}

void tst_SaveFile::loadRefusesWhatItCannotUse()
{
    QFETCH(Kind, kind);
    QFETCH(FileStep, step);
    QFETCH(int, error);
    QFETCH(SignatureOutcome, signatureOutcome);

    const QString path = m_dir->filePath(QStringLiteral("game.sav"));
    switch (kind) {
    case Kind::Missing:
        break;
    case Kind::Directory:
        QVERIFY(QDir().mkdir(path));
        break;
    case Kind::Short:
        writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(1).left(30000));
        break;
    case Kind::ReadOnly:
        writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(1));
        QVERIFY(makeReadOnly(path));
        break;
    case Kind::HeldOpen:
        writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(1));
        break;
    case Kind::DanglingLink:
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.sav")), path));
        break;
    case Kind::Fifo:
        QVERIFY(makeFifo(path));
        break;
    }

    EditState state;
    state.Funds = 4242;
    const EditState before = state;
    SaveImage image;
    image.head = QByteArray("previous");
    image.fileSize = 8;
    const SaveImage imageBefore = image;
    FileOutcome loaded;
    SignatureCheck check;
    {
        std::optional<PermissionsApply> asUser;
        if (kind == Kind::ReadOnly)
            asUser.emplace();
        std::optional<HeldWithoutSharingWrites> held;
        if (kind == Kind::HeldOpen)
            QVERIFY(held.emplace(path).isHeld());
        check = checkSignature(path);
        loaded = loadSave(path, state, image);
    }
    QVERIFY2(check.outcome == signatureOutcome, qPrintable(fileMessage(path, check.problem)));
    QCOMPARE(loaded.step, step);
    if (error != 0)
        QCOMPARE(loaded.error, error);
    QCOMPARE(loaded.state, FileState::Unchanged);
    QCOMPARE(state, before);
    QCOMPARE(image, imageBefore);
}

void tst_SaveFile::loadRefusesAFileNoLongerASave_data()
{
    QTest::addColumn<QByteArray>("swapped");
    const qsizetype length = SampleSaves::makeSave(0).size();
    QTest::newRow("zeros of the same length") << QByteArray(length, '\0');
    QTest::newRow("a ZIP archive of the same length")
        << QByteArray("PK\x03\x04\x14\x00\x00\x00").leftJustified(length, 'z');
    QByteArray lowerCase = SampleSaves::makeSave(0);
    lowerCase.replace(SaveFormat::SignatureOffset, SaveFormat::SignatureLength, "turn_total");
    QTest::newRow("the signature in lower case") << lowerCase;
}

// Another program writes something else into the save between the check at "ＯＫ！" and the
// load: the load goes by the bytes it reads, and nothing is edited.
void tst_SaveFile::loadRefusesAFileNoLongerASave()
{
    QFETCH(QByteArray, swapped);
    const QString path = writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(0));
    QCOMPARE(checkSignature(path).outcome, SignatureOutcome::Save);
    QVERIFY(writeFile(path, swapped));

    EditState state;
    state.Funds = 4242;
    const EditState before = state;
    SaveImage image;
    const FileOutcome loaded = loadSave(path, state, image);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.step, FileStep::NoLongerASave);
    QCOMPARE(state, before);
    QCOMPARE(image, SaveImage());
    // Nor can a save write into it.
    QVERIFY(!storeSave(path, state, image).ok());
    QCOMPARE(readFile(path), swapped);
}

void tst_SaveFile::saveRefusesFileChangedSinceLoad_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("the game wrote new funds") << Change::Funds;
    QTest::newRow("the game wrote another chapter") << Change::Chapter;
    QTest::newRow("a byte the editor never touches") << Change::Opaque;
    QTest::newRow("cut short") << Change::Truncated;
    QTest::newRow("lengthened") << Change::Lengthened;
    QTest::newRow("replaced by another save") << Change::Replaced;
    QTest::newRow("removed") << Change::Removed;
}

void tst_SaveFile::saveRefusesFileChangedSinceLoad()
{
    QFETCH(Change, change);
    auto [original, path, state, image, ready] = loadSample(0);
    QVERIFY(ready);
    state.Funds = 1; // an edit that must not reach the file
    const EditState stateBefore = state;
    const SaveImage imageBefore = image;

    QByteArray onDisk = original;
    switch (change) {
    case Change::Funds:
        putInt32(onDisk, *SaveFormat::fundsOffset(0), 31337);
        QVERIFY(writeFile(path, onDisk));
        break;
    case Change::Chapter:
        putInt16(onDisk, SaveFormat::ChapterOffset, 3);
        QVERIFY(writeFile(path, onDisk));
        break;
    case Change::Opaque:
        onDisk[20000] = char(onDisk[20000] ^ 0x01);
        QVERIFY(writeFile(path, onDisk));
        break;
    case Change::Truncated:
        onDisk.truncate(37000);
        QVERIFY(writeFile(path, onDisk));
        break;
    case Change::Lengthened:
        onDisk.append(64, '\0');
        QVERIFY(writeFile(path, onDisk));
        break;
    case Change::Replaced: {
        onDisk = SampleSaves::makeSave(0, 99);
        const QString other = writeSave(QStringLiteral("other.sav"), onDisk);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
        break;
    }
    case Change::Removed:
        QVERIFY(QFile::remove(path));
        break;
    }

    const FileOutcome saved = storeSave(path, state, image);
    QVERIFY(!saved.ok());
    QCOMPARE(saved.state, FileState::Unchanged);
    if (change != Change::Removed) {
        QCOMPARE(saved.step, FileStep::ChangedOnDisk);
        QCOMPARE(readFile(path), onDisk);
    } else {
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(state, stateBefore);
    QCOMPARE(image, imageBefore);
}

void tst_SaveFile::saveReportsFileItCannotWrite()
{
    auto [original, path, state, image, ready] = loadSample(5);
    QVERIFY(ready);
    state.TechLevels[0] = 50;
    QVERIFY(makeReadOnly(path));

    FileOutcome saved;
    {
        PermissionsApply asUser;
        saved = storeSave(path, state, image);
    }
    QCOMPARE(saved.step, FileStep::OpenRefused);
    QCOMPARE(saved.error, accessDeniedError());
    QCOMPARE(saved.state, FileState::Unchanged);
    QCOMPARE(readFile(path), original);
}

// A save that this user may not write, in a folder that Windows redirects for an old game: the
// save makes the game's copy in the VirtualStore, its folders too, as Windows does when the game
// writes, and writes the edit into it; the original keeps its bytes and its time. The next save
// writes the copy, which the game now reads.
void tst_SaveFile::saveWritesTheGameCopyOfASaveItMayNotWrite()
{
    auto [original, path, state, image, ready] = loadSample(3);
    QVERIFY(ready);
    const QDateTime written = QFileInfo(path).lastModified();
    QVERIFY(makeReadOnly(path));
    // The VirtualStore is the user's own; the folders below it are made by the save.
    const QString store = m_dir->filePath(QStringLiteral("VirtualStore"));
    QVERIFY(QDir().mkdir(store));
    QVERIFY(QFile::setPermissions(store, QFile::Permissions(0x7777)));
    const QString copy = store + QStringLiteral("/Talvero/SAVE/game.sav");
    QByteArray expected = original;

    for (const qint32 funds : {123456, 654321}) {
        state.Funds = funds;
        putInt32(expected, *SaveFormat::fundsOffset(3), funds);
        FileOutcome saved;
        {
            PermissionsApply asUser;
            PlatformFile::SaveHandle file;
            saved = storeSave(file, path, copy, state, image);
        }
        QVERIFY2(saved.ok(), qPrintable(fileMessage(path, saved)));
        QCOMPARE(readFile(copy), expected);
        QCOMPARE(readFile(path), original);
        QCOMPARE(QFileInfo(path).lastModified(), written);
        // Nothing but the copy is left in its folder.
        QCOMPARE(QDir(QFileInfo(copy).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"game.sav"}));
    }
}

void tst_SaveFile::gameCopyNotMade_data()
{
    QTest::addColumn<QString>("blocker");   // a file where a folder of the copy's path should be
    QTest::addColumn<bool>("lockedFolder"); // the copy's folder may not be written
    QTest::addColumn<bool>("changed");      // the original changed since it was loaded
    QTest::addColumn<FileStep>("step");
    QTest::addColumn<int>("error");

    QTest::newRow("a file in the way of its folder")
        << QStringLiteral("VirtualStore/Talvero") << false << false << FileStep::CopyForGame
        << int(ENOTDIR);
#ifndef Q_OS_WIN // Windows keeps no one from writing a folder by its read-only attribute
    QTest::newRow("its folder may not be written")
        << QString() << true << false << FileStep::CopyForGame << accessDeniedError();
#endif
    QTest::newRow("the original changed since the load")
        << QString() << false << true << FileStep::ChangedOnDisk << 0;
}

// Where the copy cannot be made, the save says why; no copy and no part of one is left, and the
// original is as it was.
void tst_SaveFile::gameCopyNotMade()
{
    QFETCH(QString, blocker);
    QFETCH(bool, lockedFolder);
    QFETCH(bool, changed);
    QFETCH(FileStep, step);
    QFETCH(int, error);
    auto [original, path, state, image, ready] = loadSample(1);
    QVERIFY(ready);
    const QString copyFolder = m_dir->filePath(QStringLiteral("VirtualStore/Talvero/SAVE"));
    const QString copy = copyFolder + QStringLiteral("/game.sav");
    if (!blocker.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(m_dir->filePath(blocker)).path()));
        QVERIFY(writeFile(m_dir->filePath(blocker), "not a folder"));
    }
    if (lockedFolder) {
        QVERIFY(QDir().mkpath(copyFolder));
        QVERIFY(QFile::setPermissions(copyFolder, QFile::ReadOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
    }
    QByteArray onDisk = original;
    if (changed) {
        onDisk[SaveLayout::MinimumFileSize - 1] = char(~onDisk[SaveLayout::MinimumFileSize - 1]);
        QVERIFY(writeFile(path, onDisk));
    }
    QVERIFY(makeReadOnly(path));

    state.Funds = 31337;
    FileOutcome saved;
    {
        PermissionsApply asUser;
        PlatformFile::SaveHandle file;
        saved = storeSave(file, path, copy, state, image);
    }
    QCOMPARE(saved.step, step);
#ifdef Q_OS_WIN // which code Windows gives for a file in the way differs between its versions
    QCOMPARE(saved.error != 0, error != 0);
#else
    QCOMPARE(saved.error, error);
#endif
    QCOMPARE(saved.state, FileState::Unchanged);
    if (step == FileStep::CopyForGame)
        QCOMPARE(saved.gameCopy, copy);
    QCOMPARE(readFile(path), onDisk);
    QVERIFY(!QFileInfo::exists(copy));
    if (QFileInfo(copyFolder).isDir())
        QCOMPARE(QDir(copyFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

namespace {

// Only the commanders of `state` written over `bytes`.
QByteArray commandersOnly(QByteArray bytes, const EditState &state)
{
    for (int i = 0; i < SaveFormat::Commanders.count; ++i)
        putInt32(bytes, SaveFormat::Commanders.at(i), state.CommanderSlots[i]);
    return bytes;
}

// What the file holds after a save of `state` over `original`.
QByteArray savedBytes(const QByteArray &original, const EditState &state)
{
    QByteArray bytes = commandersOnly(original, state);
    for (int i = 0; i < SaveFormat::StockShips.count; ++i)
        putInt32(bytes, SaveFormat::StockShips.at(i), state.StockShips[i]);
    for (int i = 0; i < SaveFormat::TechLevels.count; ++i)
        putInt32(bytes, SaveFormat::TechLevels.at(i), state.TechLevels[i]);
    if (const auto funds = SaveFormat::fundsOffset(state.Chapter))
        putInt32(bytes, *funds, state.Funds);
    return bytes;
}

// The blocks of a chapter 0 save in the order it writes them, each holding what `holds` says.
QList<BlockHolding> blocksHolding(const QList<Holds> &holds)
{
    QList<BlockHolding> blocks;
    for (qsizetype i = 0; i < holds.size(); ++i)
        blocks.append({EveryBlock[i], holds[i]});
    return blocks;
}

} // namespace

void tst_SaveFile::failedSaveSaysWhatTheFileHolds_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("always");
    QTest::addColumn<qint64>("bytesBeforeFailing");
    QTest::addColumn<bool>("dropWrites");
    QTest::addColumn<FileStep>("step");
    QTest::addColumn<StateReason>("why");
    QTest::addColumn<QList<Field>>("unsure");
    QTest::addColumn<FileAfter>("fileAfter");

    const auto row = [](const char *name, Operation operation, int nth, int error, bool always,
                        FileStep step, StateReason why, const QList<Field> &unsure,
                        FileAfter fileAfter, qint64 partly = 0, bool drop = false) {
        QTest::newRow(name) << operation << nth << error << always << partly << drop << step << why
                            << unsure << fileAfter;
    };
    // A write that failed may have changed its block all the same: the file is read to find out.
    row("first write fails, disk full", Operation::Write, 1, diskFullError(), true, FileStep::Write,
        StateReason::NothingLeft, {}, FileAfter::Original);
    row("third write fails, medium gone for a moment", Operation::Write, 3, mediumError(), false,
        FileStep::Write, StateReason::PutBack, {}, FileAfter::Original);
    row("a write stops half way, then the medium recovers", Operation::Write, 2, mediumError(),
        false, FileStep::Write, StateReason::PutBack, {}, FileAfter::Original, 300);
    row("disk fills after the commanders and stays full", Operation::Write, 2, diskFullError(),
        true, FileStep::Write, StateReason::PutBackUnverified,
        {Field::Commanders, Field::StockShips}, FileAfter::Commanders);
    row("sync fails once", Operation::Sync, 1, mediumError(), false, FileStep::Sync,
        StateReason::PutBack, {}, FileAfter::Original);
    row("sync keeps failing", Operation::Sync, 1, mediumError(), true, FileStep::Sync,
        StateReason::PutBackUnverified, EveryBlock,
        FileAfter::Unconfirmed); // the old bytes went back, but no sync confirmed them
    row("read-back from the disk fails", Operation::ReadFromDisk, 1, mediumError(), false,
        FileStep::ReadBackUnreadable, StateReason::PutBack, {}, FileAfter::Original);
    row("storage accepts the writes and drops them", Operation::None, 1, 0, false,
        FileStep::ReadBackDiffers, StateReason::NothingLeft, {}, FileAfter::Original, 0, true);
    row("close fails", Operation::Close, 1, mediumError(), false, FileStep::Close,
        StateReason::CloseFailed, EveryBlock, FileAfter::Edited);
}

// Every failure is reported with its step, the system's error and the file's state, the edits
// stay, and the user can simply try again: the retry goes ahead over what the failed save left,
// and completes it.
void tst_SaveFile::failedSaveSaysWhatTheFileHolds()
{
    QFETCH(Operation, operation);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(bool, always);
    QFETCH(qint64, bytesBeforeFailing);
    QFETCH(bool, dropWrites);
    QFETCH(FileStep, step);
    QFETCH(StateReason, why);
    QFETCH(QList<Field>, unsure);
    QFETCH(FileAfter, fileAfter);

    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);
    const EditState editsBefore = edits;

    FailingSaveHandle file(operation, nth, error, always);
    file.bytesBeforeFailing = bytesBeforeFailing;
    file.dropWrites = dropWrites;
    const FileOutcome saved = storeSave(file, path, edits, image);
    QCOMPARE(saved.step, step);
    QCOMPARE(saved.error, error);
    QCOMPARE(saved.why, why);
    QCOMPARE(saved.unsure, unsure);
    // "Unchanged" is said exactly when it is true.
    QCOMPARE(saved.state == FileState::Unchanged, fileAfter == FileAfter::Original);
    QCOMPARE(saved.state == FileState::Unknown, !unsure.isEmpty());
    QCOMPARE(edits, editsBefore);

    switch (fileAfter) {
    case FileAfter::Original:
    case FileAfter::Unconfirmed:
        QCOMPARE(readFile(path), original);
        break;
    case FileAfter::Commanders:
        QCOMPARE(readFile(path), commandersOnly(original, edits));
        break;
    case FileAfter::Edited:
        QCOMPARE(readFile(path), savedBytes(original, edits));
        break;
    }

    const FileOutcome retried = storeSave(path, edits, image);
    QVERIFY2(retried.ok(), qPrintable(fileMessage(path, retried)));
    QCOMPARE(readFile(path), savedBytes(original, edits));
}

void tst_SaveFile::retryGoesAheadOnlyOverItsOwnBytes_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("goesAhead");
    QTest::newRow("nothing else changed") << Meanwhile::Nothing << true;
    QTest::newRow("the medium put the old commanders back") << Meanwhile::OldCommanders << true;
    QTest::newRow("a commander holds a third value") << Meanwhile::ThirdValue << false;
    QTest::newRow("a byte outside the fields changed") << Meanwhile::Opaque << false;
    QTest::newRow("the file grew") << Meanwhile::Longer << false;
}

// After a save that could put nothing back, the file holds new commanders and old values
// elsewhere. A retry accepts exactly the bytes that save may have left.
void tst_SaveFile::retryGoesAheadOnlyOverItsOwnBytes()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, goesAhead);

    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);
    FailingSaveHandle file(Operation::Write, 2, diskFullError(), true);
    QVERIFY(!storeSave(file, path, edits, image).ok());

    QByteArray onDisk = commandersOnly(original, edits);
    QCOMPARE(readFile(path), onDisk);
    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::OldCommanders:
        onDisk = original;
        break;
    case Meanwhile::ThirdValue:
        putInt32(onDisk, SaveFormat::Commanders.at(2), 12345);
        break;
    case Meanwhile::Opaque:
        onDisk[20000] = char(onDisk[20000] ^ 0x10);
        break;
    case Meanwhile::Longer:
        onDisk.append(4, '\0');
        break;
    }
    QVERIFY(writeFile(path, onDisk));

    const FileOutcome retried = storeSave(path, edits, image);
    QCOMPARE(retried.ok(), goesAhead);
    if (goesAhead) {
        QCOMPARE(readFile(path), savedBytes(original, edits));
    } else {
        QCOMPARE(retried.step, FileStep::ChangedOnDisk);
        QCOMPARE(readFile(path), onDisk);
    }
}

void tst_SaveFile::putBackNeverWritesOverAnotherProgram_data()
{
    // What the commanders, the stock ships, the technology levels and the funds hold after it.
    QTest::addColumn<GameWrites>("game");
    QTest::addColumn<bool>("syncFails");
    QTest::addColumn<QList<Holds>>("holds");

    const QList<Holds> neither(4, Holds::Neither);
    QTest::newRow("a new save of another chapter and length")
        << GameWrites::OtherChapter << false << neither;
    QTest::newRow("the same, and the sync fails") << GameWrites::OtherChapter << true << neither;
    QTest::newRow("emptied") << GameWrites::Nothing << false << QList<Holds>(4, Holds::Cut);
    QTest::newRow("cut short after the commanders")
        << GameWrites::CutAfterTheCommanders << true
        << QList<Holds>{Holds::ThisSave, Holds::Cut, Holds::Cut, Holds::ThisSave};
    QTest::newRow("one byte of its own, the edits kept")
        << GameWrites::OneByte << false << QList<Holds>(4, Holds::ThisSave);
}

// The game writes the file while the editor saves it: the editor sees it, writes nothing more,
// never changes the length, and says what the file now holds.
void tst_SaveFile::putBackNeverWritesOverAnotherProgram()
{
    QFETCH(GameWrites, game);
    QFETCH(bool, syncFails);
    QFETCH(QList<Holds>, holds);

    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);

    QByteArray written;
    FailingSaveHandle file(syncFails ? Operation::Sync : Operation::None, 1, mediumError());
    file.leaseGranted = false; // as for another user's file: nothing holds the game back
    file.beforeSync = [&] {
        if (!written.isNull())
            return;
        switch (game) {
        case GameWrites::OtherChapter:
            written = SampleSaves::makeSave(1, 7) + QByteArray(4, 'x');
            break;
        case GameWrites::Nothing:
            written = "";
            break;
        case GameWrites::CutAfterTheCommanders:
            written = readFile(path).left(20000);
            break;
        case GameWrites::OneByte:
            written = readFile(path);
            written[20000] = char(written[20000] ^ 0x01);
            break;
        }
#ifdef Q_OS_WIN
        // Others may read the file while the editor has it open, but not write it.
        QVERIFY(!writeFile(path, written));
#else
        QVERIFY(writeFile(path, written));
#endif
    };
    const FileOutcome saved = storeSave(file, path, edits, image);
#ifdef Q_OS_WIN
    QCOMPARE(saved.ok(), !syncFails);
    if (saved.ok())
        QCOMPARE(readFile(path), savedBytes(original, edits));
    return;
#endif
    QVERIFY(!saved.ok());
    QCOMPARE(saved.state, FileState::AnotherProgram);
    QCOMPARE(saved.why, StateReason::WroteMeanwhile);
    QCOMPARE(saved.holdings, blocksHolding(holds));
    QCOMPARE(saved.sizeBefore, qint64(original.size()));
    QCOMPARE(saved.sizeAfter, qint64(written.size()));
    QCOMPARE(readFile(path), written);

    // Trying again does not write over it either.
    const FileOutcome retried = storeSave(path, edits, image);
    QVERIFY(!retried.ok());
    QCOMPARE(readFile(path), written);
}

void tst_SaveFile::fileReplacedDuringTheSave_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("another file renamed over it") << true;
    QTest::newRow("moved away") << false;
}

// The edits went into a file that the path no longer names: that is no success.
void tst_SaveFile::fileReplacedDuringTheSave()
{
    QFETCH(bool, replaced);
    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);
    const QByteArray other = SampleSaves::makeSave(2, 5);
    const QString newer = writeSave(QStringLiteral("newer.tmp"), other);
    const QString moved = m_dir->filePath(QStringLiteral("moved.sav"));

    FailingSaveHandle file;
    file.beforeSync = [&] {
        if (replaced) {
#ifdef Q_OS_WIN
            QVERIFY(!QFile::rename(newer, path)); // Windows lets no one replace an open file here
#else
            QVERIFY(
                ::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData())
                == 0);
#endif
        } else {
#ifdef Q_OS_WIN
            QVERIFY(!QFile::rename(path, moved));
#else
            QVERIFY(QFile::rename(path, moved));
#endif
        }
    };
    const FileOutcome saved = storeSave(file, path, edits, image);
#ifdef Q_OS_WIN
    QVERIFY(saved.ok());
    QCOMPARE(readFile(path), savedBytes(original, edits));
    return;
#endif
    QCOMPARE(saved.step, replaced ? FileStep::Replaced : FileStep::MovedOrDeleted);
    QCOMPARE(saved.state, FileState::AnotherProgram);
    QCOMPARE(saved.why, StateReason::PathMoved);
    if (replaced) {
        QCOMPARE(readFile(path), other);
        QVERIFY(!storeSave(path, edits, image).ok()); // nor does a retry write over the new file
        QCOMPARE(readFile(path), other);
    } else {
        QVERIFY(!QFile::exists(path));
        QCOMPARE(readFile(moved), savedBytes(original, edits));
    }
}

namespace {

// Deletes the file and makes a new one under its name with `bytes`. On Linux it tries, through
// spare files, to give the new file the old one's inode number, as ext4 often does by itself;
// true when that happened.
bool makeAnew(const QString &path, const QByteArray &bytes)
{
    const auto old = PlatformFile::identityOfPath(path);
    if (!QFile::remove(path))
        return false;
    QStringList spares;
    bool reused = false;
    for (int i = 0; i < 20 && !reused; ++i) {
        const QString spare = path + QStringLiteral(".%1").arg(i);
        writeFile(spare, bytes);
        const auto made = PlatformFile::identityOfPath(spare);
        reused = old && made && made->volume == old->volume && made->file == old->file;
        if (reused)
            QFile::rename(spare, path);
        else
            spares.append(spare);
    }
    if (!reused)
        QFile::rename(spares.takeFirst(), path);
    for (const QString &spare : std::as_const(spares))
        QFile::remove(spare);
    return reused;
}

} // namespace

void tst_SaveFile::pathChangedRightAfterTheClose_data()
{
    // A new file under the old number is told from the old one by its bytes alone.
    QTest::addColumn<AfterClose>("change");
    QTest::addColumn<FileStep>("step");
    QTest::addColumn<FileStep>("stepUnderTheOldNumber");
    QTest::newRow("deleted and made anew with the game's save")
        << AfterClose::MadeAnew << FileStep::Replaced << FileStep::RewrittenAfterClose;
    QTest::newRow("a field written into it")
        << AfterClose::WrittenInto << FileStep::RewrittenAfterClose
        << FileStep::RewrittenAfterClose;
    QTest::newRow("moved away") << AfterClose::MovedAway << FileStep::MovedOrDeleted
                                << FileStep::MovedOrDeleted;
}

// Between the close and the check of what the path leads to, the game deletes the save and
// writes a new one (which on ext4 often gets the old inode number), writes into it, or moves it:
// the editor does not call that a complete save, and a retry does not write over the new file.
void tst_SaveFile::pathChangedRightAfterTheClose()
{
    QFETCH(AfterClose, change);
    QFETCH(FileStep, step);
    QFETCH(FileStep, stepUnderTheOldNumber);
    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);
    QByteArray game = SampleSaves::makeSave(0, 77);
    if (change == AfterClose::WrittenInto) {
        game = savedBytes(original, edits);
        putInt32(game, SaveFormat::TechLevels.at(0), 3);
    }

    FailingSaveHandle file;
    bool reused = false;
    file.meanwhile = [&](FailingSaveHandle::Moment moment, int) {
        if (moment != FailingSaveHandle::Moment::Closed)
            return;
        switch (change) {
        case AfterClose::MadeAnew:
            reused = makeAnew(path, game);
            break;
        case AfterClose::WrittenInto:
            QVERIFY(writeFile(path, game));
            break;
        case AfterClose::MovedAway:
            QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
            break;
        }
    };
    const FileOutcome saved = storeSave(file, path, edits, image);
    if (change == AfterClose::MadeAnew)
        qInfo("the new file %s the old one's number", reused ? "got" : "did not get");
    QVERIFY2(saved.step == step || (reused && saved.step == stepUnderTheOldNumber),
             qPrintable(QStringLiteral("step %1").arg(int(saved.step))));
    QCOMPARE(saved.state, FileState::AnotherProgram);
    QCOMPARE(saved.why, StateReason::PathMoved);
    if (change == AfterClose::MovedAway) {
        QCOMPARE(readFile(path + QStringLiteral(".moved")), savedBytes(original, edits));
        return;
    }
    QCOMPARE(readFile(path), game);
    QVERIFY(!storeSave(path, edits, image).ok());
    QCOMPARE(readFile(path), game);
}

namespace {

// Block by block, whose values `bytes` hold: the save's, those from before it, neither, or the
// file no longer reaches all of the block.
QList<BlockHolding> holdingsOf(const QByteArray &bytes, const QByteArray &before,
                               const QByteArray &saved)
{
    struct Span
    {
        Field field;
        qint64 offset;
        qint64 end;
    };
    const Span spans[] = {
        {Field::Commanders, SaveFormat::Commanders.offset, SaveFormat::Commanders.end()},
        {Field::StockShips, SaveFormat::StockShips.offset, SaveFormat::StockShips.end()},
        {Field::TechLevels, SaveFormat::TechLevels.offset, SaveFormat::TechLevels.end()},
        {Field::Funds, *SaveFormat::fundsOffset(0), *SaveFormat::fundsOffset(0) + 4},
    };
    QList<BlockHolding> holdings;
    for (const Span &span : spans) {
        const qint64 length = span.end - span.offset;
        const QByteArray here = bytes.mid(span.offset, length);
        Holds holds = Holds::Neither;
        if (here.size() < length)
            holds = Holds::Cut;
        else if (here == saved.mid(span.offset, length))
            holds = Holds::ThisSave;
        else if (here == before.mid(span.offset, length))
            holds = Holds::Before;
        holdings.append({span.field, holds});
    }
    return holdings;
}

} // namespace

void tst_SaveFile::anotherProgramActsDuringTheSave_data()
{
    using Moment = FailingSaveHandle::Moment;
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<int>("nth");
    QTest::addColumn<GameActs>("game");
    QTest::addColumn<bool>("writesFail");
    const struct
    {
        const char *name;
        Moment moment;
        int nth;
    } moments[] = {
        {"before the check", Moment::Opened, 1},
        {"before the first write", Moment::Read, 1},
        {"after the commanders", Moment::Written, 1},
        {"after the stock ships", Moment::Written, 2},
        {"after the technology levels", Moment::Written, 3},
        {"after the last block", Moment::Written, 4},
        {"before the read-back", Moment::ReadingBack, 1},
        {"after the close", Moment::Closed, 1},
    };
    const struct
    {
        const char *name;
        GameActs act;
    } acts[] = {{"a whole new save", GameActs::NewSave},
                {"the technology levels", GameActs::TechLevels},
                {"cut to 20000 bytes", GameActs::CutShort}};
    for (const auto &moment : moments) {
        for (const auto &act : acts)
            QTest::addRow("%s, %s", moment.name, act.name)
                << moment.moment << moment.nth << act.act << false;
    }
    // No byte of the save reaches the file, and the change lies outside every block it writes:
    // only a look at the file shows that it is no longer as before.
    QTest::newRow("before the first write, one byte, and every write fails")
        << Moment::Read << 1 << GameActs::OneByte << true;
}

// Where nothing holds the game back while the editor saves (another user's file, a network
// filesystem), the game may write at any moment of the save. Whatever it wrote stays as it wrote
// it, the editor never changes the length, no success is reported, and the message says truly,
// block by block, what the file holds.
void tst_SaveFile::anotherProgramActsDuringTheSave()
{
    using Moment = FailingSaveHandle::Moment;
    QFETCH(Moment, moment);
    QFETCH(int, nth);
    QFETCH(GameActs, game);
    QFETCH(bool, writesFail);
    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);
    const QByteArray saved = savedBytes(original, edits);
    const std::set<qint64> fields = SaveFormat::writtenOffsets(0);

    QByteArray before; // the file just before the game acted
    QByteArray written;
    FailingSaveHandle file(writesFail ? Operation::Write : Operation::None, 1, mediumError(), true);
    file.leaseGranted = false;
    file.meanwhile = [&](Moment now, int count) {
        if (now != moment || count != nth || !before.isNull())
            return;
        before = readFile(path);
        switch (game) {
        case GameActs::NewSave:
            written = SampleSaves::makeSave(0, 99);
            break;
        case GameActs::TechLevels:
            written = before;
            for (int i = 0; i < SaveFormat::TechLevels.count; ++i)
                putInt32(written, SaveFormat::TechLevels.at(i), 7);
            break;
        case GameActs::CutShort:
            written = before.left(20000);
            break;
        case GameActs::OneByte:
            QVERIFY(!fields.count(20000));
            written = before;
            written[20000] = char(written[20000] ^ 0x01);
            break;
        }
        if (!writeFile(path, written))
            written = QByteArray(); // Windows lets no one write the file while the editor has it
    };
    const FileOutcome result = storeSave(file, path, edits, image);
    QVERIFY(!before.isNull());
    const QByteArray after = readFile(path);
    if (written.isNull()) {
        QCOMPARE(result.ok(), !writesFail);
        QCOMPARE(after, writesFail ? original : saved);
        return;
    }

    QVERIFY(!result.ok());
    QCOMPARE(after.size(), written.size());
    for (qint64 offset = 0; offset < after.size(); ++offset) {
        if ((offset >= before.size() || written[offset] != before[offset]) || !fields.count(offset))
            QVERIFY2(after[offset] == written[offset],
                     qPrintable(QStringLiteral("byte %1 is not as the game wrote it").arg(offset)));
    }
    if (moment == Moment::Opened) {
        // Seen before the first write: nothing of the save reached the file.
        QCOMPARE(result.step, FileStep::ChangedOnDisk);
    } else if (moment == Moment::Closed) {
        QCOMPARE(result.step, FileStep::RewrittenAfterClose);
        QCOMPARE(result.state, FileState::AnotherProgram);
        QCOMPARE(result.why, StateReason::PathMoved);
    } else {
        QCOMPARE(result.state, FileState::AnotherProgram);
        QCOMPARE(result.why, StateReason::WroteMeanwhile);
        QCOMPARE(result.holdings, holdingsOf(after, original, saved));
        QCOMPARE(result.sizeBefore, qint64(original.size()));
        QCOMPARE(result.sizeAfter, qint64(after.size()));
    }
    // A retry writes nothing over what the game left.
    QVERIFY(!storeSave(path, edits, image).ok());
    QCOMPARE(readFile(path), after);
}

#ifdef Q_OS_LINUX
void tst_SaveFile::anotherProgramOpeningTheFileWaitsForTheSave_data()
{
    using Moment = FailingSaveHandle::Moment;
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("saveGoesOn");
    QTest::newRow("before the first write: the save stops") << Moment::Read << 1 << false;
    QTest::newRow("between the blocks: the save finishes") << Moment::Written << 2 << true;
    QTest::newRow("before the read-back: the save finishes") << Moment::ReadingBack << 1 << true;
}

// Where Linux grants the editor a lease on its own file, another process that opens the file
// during the save waits until the save is over; the signal that tells the editor of it neither
// ends nor disturbs the editor. Once its open returns, the other process finds the file as the
// save left it (complete, or untouched where the save stopped before its first write), and what
// it writes then stays.
void tst_SaveFile::anotherProgramOpeningTheFileWaitsForTheSave()
{
    using Moment = FailingSaveHandle::Moment;
    QFETCH(Moment, moment);
    QFETCH(int, nth);
    QFETCH(bool, saveGoesOn);
    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);
    {
        // Whether this system grants leases at all: a read lease on the save, asked for here.
        const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        const bool granted = probe >= 0 && ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
        ::close(probe);
        if (!granted)
            QSKIP("the system grants no lease here (/proc/sys/fs/leases-enable)");
    }
    const QByteArray saved = savedBytes(original, edits);
    const QByteArray expected = saveGoesOn ? saved : original;
    QByteArray found(expected.size(), '\0');
    char *into = found.data(); // allocated before the fork
    const QByteArray name = QFile::encodeName(path);
    constexpr qint64 gameOffset = 20000;
    const QByteArray gameBytes("GAME");

    FailingSaveHandle file;
    pid_t child = -1;
    int status = -1;
    bool leased = true;
    bool waited = false;
    file.meanwhile = [&](Moment now, int count) {
        if (now == moment && count == nth && child < 0) {
            leased = file.holdsOthersBack();
            if (!leased)
                return;
            child = ::fork();
            if (child == 0) { // only async-signal-safe calls from here on
                // Its copy of the editor's open file would keep the lease alive.
                ::close_range(3, ~0U, 0);
                const int fd = ::open(name.constData(), O_RDWR); // waits for the save
                const bool asLeft
                    = fd >= 0 && ::pread(fd, into, size_t(expected.size()), 0) == expected.size()
                      && std::memcmp(into, expected.constData(), expected.size()) == 0;
                const bool wrote = fd >= 0
                                   && ::pwrite(fd, gameBytes.constData(), 4, gameOffset) == 4
                                   && ::fsync(fd) == 0;
                ::_exit(asLeft && wrote ? 0 : 1);
            }
            // The other process waits in its open; the lease says so.
            for (int i = 0; i < 5000 && !waited; ++i) {
                waited = file.anotherProgramWaitsToWrite();
                if (!waited)
                    QThread::msleep(1);
            }
        }
        if (now == Moment::Closed && child > 0)
            ::waitpid(child, &status, 0);
    };
    const FileOutcome result = storeSave(file, path, edits, image);
    QVERIFY2(leased, "the save holds no lease on its own file");
    QVERIFY(child > 0);
    QVERIFY(waited);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
             "the other process did not find the file as the save left it, or could not write");
    QByteArray after = expected;
    after.replace(gameOffset, 4, gameBytes);
    QCOMPARE(readFile(path), after);
    // The save that went on finds the other process's bytes after its close; the one that
    // stopped wrote nothing.
    if (saveGoesOn) {
        QCOMPARE(result.step, FileStep::RewrittenAfterClose);
        QCOMPARE(result.state, FileState::AnotherProgram);
    } else {
        QCOMPARE(result.step, FileStep::AnotherProgramWaits);
        QCOMPARE(result.state, FileState::Unchanged);
    }
}
#endif

namespace {

#ifdef Q_OS_WIN
enum { OpenForWriting, OpenWithLock };

// A second open of the file, as another program makes it: for writing, or for reading with an
// exclusive lock on all of it. Windows keeps each open's share mode and locks apart.
class OtherProgram
{
public:
    OtherProgram(const QString &path, int kind, bool)
    {
        m_handle
            = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                          kind == OpenForWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        OVERLAPPED whole{};
        m_holds = m_handle != INVALID_HANDLE_VALUE
                  && (kind == OpenForWriting
                      || LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                                    0, MAXDWORD, MAXDWORD, &whole));
    }
    ~OtherProgram()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    bool holdsLock() const { return m_holds; }

private:
    HANDLE m_handle;
    bool m_holds = false;
};
#else
class OtherProgram : public LockingProcess
{
public:
    OtherProgram(const QString &path, int hold, bool readOnly)
        : LockingProcess(path, Hold(hold), readOnly)
    {}
};
#endif

} // namespace

void tst_SaveFile::fileLockedByAnotherProgram_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("readOnly");
#ifdef Q_OS_LINUX
    using Hold = LockingProcess::Hold;
    QTest::newRow("an open-file lock") << int(Hold::OpenFileLock) << false;
    QTest::newRow("a record lock") << int(Hold::RecordLock) << false;
    QTest::newRow("open for writing, without a lock") << int(Hold::OpenForWriting) << false;
    QTest::newRow("flock, exclusive, open for reading") << int(Hold::FlockExclusive) << true;
    QTest::newRow("flock, shared, open for reading") << int(Hold::FlockShared) << true;
    QTest::newRow("flock, exclusive, open for writing") << int(Hold::FlockExclusive) << false;
    QTest::newRow("flock, shared, open for writing") << int(Hold::FlockShared) << false;
#endif
#ifdef Q_OS_WIN
    QTest::newRow("open for writing") << int(OpenForWriting) << false;
    QTest::newRow("a byte-range lock") << int(OpenWithLock) << false;
#endif
}

// A file another program holds locked or open for writing is neither checked, loaded nor saved,
// and the message says why.
void tst_SaveFile::fileLockedByAnotherProgram()
{
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
    QSKIP("the lock of another program is made here with Linux or Windows calls");
#else
    QFETCH(int, how);
    QFETCH(bool, readOnly);
    auto [original, path, edits, image, ready] = loadWithEveryBlockEdited();
    QVERIFY(ready);
    const SaveImage imageBefore = image;

    auto other = std::make_unique<OtherProgram>(path, how, readOnly);
    QVERIFY(other->holdsLock());

    const SignatureCheck check = checkSignature(path);
    QCOMPARE(check.outcome, SignatureOutcome::CannotOpen);
    QCOMPARE(check.problem.step, FileStep::InUse);
    EditState loaded;
    SaveImage loadedImage;
    const FileOutcome load = loadSave(path, loaded, loadedImage);
    QCOMPARE(load.step, FileStep::InUse);
    const FileOutcome saved = storeSave(path, edits, image);
    QCOMPARE(saved.step, FileStep::InUse);
    QCOMPARE(saved.state, FileState::Unchanged);
    QCOMPARE(image, imageBefore);

    other.reset(); // the lock goes with it, and the save goes ahead
    QCOMPARE(readFile(path), original);
    QVERIFY(storeSave(path, edits, image).ok());
    QCOMPARE(readFile(path), savedBytes(original, edits));
#endif
}

void tst_SaveFile::pathsOfAnyLengthAndScript_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::newRow("Japanese names") << "セーブデータ　第二章"
                                    << "ゲーム１.sav";
    QTest::newRow("blanks") << "my saves"
                            << "game 1.sav";
    QTest::newRow("path of more than 260 characters")
        << QString(120, u'd') + u'/' + QString(120, u'e')
        << QString(40, u'f') + QStringLiteral(".sav");
    // Windows drops blanks at the end of a name, so such a name cannot exist there.
#ifndef Q_OS_WIN
    QTest::newRow("name with trailing blanks kept") << "plain"
                                                    << "game.sav  ";
#endif
}

void tst_SaveFile::pathsOfAnyLengthAndScript()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkpath(directory));
    const QString path = m_dir->filePath(directory + u'/' + name);
    const QByteArray original = SampleSaves::makeSave(3);
    QVERIFY(writeFile(path, original));

    QCOMPARE(checkSignature(path).outcome, SignatureOutcome::Save);
    EditState state;
    state.SaveFilePath = path;
    SaveImage image;
    QVERIFY(loadSave(state.SaveFilePath, state, image).ok());
    QCOMPARE(state.SaveFilePath, path); // held in full, never cut or padded
    state.Funds = 424242;
    const FileOutcome saved = storeSave(state.SaveFilePath, state, image);
    QVERIFY2(saved.ok(), qPrintable(fileMessage(path, saved)));
    QCOMPARE(int32At(readFile(path), *SaveFormat::fundsOffset(3)), 424242);
}

TALVERO_GUILESS_TEST_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
