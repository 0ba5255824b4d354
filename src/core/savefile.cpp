#include "savefile.h"

#include "filebrowsing.h"
#include "platformfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using PlatformFile::SaveHandle;
using SaveLayout::Block;
using SaveLayout::MinimumFileSize;

namespace {

FileOutcome failed(FileStep step, int error = 0)
{
    FileOutcome outcome;
    outcome.step = step;
    outcome.error = error;
    return outcome;
}

// Opens the file for a signature check, a load or a save; why it cannot be used, if it cannot.
FileOutcome openFile(SaveHandle &file, const QString &path)
{
    switch (file.open(path)) {
    case SaveHandle::Opened::Yes:
        return {};
    case SaveHandle::Opened::Missing:
        return failed(FileStep::Missing);
    case SaveHandle::Opened::NotRegular:
        return failed(FileStep::NotRegular);
    case SaveHandle::Opened::InUse:
        return failed(FileStep::InUse);
    case SaveHandle::Opened::Refused:
        break;
    }
    return failed(FileStep::OpenRefused, file.error());
}

// Which file a check, a load or a save of the save at `path` uses: the game's copy in the
// VirtualStore once there is one, since Windows has the game read that instead of the original.
QString fileTheGameUses(const QString &path, const QString &gameCopy)
{
    if (!gameCopy.isEmpty() && PlatformFile::identityOfPath(gameCopy))
        return gameCopy;
    return path;
}

// Names the game's copy in an outcome about it, so that the message names the file concerned.
FileOutcome aboutCopy(FileOutcome outcome, const QString &path, const QString &used)
{
    if (used != path)
        outcome.gameCopy = used;
    return outcome;
}

// A save that this user may not open for writing, below a folder that Windows redirects, is read
// as the game reads it: the save then writes the game's copy (see makeGameCopy()).
bool readOnlyForTheGameToo(const FileOutcome &opened, const QString &path, const QString &used,
                           const QString &gameCopy)
{
    return opened.step == FileStep::OpenRefused && used == path && !gameCopy.isEmpty();
}

QList<SaveLayout::Field> fieldsOf(const QList<Block> &blocks)
{
    QList<SaveLayout::Field> fields;
    for (const Block &block : blocks)
        fields.append(block.field);
    return fields;
}

bool sameBytesIn(const QByteArray &a, const QByteArray &b, const Block &block)
{
    return block.offset + block.length <= qMin(a.size(), b.size())
           && QByteArrayView(a).sliced(block.offset, block.length)
                  == QByteArrayView(b).sliced(block.offset, block.length);
}

// Whether `onDisk` holds the bytes of `base`, except that inside `blocks` each byte may instead
// hold the one of `alternative`: what a file can look like when only this editor wrote to it.
bool holdsOnly(const QByteArray &onDisk, const QByteArray &base, const QList<Block> &blocks,
               const QByteArray &alternative)
{
    if (onDisk.size() != base.size())
        return false;
    QByteArray mixed = base;
    for (const Block &block : blocks) {
        for (qint64 i = block.offset; i < block.offset + block.length; ++i) {
            if (onDisk[i] == alternative[i])
                mixed[i] = alternative[i];
        }
    }
    return onDisk == mixed;
}

// What the medium holds: the file's length, and its bytes up to the end of the last field (fewer
// when it is shorter); `head` is null when the file could not be read.
struct OnDisk
{
    QByteArray head;
    qint64 size = 0;
};

// One save on an open file: the check against the image, the writes, the sync and the read-back
// from the disk, and on a failure the careful put-back of the old bytes.
class SaveRun
{
public:
    SaveRun(SaveHandle &file, const QString &path, const EditState &state, SaveImage &image)
        : m_file(file)
        , m_path(path)
        , m_state(state)
        , m_image(image)
        , m_blocks(SaveLayout::writtenBlocks(state.Chapter))
    {}

    // The game may have written the save since it was loaded; writing now would put back old
    // values, or the funds at another chapter's position. A file that a failed save left holding
    // some of its new bytes, and nothing else new, may be saved again.
    FileOutcome checkUnchanged()
    {
        qint64 size = 0;
        if (!m_file.size(&size))
            return failed(FileStep::Read, m_file.error());
        if (size != m_image.fileSize)
            return failed(FileStep::ChangedOnDisk);
        QByteArray onDisk(MinimumFileSize, '\0');
        if (!m_file.readAt(0, onDisk.data(), MinimumFileSize))
            return failed(m_file.error() == 0 ? FileStep::ChangedOnDisk : FileStep::Read,
                          m_file.error());
        if (!holdsOnly(onDisk, m_image.head, m_image.unsettled, m_image.attempted))
            return failed(FileStep::ChangedOnDisk);
        m_before = onDisk;
        m_updated = SaveLayout::withFields(onDisk, m_state);
        return {};
    }

    // Where the system holds other programs back while the file is open, one that wants to write
    // it waits now; it gets the file as it was if the save stops here, and nothing is lost.
    FileOutcome anotherProgramWaits()
    {
        if (!m_file.anotherProgramWaitsToWrite())
            return {};
        return failed(FileStep::AnotherProgramWaits);
    }

    FileOutcome write()
    {
        for (const Block &block : m_blocks) {
            if (FileOutcome changed = checkBeforeBlock(block); !changed.ok())
                return changed;
            // Even a write that reports an error may have changed the block: a network share
            // may have applied it and lost its answer, or written a part of it.
            m_touched.append(block);
            qint64 written = 0;
            if (!m_file.writeAt(block.offset, m_updated.constData() + block.offset, block.length,
                                &written))
                return failed(FileStep::Write, m_file.error());
        }
        return {};
    }

    FileOutcome syncAndReadBack()
    {
        if (!m_file.sync())
            return failed(FileStep::Sync, m_file.error());
        const OnDisk onDisk = readFromDisk();
        if (onDisk.head.isNull())
            return failed(FileStep::ReadBackUnreadable, m_file.error());
        if (onDisk.size != m_image.fileSize || onDisk.head != m_updated)
            return failed(FileStep::ReadBackDiffers);
        return {};
    }

    // Puts the old bytes back where this save wrote, if the file holds nothing that another
    // program wrote; adds to the failure in which state the file is, and remembers it in the image.
    FileOutcome putBack(const FileOutcome &failure)
    {
        OnDisk disk = readFromDisk();
        if (m_touched.isEmpty() && !m_anotherProgramWrote)
            return nothingWritten(failure, disk);
        if (disk.head.isNull())
            return unknown(failure, StateReason::CouldNotRead);
        if (m_anotherProgramWrote || disk.size != m_image.fileSize
            || !holdsOnly(disk.head, m_before, m_touched, m_updated))
            return anotherProgramWrote(failure, disk);
        const QByteArray &onDisk = disk.head;

        bool putBack = true;
        bool wrote = false;
        for (const Block &block : std::as_const(m_touched)) {
            if (sameBytesIn(onDisk, m_before, block))
                continue; // nothing of this save is left in it
            // Another program may write, or cut the file, between these writes too.
            const Found found = lookBeforeWriting(block, onDisk);
            if (found == Found::Unreadable) {
                putBack = false;
                break;
            }
            if (found == Found::Changed) {
                m_anotherProgramWrote = true;
                disk = readFromDisk();
                if (disk.head.isNull())
                    return unknown(failure, StateReason::CouldNotRead);
                return anotherProgramWrote(failure, disk);
            }
            qint64 written = 0;
            wrote = true;
            putBack = m_file.writeAt(block.offset, m_before.constData() + block.offset,
                                     block.length, &written)
                      && putBack;
        }
        if (!wrote)
            return unchanged(failure, StateReason::NothingLeft);
        if (putBack && m_file.sync() && (disk = readFromDisk()).size == m_image.fileSize
            && disk.head == m_before)
            return unchanged(failure, StateReason::PutBack);
        return unknown(failure, StateReason::PutBackUnverified);
    }

    // Another program may have renamed a file over the save, or moved it away, while it was
    // open, or deleted it and made a new one after the close: then the edits went into a file
    // that no name leads to any more. A new file may get the old one's number, and not every
    // system records when a file was made, so the bytes that the path leads to decide.
    FileOutcome checkThePathLeadsToTheSave(const std::optional<PlatformFile::FileIdentity> &written)
    {
        int error = 0;
        const auto named = PlatformFile::snapshotOfPath(m_path, MinimumFileSize, &error);
        if (!named && error != 0)
            return closeFailed(failed(FileStep::CheckAfterClose, error));
        FileStep moved = FileStep::None;
        if (!named)
            moved = FileStep::MovedOrDeleted;
        else if (written && named->identity != *written)
            moved = FileStep::Replaced;
        else if (named->size != m_image.fileSize || named->head != m_updated)
            moved = FileStep::RewrittenAfterClose;
        if (moved == FileStep::None) {
            settleImage(Image::Saved);
            FileOutcome saved;
            saved.state = FileState::ThisSave;
            saved.why = StateReason::Saved;
            return saved;
        }
        // The file that holds the edits is no longer the one the image describes.
        settleImage(Image::AsBefore);
        FileOutcome lost = failed(moved);
        lost.state = FileState::AnotherProgram;
        lost.why = StateReason::PathMoved;
        return lost;
    }

    // Where the close failed, whatever reached the disk is either the old or the new bytes.
    FileOutcome closeFailed(const FileOutcome &failure)
    {
        m_touched = m_blocks;
        return unknown(failure, StateReason::CloseFailed);
    }

private:
    enum class Found { AsExpected, Changed, Unreadable };

    // No byte of this save reached the file, but another program may have written it since the
    // check, outside the blocks looked at before each write too: the file is as before only if it
    // still looks so. Where it cannot be read, the failed step alone is reported.
    FileOutcome nothingWritten(const FileOutcome &failure, const OnDisk &disk)
    {
        if (disk.head.isNull())
            return unchanged(failure, StateReason::NotStarted);
        if (disk.size != m_image.fileSize || disk.head != m_before)
            return anotherProgramWrote(failure, disk);
        return unchanged(failure, StateReason::NothingWritten);
    }

    // Whether the file still has its length and holds `expected` (laid out like the head) in the
    // block: so that no write makes the file longer or goes over what another program wrote.
    Found lookBeforeWriting(const Block &block, const QByteArray &expected)
    {
        qint64 size = 0;
        if (!m_file.size(&size))
            return Found::Unreadable;
        if (size != m_image.fileSize)
            return Found::Changed;
        QByteArray onDisk(block.length, '\0');
        if (!m_file.readAt(block.offset, onDisk.data(), block.length))
            return m_file.error() == 0 ? Found::Changed : Found::Unreadable;
        return onDisk == QByteArrayView(expected).sliced(block.offset, block.length)
                   ? Found::AsExpected
                   : Found::Changed;
    }

    // Another program may have written since the check.
    FileOutcome checkBeforeBlock(const Block &block)
    {
        switch (lookBeforeWriting(block, m_before)) {
        case Found::AsExpected:
            return {};
        case Found::Unreadable:
            return failed(FileStep::Read, m_file.error());
        case Found::Changed:
            break;
        }
        m_anotherProgramWrote = true;
        return failed(FileStep::ChangedDuringSave);
    }

    // The head as the medium holds it, and the length.
    OnDisk readFromDisk()
    {
        OnDisk disk;
        if (!m_file.size(&disk.size))
            return disk;
        QByteArray read(qMin(disk.size, MinimumFileSize), '\0');
        if (m_file.readFromDiskAt(0, read.data(), read.size()))
            disk.head = read;
        return disk;
    }

    // What the image says of the file after the save: the file as saved; as it was before; or
    // as it was before, except that the blocks this save touched may hold its bytes instead.
    enum class Image { Saved, AsBefore, Unsettled };
    void settleImage(Image image)
    {
        const bool unsettled = image == Image::Unsettled;
        m_image.head = image == Image::Saved ? m_updated : m_before;
        m_image.unsettled = unsettled ? m_touched : QList<Block>();
        m_image.attempted = unsettled ? m_updated : QByteArray();
    }

    FileOutcome unchanged(FileOutcome outcome, StateReason why)
    {
        settleImage(Image::AsBefore);
        outcome.state = FileState::Unchanged;
        outcome.why = why;
        return outcome;
    }

    FileOutcome unknown(FileOutcome outcome, StateReason why)
    {
        settleImage(Image::Unsettled);
        outcome.state = FileState::Unknown;
        outcome.why = why;
        outcome.unsure = fieldsOf(m_touched);
        return outcome;
    }

    // Block by block, whose values the file holds now: this save's (first, so that they are
    // never called absent when they are there), the ones from before the save, or neither.
    FileOutcome anotherProgramWrote(FileOutcome outcome, const OnDisk &onDisk)
    {
        settleImage(Image::Unsettled);
        outcome.state = FileState::AnotherProgram;
        outcome.why = StateReason::WroteMeanwhile;
        outcome.sizeBefore = m_image.fileSize;
        outcome.sizeAfter = onDisk.size;
        outcome.written = fieldsOf(m_touched);
        for (const Block &block : m_blocks) {
            Holds holds = Holds::Neither;
            if (block.offset + block.length > onDisk.head.size())
                holds = Holds::Cut;
            else if (sameBytesIn(onDisk.head, m_updated, block))
                holds = Holds::ThisSave;
            else if (sameBytesIn(onDisk.head, m_before, block))
                holds = Holds::Before;
            outcome.holdings.append({block.field, holds});
        }
        return outcome;
    }

    SaveHandle &m_file;
    const QString &m_path;
    const EditState &m_state;
    SaveImage &m_image;
    const QList<Block> m_blocks;
    QList<Block> m_touched;
    QByteArray m_before;
    QByteArray m_updated;
    bool m_anotherProgramWrote = false;
};

} // namespace

QString virtualStoreCopyOf(const QString &path)
{
    const PlatformFile::RedirectedFolders redirected = PlatformFile::redirectedFolders();
    const QFileInfo file(QString(path).replace(u'\\', u'/'));
    const QString mirror = FileBrowsing::virtualStoreMirror(file.path(), redirected.folders,
                                                            redirected.localAppData);
    return mirror.isEmpty() ? QString() : mirror + u'/' + file.fileName();
}

namespace {

SignatureCheck checkOpened(SaveHandle &file)
{
    qint64 size = 0;
    QByteArray start(SaveLayout::SignatureLength, '\0');
    const bool whole = file.size(&size) && file.readAt(0, start.data(), start.size());
    if (!whole && file.error() != 0) // the medium failed: that says nothing of the file
        return {SignatureOutcome::CannotOpen, failed(FileStep::Read, file.error())};
    file.close();
    if (!whole || !SaveLayout::hasSignature(start))
        return {SignatureOutcome::NotSave, {}};
    if (size < MinimumFileSize)
        return {SignatureOutcome::TooShort, failed(FileStep::TooShort)};
    return {SignatureOutcome::Save, {}};
}

// Reads the head of a save that cannot be opened for writing, sharing it with every other program,
// as the game reads it.
FileOutcome readWithoutWriting(const QString &path, SaveImage &loaded)
{
    int error = 0;
    const auto snapshot = PlatformFile::snapshotOfPath(path, MinimumFileSize, &error);
    if (!snapshot)
        return failed(error == 0 ? FileStep::Missing : FileStep::Read, error);
    loaded.fileSize = snapshot->size;
    loaded.head = snapshot->head;
    return {};
}

SignatureCheck checkWithoutWriting(const QString &path)
{
    SaveImage read;
    const FileOutcome outcome = readWithoutWriting(path, read);
    if (outcome.step == FileStep::Missing)
        return {SignatureOutcome::NotSave, {}};
    if (!outcome.ok())
        return {SignatureOutcome::CannotOpen, outcome};
    if (!SaveLayout::hasSignature(read.head))
        return {SignatureOutcome::NotSave, {}};
    if (read.fileSize < MinimumFileSize)
        return {SignatureOutcome::TooShort, failed(FileStep::TooShort)};
    return {SignatureOutcome::Save, {}};
}

FileOutcome readOpened(SaveHandle &file, SaveImage &loaded)
{
    if (!file.size(&loaded.fileSize))
        return failed(FileStep::Read, file.error());
    if (loaded.fileSize < MinimumFileSize)
        return failed(FileStep::TooShort);
    loaded.head = QByteArray(MinimumFileSize, '\0');
    if (!file.readAt(0, loaded.head.data(), MinimumFileSize))
        return failed(FileStep::Read, file.error());
    if (!file.close())
        return failed(FileStep::Close, file.error());
    return {};
}

} // namespace

SignatureCheck checkSignature(const QString &path)
{
    const QString gameCopy = virtualStoreCopyOf(path);
    const QString used = fileTheGameUses(path, gameCopy);
    SaveHandle file;
    const FileOutcome opened = openFile(file, used);
    if (readOnlyForTheGameToo(opened, path, used, gameCopy))
        return checkWithoutWriting(path);
    SignatureCheck check;
    switch (opened.step) {
    case FileStep::None:
        check = checkOpened(file);
        break;
    case FileStep::Missing:
    case FileStep::NotRegular:
        return {SignatureOutcome::NotSave, {}};
    default:
        check = {SignatureOutcome::CannotOpen, opened};
        break;
    }
    check.problem = aboutCopy(check.problem, path, used);
    return check;
}

FileOutcome loadSave(const QString &path, EditState &state, SaveImage &image)
{
    const QString gameCopy = virtualStoreCopyOf(path);
    const QString used = fileTheGameUses(path, gameCopy);
    SaveHandle file;
    SaveImage loaded;
    FileOutcome read = openFile(file, used);
    if (readOnlyForTheGameToo(read, path, used, gameCopy)) {
        read = readWithoutWriting(path, loaded);
        if (read.ok() && loaded.fileSize < MinimumFileSize)
            read = failed(FileStep::TooShort);
    } else if (read.ok()) {
        read = readOpened(file, loaded);
    }
    if (!read.ok())
        return aboutCopy(read, path, used);
    // The file was a save when it was chosen; another program may have written something else
    // into it since. Only the bytes read here count.
    if (!SaveLayout::hasSignature(loaded.head))
        return aboutCopy(failed(FileStep::NoLongerASave), path, used);

    EditState fields = state;
    SaveLayout::readFields(loaded.head, fields);
    state = fields;
    image = loaded;
    return {};
}

namespace {

FileOutcome copyFailed(FileStep step, const QString &gameCopy, int error = 0)
{
    FileOutcome outcome = failed(step, error);
    outcome.gameCopy = gameCopy;
    return outcome;
}

// Does for the save what Windows does when an old game writes a file that it may not write below a
// folder that Windows redirects: copies it whole into the VirtualStore, which the game reads from
// then on, and the write goes into the copy. Only a save still as it was loaded is copied. The
// copy is written under a name of its own, read back and compared, and only then given the save's
// name, so that the game never finds a half-made copy; the original is only read.
FileOutcome makeGameCopy(const QString &path, const QString &gameCopy, const SaveImage &image)
{
    int error = 0;
    const auto original = PlatformFile::snapshotOfPath(path, image.fileSize, &error);
    if (!original)
        return failed(error == 0 ? FileStep::MovedOrDeleted : FileStep::Read, error);
    if (original->size != image.fileSize
        || !holdsOnly(original->head.left(MinimumFileSize), image.head, image.unsettled,
                      image.attempted))
        return failed(FileStep::ChangedOnDisk);

    const QFileInfo copy(gameCopy);
    if (!PlatformFile::makeFolders(copy.path(), &error))
        return copyFailed(FileStep::CopyForGame, gameCopy, error);
    const QString draft = QStringLiteral("%1/%2.%3.part")
                              .arg(copy.path(), copy.fileName())
                              .arg(QCoreApplication::applicationPid());
    if (!PlatformFile::writeNewFile(draft, original->head, &error))
        return copyFailed(FileStep::CopyForGame, gameCopy, error);
    const auto written = PlatformFile::snapshotOfPath(draft, image.fileSize, &error);
    if (!written || written->size != original->size || written->head != original->head) {
        QFile::remove(draft);
        return copyFailed(written ? FileStep::CopyForGameDiffers : FileStep::CopyForGame, gameCopy,
                          error);
    }
    if (!PlatformFile::renameWithoutReplacing(draft, gameCopy, &error)) {
        QFile::remove(draft);
        return copyFailed(FileStep::CopyForGame, gameCopy, error);
    }
    return {};
}

FileOutcome storeInto(SaveHandle &file, const QString &path, const EditState &state,
                      SaveImage &image)
{
    const auto written = file.identity();

    SaveRun save(file, path, state, image);
    FileOutcome refusal = save.checkUnchanged();
    if (refusal.ok())
        refusal = save.anotherProgramWaits();
    if (!refusal.ok()) {
        file.close();
        return refusal;
    }
    FileOutcome failure = save.write();
    if (failure.ok())
        failure = save.syncAndReadBack();
    if (!failure.ok()) {
        failure = save.putBack(failure);
        file.close(); // the first error is the one to report
        return failure;
    }

    if (!file.close())
        return save.closeFailed(failed(FileStep::Close, file.error()));
    return save.checkThePathLeadsToTheSave(written);
}

} // namespace

FileOutcome storeSave(const QString &path, const EditState &state, SaveImage &image)
{
    SaveHandle file;
    return storeSave(file, path, virtualStoreCopyOf(path), state, image);
}

FileOutcome storeSave(SaveHandle &file, const QString &path, const EditState &state,
                      SaveImage &image)
{
    return storeSave(file, path, QString(), state, image);
}

FileOutcome storeSave(SaveHandle &file, const QString &path, const QString &gameCopy,
                      const EditState &state, SaveImage &image)
{
    const QString used = fileTheGameUses(path, gameCopy);
    FileOutcome opened = openFile(file, used);
    if (readOnlyForTheGameToo(opened, path, used, gameCopy)) {
        if (FileOutcome copied = makeGameCopy(path, gameCopy, image); !copied.ok())
            return copied;
        opened = openFile(file, gameCopy);
        if (!opened.ok())
            return aboutCopy(opened, path, gameCopy);
        return aboutCopy(storeInto(file, gameCopy, state, image), path, gameCopy);
    }
    if (!opened.ok())
        return aboutCopy(opened, path, used);
    return aboutCopy(storeInto(file, used, state, image), path, used);
}
