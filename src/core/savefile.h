#pragma once

#include "editstate.h"
#include "fileoutcome.h"
#include "savelayout.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace PlatformFile {
class SaveHandle;
}

// The bytes of a save as the editor last saw them on disk: everything up to the end of the last
// field, and the file's length. A save writes only if the file still matches it.
struct SaveImage
{
    QByteArray head;
    qint64 fileSize = 0;
    // After a save that failed part way and could not put everything back: the blocks it may
    // have written, and the bytes it meant to write (laid out like `head`). Each byte in those
    // blocks may hold either its old value from `head` or the new one from `attempted`.
    QList<SaveLayout::Block> unsettled;
    QByteArray attempted;
    bool operator==(const SaveImage &) const = default;
};

enum class SignatureOutcome { Save, NotSave, TooShort, CannotOpen };

struct SignatureCheck
{
    SignatureOutcome outcome = SignatureOutcome::NotSave;
    FileOutcome problem; // what to tell the user for TooShort and CannotOpen
};

// Opens the file, reads its first ten bytes and closes it again. A missing file, or one that is
// not a regular file, is simply not a save.
SignatureCheck checkSignature(const QString &path);

// Reads every field into the state. A file that no longer carries the signature is refused, as is
// one too short to hold every field. On failure the state and the image are left as they were.
FileOutcome loadSave(const QString &path, EditState &state, SaveImage &image);

// Writes the edited fields back in place, if the file is still as `image` describes it, then
// syncs it, reads the file back from the disk and compares it, closes it and checks that the path
// still names the file written. On success `image` describes the file as saved.
//
// When a write, the sync, the check or the close fails, the blocks this save wrote get their old
// bytes back, but only while the file holds nothing but its old bytes and this save's: once
// another program has written to it, nothing more is written. The outcome says which state the
// file is in, and `image` remembers which blocks may still hold the new bytes, so that the save
// can be tried again.
FileOutcome storeSave(const QString &path, const EditState &state, SaveImage &image);

// The same, on a file opened through `file`: tests hand it one whose operations fail.
FileOutcome storeSave(PlatformFile::SaveHandle &file, const QString &path, const EditState &state,
                      SaveImage &image);

// The copy of the save at `path` that Windows keeps for an old game in the VirtualStore, whether
// it exists yet or not; empty unless the save's folder is one that Windows redirects (see
// FileBrowsing::virtualStoreMirror()). Once the copy exists, the game reads and writes it instead
// of the original, and so do the check, the load and the save above. Where this user may not open
// the original for writing, they read it as the game does, and the save makes the copy as
// Windows makes it for the game, then writes the copy; the original is never written.
QString virtualStoreCopyOf(const QString &path);

// The save above, with `gameCopy` as the save's copy in the VirtualStore (empty for none).
FileOutcome storeSave(PlatformFile::SaveHandle &file, const QString &path, const QString &gameCopy,
                      const EditState &state, SaveImage &image);
