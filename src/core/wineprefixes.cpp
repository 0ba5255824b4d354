#include "wineprefixes.h"

#include <optional>

namespace WinePrefixes {

namespace {

// --- Text key-values (libraryfolders.vdf, appmanifest_*.acf) -------------------------------------

// A value and the keys that lead to it from the top: {"libraryfolders", "1", "path"}.
struct TextValue
{
    QStringList keys;
    QString value;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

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

// Reads the entries of a map up to its end; each map, at any depth, that holds an app id and a
// name is a shortcut. False where the bytes end early or hold what no shortcuts file holds.
bool readMap(BinaryReader &reader, int depth, QHash<quint32, QString> &names)
{
    if (depth > MaxBinaryDepth)
        return false;
    std::optional<quint32> appId;
    QString name;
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
                name = QString::fromUtf8(value);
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
    if (appId && !name.isEmpty() && !names.contains(*appId))
        names.insert(*appId, name);
    return true;
}

} // namespace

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

} // namespace WinePrefixes
