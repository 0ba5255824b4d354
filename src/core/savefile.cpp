#include "savefile.h"

#include "platformfile.h"

#include <QDir>

using PlatformFile::reasonForSystemError;
using PlatformFile::SaveHandle;
using SaveLayout::Block;
using SaveLayout::MinimumFileSize;

namespace {

QString problem(const QString &path, const QString &what, const QString &reason)
{
    return QStringLiteral("%1 %2\n理由: %3").arg(displayName(path), what, reason);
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

QString inUseMessage(const QString &path)
{
    return problem(path,
                   QStringLiteral("を開けませんでした。ファイルには何も書き込んでいません。"
                                  "そのプログラムを終えてから、もう一度試してください。"),
                   QStringLiteral("ほかのプログラムが使用しています"));
}

// Opens the file for a signature check, a load or a save; an error text when it cannot be used.
QString openFailure(SaveHandle &file, const QString &path)
{
    switch (file.open(path)) {
    case SaveHandle::Opened::Yes:
        return {};
    case SaveHandle::Opened::Missing:
        return problem(path, QStringLiteral("を開けませんでした。"),
                       QStringLiteral("ファイルが見つかりません"));
    case SaveHandle::Opened::NotRegular:
        return problem(path, QStringLiteral("を開けませんでした。"),
                       QStringLiteral("通常のファイルではありません"));
    case SaveHandle::Opened::InUse:
        return inUseMessage(path);
    case SaveHandle::Opened::Refused:
        break;
    }
    return problem(path, QStringLiteral("を読み書き用に開けませんでした。"), file.reason());
}

QString blockName(const Block &block)
{
    switch (block.offset) {
    case SaveLayout::CommanderOffset:
        return QStringLiteral("司令官");
    case SaveLayout::StockShipOffset:
        return QStringLiteral("ストック艦船");
    case SaveLayout::TechLevelOffset:
        return QStringLiteral("兵器技術レベル");
    default:
        return QStringLiteral("軍資金");
    }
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
    QString checkUnchanged()
    {
        qint64 size = 0;
        if (!m_file.size(&size))
            return problem(m_path, QStringLiteral("を読み込めませんでした。"), m_file.reason());
        if (size != m_image.fileSize)
            return changedOnDiskMessage(m_path);
        QByteArray onDisk(MinimumFileSize, '\0');
        if (!m_file.readAt(0, onDisk.data(), MinimumFileSize)) {
            if (m_file.error() == 0)
                return changedOnDiskMessage(m_path);
            return problem(m_path, QStringLiteral("を読み込めませんでした。"), m_file.reason());
        }
        if (!holdsOnly(onDisk, m_image.head, m_image.unsettled, m_image.attempted))
            return changedOnDiskMessage(m_path);
        m_before = onDisk;
        m_updated = SaveLayout::withFields(onDisk, m_state);
        return {};
    }

    // Where the system holds other programs back while the file is open, one that wants to write
    // it waits now; it gets the file as it was if the save stops here, and nothing is lost.
    QString anotherProgramWaits()
    {
        if (!m_file.anotherProgramWaitsToWrite())
            return {};
        return problem(m_path,
                       QStringLiteral("に保存しませんでした。ファイルには何も書き込んでいません。"
                                      "そのプログラムが書き終えてから、ファイルを選び直して"
                                      "読み込んでください。"),
                       QStringLiteral("ほかのプログラムが使用しています"
                                      "（このファイルに書き込もうとしています）"));
    }

    QString write()
    {
        for (const Block &block : m_blocks) {
            if (QString changed = checkBeforeBlock(block); !changed.isEmpty())
                return changed;
            qint64 written = 0;
            const bool ok = m_file.writeAt(block.offset, m_updated.constData() + block.offset,
                                           block.length, &written);
            // A write that failed before its first byte has not touched the block.
            if (written > 0)
                m_touched.append(block);
            if (!ok)
                return problem(m_path, QStringLiteral("に書き込めませんでした。"), m_file.reason());
        }
        return {};
    }

    QString syncAndReadBack()
    {
        if (!m_file.sync())
            return problem(m_path, QStringLiteral("の内容をディスクに確定できませんでした。"),
                           m_file.reason());
        const OnDisk onDisk = readFromDisk();
        if (onDisk.head.isNull())
            return problem(m_path, QStringLiteral("に書き込んだ内容を確認できませんでした。"),
                           m_file.reason());
        if (onDisk.size != m_image.fileSize || onDisk.head != m_updated)
            return problem(
                m_path, QStringLiteral("に書き込んだ内容を確認できませんでした。"),
                QStringLiteral("ディスクから読み返したデータが書き込んだデータと一致しません"));
        return {};
    }

    // The blocks this save may have written, for a close that failed.
    void allWritten() { m_touched = m_blocks; }

    // Puts the old bytes back where this save wrote, if the file holds nothing that another
    // program wrote; says in which state the file is, and remembers it in the image.
    QString putBack()
    {
        if (m_touched.isEmpty() && !m_anotherProgramWrote)
            return settled(
                QStringLiteral("ファイルには何も書き込んでいないので、保存前のままです。"));

        OnDisk disk = readFromDisk();
        if (disk.head.isNull())
            return unsettled(QStringLiteral("ファイルの今の内容を確かめられませんでした。"));
        if (m_anotherProgramWrote || disk.size != m_image.fileSize
            || !holdsOnly(disk.head, m_before, m_touched, m_updated))
            return anotherProgramWrote(disk);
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
                    return unsettled(
                        QStringLiteral("ファイルの今の内容を確かめられませんでした。"));
                return anotherProgramWrote(disk);
            }
            qint64 written = 0;
            wrote = true;
            putBack = m_file.writeAt(block.offset, m_before.constData() + block.offset,
                                     block.length, &written)
                      && putBack;
        }
        if (!wrote)
            return settled(QStringLiteral("書き込んだ値はディスクに残っていないので、"
                                          "ファイルは保存前のままです。"));
        if (putBack && m_file.sync() && (disk = readFromDisk()).size == m_image.fileSize
            && disk.head == m_before)
            return settled(QStringLiteral("書き込んだ部分を元の値に戻したので、"
                                          "ファイルは保存前のままです。"));
        return unsettled(QStringLiteral("元の値に戻せたか確かめられませんでした。"));
    }

    void succeeded()
    {
        m_image.head = m_updated;
        m_image.unsettled.clear();
        m_image.attempted.clear();
    }

    // After a save whose edits went into a file that the path no longer names.
    void lostTheFile()
    {
        m_image.head = m_before;
        m_image.unsettled.clear();
        m_image.attempted.clear();
    }

    // Another program may have renamed a file over the save, or moved it away, while it was
    // open, or deleted it and made a new one after the close: then the edits went into a file
    // that no name leads to any more. A new file may get the old one's number, and not every
    // system records when a file was made, so the bytes that the path leads to decide.
    QString checkThePathLeadsToTheSave(const std::optional<PlatformFile::FileIdentity> &written)
    {
        int error = 0;
        const auto named = PlatformFile::snapshotOfPath(m_path, MinimumFileSize, &error);
        if (!named && error != 0)
            return problem(m_path, QStringLiteral("に保存した内容を確認できませんでした。"),
                           reasonForSystemError(error))
                   + closeFailed();
        const QString absent = QStringLiteral("編集した内容は、今この名前のファイルには"
                                              "入っていません。");
        QString what;
        if (!named)
            what = QStringLiteral("は保存中か保存の直後に、ほかのプログラムによって"
                                  "移動されたか削除されました。")
                   + absent;
        else if (written && named->identity != *written)
            what = QStringLiteral("は保存中か保存の直後に、ほかのプログラムによって"
                                  "別のファイルに置き換えられました。")
                   + absent;
        else if (named->size != m_image.fileSize || named->head != m_updated)
            what = QStringLiteral("は保存の直後に、ほかのプログラムによって別のファイルに"
                                  "置き換えられたか、書き換えられました。今この名前のファイルの"
                                  "中身は、この保存で書き込んだものと違います。");
        if (what.isEmpty()) {
            succeeded();
            return {};
        }
        lostTheFile();
        return QStringLiteral("%1 %2ファイルを選び直して読み込み、内容を確かめてから、"
                              "もう一度編集して保存してください。")
            .arg(displayName(m_path), what);
    }

    // Where the close failed, whatever reached the disk is either the old or the new bytes.
    QString closeFailed()
    {
        allWritten();
        return unsettled(
            QStringLiteral("保存できたか確かめられないので、もう一度保存してください。"));
    }

private:
    enum class Found { AsExpected, Changed, Unreadable };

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
    QString checkBeforeBlock(const Block &block)
    {
        switch (lookBeforeWriting(block, m_before)) {
        case Found::AsExpected:
            return {};
        case Found::Unreadable:
            return problem(m_path, QStringLiteral("を読み込めませんでした。"), m_file.reason());
        case Found::Changed:
            break;
        }
        m_anotherProgramWrote = true;
        return problem(m_path, QStringLiteral("への保存を途中でやめました。"),
                       QStringLiteral("ほかのプログラムがこのファイルを書き換えました"));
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

    QString settled(const QString &state)
    {
        m_image.head = m_before;
        m_image.unsettled.clear();
        m_image.attempted.clear();
        return QStringLiteral("\n") + state;
    }

    QString unsettled(const QString &why)
    {
        m_image.head = m_before;
        m_image.unsettled = m_touched;
        m_image.attempted = m_updated;
        QStringList names;
        for (const Block &block : std::as_const(m_touched))
            names.append(blockName(block));
        return QStringLiteral("\n%1%2の欄は、書き込んだ値と元の値のどちらになっているか分かりません"
                              "（この保存はほかの部分には書き込んでいません）。"
                              "もう一度「データの保存」を押すと、続けて保存できます。")
            .arg(why, names.join(u'、'));
    }

    QString anotherProgramWrote(const OnDisk &onDisk)
    {
        m_image.head = m_before;
        m_image.unsettled = m_touched;
        m_image.attempted = m_updated;
        return QStringLiteral("\n保存中にほかのプログラムがこのファイルに書き込みました。"
                              "その内容を消さないよう、それ以上は何も書き込んでいません。%1"
                              "ファイルを選び直して読み込み、内容を確かめてください。")
            .arg(whatTheFileHolds(onDisk));
    }

    // Block by block, whose values the file holds now: this save's (first, so that they are
    // never called absent when they are there), the ones from before the save, or neither.
    QString whatTheFileHolds(const OnDisk &onDisk) const
    {
        QString text = QStringLiteral("今のファイルでは、");
        if (onDisk.size != m_image.fileSize)
            text = QStringLiteral("今のファイルの長さは、保存前の %1 バイトから %2 バイトに"
                                  "変わっています。")
                       .arg(m_image.fileSize)
                       .arg(onDisk.size)
                   + text;
        QStringList ours, old, neither, cut;
        for (const Block &block : m_blocks) {
            if (block.offset + block.length > onDisk.head.size())
                cut.append(blockName(block));
            else if (sameBytesIn(onDisk.head, m_updated, block))
                ours.append(blockName(block));
            else if (sameBytesIn(onDisk.head, m_before, block))
                old.append(blockName(block));
            else
                neither.append(blockName(block));
        }
        QStringList parts;
        const auto add = [&parts](const QStringList &names, const QString &holds) {
            if (!names.isEmpty())
                parts.append(QStringLiteral("%1の欄%2").arg(names.join(u'、'), holds));
        };
        add(ours, QStringLiteral("はこの保存の値"));
        add(old, QStringLiteral("は保存前の値"));
        add(neither, QStringLiteral("はこの保存の値でも保存前の値でもない値"));
        add(cut, QStringLiteral("はファイルが短くなったため全部は残っていない状態"));
        return text + parts.join(u'、') + QStringLiteral("です。");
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

QString displayName(const QString &path)
{
    return QStringLiteral("「%1」").arg(QDir::toNativeSeparators(path));
}

SignatureCheck checkSignature(const QString &path)
{
    SaveHandle file;
    switch (file.open(path)) {
    case SaveHandle::Opened::Yes:
        break;
    case SaveHandle::Opened::Missing:
    case SaveHandle::Opened::NotRegular:
        return {SignatureOutcome::NotSave, {}};
    case SaveHandle::Opened::InUse:
        return {SignatureOutcome::CannotOpen, inUseMessage(path)};
    case SaveHandle::Opened::Refused:
        return {SignatureOutcome::CannotOpen,
                problem(path, QStringLiteral("を読み書き用に開けませんでした。"), file.reason())};
    }
    qint64 size = 0;
    QByteArray start(SaveLayout::SignatureLength, '\0');
    const bool whole = file.size(&size) && file.readAt(0, start.data(), start.size());
    if (!whole && file.error() != 0) // the medium failed: that says nothing of the file
        return {SignatureOutcome::CannotOpen,
                problem(path, QStringLiteral("を読み込めませんでした。"), file.reason())};
    file.close();
    if (!whole || !SaveLayout::hasSignature(start))
        return {SignatureOutcome::NotSave, {}};
    if (size < MinimumFileSize)
        return {SignatureOutcome::TooShort, tooShortMessage(path)};
    return {SignatureOutcome::Save, {}};
}

FileResult loadSave(const QString &path, EditState &state, SaveImage &image)
{
    SaveHandle file;
    if (QString error = openFailure(file, path); !error.isEmpty())
        return {error};
    SaveImage loaded;
    if (!file.size(&loaded.fileSize))
        return {problem(path, QStringLiteral("を読み込めませんでした。"), file.reason())};
    if (loaded.fileSize < MinimumFileSize)
        return {tooShortMessage(path)};
    loaded.head = QByteArray(MinimumFileSize, '\0');
    if (!file.readAt(0, loaded.head.data(), MinimumFileSize))
        return {problem(path, QStringLiteral("を読み込めませんでした。"), file.reason())};
    if (!file.close())
        return {problem(path, QStringLiteral("を正しく閉じられませんでした。"), file.reason())};
    // The file was a save when it was chosen; another program may have written something else
    // into it since. Only the bytes read here count.
    if (!SaveLayout::hasSignature(loaded.head))
        return {
            QStringLiteral("%1 は選んだ後にほかのプログラムによって書き換えられ、"
                           "タルヴェロのセーブデータではなくなりました。"
                           "編集できないので読み込みません（ファイルには何も書き込んでいません）。")
                .arg(displayName(path))};

    EditState fields = state;
    SaveLayout::readFields(loaded.head, fields);
    state = fields;
    image = loaded;
    return {};
}

FileResult storeSave(const QString &path, const EditState &state, SaveImage &image)
{
    SaveHandle file;
    return storeSave(file, path, state, image);
}

FileResult storeSave(SaveHandle &file, const QString &path, const EditState &state,
                     SaveImage &image)
{
    if (QString error = openFailure(file, path); !error.isEmpty())
        return {error};
    const auto written = file.identity();

    SaveRun save(file, path, state, image);
    QString refusal = save.checkUnchanged();
    if (refusal.isEmpty())
        refusal = save.anotherProgramWaits();
    if (!refusal.isEmpty()) {
        file.close();
        return {refusal};
    }
    QString failure = save.write();
    if (failure.isEmpty())
        failure = save.syncAndReadBack();
    if (!failure.isEmpty()) {
        failure += save.putBack();
        file.close(); // the first error is the one to report
        return {failure};
    }

    if (!file.close())
        return {problem(path, QStringLiteral("を正しく閉じられませんでした。"), file.reason())
                + save.closeFailed()};
    return {save.checkThePathLeadsToTheSave(written)};
}
