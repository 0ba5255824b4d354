#pragma once

#include "editstate.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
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

// The steps of a save that can fail.
enum class SaveStep { Write, Sync, ReadBack, Close };

// Makes a save fail on purpose, as the system would, to show that every failure is reported: the
// `occurrence`-th time the step is reached (each block written counts as a write), it fails with
// the C library error number `systemError`.
struct SaveFault
{
    SaveStep step = SaveStep::Write;
    int occurrence = 1;
    int systemError = EIO;
};

// Writes the edited fields back in place, if the file is still as `image` describes it, then
// syncs it, reads the written bytes back and compares them. On success `image` describes the
// file as saved. When a write, the sync or the check fails, the blocks already written get their
// old bytes back, so that a failed save leaves the file as it was.
FileResult storeSave(const QString &path, const EditState &state, SaveImage &image,
                     const SaveFault *fault = nullptr);

// The part of storeSave that works on the open file, taken apart so that tests can hand it a
// device whose writes fail and a sync that fails.
FileResult storeSaveOnDevice(QIODevice &device, const QString &path, const EditState &state,
                             SaveImage &image, const std::function<bool()> &syncToDisk,
                             const SaveFault *fault = nullptr);

// The file name as the user should read it in a message.
QString displayName(const QString &path);
