#include "failingsavehandle.h"
#include "fileoutcome.h"
#include "platformfile.h"
#include "savefixtures.h"
#include "testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using SaveLayout::Field;

Q_DECLARE_METATYPE(FileOutcome)

namespace {

const QString Path = QStringLiteral("/saves/第二章.sav");

FileOutcome failure(FileStep step, int error = 0)
{
    FileOutcome outcome;
    outcome.step = step;
    outcome.error = error;
    return outcome;
}

FileOutcome leftUnchanged(FileStep step, int error, StateReason why)
{
    FileOutcome outcome = failure(step, error);
    outcome.why = why;
    return outcome;
}

FileOutcome leftUnknown(FileStep step, int error, StateReason why, const QList<Field> &unsure)
{
    FileOutcome outcome = failure(step, error);
    outcome.state = FileState::Unknown;
    outcome.why = why;
    outcome.unsure = unsure;
    return outcome;
}

FileOutcome leftToAnotherProgram(FileStep step, int error, const QList<Field> &written,
                                 const QList<BlockHolding> &holdings, qint64 sizeBefore,
                                 qint64 sizeAfter)
{
    FileOutcome outcome = failure(step, error);
    outcome.state = FileState::AnotherProgram;
    outcome.why = StateReason::WroteMeanwhile;
    outcome.written = written;
    outcome.holdings = holdings;
    outcome.sizeBefore = sizeBefore;
    outcome.sizeAfter = sizeAfter;
    return outcome;
}

FileOutcome pathMoved(FileStep step)
{
    FileOutcome outcome = failure(step);
    outcome.state = FileState::AnotherProgram;
    outcome.why = StateReason::PathMoved;
    return outcome;
}

const QList<Field> EveryField{Field::Commanders, Field::StockShips, Field::TechLevels,
                              Field::Funds};

} // namespace

class tst_FileMessage : public QObject
{
    Q_OBJECT

private slots:
    void everyOutcomeWorded_data();
    void everyOutcomeWorded();
    void reasonsForSystemErrors();
};

// The whole text the user reads for each outcome, once; the system's own words for an error
// code come from reasonFor(), checked below.
void tst_FileMessage::everyOutcomeWorded_data()
{
    QTest::addColumn<FileOutcome>("outcome");
    QTest::addColumn<QString>("message");

    const QString name = QStringLiteral("「%1」").arg(QDir::toNativeSeparators(Path));
    const int medium = mediumError();
    const QString mediumReason = PlatformFile::reasonFor(medium, Path);
    const auto row = [](const char *title, const FileOutcome &outcome, const QString &message) {
        QTest::newRow(title) << outcome << message;
    };
    const QString unknownRest
        = QStringLiteral("の欄は、書き込んだ値と元の値のどちらになっているか分かりません"
                         "（この保存はほかの部分には書き込んでいません）。"
                         "もう一度「データの保存」を押すと、続けて保存できます。");
    const QString anotherProgram
        = QStringLiteral("\n保存中にほかのプログラムがこのファイルに書き込みました。");
    const QString wroteNoMore
        = QStringLiteral("その内容を消さないよう、それ以上は何も書き込んでいません。");
    const QString chooseAgain = QStringLiteral(
        "ファイルを選び直して読み込み、内容を確かめてから、もう一度編集して保存してください。");

    row("went well", FileOutcome{}, QString());
    row("missing", failure(FileStep::Missing),
        name + " を開けませんでした。\n理由: ファイルが見つかりません。");
    row("not a regular file", failure(FileStep::NotRegular),
        name + " を開けませんでした。\n理由: 通常のファイルではありません。");
    row("in use", failure(FileStep::InUse),
        name
            + " を開けませんでした。\n理由: ほかのプログラムが使用しています。\nファイルには何も"
              "書き込んでいません。そのプログラムを終えてから、もう一度試してください。");
    row("open refused", failure(FileStep::OpenRefused, medium),
        name + " を読み書き用に開けませんでした。\n理由: " + mediumReason + "。");
    row("too short", failure(FileStep::TooShort),
        name
            + " はセーブデータとして短すぎます（37463 バイト未満）。壊れているか、書きかけの"
              "ファイルなので読み込みません。");
    row("a load's read came up short", failure(FileStep::Read),
        name + " を読み込めませんでした。\n理由: ファイルが途中で終わっています。");
    row("a load's close failed", failure(FileStep::Close, medium),
        name + " を正しく閉じられませんでした。\n理由: " + mediumReason + "。");
    row("no longer a save", failure(FileStep::NoLongerASave),
        name
            + " は選んだ後にほかのプログラムによって書き換えられ、タルヴェロのセーブデータでは"
              "なくなりました。編集できないので読み込みません（ファイルには何も書き込んでいません）"
              "。");
    row("changed on disk", failure(FileStep::ChangedOnDisk),
        name
            + " は読み込んだ後にほかのプログラムによって変更されています。ゲームの新しいデータを"
              "上書きしないよう、保存しませんでした。ファイルを選び直して読み込んでください。");
    row("another program waits", failure(FileStep::AnotherProgramWaits),
        name
            + " に保存しませんでした。\n理由: ほかのプログラムが使用しています（このファイルに"
              "書き込もうとしています）。\nファイルには何も書き込んでいません。そのプログラムが"
              "書き終えてから、ファイルを選び直して読み込んでください。");
    row("the check before a write could not read",
        leftUnchanged(FileStep::Read, medium, StateReason::NothingWritten),
        name + " を読み込めませんでした。\n理由: " + mediumReason + "。"
            + "\nファイルには何も書き込んでいないので、保存前のままです。");
    row("write failed, nothing written",
        leftUnchanged(FileStep::Write, medium, StateReason::NothingWritten),
        name + " に書き込めませんでした。\n理由: " + mediumReason + "。"
            + "\nファイルには何も書き込んでいないので、保存前のままです。");
    row("write failed, put back", leftUnchanged(FileStep::Write, medium, StateReason::PutBack),
        name + " に書き込めませんでした。\n理由: " + mediumReason + "。"
            + "\n書き込んだ部分を元の値に戻したので、ファイルは保存前のままです。");
    row("read back differs, nothing left",
        leftUnchanged(FileStep::ReadBackDiffers, 0, StateReason::NothingLeft),
        name
            + " に書き込んだ内容を確認できませんでした。\n理由: ディスクから読み返したデータが"
              "書き込んだデータと一致しません。\n書き込んだ値はディスクに残っていないので、"
              "ファイルは保存前のままです。");
    row("read back unreadable, state unreadable",
        leftUnknown(FileStep::ReadBackUnreadable, medium, StateReason::CouldNotRead,
                    {Field::Commanders}),
        name + " に書き込んだ内容を確認できませんでした。\n理由: " + mediumReason + "。"
            + "\nファイルの今の内容を確かめられませんでした。司令官" + unknownRest);
    row("sync failed, put-back unverified",
        leftUnknown(FileStep::Sync, medium, StateReason::PutBackUnverified, EveryField),
        name + " の内容をディスクに確定できませんでした。\n理由: " + mediumReason + "。"
            + "\n元の値に戻せたか確かめられませんでした。"
              "司令官、ストック艦船、兵器技術レベル、軍資金"
            + unknownRest);
    row("close failed", leftUnknown(FileStep::Close, medium, StateReason::CloseFailed, EveryField),
        name + " を正しく閉じられませんでした。\n理由: " + mediumReason + "。"
            + "\n保存できたか確かめられないので、もう一度保存してください。"
              "司令官、ストック艦船、兵器技術レベル、軍資金"
            + unknownRest);
    row("the path could not be read after the close",
        leftUnknown(FileStep::CheckAfterClose, medium, StateReason::CloseFailed,
                    {Field::Commanders, Field::StockShips, Field::TechLevels}),
        name + " に保存した内容を確認できませんでした。\n理由: "
            + PlatformFile::reasonForSystemError(medium) + "。"
            + "\n保存できたか確かめられないので、もう一度保存してください。"
              "司令官、ストック艦船、兵器技術レベル"
            + unknownRest);
    row("another program wrote before the first write",
        leftToAnotherProgram(FileStep::ChangedDuringSave, 0, {},
                             {{Field::Commanders, Holds::Neither},
                              {Field::StockShips, Holds::Before},
                              {Field::TechLevels, Holds::Before},
                              {Field::Funds, Holds::Before}},
                             40000, 40000),
        name
            + " への保存を途中でやめました。\n理由: "
              "ほかのプログラムがこのファイルを書き換えました。"
            + anotherProgram + "この保存は、それに気づく前には何も書き込んでいません。"
            + wroteNoMore
            + "今のファイルでは、ストック艦船、兵器技術レベル、軍資金の欄は保存前の値、"
              "司令官の欄はこの保存の値でも保存前の値でもない値です。"
              "ファイルを選び直して読み込み、内容を確かめてください。");
    row("another program wrote between the blocks",
        leftToAnotherProgram(FileStep::ChangedDuringSave, 0, {Field::Commanders},
                             {{Field::Commanders, Holds::ThisSave},
                              {Field::StockShips, Holds::Neither},
                              {Field::TechLevels, Holds::Before},
                              {Field::Funds, Holds::Before}},
                             40000, 40000),
        name
            + " への保存を途中でやめました。\n理由: "
              "ほかのプログラムがこのファイルを書き換えました。"
            + anotherProgram
            + "それに気づく前に、この保存は司令官の欄に書き込みを行っていました"
              "（そこにほかのプログラムが書いた値があれば、上書きしたかもしれません）。"
            + wroteNoMore
            + "今のファイルでは、司令官の欄はこの保存の値、兵器技術レベル、軍資金の欄は保存前の値、"
              "ストック艦船の欄はこの保存の値でも保存前の値でもない値です。"
              "ファイルを選び直して読み込み、内容を確かめてください。");
    row("another program cut the file during the sync",
        leftToAnotherProgram(FileStep::Sync, medium,
                             {Field::Commanders, Field::StockShips, Field::TechLevels},
                             {{Field::Commanders, Holds::ThisSave},
                              {Field::StockShips, Holds::Cut},
                              {Field::TechLevels, Holds::Cut}},
                             40000, 20000),
        name + " の内容をディスクに確定できませんでした。\n理由: " + mediumReason + "。"
            + anotherProgram
            + "それに気づく前に、この保存は司令官、ストック艦船、兵器技術レベルの欄に書き込みを"
              "行っていました（そこにほかのプログラムが書いた値があれば、上書きしたかもしれません）"
              "。"
            + wroteNoMore
            + "今のファイルの長さは、保存前の 40000 バイトから 20000 バイトに変わっています。"
              "今のファイルでは、司令官の欄はこの保存の値、ストック艦船、兵器技術レベルの欄は"
              "ファイルが短くなったため全部は残っていない状態です。"
              "ファイルを選び直して読み込み、内容を確かめてください。");
    row("moved or deleted", pathMoved(FileStep::MovedOrDeleted),
        name
            + " は保存中か保存の直後に、ほかのプログラムによって移動されたか削除されました。"
              "編集した内容は、今この名前のファイルには入っていません。"
            + chooseAgain);
    row("replaced", pathMoved(FileStep::Replaced),
        name
            + " は保存中か保存の直後に、ほかのプログラムによって別のファイルに置き換えられました。"
              "編集した内容は、今この名前のファイルには入っていません。"
            + chooseAgain);
    row("rewritten after the close", pathMoved(FileStep::RewrittenAfterClose),
        name
            + " は保存の直後に、ほかのプログラムによって別のファイルに置き換えられたか、"
              "書き換えられました。今この名前のファイルの中身は、この保存で書き込んだものと"
              "違います。"
            + chooseAgain);

    // A save that may not be written, whose copy for the game could not be made; and a failure
    // on that copy once made, which is said of the copy.
    const QString copy = Path + QStringLiteral(".copy");
    const QString copyName = QStringLiteral("「%1」").arg(QDir::toNativeSeparators(copy));
    const auto onCopy = [&copy](FileOutcome outcome) {
        outcome.gameCopy = copy;
        return outcome;
    };
    const QString copyNotMade
        = " には書き込めないので、ゲームと同じように VirtualStore にコピー " + copyName
          + " を作ってそこに保存しようとしましたが、コピーを作れませんでした。"
            "元のファイルには何も書き込んでいません。\n理由: ";
    row("the game's copy not made", onCopy(failure(FileStep::CopyForGame, medium)),
        name + copyNotMade + PlatformFile::reasonFor(medium, copy) + "。");
    row("the game's copy read back wrong", onCopy(failure(FileStep::CopyForGameDiffers)),
        name + copyNotMade
            + "作ったコピーを読み返すと元のファイルと一致しませんでした（そのコピーは消しました）"
              "。");
    row("the game's copy not opened", onCopy(failure(FileStep::OpenRefused, medium)),
        copyName + " を読み書き用に開けませんでした。\n理由: " + mediumReason + "。");
}

void tst_FileMessage::everyOutcomeWorded()
{
    QFETCH(FileOutcome, outcome);
    QFETCH(QString, message);
    QCOMPARE(fileMessage(Path, outcome), message);
}

// The Japanese for the codes the save tests use, followed by the system's own text.
void tst_FileMessage::reasonsForSystemErrors()
{
    QCOMPARE(PlatformFile::reasonFor(0, Path), QStringLiteral("ファイルが途中で終わっています"));
    QVERIFY(PlatformFile::reasonFor(mediumError(), Path)
                .startsWith(QStringLiteral("装置との読み書きに失敗しました（")));
    QVERIFY(PlatformFile::reasonFor(diskFullError(), Path)
                .startsWith(QStringLiteral("ディスクの空き容量が足りません（")));

    // Windows refuses a read-only file with the code it gives a file the user may not write; the
    // reason names the attribute, which the user can change.
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(QStringLiteral("game.sav"));
    QVERIFY(Fixtures::writeFile(readOnly, "x"));
    QVERIFY(Fixtures::makeReadOnly(readOnly));
    QVERIFY2(PlatformFile::reasonFor(accessDeniedError(), readOnly)
                 .startsWith(Fixtures::readOnlyReason()),
             qPrintable(PlatformFile::reasonFor(accessDeniedError(), readOnly)));
}

TALVERO_GUILESS_TEST_MAIN(tst_FileMessage)
#include "tst_filemessage.moc"
