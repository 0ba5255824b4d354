#include "samplesaves.h"
#include "savefile.h"
#include "savefixtures.h"
#include "savelayout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Fixtures;

namespace {

// A device whose writes fail once a number of bytes have gone through: every later write too,
// as on a full disk, or only the first one that crosses the mark, as after a passing fault.
class FailingDevice : public QBuffer
{
public:
    FailingDevice(const QByteArray &bytes, qint64 failAfter, bool failOnce)
        : m_failAfter(failAfter)
        , m_failOnce(failOnce)
    {
        setData(bytes);
    }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        if (!m_failed || !m_failOnce) {
            if (m_written + length > m_failAfter) {
                m_failed = true;
                setErrorString(QStringLiteral("No space left on device"));
                return -1;
            }
        }
        m_written += length;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_failAfter;
    bool m_failOnce;
    bool m_failed = false;
    qint64 m_written = 0;
};

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && a == b;
}

} // namespace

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

    void saveRefusesFileChangedSinceLoad_data();
    void saveRefusesFileChangedSinceLoad();
    void saveReportsFileItCannotWrite();
    void saveReportsFailingWriteOrSync_data();
    void saveReportsFailingWriteOrSync();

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
    QCOMPARE(state.Chapter, qint16(chapter));
    const FileResult saved = storeSave(path, state, image);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QVERIFY(sameBytes(readFile(path), original));
}

void tst_SaveFile::saveWritesOnlyTheEditedFields()
{
    const QByteArray original = SampleSaves::makeSave(2);
    const QString path = writeSave(QStringLiteral("game.sav"), original);
    EditState state;
    SaveImage image;
    QVERIFY(loadSave(path, state, image).ok());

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
    // Chapter 2 keeps its funds at bytes 5258 to 5261.
    QCOMPARE(int32At(after, 5257), 777777);
    QCOMPARE(int32At(after, 463 + 4 * 25), -1);
    QCOMPARE(int32At(after, 463), 13);
    QCOMPARE(int32At(after, 33958 + 4 * 149), 99);
    QCOMPARE(int32At(after, 37431 + 4 * 7), 50);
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
    const FileResult second = storeSave(path, state, image);
    QVERIFY2(second.ok(), qPrintable(second.error));
    QVERIFY(sameBytes(readFile(path), afterFirst));
}

void tst_SaveFile::loadTakesEveryValueAsStored()
{
    QByteArray bytes = SampleSaves::makeSave(1);
    putInt32(bytes, 463 + 4 * 3, 7);
    putInt32(bytes, 33958 + 4 * 20, 250);
    putInt32(bytes, 33958 + 4 * 21, -2);
    putInt32(bytes, 37431, 2147483647);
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
    row("exactly as long as the last field", save.left(37463), SignatureOutcome::Save);
    row("one byte too short", save.left(37462), SignatureOutcome::TooShort);
    row("only the signature", QByteArray("TURN_TOTAL"), SignatureOutcome::TooShort);
    row("signature in lower case", lowerCase, SignatureOutcome::NotSave);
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
    if (check.outcome == SignatureOutcome::TooShort)
        QVERIFY(check.message.contains(QDir::toNativeSeparators(path)));
    QVERIFY(sameBytes(readFile(path), bytes));
}

void tst_SaveFile::loadRefusesWhatItCannotUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expectedReason");
    QTest::addColumn<int>("signatureOutcome");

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

    EditState state;
    state.Funds = 4242;
    const EditState before = state;
    SaveImage image{QByteArray("previous"), 8};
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
    QTest::newRow("a byte the editor never touches") << "opaque";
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
        const QString other = writeSave(QStringLiteral("other.sav"), onDisk);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
    } else {
        QVERIFY(writeFile(path, onDisk));
    }

    const FileResult saved = storeSave(path, state, image);
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(QDir::toNativeSeparators(path)), qPrintable(saved.error));
    if (change != QLatin1String("removed")) {
        QVERIFY2(saved.error.contains(QStringLiteral("変更されています")), qPrintable(saved.error));
        QVERIFY(sameBytes(readFile(path), onDisk));
    } else {
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(state, stateBefore);
    QCOMPARE(image, imageBefore);
}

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
        PermissionsApply asUser;
        saved = storeSave(path, state, image);
    }
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(readOnlyReason()), qPrintable(saved.error));
    QVERIFY(sameBytes(readFile(path), original));
}

void tst_SaveFile::saveReportsFailingWriteOrSync_data()
{
    QTest::addColumn<qint64>("failAfter");
    QTest::addColumn<bool>("failOnce");
    QTest::addColumn<bool>("syncWorks");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("restored");

    // Where the device keeps failing, the old bytes cannot go back, and the message says so.
    QTest::newRow("first write fails")
        << qint64(0) << false << true << "書き込めませんでした" << false;
    QTest::newRow("disk fills after the commanders")
        << qint64(104) << false << true << "書き込めませんでした" << false;
    QTest::newRow("disk fills before the funds")
        << qint64(736) << false << true << "書き込めませんでした" << false;
    QTest::newRow("sync keeps failing")
        << qint64(1 << 20) << false << false << "確定できませんでした" << false;
    QTest::newRow("one write fails after the commanders")
        << qint64(104) << true << true << "書き込めませんでした" << true;
}

void tst_SaveFile::saveReportsFailingWriteOrSync()
{
    QFETCH(qint64, failAfter);
    QFETCH(bool, failOnce);
    QFETCH(bool, syncWorks);
    QFETCH(QString, expected);
    QFETCH(bool, restored);

    const QByteArray original = SampleSaves::makeSave(0);
    EditState state;
    SaveLayout::readFields(original.left(SaveLayout::MinimumFileSize), state);
    SaveImage image{original.left(SaveLayout::MinimumFileSize), original.size()};
    const SaveImage imageBefore = image;
    state.Funds = 999999;
    for (auto &slot : state.CommanderSlots)
        slot = ~slot;

    FailingDevice device(original, failAfter, failOnce);
    QVERIFY(device.open(QIODevice::ReadWrite));
    const FileResult saved = storeSaveOnDevice(device, QStringLiteral("/saves/game.sav"), state,
                                               image, [syncWorks] { return syncWorks; });
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error.contains(expected), qPrintable(saved.error));
    QVERIFY2(saved.error.contains(QDir::toNativeSeparators(QStringLiteral("/saves/game.sav"))),
             qPrintable(saved.error));
    QCOMPARE(image, imageBefore);
    if (restored) {
        QVERIFY2(saved.error.contains(QStringLiteral("保存前の内容に戻しました")),
                 qPrintable(saved.error));
        QVERIFY(sameBytes(device.data(), original));
    } else {
        QVERIFY2(saved.error.contains(QStringLiteral("可能性があります")), qPrintable(saved.error));
    }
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
    const FileResult saved = storeSave(state.SaveFilePath, state, image);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(int32At(readFile(path), 5209), 424242);
}

QTEST_GUILESS_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
