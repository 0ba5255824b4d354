// Every message about a save file that the user reads, in one place.
#include "fileoutcome.h"

#include "platformfile.h"

#include <QDir>
#include <QStringList>

using SaveLayout::Field;

namespace {

// What went wrong, then why, as a sentence of its own, then what the user may do about it.
QString problem(const QString &path, const QString &what, const QString &reason,
                const QString &advice = {})
{
    QString text = QStringLiteral("%1 %2\n理由: %3。").arg(displayName(path), what, reason);
    if (!advice.isEmpty())
        text += u'\n' + advice;
    return text;
}

QString fieldName(Field field)
{
    switch (field) {
    case Field::Commanders:
        return QStringLiteral("司令官");
    case Field::StockShips:
        return QStringLiteral("ストック艦船");
    case Field::TechLevels:
        return QStringLiteral("兵器技術レベル");
    case Field::Funds:
        return QStringLiteral("軍資金");
    }
    return {};
}

QString fieldNames(const QList<Field> &fields)
{
    QStringList names;
    for (const Field field : fields)
        names.append(fieldName(field));
    return names.join(u'、');
}

// Block by block, whose values the file holds now: this save's, the ones from before the save,
// or neither, and which blocks the file no longer reaches.
QString whatTheFileHolds(const FileOutcome &outcome)
{
    QString text = QStringLiteral("今のファイルでは、");
    if (outcome.sizeAfter != outcome.sizeBefore)
        text = QStringLiteral("今のファイルの長さは、保存前の %1 バイトから %2 バイトに"
                              "変わっています。")
                   .arg(outcome.sizeBefore)
                   .arg(outcome.sizeAfter)
               + text;
    QStringList parts;
    const auto add = [&](Holds holds, const QString &text) {
        QList<Field> fields;
        for (const BlockHolding &holding : outcome.holdings) {
            if (holding.holds == holds)
                fields.append(holding.field);
        }
        if (!fields.isEmpty())
            parts.append(QStringLiteral("%1の欄%2").arg(fieldNames(fields), text));
    };
    add(Holds::ThisSave, QStringLiteral("はこの保存の値"));
    add(Holds::Before, QStringLiteral("は保存前の値"));
    add(Holds::Neither, QStringLiteral("はこの保存の値でも保存前の値でもない値"));
    add(Holds::Cut, QStringLiteral("はファイルが短くなったため全部は残っていない状態"));
    return text + parts.join(u'、') + QStringLiteral("です。");
}

// What this save had written when it found that another program wrote the file: another
// program that writes at the same moment can have written there first.
QString writtenBeforeNoticing(const FileOutcome &outcome)
{
    if (outcome.written.isEmpty())
        return QStringLiteral("この保存は、それに気づく前には何も書き込んでいません。");
    return QStringLiteral(
               "それに気づく前に、この保存は%1の欄に書き込みを行っていました"
               "（そこにほかのプログラムが書いた値があれば、上書きしたかもしれません）。")
        .arg(fieldNames(outcome.written));
}

QString unknownBecause(StateReason why)
{
    switch (why) {
    case StateReason::CouldNotRead:
        return QStringLiteral("ファイルの今の内容を確かめられませんでした。");
    case StateReason::PutBackUnverified:
        return QStringLiteral("元の値に戻せたか確かめられませんでした。");
    case StateReason::CloseFailed:
        return QStringLiteral("保存できたか確かめられないので、もう一度保存してください。");
    default:
        Q_ASSERT_X(false, "unknownBecause", "no reason for an unknown state");
        return {};
    }
}

QString unchangedBecause(StateReason why)
{
    switch (why) {
    case StateReason::NothingWritten:
        return QStringLiteral("\nファイルには何も書き込んでいないので、保存前のままです。");
    case StateReason::NothingLeft:
        return QStringLiteral("\n書き込んだ値はディスクに残っていないので、"
                              "ファイルは保存前のままです。");
    case StateReason::PutBack:
        return QStringLiteral("\n書き込んだ部分を元の値に戻したので、ファイルは保存前のままです。");
    default:
        return {}; // the step's own words say that nothing was written
    }
}

// After a save that stopped part way: in which state it left the file.
QString stateText(const FileOutcome &outcome)
{
    switch (outcome.state) {
    case FileState::Unchanged:
        return unchangedBecause(outcome.why);
    case FileState::ThisSave:
        return {};
    case FileState::Unknown:
        return QStringLiteral("\n%1%2の欄は、書き込んだ値と元の値のどちらになっているか分かりません"
                              "（この保存はほかの部分には書き込んでいません）。"
                              "もう一度「データの保存」を押すと、続けて保存できます。")
            .arg(unknownBecause(outcome.why), fieldNames(outcome.unsure));
    case FileState::AnotherProgram:
        return QStringLiteral("\n保存中にほかのプログラムがこのファイルに書き込みました。%1"
                              "その内容を消さないよう、それ以上は何も書き込んでいません。%2"
                              "ファイルを選び直して読み込み、内容を確かめてください。")
            .arg(writtenBeforeNoticing(outcome), whatTheFileHolds(outcome));
    }
    return {};
}

QString inUse(const QString &path)
{
    return problem(path, QStringLiteral("を開けませんでした。"),
                   QStringLiteral("ほかのプログラムが使用しています"),
                   QStringLiteral("ファイルには何も書き込んでいません。"
                                  "そのプログラムを終えてから、もう一度試してください。"));
}

QString tooShort(const QString &path)
{
    return QStringLiteral("%1 はセーブデータとして短すぎます（%2 バイト未満）。"
                          "壊れているか、書きかけのファイルなので読み込みません。")
        .arg(displayName(path))
        .arg(SaveLayout::MinimumFileSize);
}

QString noLongerASave(const QString &path)
{
    return QStringLiteral("%1 は選んだ後にほかのプログラムによって書き換えられ、"
                          "タルヴェロのセーブデータではなくなりました。"
                          "編集できないので読み込みません（ファイルには何も書き込んでいません）。")
        .arg(displayName(path));
}

QString changedOnDisk(const QString &path)
{
    return QStringLiteral("%1 は読み込んだ後にほかのプログラムによって変更されています。"
                          "ゲームの新しいデータを上書きしないよう、保存しませんでした。"
                          "ファイルを選び直して読み込んでください。")
        .arg(displayName(path));
}

QString anotherProgramWaits(const QString &path)
{
    return problem(path, QStringLiteral("に保存しませんでした。"),
                   QStringLiteral("ほかのプログラムが使用しています"
                                  "（このファイルに書き込もうとしています）"),
                   QStringLiteral("ファイルには何も書き込んでいません。"
                                  "そのプログラムが書き終えてから、ファイルを選び直して"
                                  "読み込んでください。"));
}

// After a save whose edits went into a file that the path no longer names.
QString pathMoved(const QString &path, FileStep step)
{
    const QString absent = QStringLiteral("編集した内容は、今この名前のファイルには"
                                          "入っていません。");
    QString what;
    if (step == FileStep::MovedOrDeleted)
        what = QStringLiteral("は保存中か保存の直後に、ほかのプログラムによって"
                              "移動されたか削除されました。")
               + absent;
    else if (step == FileStep::Replaced)
        what = QStringLiteral("は保存中か保存の直後に、ほかのプログラムによって"
                              "別のファイルに置き換えられました。")
               + absent;
    else
        what = QStringLiteral("は保存の直後に、ほかのプログラムによって別のファイルに"
                              "置き換えられたか、書き換えられました。今この名前のファイルの"
                              "中身は、この保存で書き込んだものと違います。");
    return QStringLiteral("%1 %2ファイルを選び直して読み込み、内容を確かめてから、"
                          "もう一度編集して保存してください。")
        .arg(displayName(path), what);
}

// The save could not be written, nor its copy for the game made.
QString copyNotMade(const QString &path, const FileOutcome &outcome)
{
    const QString reason
        = outcome.step == FileStep::CopyForGameDiffers
              ? QStringLiteral("作ったコピーを読み返すと元のファイルと一致しませんでした"
                               "（そのコピーは消しました）")
              : PlatformFile::reasonFor(outcome.error, outcome.gameCopy);
    return QStringLiteral(
               "%1 には書き込めないので、ゲームと同じように VirtualStore に"
               "コピー %2 を作ってそこに保存しようとしましたが、コピーを作れませんでした。"
               "元のファイルには何も書き込んでいません。\n理由: %3。")
        .arg(displayName(path), displayName(outcome.gameCopy), reason);
}

} // namespace

QString displayName(const QString &path)
{
    return QStringLiteral("「%1」").arg(QDir::toNativeSeparators(path));
}

QString fileMessage(const QString &chosen, const FileOutcome &outcome)
{
    // What went wrong with the game's copy is said of the copy.
    const QString &path = outcome.gameCopy.isEmpty() ? chosen : outcome.gameCopy;
    const QString reason = PlatformFile::reasonFor(outcome.error, path);
    const auto failed = [&](const QString &what, const QString &why) {
        return problem(path, what, why) + stateText(outcome);
    };
    switch (outcome.step) {
    case FileStep::None:
        return {};
    case FileStep::Missing:
        return problem(path, QStringLiteral("を開けませんでした。"),
                       QStringLiteral("ファイルが見つかりません"));
    case FileStep::NotRegular:
        return problem(path, QStringLiteral("を開けませんでした。"),
                       QStringLiteral("通常のファイルではありません"));
    case FileStep::InUse:
        return inUse(path);
    case FileStep::OpenRefused:
        return problem(path, QStringLiteral("を読み書き用に開けませんでした。"), reason);
    case FileStep::TooShort:
        return tooShort(path);
    case FileStep::Read:
        return failed(QStringLiteral("を読み込めませんでした。"), reason);
    case FileStep::Close:
        return failed(QStringLiteral("を正しく閉じられませんでした。"), reason);
    case FileStep::NoLongerASave:
        return noLongerASave(path);
    case FileStep::ChangedOnDisk:
        return changedOnDisk(path);
    case FileStep::CopyForGame:
    case FileStep::CopyForGameDiffers:
        return copyNotMade(chosen, outcome);
    case FileStep::AnotherProgramWaits:
        return anotherProgramWaits(path);
    case FileStep::ChangedDuringSave:
        return failed(QStringLiteral("への保存を途中でやめました。"),
                      QStringLiteral("ほかのプログラムがこのファイルを書き換えました"));
    case FileStep::Write:
        return failed(QStringLiteral("に書き込めませんでした。"), reason);
    case FileStep::Sync:
        return failed(QStringLiteral("の内容をディスクに確定できませんでした。"), reason);
    case FileStep::ReadBackUnreadable:
        return failed(QStringLiteral("に書き込んだ内容を確認できませんでした。"), reason);
    case FileStep::ReadBackDiffers:
        return failed(QStringLiteral("に書き込んだ内容を確認できませんでした。"),
                      QStringLiteral("ディスクから読み返したデータが書き込んだデータと"
                                     "一致しません"));
    case FileStep::CheckAfterClose:
        // The path was looked at anew, not through the open file: the code alone tells why.
        return failed(QStringLiteral("に保存した内容を確認できませんでした。"),
                      PlatformFile::reasonForSystemError(outcome.error));
    case FileStep::MovedOrDeleted:
    case FileStep::Replaced:
    case FileStep::RewrittenAfterClose:
        return pathMoved(path, outcome.step);
    }
    return {};
}
