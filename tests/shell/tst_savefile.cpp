/*
 * Tests loadSave, storeSave and checkSignature directly, without windows, on real files in a fresh
 * temporary directory per test. A load fills an EditState and a SaveImage; a store refuses when
 * the file no longer matches what was loaded or last written, and otherwise changes only the field
 * bytes, so a store with no edit leaves the file identical. Failures are brought about by changing
 * the file between load and store, by a FailingSaveHandle that fails a chosen call or runs a hook
 * before its sync, or by another open of the file. Each failure test then checks the message, that
 * the state and image are untouched, and the exact bytes left, and usually that a plain retry ends
 * in the full edit. Offsets come from the layout: commanders 463 to 566, stock ships 33958 to
 * 34557, tech levels 37431 to 37462, and a funds int32 whose place depends on the chapter.
 */
#include "failingsavehandle.h"
#include "samplesaves.h"
#include "savefile.h"
#include "savefixtures.h"
#include "savelayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Fixtures;

namespace {

// Byte-for-byte equality, with the lengths compared first.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && a == b;
}

} // namespace

class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so every test and every data row gets its own directory.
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

    void saveRefusesFileChangedSinceLoad_data();
    void saveRefusesFileChangedSinceLoad();
    void saveReportsFileItCannotWrite();
    void failedSaveSaysWhatTheFileHolds_data();
    void failedSaveSaysWhatTheFileHolds();
    void retryGoesAheadOnlyOverItsOwnBytes_data();
    void retryGoesAheadOnlyOverItsOwnBytes();
    void putBackNeverWritesOverAnotherProgram_data();
    void putBackNeverWritesOverAnotherProgram();
    void fileReplacedDuringTheSave_data();
    void fileReplacedDuringTheSave();
    void fileLockedByAnotherProgram_data();
    void fileLockedByAnotherProgram();

    void pathsOfAnyLengthAndScript_data();
    void pathsOfAnyLengthAndScript();

private:
    QString writeSave(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SaveFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Let an unprivileged user into the directory, for the tests that drop root's rights.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             | QFile::ReadOther | QFile::ExeOther);
}

// Only warns when the write fails and still returns the path, so the test fails later at its own
// check of the bytes.
QString tst_SaveFile::writeSave(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    if (!writeFile(path, bytes))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void tst_SaveFile::saveWithoutEditLeavesFileIdentical_data()
{
    QTest::addColumn<int>("chapter");
    // One row per chapter 0 to 5, since the funds lie at a different offset in each chapter.
    for (int chapter = 0; chapter <= 5; ++chapter)
        QTest::addRow("chapter %d", chapter) << chapter;
}

void tst_SaveFile::saveWithoutEditLeavesFileIdentical()
{
    QFETCH(int, chapter);
    const QByteArray original = SampleSaves::makeSave(chapter);
    const QString path = writeSave(QStringLiteral("game.sav"), original);

    EditState state;
    SaveImage image;
    QVERIFY2(loadSave(path, state, image).ok(), "load failed");
    // Shows that the chapter was read from the file, so the store below uses that chapter's
    // layout.
    QCOMPARE(state.Chapter, qint16(chapter));
    const FileResult saved = storeSave(path, state, image);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QVERIFY(sameBytes(readFile(path), original));
}

// Edits one value in each of the four blocks and then checks that every changed byte lies inside a
// field.
void tst_SaveFile::saveWritesOnlyTheEditedFields()
{
    const QByteArray original = SampleSaves::makeSave(2);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState state;
    SaveImage image;
    QVERIFY(loadSave(path, state, image).ok());

    state.Funds = 777777;
    // The last commander slot: 463 + 4 × 25 = 563, so the block ends at 567, as in the range check
    // below.
    state.CommanderSlots[25] = -1;
    state.CommanderSlots[0] = 13;
    // The last stock ship slot: 33958 + 4 × 149 = 34554, so the block ends at 34558.
    state.StockShips[149] = 99;
    // The last tech level: 37431 + 4 × 7 = 37459, so the block ends at 37463, the end of the last
    // field.
    state.TechLevels[7] = 50;
    const EditState edited = state;
    QVERIFY(storeSave(path, state, image).ok());
    // A successful store leaves the caller's state as it was.
    QCOMPARE(state, edited);

    const QByteArray after = readFile(path);
    QCOMPARE(after.size(), original.size());
    // Chapter 2 keeps its funds at bytes 5258 to 5261.
    QCOMPARE(int32At(after, 5257), 777777);
    QCOMPARE(int32At(after, 463 + 4 * 25), -1);
    QCOMPARE(int32At(after, 463), 13);
    QCOMPARE(int32At(after, 33958 + 4 * 149), 99);
    QCOMPARE(int32At(after, 37431 + 4 * 7), 50);
    // Any byte outside the four blocks that changed would be a write where the editor has no
    // field.
    for (qint64 offset : differingOffsets(original, after)) {
        const bool inField = (offset >= 463 && offset < 567) || (offset >= 33958 && offset < 34558)
                             || (offset >= 37431 && offset < 37463)
                             || (offset >= 5257 && offset < 5261);
        QVERIFY2(inField, qPrintable(QStringLiteral("byte %1 changed").arg(offset)));
    }

    // What was saved is what a fresh load finds.
    EditState reloaded;
    SaveImage reloadedImage;
    QVERIFY(loadSave(path, reloaded, reloadedImage).ok());
    // SaveFilePath is not read from the file, so it is copied over before comparing the rest of
    // the state.
    reloaded.SaveFilePath = state.SaveFilePath;
    QCOMPARE(reloaded, state);
    // The image of a fresh load must match the image the store left, so storeSave brings the image
    // up to date with what it wrote.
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
    const FileResult second = storeSave(path, state, image);
    QVERIFY2(second.ok(), qPrintable(second.error));
    QVERIFY(sameBytes(readFile(path), afterFirst));
}

// Puts values into the file that a game would not write (a negative ship count, the largest int32
// as a tech level, negative funds) and checks that load keeps each one as it is and store writes
// it back unchanged.
void tst_SaveFile::loadTakesEveryValueAsStored()
{
    QByteArray bytes = SampleSaves::makeSave(1);
    putInt32(bytes, 463 + 4 * 3, 7);
    putInt32(bytes, 33958 + 4 * 20, 250);
    putInt32(bytes, 33958 + 4 * 21, -2);
    putInt32(bytes, 37431, 2147483647);
    // 5245 is where a chapter 1 save keeps its funds, the chapter this file is built as.
    putInt32(bytes, 5245, -5);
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
    QVERIFY(sameBytes(readFile(path), bytes));
}

// The outcome depends on the first 10 bytes, compared exactly with "TURN_TOTAL", and on the
// length, where 37463 bytes is the least a save may have.
void tst_SaveFile::signatureOfFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("outcome");

    const QByteArray save = SampleSaves::makeSave(0);
    QByteArray lowerCase = save;
    lowerCase.replace(0, 10, "turn_total");
    const auto row = [](const char *name, const QByteArray &bytes, SignatureOutcome outcome) {
        QTest::newRow(name) << bytes << int(outcome);
    };
    row("a save", save, SignatureOutcome::Save);
    // 37463 bytes is exactly the end of the tech levels, the last field, so it is still a save,
    // and one byte less is too short.
    row("exactly as long as the last field", save.left(37463), SignatureOutcome::Save);
    row("one byte too short", save.left(37462), SignatureOutcome::TooShort);
    // The signature matches but the file is 10 bytes long, so the length decides.
    row("only the signature", QByteArray("TURN_TOTAL"), SignatureOutcome::TooShort);
    row("signature in lower case", lowerCase, SignatureOutcome::NotSave);
    // Nine bytes cannot hold the signature, so this is no save rather than a save that is too
    // short.
    row("nine bytes of the signature", QByteArray("TURN_TOTA"), SignatureOutcome::NotSave);
    row("empty file", QByteArray(), SignatureOutcome::NotSave);
    row("text file", QByteArray("hello, world\n"), SignatureOutcome::NotSave);
}

void tst_SaveFile::signatureOfFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, outcome);
    const QString path = writeSave(QStringLiteral("x.sav"), bytes);
    const SignatureCheck check = checkSignature(path);
    QCOMPARE(int(check.outcome), outcome);
    // Only a file judged too short must name its path; the other outcomes are checked by their
    // outcome alone.
    if (check.outcome == SignatureOutcome::TooShort)
        QVERIFY(check.message.contains(QDir::toNativeSeparators(path)));
    // Checking a file must never change it.
    QVERIFY(sameBytes(readFile(path), bytes));
}

void tst_SaveFile::loadRefusesWhatItCannotUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expectedReason");
    QTest::addColumn<int>("signatureOutcome");

    // The "missing" kind creates nothing, so the path does not exist when checked and loaded.
    QTest::newRow("removed after selection") << "missing"
                                             << "見つかりません" << int(SignatureOutcome::NotSave);
    QTest::newRow("a directory named *.sav")
        << "directory"
        << "通常のファイルではありません" << int(SignatureOutcome::NotSave);
    QTest::newRow("cut short") << "short"
                               << "短すぎます" << int(SignatureOutcome::TooShort);
    QTest::newRow("read-only file")
        << "readonly" << readOnlyReason() << int(SignatureOutcome::CannotOpen);
#ifdef Q_OS_WIN
    QTest::newRow("held open by another program")
        << "held"
        << "ほかのプログラムが使用しています" << int(SignatureOutcome::CannotOpen);
#else
    // Windows has no FIFOs, and no links that a folder lists as files.
    QTest::newRow("a FIFO named *.sav")
        << "fifo"
        << "通常のファイルではありません" << int(SignatureOutcome::NotSave);
    QTest::newRow("a link to nothing") << "dangling"
                                       << "見つかりません" << int(SignatureOutcome::NotSave);
#endif
}

void tst_SaveFile::loadRefusesWhatItCannotUse()
{
    QFETCH(QString, kind);
    QFETCH(QString, expectedReason);
    QFETCH(int, signatureOutcome);

    const QString path = m_dir->filePath(QStringLiteral("game.sav"));
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("short")) {
        writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(1).left(30000));
    } else if (kind == QLatin1String("readonly")) {
        writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(1));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
    } else if (kind == QLatin1String("held")) {
        writeSave(QStringLiteral("game.sav"), SampleSaves::makeSave(1));
#ifndef Q_OS_WIN
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.sav")), path));
#endif
    }

    // State and image get values a failed load might overwrite, so the compares at the end show
    // that a refused load changes neither.
    EditState state;
    state.Funds = 4242;
    const EditState before = state;
    SaveImage image;
    image.head = QByteArray("previous");
    image.fileSize = 8;
    const SaveImage imageBefore = image;
    FileResult loaded;
    SignatureCheck check;
    {
        std::optional<PermissionsApply> asUser;
        if (kind == QLatin1String("readonly"))
            asUser.emplace();
        std::optional<HeldWithoutSharingWrites> held;
        if (kind == QLatin1String("held"))
            QVERIFY(held.emplace(path).isHeld());
        // The signature is checked as well as the load, and both must refuse the file.
        check = checkSignature(path);
        loaded = loadSave(path, state, image);
    }
    QVERIFY2(int(check.outcome) == signatureOutcome, qPrintable(check.message));
    QVERIFY(!loaded.ok());
    QVERIFY2(loaded.error.contains(expectedReason), qPrintable(loaded.error));
    QVERIFY2(loaded.error.contains(QDir::toNativeSeparators(path)), qPrintable(loaded.error));
    QCOMPARE(state, before);
    QCOMPARE(image, imageBefore);
}

void tst_SaveFile::saveRefusesFileChangedSinceLoad_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the game wrote new funds") << "funds";
    QTest::newRow("the game wrote another chapter") << "chapter";
    // Flips bit 0 of byte 20000, which lies between the funds and the stock ships, outside every
    // field, so the store must notice a change it has no field for.
    QTest::newRow("a byte the editor never touches") << "opaque";
    // 37000 bytes is less than the 37463 a save needs.
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("lengthened") << "lengthened";
    QTest::newRow("replaced by another save") << "replaced";
    QTest::newRow("removed") << "removed";
}

void tst_SaveFile::saveRefusesFileChangedSinceLoad()
{
    QFETCH(QString, change);
    const QByteArray original = SampleSaves::makeSave(0);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState state;
    SaveImage image;
    QVERIFY(loadSave(path, state, image).ok());
    state.Funds = 1; // an edit that must not reach the file
    const EditState stateBefore = state;
    const SaveImage imageBefore = image;

    // onDisk is what the file holds once the change is made, and what it must still hold after the
    // refused store.
    QByteArray onDisk = original;
    if (change == QLatin1String("funds"))
        putInt32(onDisk, 5205, 31337);
    else if (change == QLatin1String("chapter"))
        putInt16(onDisk, 93, 3);
    else if (change == QLatin1String("opaque"))
        onDisk[20000] = char(onDisk[20000] ^ 0x01);
    else if (change == QLatin1String("truncated"))
        onDisk.truncate(37000);
    else if (change == QLatin1String("lengthened"))
        onDisk.append(64, '\0');
    else if (change == QLatin1String("replaced"))
        onDisk = SampleSaves::makeSave(0, 99);

    if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("replaced")) {
        // The new save is written under another name and renamed over the path, so the path names
        // a file other than the one loaded.
        const QString other = writeSave(QStringLiteral("other.sav"), onDisk);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
    } else {
        // The other changes overwrite the loaded file in place with the changed bytes.
        QVERIFY(writeFile(path, onDisk));
    }

    const FileResult saved = storeSave(path, state, image);
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(QDir::toNativeSeparators(path)), qPrintable(saved.error));
    // A removed file is reported without "changed" wording and must not be created again by the
    // store.
    if (change != QLatin1String("removed")) {
        QVERIFY2(saved.error.contains(QStringLiteral("変更されています")), qPrintable(saved.error));
        QVERIFY(sameBytes(readFile(path), onDisk));
    } else {
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(state, stateBefore);
    QCOMPARE(image, imageBefore);
}

// The file's permissions allow reading only, and the store runs without root rights, so it cannot
// open the file for writing.
void tst_SaveFile::saveReportsFileItCannotWrite()
{
    const QByteArray original = SampleSaves::makeSave(5);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState state;
    SaveImage image;
    QVERIFY(loadSave(path, state, image).ok());
    state.TechLevels[0] = 50;
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));

    FileResult saved;
    {
        // In effect only for the store, so the read of the file below is not blocked.
        PermissionsApply asUser;
        saved = storeSave(path, state, image);
    }
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(readOnlyReason()), qPrintable(saved.error));
    QVERIFY(sameBytes(readFile(path), original));
}

namespace {

using Operation = FailingSaveHandle::Operation;

// Edits every block a chapter 0 save writes.
void editEveryBlock(EditState &state)
{
    state.Funds = 999999;
    // ~slot differs from slot for every int32, so every commander slot changes.
    for (auto &slot : state.CommanderSlots)
        slot = ~slot;
    state.StockShips[149] = 42;
    state.TechLevels[7] = 50;
}

// What the file holds after a save of `state` over `original`.
QByteArray savedBytes(const QByteArray &original, const EditState &state)
{
    // Only the first MinimumFileSize bytes hold fields; anything past that is kept as it was.
    return SaveLayout::withFields(original.left(SaveLayout::MinimumFileSize), state)
           + original.mid(SaveLayout::MinimumFileSize);
}

// Only the commanders of `state` written over `original`.
QByteArray commandersOnly(QByteArray original, const EditState &state)
{
    // The file a save leaves when only its commanders write reached the disk.
    for (int i = 0; i < CommanderSlotCount; ++i)
        putInt32(original, SaveLayout::CommanderOffset + 4 * i, state.CommanderSlots[i]);
    return original;
}

} // namespace

void tst_SaveFile::failedSaveSaysWhatTheFileHolds_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("always");
    QTest::addColumn<qint64>("bytesBeforeFailing");
    QTest::addColumn<bool>("dropWrites");
    QTest::addColumn<QString>("failure");
    // A fragment the message must contain about what the file now holds.
    QTest::addColumn<QString>("state");
    // "original, not confirmed" also counts as the original bytes but must not be called
    // unchanged.
    QTest::addColumn<QString>("fileAfter"); // "original", "commanders" or "edited"

    // partly is the count of bytes the failing write lets through before it fails; drop makes the
    // handle accept writes and keep none of them.
    const auto row = [](const char *name, Operation operation, int nth, int error, bool always,
                        const QString &failure, const QString &state, const QString &fileAfter,
                        qint64 partly = 0, bool drop = false) {
        QTest::newRow(name) << int(operation) << nth << error << always << partly << drop << failure
                            << state << fileAfter;
    };
    const QString unchanged = QStringLiteral("ファイルは保存前のままです");
    const QString unknown = QStringLiteral("どちらになっているか分かりません");
    // The old bytes went back, but no sync confirmed them: the file is not said to be unchanged.
    const QString unconfirmed = QStringLiteral("original, not confirmed");
    // "always" keeps the disk full; since nothing was written, the message says the file is as
    // before without any put-back.
    row("first write fails, disk full", Operation::Write, 1, diskFullError(), true,
        "書き込めませんでした", "何も書き込んでいないので、保存前のまま", "original");
    // The medium fails once, so the old values can be written back and the file is the original.
    row("third write fails, medium gone for a moment", Operation::Write, 3, mediumError(), false,
        "装置との読み書きに失敗しました", "元の値に戻したので、" + unchanged, "original");
    // 300 bytes of the second write reach the file before it fails; the medium recovers, so they
    // are put back too.
    row("a write stops half way, then the medium recovers", Operation::Write, 2, mediumError(),
        false, "書き込めませんでした", "元の値に戻したので、" + unchanged, "original", 300);
    // The second write fails and keeps failing, so the commanders written by the first write stay
    // and the put-back cannot run; the message says it is unknown which values the commanders
    // hold.
    row("disk fills after the commanders and stays full", Operation::Write, 2, diskFullError(),
        true, "ディスクの空き容量が足りません", "司令官の欄は、書き込んだ値と元の値の" + unknown,
        "commanders");
    row("sync fails once", Operation::Sync, 1, mediumError(), false,
        "ディスクに確定できませんでした", "元の値に戻したので、" + unchanged, "original");
    // The put-back is written but every sync fails, so the file holds the original bytes while the
    // message must not say it is unchanged.
    row("sync keeps failing", Operation::Sync, 1, mediumError(), true,
        "ディスクに確定できませんでした", unknown, unconfirmed);
    row("read-back from the disk fails", Operation::ReadFromDisk, 1, mediumError(), false,
        "確認できませんでした", "元の値に戻したので、" + unchanged, "original");
    // No call fails; the read-back from disk finds none of the written bytes, and the old values
    // are still there.
    row("storage accepts the writes and drops them", Operation::None, 1, 0, false, "一致しません",
        "書き込んだ値はディスクに残っていないので、" + unchanged, "original", 0, true);
    // Close fails after the edit reached the file; the message asks the user to save again, and
    // the file holds the edit.
    row("close fails", Operation::Close, 1, mediumError(), false, "正しく閉じられませんでした",
        "もう一度保存", "edited");
}

// Every failure is reported with its reason and the file's state, the edits stay, and the user
// can simply try again: the retry goes ahead over what the failed save left, and completes it.
void tst_SaveFile::failedSaveSaysWhatTheFileHolds()
{
    QFETCH(int, operation);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(bool, always);
    QFETCH(qint64, bytesBeforeFailing);
    QFETCH(bool, dropWrites);
    QFETCH(QString, failure);
    QFETCH(QString, state);
    QFETCH(QString, fileAfter); // "original", "commanders" or "edited"

    const QByteArray original = SampleSaves::makeSave(0);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState edits;
    SaveImage image;
    QVERIFY(loadSave(path, edits, image).ok());
    editEveryBlock(edits);
    const EditState editsBefore = edits;

    FailingSaveHandle file(Operation(operation), nth, error, always);
    // Used by the partial-write row; 0 makes the failing write fail at its start.
    file.bytesBeforeFailing = bytesBeforeFailing;
    file.dropWrites = dropWrites;
    const FileResult saved = storeSave(file, path, edits, image);
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(QDir::toNativeSeparators(path)), qPrintable(saved.error));
    QVERIFY2(saved.error.contains(failure), qPrintable(saved.error));
    QVERIFY2(saved.error.contains(state), qPrintable(saved.error));
    // "Unchanged" is said exactly when it is true.
    QCOMPARE(saved.error.contains(QStringLiteral("保存前のまま")), fileAfter == "original");
    QCOMPARE(edits, editsBefore);

    // Any fileAfter that starts with "original" expects the original bytes.
    const QByteArray expected = fileAfter.startsWith("original") ? original
                                : fileAfter == "commanders"      ? commandersOnly(original, edits)
                                                                 : savedBytes(original, edits);
    QVERIFY(sameBytes(readFile(path), expected));

    // A plain retry over whatever the failure left must give the full edit.
    const FileResult retried = storeSave(path, edits, image);
    QVERIFY2(retried.ok(), qPrintable(retried.error));
    QVERIFY(sameBytes(readFile(path), savedBytes(original, edits)));
}

// The retry accepts the file as the failed save may have left it, with new or old commanders; any
// other difference is refused.
void tst_SaveFile::retryGoesAheadOnlyOverItsOwnBytes_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("goesAhead");
    QTest::newRow("nothing else changed") << "nothing" << true;
    QTest::newRow("the medium put the old commanders back") << "old commanders" << true;
    QTest::newRow("a commander holds a third value") << "third value" << false;
    QTest::newRow("a byte outside the fields changed") << "opaque" << false;
    QTest::newRow("the file grew") << "longer" << false;
}

// After a save that could put nothing back, the file holds new commanders and old values
// elsewhere. A retry accepts exactly the bytes that save may have left.
void tst_SaveFile::retryGoesAheadOnlyOverItsOwnBytes()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, goesAhead);

    const QByteArray original = SampleSaves::makeSave(0);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState edits;
    SaveImage image;
    QVERIFY(loadSave(path, edits, image).ok());
    editEveryBlock(edits);
    // The second write fails and keeps failing, so only the commanders reach the file.
    FailingSaveHandle file(Operation::Write, 2, diskFullError(), true);
    QVERIFY(!storeSave(file, path, edits, image).ok());

    QByteArray onDisk = commandersOnly(original, edits);
    QVERIFY(sameBytes(readFile(path), onDisk));
    // The original bytes are the other state the failed save may have left, as when the medium put
    // the old commanders back.
    if (meanwhile == "old commanders")
        onDisk = original;
    else if (meanwhile == "third value")
        putInt32(onDisk, SaveLayout::CommanderOffset + 8, 12345);
    else if (meanwhile == "opaque")
        onDisk[20000] = char(onDisk[20000] ^ 0x10);
    else if (meanwhile == "longer")
        onDisk.append(4, '\0');
    QVERIFY(writeFile(path, onDisk));

    const FileResult retried = storeSave(path, edits, image);
    QCOMPARE(retried.ok(), goesAhead);
    if (goesAhead) {
        QVERIFY(sameBytes(readFile(path), savedBytes(original, edits)));
    } else {
        QVERIFY2(retried.error.contains(QStringLiteral("変更されています")),
                 qPrintable(retried.error));
        // A refused retry writes nothing, so the file holds the meanwhile bytes.
        QVERIFY(sameBytes(readFile(path), onDisk));
    }
}

void tst_SaveFile::putBackNeverWritesOverAnotherProgram_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<bool>("syncFails");
    QTest::addColumn<QString>("state");

    const QString none = QStringLiteral("この保存で書き込んだ値は残っていません");
    QTest::newRow("a new save of another chapter and length") << "other chapter" << false << none;
    QTest::newRow("the same, and the sync fails") << "other chapter" << true << none;
    QTest::newRow("emptied") << "empty" << false << none;
    // The cut at 20000 keeps the commanders (463 to 566) and the funds (5205) written before the
    // sync, but not the stock ships or tech levels beyond it.
    QTest::newRow("cut short after the commanders")
        << "cut" << true << "司令官、軍資金の値が残っています";
    // Flips one byte outside every field, so all four edited blocks are still in the file.
    QTest::newRow("one byte of its own, the edits kept")
        << "one byte" << false << "司令官、ストック艦船、兵器技術レベル、軍資金の値が残っています";
}

// The game writes the file while the editor saves it: the editor sees it, writes nothing more,
// never changes the length, and says what the file now holds.
void tst_SaveFile::putBackNeverWritesOverAnotherProgram()
{
    QFETCH(QString, game);
    QFETCH(bool, syncFails);
    QFETCH(QString, state);

    const QByteArray original = SampleSaves::makeSave(0);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState edits;
    SaveImage image;
    QVERIFY(loadSave(path, edits, image).ok());
    editEveryBlock(edits);

    QByteArray written;
    FailingSaveHandle file(syncFails ? Operation::Sync : Operation::None, 1, mediumError());
    // Runs before the handle's sync: the game rewrites the file once, at the moment the editor is
    // about to confirm its writes.
    file.beforeSync = [&] {
        // isNull rather than isEmpty, so that the "empty" row's "" also counts as written and the
        // hook does nothing more.
        if (!written.isNull())
            return;
        if (game == "other chapter") {
            written = SampleSaves::makeSave(1, 7) + QByteArray(4, 'x');
        } else if (game == "empty") {
            written = "";
        } else if (game == "cut") {
            // The file as it stands at the sync already holds the edits, so the cut keeps those
            // below byte 20000.
            written = readFile(path).left(20000);
        } else {
            written = readFile(path);
            written[20000] = char(written[20000] ^ 0x01);
        }
#ifdef Q_OS_WIN
        // Others may read the file while the editor has it open, but not write it.
        QVERIFY(!writeFile(path, written));
#else
        QVERIFY(writeFile(path, written));
#endif
    };
    const FileResult saved = storeSave(file, path, edits, image);
#ifdef Q_OS_WIN
    // On Windows the game could not write, so the save goes on and succeeds unless the row makes
    // the sync fail.
    QCOMPARE(saved.ok(), !syncFails);
    if (saved.ok())
        QVERIFY(sameBytes(readFile(path), savedBytes(original, edits)));
    return;
#endif
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(
                 QStringLiteral("保存中にほかのプログラムがこのファイルに書き込みました")),
             qPrintable(saved.error));
    QVERIFY2(saved.error.contains(state), qPrintable(saved.error));
    // The editor left the other program's bytes and length as they were.
    QVERIFY(sameBytes(readFile(path), written));

    // Trying again does not write over it either.
    const FileResult retried = storeSave(path, edits, image);
    // The file no longer matches what the editor loaded or wrote, so a retry is refused.
    QVERIFY(!retried.ok());
    QVERIFY(sameBytes(readFile(path), written));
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
    const QByteArray original = SampleSaves::makeSave(0);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    // The newer save of another chapter that the "replaced" row renames over the path.
    const QByteArray other = SampleSaves::makeSave(2, 5);
    const QString newer = writeSave(QStringLiteral("newer.tmp"), other);
    const QString moved = m_dir->filePath(QStringLiteral("moved.sav"));
    EditState edits;
    SaveImage image;
    QVERIFY(loadSave(path, edits, image).ok());
    editEveryBlock(edits);

    // Fails no call; it is used only for its hook before the sync.
    FailingSaveHandle file;
    file.beforeSync = [&] {
        if (replaced) {
#ifdef Q_OS_WIN
            QVERIFY(!QFile::rename(newer, path)); // Windows lets no one replace an open file here
#else
            // ::rename replaces an existing target in one step, while QFile::rename does not
            // overwrite an existing file.
            QVERIFY(
                ::rename(QFile::encodeName(newer).constData(), QFile::encodeName(path).constData())
                == 0);
#endif
        } else {
#ifdef Q_OS_WIN
            // The editor's open handle keeps the file from being moved, so the save completes.
            QVERIFY(!QFile::rename(path, moved));
#else
            QVERIFY(QFile::rename(path, moved));
#endif
        }
    };
    const FileResult saved = storeSave(file, path, edits, image);
#ifdef Q_OS_WIN
    QVERIFY(saved.ok());
    QVERIFY(sameBytes(readFile(path), savedBytes(original, edits)));
    return;
#endif
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(replaced ? QStringLiteral("別のファイルに置き換えられました")
                                           : QStringLiteral("移動されたか削除されました")),
             qPrintable(saved.error));
    // The message adds that the edits are no longer in the file under this name.
    QVERIFY2(saved.error.contains(QStringLiteral("今この名前のファイルには入っていません")),
             qPrintable(saved.error));
    if (replaced) {
        QVERIFY(sameBytes(readFile(path), other));
        // The file at the path is now another save, so the retry is refused and leaves it as it
        // is.
        QVERIFY(!storeSave(path, edits, image).ok()); // nor does a retry write over the new file
        QVERIFY(sameBytes(readFile(path), other));
    } else {
        QVERIFY(!QFile::exists(path));
        // The edits went into the moved file, so that file holds the full edit.
        QVERIFY(sameBytes(readFile(moved), savedBytes(original, edits)));
    }
}

namespace {

#ifdef Q_OS_WIN
// OpenForWriting opens the file for reading and writing, and OpenWithLock opens it for reading and
// takes an exclusive lock on all of it.
enum { OpenForWriting, OpenWithLock };

// A second open of the file, as another program makes it: for writing, or for reading with an
// exclusive lock on all of it. Windows keeps each open's share mode and locks apart.
class OtherProgram
{
public:
    OtherProgram(const QString &path, int kind)
    {
        // Shares reading and writing, so the editor's own open is refused only by what this open
        // holds: write access, or the lock.
        m_handle
            = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                          kind == OpenForWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        OVERLAPPED whole{};
        // Holds when the open succeeded and, for the lock kind, when LockFileEx locked the largest
        // range it can describe without waiting.
        m_holds = m_handle != INVALID_HANDLE_VALUE
                  && (kind == OpenForWriting
                      || LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                                    0, MAXDWORD, MAXDWORD, &whole));
    }
    // Closing the handle also releases the lock it took.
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
using OtherProgram = LockingProcess;
#endif

} // namespace

void tst_SaveFile::fileLockedByAnotherProgram_data()
{
    QTest::addColumn<int>("how");
#ifdef Q_OS_LINUX
    QTest::newRow("an open-file lock") << int(F_OFD_SETLK);
    QTest::newRow("a record lock") << int(F_SETLK);
    // Kind 0 is handed to LockingProcess like the two lock commands.
    QTest::newRow("open for writing, without a lock") << 0;
#endif
#ifdef Q_OS_WIN
    QTest::newRow("open for writing") << int(OpenForWriting);
    QTest::newRow("a byte-range lock") << int(OpenWithLock);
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
    const QByteArray original = SampleSaves::makeSave(0);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState edits;
    SaveImage image;
    QVERIFY(loadSave(path, edits, image).ok());
    editEveryBlock(edits);
    const SaveImage imageBefore = image;

    // Owned through a pointer so that reset can release the other program's hold in the middle of
    // the test.
    auto other = std::make_unique<OtherProgram>(path, how);
    QVERIFY(other->holdsLock());

    // All three calls must give the same reason while another program holds the file.
    const QString inUse = QStringLiteral("ほかのプログラムが使用中");
    const SignatureCheck check = checkSignature(path);
    QCOMPARE(check.outcome, SignatureOutcome::CannotOpen);
    QVERIFY2(check.message.contains(inUse), qPrintable(check.message));
    EditState loaded;
    SaveImage loadedImage;
    const FileResult load = loadSave(path, loaded, loadedImage);
    QVERIFY2(load.error.contains(inUse), qPrintable(load.error));
    const FileResult saved = storeSave(path, edits, image);
    QVERIFY2(saved.error.contains(inUse), qPrintable(saved.error));
    QVERIFY2(saved.error.contains(QDir::toNativeSeparators(path)), qPrintable(saved.error));
    // A refused save leaves the image as it was, so the later save still compares against the
    // loaded bytes.
    QCOMPARE(image, imageBefore);

    other.reset(); // the lock goes with it, and the save goes ahead
    // While locked, the file stayed exactly as it was.
    QVERIFY(sameBytes(readFile(path), original));
    QVERIFY(storeSave(path, edits, image).ok());
    QVERIFY(sameBytes(readFile(path), savedBytes(original, edits)));
#endif
}

// Paths in Japanese with a full-width space, with blanks, beyond 260 characters, and on systems
// that allow it, with blanks at the end of the name.
void tst_SaveFile::pathsOfAnyLengthAndScript_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::newRow("Japanese names") << "セーブデータ　第二章"
                                    << "ゲーム１.sav";
    QTest::newRow("blanks") << "my saves"
                            << "game 1.sav";
    // The directory adds 120 + 1 + 120 = 241 characters and the name 44, so with the temporary
    // root the path passes the 260-character limit of older Windows calls.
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
    // The path set before the load is the one state keeps after it.
    QCOMPARE(state.SaveFilePath, path); // held in full, never cut or padded
    state.Funds = 424242;
    const FileResult saved = storeSave(state.SaveFilePath, state, image);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // 5209 is where a chapter 3 save keeps its funds, and the store must reach the file at this
    // exact path.
    QCOMPARE(int32At(readFile(path), 5209), 424242);
}

// These tests open no windows, so no GUI application is made.
QTEST_GUILESS_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
