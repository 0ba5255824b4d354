#pragma once

#include <QByteArray>
#include <QString>

namespace SampleSaves {

// A save of the given chapter as the game might write it: the signature, the chapter, a roster,
// funds, stock ships and technology levels at their places, and every other byte filled with a
// pattern that depends on the seed.
QByteArray makeSave(int chapter, quint32 seed = 1);

// The length of the saves made above; longer than the last field, as the game's saves are.
inline constexpr qint64 SampleSize = 38912;

// Writes the sample set into the directory: one save per chapter, one cut short and one that is
// not a save at all. Returns false and sets *error when a file cannot be written.
bool writeSampleSet(const QString &directory, QString *error);

} // namespace SampleSaves
