#pragma once

#include "editstate.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// The bytes of a save as the editor last saw them on disk: everything up to the end of the last
// field, and the file's length. A save writes only if the file still matches it.
struct SaveImage
{
    QByteArray head;
    qint64 fileSize = 0;
    bool operator==(const SaveImage &) const = default;
};

// What went wrong, as one Japanese sentence for the user; empty when all went well.
struct FileResult
{
    QString error;
    bool ok() const { return error.isEmpty(); }
};

enum class SignatureOutcome { Save, NotSave, TooShort, CannotOpen };

struct SignatureCheck
{
    SignatureOutcome outcome = SignatureOutcome::NotSave;
    QString message; // set for TooShort and CannotOpen
};

// Opens the file, reads its first ten bytes and closes it again. A missing file, or one that is
// not a regular file, is simply not a save.
SignatureCheck checkSignature(const QString &path);

// Reads every field into the state. On failure the state and the image are left as they were.
FileResult loadSave(const QString &path, EditState &state, SaveImage &image);

// Writes the edited fields back in place, if the file is still as `image` describes it, then
// syncs it, reads the written bytes back and compares them. On success `image` describes the
// file as saved.
FileResult storeSave(const QString &path, const EditState &state, SaveImage &image);

// The part of storeSave that works on the open file, taken apart so that tests can hand it a
// device whose writes fail and a sync that fails.
FileResult storeSaveOnDevice(QIODevice &device, const QString &path, const EditState &state,
                             SaveImage &image, const std::function<bool()> &syncToDisk);

// The file name as the user should read it in a message.
QString displayName(const QString &path);
