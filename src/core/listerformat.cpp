#include "listerformat.h"

#include <QtEndian>

namespace ListerFormat {

namespace {

constexpr qsizetype HeaderBytes = 6;
constexpr quint32 MaxTextBytes = quint32(MaxTextUnits) * 2;
constexpr quint32 EndBytes = 4;

// An item's marks, one bit each.
constexpr quint8 DirectoryMark = 0x01;
constexpr quint8 FileMark = 0x02;
constexpr quint8 HiddenMark = 0x04;
constexpr quint8 SystemMark = 0x08;
constexpr quint8 ItemMarks = DirectoryMark | FileMark | HiddenMark | SystemMark;

QByteArray record(Kind kind, quint8 marks, quint32 length)
{
    QByteArray bytes(HeaderBytes, Qt::Uninitialized);
    bytes[0] = char(kind);
    bytes[1] = char(marks);
    qToLittleEndian<quint32>(length, bytes.data() + 2);
    bytes.reserve(HeaderBytes + qsizetype(length));
    return bytes;
}

QByteArray textRecord(Kind kind, quint8 marks, const QString &text)
{
    const qsizetype units = text.size();
    QByteArray bytes = record(kind, marks, quint32(units * 2));
    bytes.resize(HeaderBytes + units * 2);
    qToLittleEndian<quint16>(text.utf16(), units, bytes.data() + HeaderBytes);
    return bytes;
}

QString textAt(const char *data, quint32 length)
{
    QString text(qsizetype(length / 2), Qt::Uninitialized);
    qFromLittleEndian<quint16>(data, text.size(), text.data());
    return text;
}

bool isReadOutcome(quint8 value)
{
    return value <= quint8(PlatformFile::DirectoryRead::Failed);
}

} // namespace

QByteArray encodeRequest(const QString &folder)
{
    return textRecord(Kind::Request, 0, folder);
}

QByteArray encodeBeat()
{
    return record(Kind::Beat, 0, 0);
}

QByteArray encodeItem(const PlatformFile::DirectoryItem &item)
{
    const quint8 marks = (item.isDirectory ? DirectoryMark : 0) | (item.isFile ? FileMark : 0)
                         | (item.hidden ? HiddenMark : 0) | (item.system ? SystemMark : 0);
    return textRecord(Kind::Item, marks, item.name);
}

QByteArray encodeEnd(PlatformFile::DirectoryRead read, int error)
{
    Q_ASSERT(isReadOutcome(quint8(read)));
    QByteArray bytes = record(Kind::End, quint8(read), EndBytes);
    bytes.resize(HeaderBytes + EndBytes);
    qToLittleEndian<quint32>(quint32(error), bytes.data() + HeaderBytes);
    return bytes;
}

bool Decoder::readHeader(Kind *kind, quint8 *marks, quint32 *length) const
{
    const char *header = m_pending.constData() + m_start;
    *kind = Kind(quint8(header[0]));
    *marks = quint8(header[1]);
    *length = qFromLittleEndian<quint32>(header + 2);
    switch (*kind) {
    case Kind::Request:
        return *marks == 0 && *length % 2 == 0 && *length <= MaxTextBytes;
    case Kind::Beat:
        return *marks == 0 && *length == 0;
    case Kind::Item:
        return (*marks & ~ItemMarks) == 0
               && (*marks & (DirectoryMark | FileMark)) != (DirectoryMark | FileMark)
               && *length % 2 == 0 && *length <= MaxTextBytes;
    case Kind::End:
        return isReadOutcome(*marks) && *length == EndBytes;
    }
    return false;
}

QList<Record> Decoder::take(QByteArrayView bytes)
{
    QList<Record> records;
    if (m_failed)
        return records;
    // What was read goes before the new bytes come, so that the buffer never holds more than one
    // record's worth beyond them.
    m_pending.remove(0, m_start);
    m_start = 0;
    m_pending.append(bytes);
    while (m_pending.size() - m_start >= HeaderBytes) {
        Kind kind;
        quint8 marks;
        quint32 length;
        if (!readHeader(&kind, &marks, &length)) {
            m_failed = true;
            m_pending.clear();
            m_start = 0;
            return records;
        }
        if (m_pending.size() - m_start - HeaderBytes < qsizetype(length))
            break;
        const char *payload = m_pending.constData() + m_start + HeaderBytes;
        Record record;
        record.kind = kind;
        switch (kind) {
        case Kind::Request:
            record.folder = textAt(payload, length);
            break;
        case Kind::Beat:
            break;
        case Kind::Item:
            record.item.name = textAt(payload, length);
            record.item.isDirectory = marks & DirectoryMark;
            record.item.isFile = marks & FileMark;
            record.item.hidden = marks & HiddenMark;
            record.item.system = marks & SystemMark;
            break;
        case Kind::End:
            record.read = PlatformFile::DirectoryRead(marks);
            record.error = int(qFromLittleEndian<quint32>(payload));
            break;
        }
        records.append(record);
        m_start += HeaderBytes + qsizetype(length);
    }
    return records;
}

} // namespace ListerFormat
