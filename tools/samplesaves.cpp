#include "samplesaves.h"

#include "savelayout.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace SampleSaves {

namespace {

void putInt32(QByteArray &bytes, qint64 offset, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + offset);
}

// A small linear congruential generator: the same seed always makes the same save.
class Pattern
{
public:
    explicit Pattern(quint32 seed)
        : m_state(seed * 2654435761u + 1)
    {}
    quint32 next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }

private:
    quint32 m_state;
};

} // namespace

QByteArray makeSave(int chapter, quint32 seed)
{
    using namespace SaveLayout;
    Pattern pattern(seed + quint32(chapter) * 7919u);
    QByteArray bytes(SampleSize, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(pattern.next());

    bytes.replace(0, SignatureLength, Signature);
    qToLittleEndian<qint16>(qint16(chapter), bytes.data() + ChapterOffset);
    if (const auto position = FundsPosition(chapter))
        putInt32(bytes, *position - 1, qint32(1000 + pattern.next() % 90000));

    constexpr qint32 entryValues[] = {0, 10, 13, 1, 1, 1};
    const qint32 entry = chapter >= 0 && chapter <= 5 ? entryValues[chapter] : 1;
    for (int i = 0; i < CommanderSlotCount; ++i)
        putInt32(bytes, CommanderOffset + i * FieldSize, i < 8 + chapter * 2 ? entry : -1);
    for (int i = 0; i < StockShipSlotCount; ++i) {
        const bool empty = i >= 40 + chapter * 10 || pattern.next() % 5 == 0;
        putInt32(bytes, StockShipOffset + i * FieldSize, empty ? -1 : qint32(pattern.next() % 100));
    }
    for (int i = 0; i < TechLevelCount; ++i)
        putInt32(bytes, TechLevelOffset + i * FieldSize,
                 qint32(1 + chapter * 5 + pattern.next() % 10));
    return bytes;
}

bool writeSampleSet(const QString &directory, QString *error)
{
    if (!QDir().mkpath(directory)) {
        *error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    QList<std::pair<QString, QByteArray>> files;
    for (int chapter = 0; chapter <= 5; ++chapter)
        files.append({QStringLiteral("chapter%1.sav").arg(chapter), makeSave(chapter)});
    files.append({QStringLiteral("cut_short.sav"), makeSave(2).left(20000)});
    files.append({QStringLiteral("not_a_save.sav"),
                  QByteArray("This is a text file that only happens to end in .sav.\n")});

    for (const auto &[name, bytes] : files) {
        QFile file(QDir(directory).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
    }
    return true;
}

} // namespace SampleSaves
