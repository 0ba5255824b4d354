/*
 * Loads and stores the fixed fields of a save file in place, and refuses to write unless the file
 * is still the one the editor last read. checkSignature decides whether a chosen path is a save at
 * all. loadSave reads the first MinimumFileSize bytes into a SaveImage and fills the EditState
 * from them. storeSave later reopens the file, and storeSaveOnDevice writes only if the length and
 * those bytes still match the image; it then syncs, reads the written blocks back and, on any
 * failure, writes the old bytes back. Each step clears errno just before the call it reports on,
 * so that PlatformFile::failureReason describes that call.
 */
#include "savefile.h"

#include "platformfile.h"
#include "savelayout.h"

#include <QDir>
#include <QFile>

#include <cerrno>

using SaveLayout::MinimumFileSize;

namespace {

QString problem(const QString &path, const QString &what, const QString &reason)
{
    // Builds the user's message: the quoted file name, what failed, and on a new line the reason.
    return QStringLiteral("%1 %2\n理由: %3").arg(displayName(path), what, reason);
}

QString deviceReason(const QIODevice &device)
{
    // Only a QFile gets the errno-based reasons. Other devices, such as those tests pass to
    // storeSaveOnDevice, give Qt's own error string.
    if (const auto *file = qobject_cast<const QFile *>(&device))
        return PlatformFile::failureReason(*file);
    return device.errorString();
}

QString tooShortMessage(const QString &path)
{
    return QStringLiteral("%1 はセーブデータとして短すぎます（%2 バイト未満）。"
                          "壊れているか、書きかけのファイルなので読み込みません。")
        .arg(displayName(path))
        .arg(MinimumFileSize);
}

QString changedOnDiskMessage(const QString &path)
{
    return QStringLiteral("%1 は読み込んだ後にほかのプログラムによって変更されています。"
                          "ゲームの新しいデータを上書きしないよう、保存しませんでした。"
                          "ファイルを選び直して読み込んでください。")
        .arg(displayName(path));
}

// Reads exactly `length` bytes at `offset`; false when the device cannot give them all.
bool readExactly(QIODevice &device, qint64 offset, qint64 length, QByteArray &bytes)
{
    // errno is cleared before the seek. A short read that sets no errno therefore reads as the
    // file ending early in failureReason, rather than as a leftover error.
    errno = 0;
    if (!device.seek(offset))
        return false;
    bytes = device.read(length);
    // Any short read returns false, whether it came from end of file or from an error; the caller
    // tells the two apart through failureReason.
    return bytes.size() == length;
}

// Opens the file for a load or a save; an error text when it cannot be used.
QString openForUpdate(QFile &file, const QString &path)
{
    QString reason;
    // Only Refused carries a system reason; the other outcomes have fixed reasons.
    switch (PlatformFile::openExistingForUpdate(file, path, &reason)) {
    case PlatformFile::OpenOutcome::Opened:
        return {};
    case PlatformFile::OpenOutcome::Missing:
        return problem(path, QStringLiteral("を開けませんでした。"),
                       QStringLiteral("ファイルが見つかりません"));
    case PlatformFile::OpenOutcome::NotRegular:
        return problem(path, QStringLiteral("を開けませんでした。"),
                       QStringLiteral("通常のファイルではありません"));
    case PlatformFile::OpenOutcome::Refused:
        break;
    }
    return problem(path, QStringLiteral("を読み書き用に開けませんでした。"), reason);
}

QString closeChecked(QFile &file, const QString &path)
{
    // errno is cleared so that a failure reported through file.error() after close is described by
    // the close itself.
    errno = 0;
    file.close();
    if (file.error() != QFileDevice::NoError)
        return problem(path, QStringLiteral("を正しく閉じられませんでした。"),
                       PlatformFile::failureReason(file));
    return {};
}

// bytes holds the whole head, so block.offset indexes both it and the file. For example, a block
// at offset 16 of length 4 writes bytes 16 to 19 to file positions 16 to 19.
bool writeBlock(QIODevice &device, const SaveLayout::Block &block, const QByteArray &bytes)
{
    errno = 0;
    return device.seek(block.offset)
           && device.write(bytes.constData() + block.offset, block.length) == block.length;
}

// Puts the old bytes back into blocks a failed save may have written; says how that went.
QString restoreBlocks(QIODevice &device, const QList<SaveLayout::Block> &blocks,
                      const QByteArray &original, const std::function<bool()> &syncToDisk)
{
    bool restored = true;
    for (const auto &block : blocks)
        restored = writeBlock(device, block, original) && restored;
    // The sync runs only if every block was restored.
    if (restored && syncToDisk())
        return QStringLiteral("\nファイルは保存前の内容に戻しました。");
    return QStringLiteral("\nファイルの一部が書き換わったままになっている可能性があります。"
                          "バックアップがあれば、そこから戻してください。");
}

// Counts the steps of one save and tells when a fault asked for by a test strikes.
class FaultPoint
{
public:
    explicit FaultPoint(const SaveFault *fault)
        : m_fault(fault)
    {}

    // Each call for the fault's step counts one occurrence, and the call that reaches the
    // occurrence returns true. Every later call returns false, because m_struck is set. For
    // example, with step Write and occurrence 2, the first block writes normally and the second
    // fails.
    bool strikes(SaveStep step)
    {
        if (!m_fault || m_fault->step != step || m_struck)
            return false;
        m_struck = ++m_count == m_fault->occurrence;
        return m_struck;
    }
    bool struck() const { return m_struck; }
    // Call only after strikes has returned true, since it reads the fault.
    QString reason() const { return PlatformFile::reasonForSystemError(m_fault->systemError); }

private:
    const SaveFault *m_fault;
    int m_count = 0;
    bool m_struck = false;
};

// The file as it is now, if it is one of the two states a save knows; otherwise `before`.
SaveImage imageOnDisk(const QString &path, const SaveImage &before, const SaveImage &after)
{
    QFile file;
    QString reason;
    // A matching length and head mean the new bytes reached the file. Anything else, including a
    // file that cannot be opened, keeps the old image, so the next store refuses unless the file
    // holds those bytes again.
    if (PlatformFile::openExistingForUpdate(file, path, &reason)
        != PlatformFile::OpenOutcome::Opened)
        return before;
    QByteArray head;
    if (file.size() == after.fileSize && readExactly(file, 0, MinimumFileSize, head)
        && head == after.head)
        return after;
    return before;
}

} // namespace

QString displayName(const QString &path)
{
    // toNativeSeparators shows backslashes on Windows, and the name goes between Japanese corner
    // brackets.
    return QStringLiteral("「%1」").arg(QDir::toNativeSeparators(path));
}

SignatureCheck checkSignature(const QString &path)
{
    QFile file;
    QString reason;
    switch (PlatformFile::openExistingForUpdate(file, path, &reason)) {
    case PlatformFile::OpenOutcome::Opened:
        break;
    case PlatformFile::OpenOutcome::Missing:
    case PlatformFile::OpenOutcome::NotRegular:
        return {SignatureOutcome::NotSave, {}};
    case PlatformFile::OpenOutcome::Refused:
        return {SignatureOutcome::CannotOpen,
                problem(path, QStringLiteral("を読み書き用に開けませんでした。"), reason)};
    }
    // The file was just opened, so the read starts at position 0; errno is cleared so that
    // failureReason describes this read.
    errno = 0;
    const QByteArray start = file.read(SaveLayout::SignatureLength);
    if (file.error() != QFileDevice::NoError) // the medium failed: that says nothing of the file
        return {SignatureOutcome::CannotOpen,
                problem(path, QStringLiteral("を読み込めませんでした。"),
                        PlatformFile::failureReason(file))};
    // The size is taken before the close. The signature is judged before the length, so a short
    // file without the signature is NotSave rather than TooShort.
    const qint64 size = file.size();
    file.close();
    if (!SaveLayout::hasSignature(start))
        return {SignatureOutcome::NotSave, {}};
    if (size < MinimumFileSize)
        return {SignatureOutcome::TooShort, tooShortMessage(path)};
    return {SignatureOutcome::Save, {}};
}

FileResult loadSave(const QString &path, EditState &state, SaveImage &image)
{
    QFile file;
    if (QString error = openForUpdate(file, path); !error.isEmpty())
        return {error};
    SaveImage loaded;
    loaded.fileSize = file.size();
    // A file shorter than MinimumFileSize cannot hold every field, so it is refused before any
    // read.
    if (loaded.fileSize < MinimumFileSize)
        return {tooShortMessage(path)};
    if (!readExactly(file, 0, MinimumFileSize, loaded.head))
        return {problem(path, QStringLiteral("を読み込めませんでした。"),
                        PlatformFile::failureReason(file))};
    // A failed close also fails the load, leaving state and image untouched.
    if (QString error = closeChecked(file, path); !error.isEmpty())
        return {error};

    // state and image are assigned only here, after the read and the close have both succeeded.
    EditState fields = state;
    SaveLayout::readFields(loaded.head, fields);
    state = fields;
    image = loaded;
    return {};
}

FileResult storeSave(const QString &path, const EditState &state, SaveImage &image,
                     const SaveFault *fault)
{
    QFile file;
    if (QString error = openForUpdate(file, path); !error.isEmpty())
        return {error};
    // The store works on a copy, so image changes only once the close has also succeeded.
    SaveImage saved = image;
    FileResult result = storeSaveOnDevice(
        file, path, state, saved,
        [&file] {
            // errno is cleared so that a failed sync leaves its own error for failureReason.
            errno = 0;
            return PlatformFile::syncToDisk(file);
        },
        fault);
    if (!result.ok())
        return result; // the QFile closes itself; the first error is the one that matters

    // A fresh FaultPoint, so a Close fault is counted apart from the steps inside
    // storeSaveOnDevice.
    FaultPoint closing(fault);
    errno = 0;
    file.close();
    const bool closeFailed = closing.strikes(SaveStep::Close);
    if (closeFailed || file.error() != QFileDevice::NoError) {
        const QString reason = closeFailed ? closing.reason() : PlatformFile::failureReason(file);
        // What reached the disk is not known: look again, so that the next try compares the file
        // with what it really holds.
        image = imageOnDisk(path, image, saved);
        return {problem(path,
                        QStringLiteral("を正しく閉じられませんでした。保存できたか確かめられない"
                                       "ので、もう一度保存してください。"),
                        reason)};
    }
    // Only a clean close makes the saved bytes the editor's image.
    image = saved;
    return {};
}

FileResult storeSaveOnDevice(QIODevice &device, const QString &path, const EditState &state,
                             SaveImage &image, const std::function<bool()> &syncToDisk,
                             const SaveFault *fault)
{
    // The game may have written the save since it was loaded; writing now would put back old
    // values, or the funds at another chapter's position.
    QByteArray onDisk;
    // Only the length and the head are compared with the image.
    if (device.size() != image.fileSize || !readExactly(device, 0, MinimumFileSize, onDisk)
        || onDisk != image.head)
        return {changedOnDiskMessage(path)};

    // updated is the whole head with the edited fields laid in; only the blocks for the current
    // chapter are written from it.
    const QByteArray updated = SaveLayout::withFields(image.head, state);
    const auto blocks = SaveLayout::writtenBlocks(state.Chapter);
    FaultPoint faults(fault);
    QString failure;
    // attempted counts every block begun, including one whose write failed, so restoreBlocks also
    // rewrites a block that may be partly written.
    qsizetype attempted = 0;
    for (const auto &block : blocks) {
        ++attempted;
        if (faults.strikes(SaveStep::Write) || !writeBlock(device, block, updated)) {
            failure = problem(path, QStringLiteral("に書き込めませんでした。"),
                              faults.struck() ? faults.reason() : deviceReason(device));
            break;
        }
    }
    // The sync runs only if every block was written.
    if (failure.isEmpty() && (faults.strikes(SaveStep::Sync) || !syncToDisk())) {
        failure = problem(path, QStringLiteral("の内容をディスクに確定できませんでした。"),
                          faults.struck() ? faults.reason() : deviceReason(device));
    }
    if (failure.isEmpty()) {
        for (const auto &block : blocks) {
            QByteArray written;
            // A ReadBack fault, a short read and a mismatch all give the same message.
            if (faults.strikes(SaveStep::ReadBack)
                || !readExactly(device, block.offset, block.length, written)
                || written != updated.mid(block.offset, block.length)) {
                failure
                    = problem(path, QStringLiteral("に書き込んだ内容を確認できませんでした。"),
                              QStringLiteral("読み返したデータが書き込んだデータと一致しません"));
                break;
            }
        }
    }
    // A change of length during the save is treated as a failure, and the blocks are restored.
    if (failure.isEmpty() && device.size() != image.fileSize) {
        failure = problem(path, QStringLiteral("の長さが保存中に変わりました。"),
                          QStringLiteral("ほかのプログラムが同時に書き込んだ可能性があります"));
    }
    if (!failure.isEmpty())
        return {failure + restoreBlocks(device, blocks.first(attempted), image.head, syncToDisk)};
    // Only after every check does image.head take the new bytes; fileSize stays as it is, since it
    // has just been checked.
    image.head = updated;
    return {};
}
