// Holds the decoder of the records between the program and its folder lister against generated
// bytes, as a lister that misbehaves or a pipe that cuts its data anywhere would give them.
//
// The first byte chooses how the bytes arrive (in pieces of 1 to 255 bytes, or whole) and the
// marks of a name; the rest is the stream. Checks that the records are the same whichever pieces
// the bytes come in; that encoding the records again gives exactly the bytes they were read from
// (so no two streams read alike, and nothing read is made up); that whatever follows the last
// record is an unfinished one unless the stream was refused; and that the rest of the bytes, taken
// as UTF-16 code units, comes back unit for unit as a name and as a folder.

#include "listerformat.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

using ListerFormat::Kind;
using ListerFormat::Record;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "\n%s\n", what);
    __builtin_trap();
}

bool same(const Record &a, const Record &b)
{
    return a.kind == b.kind && a.folder == b.folder && a.item.name == b.item.name
           && a.item.isDirectory == b.item.isDirectory && a.item.isFile == b.item.isFile
           && a.item.hidden == b.item.hidden && a.item.system == b.item.system && a.read == b.read
           && a.error == b.error;
}

QByteArray encoded(const Record &record)
{
    switch (record.kind) {
    case Kind::Request:
        return ListerFormat::encodeRequest(record.folder);
    case Kind::Beat:
        return ListerFormat::encodeBeat();
    case Kind::Item:
        return ListerFormat::encodeItem(record.item);
    case Kind::End:
        return ListerFormat::encodeEnd(record.read, record.error);
    }
    fail("a record of no kind");
}

void checkStream(const QByteArray &stream, qsizetype piece)
{
    ListerFormat::Decoder whole;
    const QList<Record> records = whole.take(stream);
    ListerFormat::Decoder inPieces;
    QList<Record> pieced;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        pieced += inPieces.take(QByteArrayView(stream).sliced(at, qMin(piece, stream.size() - at)));
    if (pieced.size() != records.size() || whole.failed() != inPieces.failed()
        || whole.midRecord() != inPieces.midRecord())
        fail("the pieces the bytes came in changed what was read");
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!same(records[i], pieced[i]))
            fail("the pieces the bytes came in changed a record");
    }

    QByteArray again;
    for (const Record &record : records)
        again += encoded(record);
    if (stream.first(qMin(again.size(), stream.size())) != again)
        fail("a record encoded again differs from the bytes it was read from");
    if (whole.failed() && whole.midRecord())
        fail("a refused stream still waits for bytes");
    if (!whole.failed() && whole.midRecord() != (again.size() < stream.size()))
        fail("bytes after the last record are neither refused nor waited for");
}

void checkText(const QByteArray &bytes, quint8 marks)
{
    const QString text(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    PlatformFile::DirectoryItem item{text};
    item.isDirectory = marks & 1;
    item.isFile = !item.isDirectory && (marks & 2);
    item.hidden = marks & 4;
    item.system = marks & 8;
    ListerFormat::Decoder decoder;
    const QList<Record> records
        = decoder.take(ListerFormat::encodeItem(item) + ListerFormat::encodeRequest(text));
    if (records.size() != 2 || records[0].kind != Kind::Item || records[1].kind != Kind::Request)
        fail("a name and a folder did not come back as two records");
    Record expected;
    expected.kind = Kind::Item;
    expected.item = item;
    if (!same(records[0], expected) || records[1].folder != text)
        fail("a name or a folder did not come back unit for unit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const quint8 choice = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    checkStream(stream, choice == 0 ? qMax<qsizetype>(stream.size(), 1) : qsizetype(choice));
    checkText(stream, choice);
    return 0;
}
