#include "listerformat.h"
#include "testmain.h"

#include <QTest>
#include <QtEndian>

using ListerFormat::Kind;
using PlatformFile::DirectoryItem;
using PlatformFile::DirectoryRead;

Q_DECLARE_METATYPE(PlatformFile::DirectoryRead)

namespace {

// A record as one line, its text as code units, so that a lone surrogate or a line feed shows.
QString described(const ListerFormat::Record &record)
{
    const auto units = [](const QString &text) {
        QStringList hex;
        for (QChar c : text)
            hex << QString::number(c.unicode(), 16).rightJustified(4, u'0');
        return QStringLiteral("[%1]").arg(hex.join(u' '));
    };
    switch (record.kind) {
    case Kind::Request:
        return QStringLiteral("request ") + units(record.folder);
    case Kind::Beat:
        return QStringLiteral("beat");
    case Kind::Item: {
        const DirectoryItem &item = record.item;
        QString marks;
        marks += item.isDirectory ? u'd' : u'-';
        marks += item.isFile ? u'f' : u'-';
        marks += item.hidden ? u'h' : u'-';
        marks += item.system ? u's' : u'-';
        return QStringLiteral("item %1 ").arg(marks) + units(item.name);
    }
    case Kind::End:
        return QStringLiteral("end %1 %2").arg(int(record.read)).arg(record.error);
    }
    return QStringLiteral("?");
}

QStringList described(const QList<ListerFormat::Record> &records)
{
    QStringList lines;
    for (const ListerFormat::Record &record : records)
        lines << described(record);
    return lines;
}

// The records the bytes give when they come `piece` bytes at a time.
QStringList decodedInPieces(const QByteArray &bytes, qsizetype piece, bool *failed = nullptr)
{
    ListerFormat::Decoder decoder;
    QList<ListerFormat::Record> records;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        records += decoder.take(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
    if (failed)
        *failed = decoder.failed();
    return described(records);
}

QString units(std::initializer_list<char16_t> codeUnits)
{
    return QString(reinterpret_cast<const QChar *>(codeUnits.begin()), qsizetype(codeUnits.size()));
}

DirectoryItem item(const QString &name, bool directory, bool file, bool hidden, bool system)
{
    return DirectoryItem{name, directory, file, hidden, system};
}

QByteArray header(char kind, quint8 marks, quint32 length)
{
    QByteArray bytes(6, '\0');
    bytes[0] = kind;
    bytes[1] = char(marks);
    qToLittleEndian<quint32>(length, bytes.data() + 2);
    return bytes;
}

} // namespace

// The records between the program and its folder lister, which carry every name exactly as the
// system gives it, however its bytes arrive through the pipe.
class tst_ListerFormat : public QObject
{
    Q_OBJECT

private slots:
    void namesComeThroughExactly_data();
    void namesComeThroughExactly();
    void anAnswerComesThroughInPiecesOfAnySize_data();
    void anAnswerComesThroughInPiecesOfAnySize();
    void endsComeThrough_data();
    void endsComeThrough();
    void refusesWhatNoRecordIsMadeOf_data();
    void refusesWhatNoRecordIsMadeOf();
};

void tst_ListerFormat::namesComeThroughExactly_data()
{
    QTest::addColumn<DirectoryItem>("item");
    const QString longest(ListerFormat::MaxTextUnits, u'x');
    QTest::newRow("plain save") << item("GAME1.SAV", false, true, false, false);
    QTest::newRow("Japanese folder") << item("セーブデータ", true, false, false, false);
    QTest::newRow("line feed") << item("a\nb.sav", false, true, false, false);
    QTest::newRow("carriage return, line feed") << item("a\r\n.sav", false, true, true, false);
    QTest::newRow("lone high surrogate")
        << item(units({u'a', 0xD800, u'.', u's'}), false, true, false, false);
    QTest::newRow("lone low surrogate first")
        << item(units({0xDC00, u'b', u'.', u's'}), false, true, false, true);
    QTest::newRow("low before high") << item(units({0xDC01, 0xD801}), true, false, false, false);
    QTest::newRow("surrogate pair")
        << item(QString::fromUtf8("\U0001F600.sav"), false, true, false, false);
    QTest::newRow("NUL inside") << item(units({u'a', 0, u'b'}), false, false, false, false);
    QTest::newRow("empty") << item(QString(), false, false, false, false);
    QTest::newRow("every mark") << item("marked", true, false, true, true);
    QTest::newRow("longest a record carries") << item(longest, false, true, false, false);
}

// A name, and a folder asked for, come back unit for unit, read whole or a byte at a time; a
// record is given only once its last byte is there.
void tst_ListerFormat::namesComeThroughExactly()
{
    QFETCH(DirectoryItem, item);
    for (const QByteArray &bytes :
         {ListerFormat::encodeItem(item), ListerFormat::encodeRequest(item.name)}) {
        ListerFormat::Decoder whole;
        const QList<ListerFormat::Record> records = whole.take(bytes);
        QCOMPARE(records.size(), 1);
        const ListerFormat::Record &got = records.first();
        if (got.kind == Kind::Item) {
            QCOMPARE(described(got), described(ListerFormat::Record{Kind::Item, {}, item}));
            QCOMPARE(got.item.name, item.name);
        } else {
            QCOMPARE(got.kind, Kind::Request);
            QCOMPARE(got.folder, item.name);
        }
        QVERIFY(!whole.failed());
        QVERIFY(!whole.midRecord());

        ListerFormat::Decoder byByte;
        for (qsizetype at = 0; at + 1 < bytes.size(); ++at)
            QVERIFY2(byByte.take(bytes.sliced(at, 1)).isEmpty(), qPrintable(QString::number(at)));
        QVERIFY(byByte.midRecord());
        QCOMPARE(described(byByte.take(bytes.sliced(bytes.size() - 1))), described(records));
        QVERIFY(!byByte.midRecord());
    }
}

void tst_ListerFormat::anAnswerComesThroughInPiecesOfAnySize_data()
{
    QTest::addColumn<qsizetype>("piece");
    for (qsizetype piece : {1, 2, 5, 6, 7, 13, 4096})
        QTest::addRow("%lld bytes at a time", qlonglong(piece)) << piece;
}

// A whole answer, as the lister writes it, read in pieces that cut records anywhere.
void tst_ListerFormat::anAnswerComesThroughInPiecesOfAnySize()
{
    QFETCH(qsizetype, piece);
    const QList<DirectoryItem> items = {
        item("a\nb.sav", false, true, false, false),
        item(units({u'c', 0xD800}), true, false, true, false),
        item(QString(), false, false, false, true),
        item("d.sav", false, true, false, false),
    };
    QByteArray answer = ListerFormat::encodeBeat();
    QStringList expected = {QStringLiteral("beat")};
    for (const DirectoryItem &one : items) {
        answer += ListerFormat::encodeItem(one);
        expected << described(ListerFormat::Record{Kind::Item, {}, one});
    }
    answer += ListerFormat::encodeBeat() + ListerFormat::encodeEnd(DirectoryRead::Failed, 1117);
    expected << QStringLiteral("beat") << QStringLiteral("end 3 1117");

    bool failed = true;
    QCOMPARE(decodedInPieces(answer, piece, &failed), expected);
    QVERIFY(!failed);
    // Cut short anywhere, only the records whose bytes all came are given.
    for (qsizetype cut = 0; cut < answer.size(); cut += 3) {
        const QStringList got = decodedInPieces(answer.first(cut), piece);
        QCOMPARE(got, expected.first(got.size()));
        QVERIFY(got.size() < expected.size());
    }
}

void tst_ListerFormat::endsComeThrough_data()
{
    QTest::addColumn<DirectoryRead>("read");
    QTest::addColumn<int>("error");
    QTest::newRow("done") << DirectoryRead::Done << 0;
    QTest::newRow("missing") << DirectoryRead::Missing << 3;
    QTest::newRow("refused") << DirectoryRead::Refused << 5;
    QTest::newRow("failed, a code with the top bit set")
        << DirectoryRead::Failed << int(0x8007001F);
}

void tst_ListerFormat::endsComeThrough()
{
    QFETCH(DirectoryRead, read);
    QFETCH(int, error);
    ListerFormat::Decoder decoder;
    const QList<ListerFormat::Record> records = decoder.take(ListerFormat::encodeEnd(read, error));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().kind, Kind::End);
    QCOMPARE(records.first().read, read);
    QCOMPARE(records.first().error, error);
}

void tst_ListerFormat::refusesWhatNoRecordIsMadeOf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("before");
    const QByteArray beat = ListerFormat::encodeBeat();
    const QByteArray name = QByteArray("a\0b\0", 4);
    QTest::newRow("unknown kind") << header('X', 0, 0) << QStringList();
    QTest::newRow("line of the old format") << QByteArray("f..GAME1.SAV\n") << QStringList();
    QTest::newRow("beat with marks") << header('B', 1, 0) << QStringList();
    QTest::newRow("beat with a length") << header('B', 0, 2) + name.first(2) << QStringList();
    QTest::newRow("name of an odd length") << header('I', 2, 3) + name.first(3) << QStringList();
    QTest::newRow("directory and file at once") << header('I', 3, 4) + name << QStringList();
    QTest::newRow("unknown mark") << header('I', 0x10, 4) + name << QStringList();
    QTest::newRow("request with marks") << header('R', 2, 4) + name << QStringList();
    QTest::newRow("end with no outcome of a read")
        << header('E', quint8(DirectoryRead::NotAnswering), 4) + QByteArray(4, '\0')
        << QStringList();
    QTest::newRow("end of the wrong length") << header('E', 0, 2) + name.first(2) << QStringList();
    // Too long to be a path: refused on its header alone, before any of it is waited for.
    QTest::newRow("name one unit too long")
        << header('I', 2, quint32(ListerFormat::MaxTextUnits + 1) * 2) << QStringList();
    QTest::newRow("request one unit too long")
        << header('R', 0, quint32(ListerFormat::MaxTextUnits + 1) * 2) << QStringList();
    QTest::newRow("largest length") << header('I', 2, 0xFFFFFFFEu) << QStringList();
    QTest::newRow("garbage after good records")
        << beat + ListerFormat::encodeItem(item("x", false, true, false, false)) + header('?', 0, 0)
        << QStringList({"beat", "item -f-- [0078]"});
}

// Bytes that make no record stop the reading, in whatever pieces they come: what came before is
// given, nothing after, not even good records.
void tst_ListerFormat::refusesWhatNoRecordIsMadeOf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, before);
    for (qsizetype piece : {qsizetype(1), bytes.size()}) {
        ListerFormat::Decoder decoder;
        QList<ListerFormat::Record> records;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            records
                += decoder.take(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
        QCOMPARE(described(records), before);
        QVERIFY(decoder.failed());
        QVERIFY(!decoder.midRecord());
        QVERIFY(decoder.take(ListerFormat::encodeBeat()).isEmpty());
    }
}

TALVERO_APPLESS_TEST_MAIN(tst_ListerFormat)
#include "tst_listerformat.moc"
