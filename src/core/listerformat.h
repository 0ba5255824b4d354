#pragma once

#include "platformfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

// What the program and its folder lister (talvero-list-folder, which lists folders for it under
// Wine) say to each other over the lister's standard input and output: the program asks for a
// folder, and the lister answers with a record at each answer of the medium, every name it reads,
// and how the read ended.
//
// Every record is a kind (one byte), marks (one byte) and the length of what follows in bytes
// (four, little-endian). Text goes as UTF-16 code units, little-endian, exactly as the system gave
// them: a name holding a line feed, or a lone surrogate, which Windows allows and Wine takes from
// Linux, comes through unchanged. Anything else (an unknown kind or mark, a length that does not
// fit the kind, a text longer than any path Windows takes) stops the reading for good, before any
// of its bytes are kept.
namespace ListerFormat {

enum class Kind : quint8 {
    Request = 'R', // a folder to list (program to lister)
    Beat = 'B',    // the medium answered, with no name
    Item = 'I',    // a name in the folder
    End = 'E',     // how the read ended: no more records for this request
};

// The longest text a record carries, in UTF-16 code units: the longest path Windows takes.
inline constexpr qsizetype MaxTextUnits = 32767;

struct Record
{
    Kind kind = Kind::Beat;
    QString folder;                                                       // Request
    PlatformFile::DirectoryItem item;                                     // Item
    PlatformFile::DirectoryRead read = PlatformFile::DirectoryRead::Done; // End
    int error = 0;                                                        // End
};

// Each is one whole record. A text longer than MaxTextUnits makes a record that the decoder
// refuses: a name the system gives is never that long, and a folder that long is not asked for.
QByteArray encodeRequest(const QString &folder);
QByteArray encodeBeat();
QByteArray encodeItem(const PlatformFile::DirectoryItem &item);
// Only the outcomes a read of the folder itself gives: Done, Missing, Refused or Failed.
QByteArray encodeEnd(PlatformFile::DirectoryRead read, int error);

// Reads records from bytes as they come, in pieces of any size.
class Decoder
{
public:
    // The records that the bytes complete, in order; none once the bytes made no sense.
    QList<Record> take(QByteArrayView bytes);

    // Whether bytes came that no record is made of; nothing is read from then on.
    bool failed() const { return m_failed; }
    // Whether part of a record waits for the rest of its bytes.
    bool midRecord() const { return m_pending.size() > m_start; }

private:
    bool readHeader(Kind *kind, quint8 *marks, quint32 *length) const;

    QByteArray m_pending;
    qsizetype m_start = 0; // where the first record not yet read begins in m_pending
    bool m_failed = false;
};

} // namespace ListerFormat
