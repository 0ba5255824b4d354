#include "launcherfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <optional>

namespace LauncherFiles {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool sameKey(const QString &key, QLatin1String name)
{
    return key.compare(name, Qt::CaseInsensitive) == 0;
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok);
    return ok;
}

// --- Text key-values (libraryfolders.vdf, appmanifest_*.acf) -------------------------------------

// A value and the keys that lead to it from the top: {"libraryfolders", "1", "path"}.
struct TextValue
{
    QStringList keys;
    QString value;
};

// A quoted token, from just after its opening quote to its closing one; none when the bytes end
// before the quote closes, as in a file cut short.
std::optional<QByteArray> quotedToken(const QByteArray &bytes, qsizetype &i)
{
    QByteArray token;
    while (i < bytes.size()) {
        char c = bytes[i++];
        if (c == '"')
            return token;
        if (c == '\\' && i < bytes.size()) {
            const char escaped = bytes[i++];
            c = escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
        token.append(c);
    }
    return std::nullopt;
}

QByteArray bareToken(const QByteArray &bytes, qsizetype &i)
{
    const qsizetype start = i;
    while (i < bytes.size() && !isBlank(bytes[i]) && bytes[i] != '{' && bytes[i] != '}'
           && bytes[i] != '"')
        ++i;
    return bytes.mid(start, i - start);
}

// Deeper than any of Steam's text files goes.
constexpr qsizetype MaxTextDepth = 32;

// Every value of the file with its keys. Comments and conditions are skipped, a brace that closes
// nothing is ignored, and a quote left open or a nesting too deep ends the file.
QList<TextValue> textValues(const QByteArray &bytes)
{
    QList<TextValue> values;
    QStringList keys;
    std::optional<QString> key;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (isBlank(c)) {
            ++i;
        } else if (c == '/' && i + 1 < bytes.size() && bytes[i + 1] == '/') {
            while (i < bytes.size() && bytes[i] != '\n')
                ++i;
        } else if (c == '{') {
            if (keys.size() == MaxTextDepth)
                break; // no file of Steam's goes so deep: a damaged one
            keys.append(key.value_or(QString()));
            key.reset();
            ++i;
        } else if (c == '}') {
            if (!keys.isEmpty())
                keys.removeLast();
            key.reset();
            ++i;
        } else {
            QByteArray token;
            if (c == '"') {
                const auto quoted = quotedToken(bytes, ++i);
                if (!quoted)
                    break;
                token = *quoted;
            } else {
                token = bareToken(bytes, i);
                if (token.startsWith('['))
                    continue; // a condition such as [$WIN32] after a value
            }
            const QString text = QString::fromUtf8(token);
            if (key) {
                values.append({keys + QStringList{*key}, text});
                key.reset();
            } else {
                key = text;
            }
        }
    }
    return values;
}

// --- Binary key-values (shortcuts.vdf) -----------------------------------------------------------

namespace BinaryType {
constexpr char Map = 0x00;
constexpr char String = 0x01;
constexpr char Int32 = 0x02;
constexpr char Float32 = 0x03;
constexpr char Pointer = 0x04;
constexpr char Colour = 0x06;
constexpr char UInt64 = 0x07;
constexpr char End = 0x08;
constexpr char Int64 = 0x0a;
constexpr char AlternateEnd = 0x0b;
} // namespace BinaryType

// Deeper than any shortcuts file goes; a deeper file is damaged, and the stack stays small.
constexpr int MaxBinaryDepth = 32;

// Reads bytes in order, refusing to go past the end.
class BinaryReader
{
public:
    explicit BinaryReader(const QByteArray &bytes)
        : m_bytes(bytes)
    {}

    bool byte(char *value)
    {
        if (m_pos >= m_bytes.size())
            return false;
        *value = m_bytes[m_pos++];
        return true;
    }
    bool string(QByteArray *value)
    {
        const qsizetype end = m_bytes.indexOf('\0', m_pos);
        if (end < 0)
            return false;
        *value = m_bytes.mid(m_pos, end - m_pos);
        m_pos = end + 1;
        return true;
    }
    bool uint32(quint32 *value)
    {
        if (m_bytes.size() - m_pos < 4)
            return false;
        const auto *data = reinterpret_cast<const uchar *>(m_bytes.constData() + m_pos);
        *value = quint32(data[0]) | quint32(data[1]) << 8 | quint32(data[2]) << 16
                 | quint32(data[3]) << 24;
        m_pos += 4;
        return true;
    }
    bool skip(qsizetype count)
    {
        if (m_bytes.size() - m_pos < count)
            return false;
        m_pos += count;
        return true;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// Reads the entries of a map up to its end; each map, at any depth, that holds a name and an app
// id, or a name and the program from which Steam derives the id, is a shortcut. False where the
// bytes end early or hold what no shortcuts file holds.
bool readMap(BinaryReader &reader, int depth, QHash<quint32, QString> &names)
{
    if (depth > MaxBinaryDepth)
        return false;
    std::optional<quint32> appId;
    std::optional<QByteArray> name;
    std::optional<QByteArray> exe;
    for (;;) {
        char type = 0;
        QByteArray key;
        if (!reader.byte(&type))
            return false;
        if (type == BinaryType::End || type == BinaryType::AlternateEnd)
            break;
        if (!reader.string(&key))
            return false;
        const QString keyText = QString::fromUtf8(key);
        switch (type) {
        case BinaryType::Map:
            if (!readMap(reader, depth + 1, names))
                return false;
            break;
        case BinaryType::String: {
            QByteArray value;
            if (!reader.string(&value))
                return false;
            if (sameKey(keyText, QLatin1String("appname")))
                name = value;
            else if (sameKey(keyText, QLatin1String("exe")))
                exe = value;
            break;
        }
        case BinaryType::Int32: {
            quint32 value = 0;
            if (!reader.uint32(&value))
                return false;
            if (sameKey(keyText, QLatin1String("appid")))
                appId = value;
            break;
        }
        case BinaryType::Float32:
        case BinaryType::Pointer:
        case BinaryType::Colour:
            if (!reader.skip(4))
                return false;
            break;
        case BinaryType::UInt64:
        case BinaryType::Int64:
            if (!reader.skip(8))
                return false;
            break;
        default:
            return false;
        }
    }
    if (name && !name->isEmpty()) {
        if (!appId && exe)
            appId = derivedShortcutAppId(*exe, *name); // an older Steam's shortcut
        if (appId && !names.contains(*appId))
            names.insert(*appId, QString::fromUtf8(*name));
    }
    return true;
}

// --- CRC-32 --------------------------------------------------------------------------------------

constexpr std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> CrcTable = crcTable();

quint32 crcUpdate(quint32 crc, const QByteArray &bytes)
{
    for (const char c : bytes)
        crc = CrcTable[(crc ^ uchar(c)) & 0xff] ^ (crc >> 8);
    return crc;
}

// --- YAML (Lutris) -------------------------------------------------------------------------------
//
// Not a YAML parser: a reader of lines that knows the mappings of block style, the scalars of flow
// style (plain, single- and double-quoted, folded over lines), flow mappings and comments, which
// is what Lutris (PyYAML's safe_dump) writes and what a person editing its files may.

// Deeper than flow collections in a Lutris file go; a deeper one is taken as damage.
constexpr int MaxFlowDepth = 32;

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

// One line: where it starts, where its indentation (spaces) ends, where its text ends (before the
// line break) and where the next line starts.
struct Line
{
    qsizetype start = 0;
    qsizetype content = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    qsizetype indent() const { return content - start; }
};

Line lineAt(const QByteArray &bytes, qsizetype pos)
{
    Line line;
    line.start = pos;
    const qsizetype newline = bytes.indexOf('\n', pos);
    line.end = newline < 0 ? bytes.size() : newline;
    line.next = newline < 0 ? bytes.size() : newline + 1;
    if (line.end > pos && bytes[line.end - 1] == '\r')
        --line.end;
    line.content = pos;
    while (line.content < line.end && bytes[line.content] == ' ')
        ++line.content;
    return line;
}

qsizetype skipSpaces(const QByteArray &bytes, qsizetype pos, qsizetype end)
{
    while (pos < end && isSpace(bytes[pos]))
        ++pos;
    return pos;
}

// Whether the line holds nothing but blanks or a comment.
bool isEmptyLine(const QByteArray &bytes, const Line &line)
{
    const qsizetype first = skipSpaces(bytes, line.content, line.end);
    return first == line.end || bytes[first] == '#';
}

// Consumes one line break (\n, \r\n or \r) at pos.
qsizetype skipBreak(const QByteArray &bytes, qsizetype pos)
{
    if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
        return pos + 2;
    return pos + 1;
}

// Folds the line breaks of a quoted scalar at pos: the blanks that end the line go (down to
// `keep`, which escaped blanks reach), a single break becomes a space and each empty line a line
// feed, and the next line's leading blanks go.
qsizetype foldBreaks(const QByteArray &bytes, qsizetype pos, QByteArray &text, qsizetype keep)
{
    while (text.size() > keep && isSpace(text.back()))
        text.chop(1);
    pos = skipBreak(bytes, pos);
    int emptyLines = 0;
    for (;;) {
        pos = skipSpaces(bytes, pos, bytes.size());
        if (pos < bytes.size() && isBreak(bytes[pos])) {
            pos = skipBreak(bytes, pos);
            ++emptyLines;
        } else {
            break;
        }
    }
    text.append(emptyLines == 0 ? QByteArray(" ") : QByteArray(emptyLines, '\n'));
    return pos;
}

// A scalar's text and where reading goes on after it; no text where the scalar is damaged.
struct Scalar
{
    std::optional<QByteArray> text;
    qsizetype next = 0;
};

// A single-quoted scalar from its opening quote: '' stands for a quote.
Scalar singleQuoted(const QByteArray &bytes, qsizetype pos)
{
    QByteArray text;
    qsizetype keep = 0;
    ++pos;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == '\'') {
            if (pos + 1 < bytes.size() && bytes[pos + 1] == '\'') {
                text.append('\'');
                pos += 2;
                continue;
            }
            return {text, pos + 1};
        }
        if (isBreak(c)) {
            pos = foldBreaks(bytes, pos, text, keep);
            keep = text.size();
            continue;
        }
        text.append(c);
        ++pos;
    }
    return {std::nullopt, pos}; // the quote never closes
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The number of `digits` hex digits at pos; none where they are fewer or are no hex digits.
std::optional<char32_t> hexNumber(const QByteArray &bytes, qsizetype pos, int digits)
{
    if (bytes.size() - pos < digits)
        return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexDigit(bytes[pos + i]);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | char32_t(digit);
    }
    return value;
}

void appendUtf8(QByteArray &text, char32_t c)
{
    if (c < 0x80) {
        text.append(char(c));
    } else if (c < 0x800) {
        text.append(char(0xc0 | c >> 6));
        text.append(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        text.append(char(0xe0 | c >> 12));
        text.append(char(0x80 | (c >> 6 & 0x3f)));
        text.append(char(0x80 | (c & 0x3f)));
    } else {
        text.append(char(0xf0 | c >> 18));
        text.append(char(0x80 | (c >> 12 & 0x3f)));
        text.append(char(0x80 | (c >> 6 & 0x3f)));
        text.append(char(0x80 | (c & 0x3f)));
    }
}

bool isHighSurrogate(char32_t c)
{
    return c >= 0xd800 && c < 0xdc00;
}

bool isLowSurrogate(char32_t c)
{
    return c >= 0xdc00 && c < 0xe000;
}

// A double-quoted scalar from its opening quote, with YAML's backslash escapes; an escaped line
// break joins the lines without a space. A surrogate pair written as two \u escapes is one
// character; a lone surrogate becomes U+FFFD. An escape that YAML does not know is damage.
Scalar doubleQuoted(const QByteArray &bytes, qsizetype pos)
{
    QByteArray text;
    qsizetype keep = 0;
    ++pos;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == '"')
            return {text, pos + 1};
        if (isBreak(c)) {
            pos = foldBreaks(bytes, pos, text, keep);
            keep = text.size();
            continue;
        }
        if (c != '\\') {
            text.append(c);
            ++pos;
            continue;
        }
        if (pos + 1 >= bytes.size())
            break;
        const char escaped = bytes[pos + 1];
        pos += 2;
        if (isBreak(escaped)) {
            // The line goes on in the next one: its leading blanks go, empty lines are line feeds.
            pos = skipBreak(bytes, pos - 1);
            for (;;) {
                pos = skipSpaces(bytes, pos, bytes.size());
                if (pos < bytes.size() && isBreak(bytes[pos])) {
                    pos = skipBreak(bytes, pos);
                    text.append('\n');
                } else {
                    break;
                }
            }
            keep = text.size();
            continue;
        }
        char32_t code = 0;
        int digits = 0;
        switch (escaped) {
        case '0':
            code = 0x00;
            break;
        case 'a':
            code = 0x07;
            break;
        case 'b':
            code = 0x08;
            break;
        case 't':
        case '\t':
            code = 0x09;
            break;
        case 'n':
            code = 0x0a;
            break;
        case 'v':
            code = 0x0b;
            break;
        case 'f':
            code = 0x0c;
            break;
        case 'r':
            code = 0x0d;
            break;
        case 'e':
            code = 0x1b;
            break;
        case ' ':
            code = 0x20;
            break;
        case '"':
            code = 0x22;
            break;
        case '/':
            code = 0x2f;
            break;
        case '\\':
            code = 0x5c;
            break;
        case 'N':
            code = 0x85;
            break;
        case '_':
            code = 0xa0;
            break;
        case 'L':
            code = 0x2028;
            break;
        case 'P':
            code = 0x2029;
            break;
        case 'x':
            digits = 2;
            break;
        case 'u':
            digits = 4;
            break;
        case 'U':
            digits = 8;
            break;
        default:
            return {std::nullopt, pos}; // no escape of YAML's
        }
        if (digits > 0) {
            const auto number = hexNumber(bytes, pos, digits);
            if (!number || *number > 0x10ffff)
                return {std::nullopt, pos};
            code = *number;
            pos += digits;
            if (isHighSurrogate(code) && bytes.mid(pos, 2) == "\\u") {
                const auto low = hexNumber(bytes, pos + 2, 4);
                if (low && isLowSurrogate(*low)) {
                    code = 0x10000 + ((code - 0xd800) << 10) + (*low - 0xdc00);
                    pos += 6;
                }
            }
            if (isHighSurrogate(code) || isLowSurrogate(code))
                code = 0xfffd;
        }
        appendUtf8(text, code);
        keep = text.size();
    }
    return {std::nullopt, pos}; // the quote never closes
}

// Where a comment starts in [pos, end): a # after a blank, or none (end).
qsizetype commentIn(const QByteArray &bytes, qsizetype pos, qsizetype end)
{
    for (qsizetype i = pos; i < end; ++i) {
        if (bytes[i] == '#' && (i == pos || isSpace(bytes[i - 1])))
            return i;
    }
    return end;
}

QByteArray trimmedRight(const QByteArray &bytes, qsizetype start, qsizetype end)
{
    while (end > start && isSpace(bytes[end - 1]))
        --end;
    return bytes.mid(start, end - start);
}

// A plain scalar of block style from pos on its line, up to a comment, folded over the lines after
// it that are indented deeper than its key (`parentIndent`): a single line break is a space, and
// each empty line a line feed. Reading goes on at the first line that is not its own.
Scalar plainBlockScalar(const QByteArray &bytes, qsizetype pos, const Line &line,
                        qsizetype parentIndent)
{
    qsizetype comment = commentIn(bytes, pos, line.end);
    QByteArray text = trimmedRight(bytes, pos, comment);
    bool ended = comment != line.end; // a comment ends the scalar
    qsizetype next = line.next;
    int emptyLines = 0;
    while (!ended && next < bytes.size()) {
        const Line more = lineAt(bytes, next);
        const qsizetype first = skipSpaces(bytes, more.content, more.end);
        if (first == more.end) {
            ++emptyLines;
            next = more.next;
            continue;
        }
        if (more.indent() <= parentIndent || bytes[first] == '#')
            break;
        comment = commentIn(bytes, first, more.end);
        const QByteArray part = trimmedRight(bytes, first, comment);
        if (!text.isEmpty())
            text.append(emptyLines == 0 ? QByteArray(" ") : QByteArray(emptyLines, '\n'));
        text.append(part);
        emptyLines = 0;
        next = more.next;
        ended = comment != more.end;
    }
    if (text == "~" || text == "null" || text == "Null" || text == "NULL")
        text.clear();
    return {text, next};
}

// Where reading goes on after the line on which pos lies.
qsizetype nextLineAfter(const QByteArray &bytes, qsizetype pos)
{
    if (pos >= bytes.size())
        return bytes.size();
    const qsizetype newline = bytes.indexOf('\n', pos);
    return newline < 0 ? bytes.size() : newline + 1;
}

// Skips blanks, line breaks and comments inside a flow collection.
qsizetype skipFlowBlanks(const QByteArray &bytes, qsizetype pos)
{
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (isSpace(c) || isBreak(c)) {
            ++pos;
        } else if (c == '#' && (pos == 0 || isSpace(bytes[pos - 1]) || isBreak(bytes[pos - 1]))) {
            while (pos < bytes.size() && !isBreak(bytes[pos]))
                ++pos;
        } else {
            break;
        }
    }
    return pos;
}

bool endsFlowPlain(const QByteArray &bytes, qsizetype pos)
{
    const char c = bytes[pos];
    if (c == ',' || c == '[' || c == ']' || c == '{' || c == '}')
        return true;
    if (c == ':') {
        if (pos + 1 >= bytes.size())
            return true;
        const char after = bytes[pos + 1];
        return isSpace(after) || isBreak(after) || after == ',' || after == '[' || after == ']'
               || after == '{' || after == '}';
    }
    return c == '#' && pos > 0 && (isSpace(bytes[pos - 1]) || isBreak(bytes[pos - 1]));
}

// A plain scalar inside a flow collection: up to an indicator that ends it, folded over lines.
Scalar plainFlowScalar(const QByteArray &bytes, qsizetype pos)
{
    QByteArray text;
    qsizetype keep = 0;
    while (pos < bytes.size() && !endsFlowPlain(bytes, pos)) {
        if (isBreak(bytes[pos])) {
            pos = foldBreaks(bytes, pos, text, keep);
            keep = text.size();
            continue;
        }
        text.append(bytes[pos++]);
    }
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return {text, pos};
}

// A node inside a flow collection from pos: a scalar, or a collection whose text is none.
Scalar flowNode(const QByteArray &bytes, qsizetype pos, int depth);

// A flow collection from its opening bracket; in a mapping at `depth` 1, the last "prefix" that
// is a scalar goes into `prefix`. No text, and the end of the bytes, where it never closes, goes
// too deep or holds a scalar that is damaged.
Scalar flowCollection(const QByteArray &bytes, qsizetype pos, int depth, QByteArray *prefix)
{
    if (depth > MaxFlowDepth)
        return {std::nullopt, bytes.size()};
    const char close = bytes[pos] == '{' ? '}' : ']';
    ++pos;
    for (;;) {
        pos = skipFlowBlanks(bytes, pos);
        if (pos >= bytes.size())
            return {std::nullopt, pos};
        const char c = bytes[pos];
        if (c == close)
            return {QByteArray(), pos + 1};
        if (c == ',') {
            ++pos;
            continue;
        }
        if (c == ']' || c == '}')
            return {std::nullopt, bytes.size()}; // a bracket of another kind
        const bool hasKey = !(c == ':' && endsFlowPlain(bytes, pos));
        Scalar key{QByteArray(), pos};
        if (hasKey) {
            key = flowNode(bytes, pos, depth);
            if (!key.text)
                return {std::nullopt, bytes.size()};
            pos = skipFlowBlanks(bytes, key.next);
        }
        if (pos < bytes.size() && bytes[pos] == ':') {
            pos = skipFlowBlanks(bytes, pos + 1);
            if (pos >= bytes.size())
                return {std::nullopt, pos};
            if (bytes[pos] == ',' || bytes[pos] == close) {
                if (prefix && depth == 1 && close == '}' && *key.text == "prefix")
                    prefix->clear(); // a key without a value: null
                continue;
            }
            const bool collection = bytes[pos] == '{' || bytes[pos] == '[';
            const Scalar value = flowNode(bytes, pos, depth);
            if (!value.text)
                return {std::nullopt, bytes.size()};
            if (prefix && depth == 1 && close == '}' && *key.text == "prefix")
                *prefix = collection ? QByteArray() : *value.text;
            pos = value.next;
        }
    }
}

Scalar flowNode(const QByteArray &bytes, qsizetype pos, int depth)
{
    switch (bytes[pos]) {
    case '\'':
        return singleQuoted(bytes, pos);
    case '"':
        return doubleQuoted(bytes, pos);
    case '{':
    case '[':
        return flowCollection(bytes, pos, depth + 1, nullptr);
    default:
        return plainFlowScalar(bytes, pos);
    }
}

// A key of block style at the start of a line's text: a plain one up to ": " or a colon that ends
// the line, or a quoted one followed by a colon. The key's text and where its value starts.
struct Key
{
    QByteArray name;
    qsizetype value = 0;
};

std::optional<Key> blockKey(const QByteArray &bytes, const Line &line)
{
    const qsizetype pos = line.content;
    if (pos >= line.end)
        return std::nullopt;
    if (bytes[pos] == '"' || bytes[pos] == '\'') {
        const Scalar quoted
            = bytes[pos] == '"' ? doubleQuoted(bytes, pos) : singleQuoted(bytes, pos);
        if (!quoted.text || quoted.next > line.end)
            return std::nullopt; // damaged, or a quoted key over lines, which YAML forbids
        const qsizetype colon = skipSpaces(bytes, quoted.next, line.end);
        if (colon < line.end && bytes[colon] == ':'
            && (colon + 1 == line.end || isSpace(bytes[colon + 1])))
            return Key{*quoted.text, colon + 1};
        return std::nullopt;
    }
    const qsizetype comment = commentIn(bytes, pos, line.end);
    for (qsizetype i = pos; i < comment; ++i) {
        if (bytes[i] == ':' && (i + 1 == line.end || isSpace(bytes[i + 1])))
            return Key{trimmedRight(bytes, pos, i), i + 1};
    }
    return std::nullopt;
}

// Skips the blanks from pos, and an anchor or a tag with the blanks after it: where the value
// itself starts on the line.
qsizetype skipProperties(const QByteArray &bytes, qsizetype pos, qsizetype end)
{
    pos = skipSpaces(bytes, pos, end);
    while (pos < end && (bytes[pos] == '&' || bytes[pos] == '!')) {
        while (pos < end && !isSpace(bytes[pos]))
            ++pos;
        pos = skipSpaces(bytes, pos, end);
    }
    return pos;
}

// The value of a key of block style whose value starts at pos, or on the lines below, deeper than
// the key (`keyIndent`). A scalar's text, or empty for a null or what is no scalar; no text where
// it is damaged. Reading goes on after it.
Scalar blockValue(const QByteArray &bytes, qsizetype pos, const Line &keyLine, qsizetype keyIndent)
{
    pos = skipProperties(bytes, pos, keyLine.end);
    Line line = keyLine;
    if (pos == keyLine.end || bytes[pos] == '#') {
        // Nothing on the key's line: the value, if any, is on a deeper line below.
        qsizetype next = keyLine.next;
        for (;;) {
            if (next >= bytes.size())
                return {QByteArray(), next};
            line = lineAt(bytes, next);
            if (!isEmptyLine(bytes, line))
                break;
            next = line.next;
        }
        if (line.indent() <= keyIndent || blockKey(bytes, line))
            return {QByteArray(), line.start}; // null, or a mapping
        pos = line.content;
    }
    switch (bytes[pos]) {
    case '\'':
    case '"': {
        const Scalar quoted
            = bytes[pos] == '"' ? doubleQuoted(bytes, pos) : singleQuoted(bytes, pos);
        return {quoted.text, nextLineAfter(bytes, quoted.next)};
    }
    case '{':
    case '[': {
        const Scalar collection = flowCollection(bytes, pos, 1, nullptr);
        return {collection.text ? std::optional<QByteArray>(QByteArray()) : std::nullopt,
                nextLineAfter(bytes, collection.next)};
    }
    case '|':
    case '>': {
        // A block scalar, which Lutris never writes: its lines, deeper than the key, are skipped.
        qsizetype next = line.next;
        while (next < bytes.size()) {
            const Line more = lineAt(bytes, next);
            if (skipSpaces(bytes, more.content, more.end) != more.end && more.indent() <= keyIndent)
                break;
            next = more.next;
        }
        return {QByteArray(), next};
    }
    case '*':
        return {QByteArray(), line.next}; // an alias, which Lutris never writes
    case '-':
        if (pos + 1 == line.end || isSpace(bytes[pos + 1]))
            return {QByteArray(), line.next}; // a sequence
        break;
    default:
        break;
    }
    return plainBlockScalar(bytes, pos, line, keyIndent);
}

} // namespace

// --- Steam ---------------------------------------------------------------------------------------

QStringList libraryPathsOf(const QByteArray &libraryFolders)
{
    QStringList paths;
    for (const TextValue &entry : textValues(libraryFolders)) {
        const QString &key = entry.keys.last();
        const bool current = sameKey(key, QLatin1String("path"));
        const bool older = entry.keys.size() == 2
                           && sameKey(entry.keys.first(), QLatin1String("libraryfolders"))
                           && isNumber(key);
        if ((current || older) && !entry.value.isEmpty() && !paths.contains(entry.value))
            paths.append(entry.value);
    }
    return paths;
}

QString appManifestName(const QByteArray &appManifest)
{
    for (const TextValue &entry : textValues(appManifest)) {
        if (entry.keys.size() == 2 && sameKey(entry.keys.first(), QLatin1String("AppState"))
            && sameKey(entry.keys.last(), QLatin1String("name")))
            return entry.value.trimmed();
    }
    return {};
}

QHash<quint32, QString> shortcutNamesOf(const QByteArray &shortcuts)
{
    QHash<quint32, QString> names;
    BinaryReader reader(shortcuts);
    readMap(reader, 0, names);
    return names;
}

quint32 crc32(const QByteArray &bytes)
{
    return crcUpdate(0xffffffffu, bytes) ^ 0xffffffffu;
}

quint32 derivedShortcutAppId(const QByteArray &exe, const QByteArray &appName)
{
    return (crcUpdate(crcUpdate(0xffffffffu, exe), appName) ^ 0xffffffffu) | 0x80000000u;
}

// --- Lutris --------------------------------------------------------------------------------------

QString lutrisPrefix(const QByteArray &yml)
{
    QByteArray prefix;
    bool inGame = false;
    qsizetype gameIndent = -1; // the indentation of the keys inside "game", once one is seen
    qsizetype topIndent = -1;  // the indentation of the top-level keys
    qsizetype pos = yml.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (pos < yml.size()) {
        const Line line = lineAt(yml, pos);
        pos = line.next;
        if (isEmptyLine(yml, line))
            continue;
        if (line.indent() == 0
            && (yml.at(line.content) == '%' || yml.mid(line.content, 3) == "---"
                || yml.mid(line.content, 3) == "..."))
            continue; // a directive, or the mark of a document's start or end
        if (topIndent < 0)
            topIndent = line.indent();
        const bool topLevel = line.indent() == topIndent;
        if (topLevel) {
            inGame = false;
        } else if (inGame && gameIndent < 0 && line.indent() > topIndent) {
            gameIndent = line.indent();
        }
        const bool inGameMapping = inGame && line.indent() == gameIndent;
        const std::optional<Key> key = blockKey(yml, line);
        if (!key)
            continue;
        if (topLevel && key->name == "game") {
            prefix.clear(); // a second "game" takes the place of the first, as YAML has it
            const qsizetype value = skipProperties(yml, key->value, line.end);
            if (value == line.end || yml[value] == '#') {
                inGame = true;
                gameIndent = -1;
                continue;
            }
            if (yml[value] == '{') {
                const Scalar mapping = flowCollection(yml, value, 1, &prefix);
                if (!mapping.text)
                    return {};
                pos = nextLineAfter(yml, mapping.next);
                continue;
            }
        }
        // Every key's value is read, in any section and at any depth, so that the lines of a value
        // that goes on over several are never taken for keys.
        const Scalar value = blockValue(yml, key->value, line, line.indent());
        if (!value.text)
            return QString::fromUtf8(prefix); // damaged: what was read whole before
        if (inGameMapping && key->name == "prefix")
            prefix = *value.text;
        pos = std::max(pos, value.next);
    }
    return QString::fromUtf8(prefix);
}

QString lutrisSlug(const QString &configFileName)
{
    QString name = configFileName.mid(configFileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    qsizetype digits = name.size();
    while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9')
        --digits;
    if (digits > 1 && digits < name.size() && name[digits - 1] == u'-')
        name.truncate(digits - 1);
    return name;
}

// --- Heroic Games Launcher -----------------------------------------------------------------------

namespace {

// Deeper than Heroic's files go; objects below are not looked at.
constexpr int MaxJsonDepth = 32;

std::optional<QJsonObject> jsonObject(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void collectTitles(const QJsonValue &value, int depth, QHash<QString, QString> &titles)
{
    if (depth > MaxJsonDepth)
        return;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            collectTitles(element, depth + 1, titles);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    const QJsonValue appName = object.value(QLatin1String("app_name"));
    const QJsonValue title = object.value(QLatin1String("title"));
    if (appName.isString() && title.isString() && !title.toString().isEmpty()
        && !titles.contains(appName.toString()))
        titles.insert(appName.toString(), title.toString());
    for (auto it = object.begin(); it != object.end(); ++it)
        collectTitles(it.value(), depth + 1, titles);
}

} // namespace

HeroicPrefix heroicPrefix(const QByteArray &json, const QString &appName)
{
    const std::optional<QJsonObject> root = jsonObject(json);
    if (!root)
        return {};
    QJsonObject settings;
    if (root->contains(appName)) {
        settings = root->value(appName).toObject();
    } else {
        int found = 0;
        for (auto it = root->begin(); it != root->end(); ++it) {
            const QJsonObject candidate = it.value().toObject();
            if (candidate.value(QLatin1String("winePrefix")).isString()) {
                settings = candidate;
                ++found;
            }
        }
        if (found != 1)
            return {};
    }
    HeroicPrefix prefix;
    prefix.winePrefix = settings.value(QLatin1String("winePrefix")).toString();
    prefix.proton = settings.value(QLatin1String("wineVersion"))
                        .toObject()
                        .value(QLatin1String("type"))
                        .toString()
                    == QLatin1String("proton");
    return prefix;
}

QHash<QString, QString> heroicTitles(const QByteArray &json)
{
    QHash<QString, QString> titles;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return titles;
    if (document.isObject())
        collectTitles(document.object(), 0, titles);
    else if (document.isArray())
        collectTitles(document.array(), 0, titles);
    return titles;
}

} // namespace LauncherFiles
