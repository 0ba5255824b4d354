#pragma once

#include "savelayout.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// Which step of a signature check, a load or a save stopped it.
enum class FileStep {
    None, // all went well
    // Opening the file (check, load and save).
    Missing,
    NotRegular,
    InUse,
    OpenRefused,
    // Reading and closing (check and load; Read and Close also in a save).
    TooShort,
    Read,
    Close,
    NoLongerASave,
    // Before the first write of a save.
    ChangedOnDisk,
    // Making the game's copy in the VirtualStore of a save that may not be written (see
    // virtualStoreCopyOf()): it could not be made, or read back it differed from the original.
    CopyForGame,
    CopyForGameDiffers,
    AnotherProgramWaits,
    // Writing, and checking what was written while the file is open.
    ChangedDuringSave,
    Write,
    Sync,
    ReadBackUnreadable,
    ReadBackDiffers,
    // After the close: whether the path still leads to what the save wrote.
    CheckAfterClose,
    MovedOrDeleted,
    Replaced,
    RewrittenAfterClose,
};

// What the file the path names holds after a load or a save.
enum class FileState {
    Unchanged,      // what it held before (a load or a check never writes)
    ThisSave,       // this save's values: the save went through
    AnotherProgram, // another program wrote it or put another file in its place
    Unknown,        // some blocks may hold either their old or this save's values
};

// Why the file is in that state.
enum class StateReason {
    NotStarted,        // the save stopped before its first write, or it was no save at all
                       // (also: nothing reached the file, which could not be read since)
    Saved,             // the save went through
    NothingWritten,    // no write of this save reached the file, and it is as before
    NothingLeft,       // none of this save's bytes are left in it
    PutBack,           // the old bytes were written back and read back from the disk
    CouldNotRead,      // the file could not be read to find out
    PutBackUnverified, // writing the old bytes back failed, or could not be checked
    CloseFailed,       // the close failed, or what the path leads to could not be read after it
    WroteMeanwhile,    // another program wrote the file during the save
    PathMoved,         // after the close, the path no longer leads to what the save wrote
};

// Whose values a block holds after another program wrote the file during a save.
enum class Holds { ThisSave, Before, Neither, Cut };

struct BlockHolding
{
    SaveLayout::Field field = SaveLayout::Field::Commanders;
    Holds holds = Holds::Before;
    bool operator==(const BlockHolding &) const = default;
};

// What a signature check, a load or a save did, as values; fileMessage() words it.
struct FileOutcome
{
    FileStep step = FileStep::None;
    // The system's error code for the step (0 where a read came up short).
    int error = 0;
    FileState state = FileState::Unchanged;
    StateReason why = StateReason::NotStarted;
    // Unknown: the blocks that may hold either value.
    QList<SaveLayout::Field> unsure;
    // AnotherProgram during the save: every block the save writes, and what it holds now, with
    // the file's length before the save and now.
    QList<BlockHolding> holdings;
    qint64 sizeBefore = 0;
    qint64 sizeAfter = 0;
    // AnotherProgram during the save: the blocks this save had written (or tried to) before it
    // found the other program's bytes; in them it may have written over some of those.
    QList<SaveLayout::Field> written;
    // Where the outcome concerns the save's copy in the VirtualStore rather than the file chosen:
    // that copy.
    QString gameCopy;

    bool ok() const { return step == FileStep::None; }
    bool operator==(const FileOutcome &) const = default;
};

// The outcome as Japanese sentences for the user; empty when all went well.
QString fileMessage(const QString &path, const FileOutcome &outcome);

// The file name as the user should read it in a message.
QString displayName(const QString &path);
