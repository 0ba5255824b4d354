#include "tlv03.h"

#include "saverules.h"
#include "tlv_m.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

const char16_t *const CommanderNames[CommanderSlotCount] = {
    u"セオドル・ミスカ",
    u"ロウェンタ・ヒサギ",
    u"ヤシュカ・モルデン",
    u"フェリオ・ザンドル",
    u"ガルムンド",
    u"サルヴァンⅡ世",
    u"オルフェン・ダリューク",
    u"ユーリック・ゼムノフ",
    u"ガストン・リヒテロウ",
    u"ロマーン・ケヴィ",
    u"ハロルド・グレイヴン",
    u"ジルベルト・オスカーヴ",
    u"ソフィエ・ツルガヤ",
    u"ダリオ・メルセン",
    u"ノエラ・スカルディ",
    u"エリザ・ドルマーレ",
    u"カトリナ・ヴェイロン",
    u"ブラム・セッテンバー",
    u"オリアナ・ペシェル",
    u"ゴード・ラムザック",
    u"サリナ・ボルテ",
    u"ザイフォス",
    u"ミレーユ・カスタネ",
    u"シエナ・ブラッケン",
    u"鷺沼珠緒",
    u"ドルチェッタおはぎ",
};

constexpr qint32 NotInRoster = -1;

} // namespace

TLV03::TLV03(TLV_M &module, QWidget *parent)
    : TlvWindow(parent, QStringLiteral("司令官選択"), 8445, 4665)
    , m_module(module)
{
    Label1 = makeLabel(
        QStringLiteral("Label1"),
        QStringLiteral(
            "司令官は最大%1人です。それ以上の人数を設定しても越えた人数分切り捨てられます。")
            .arg(fullWidthNumber(SaveRules::CommandersKept)),
        twipsRect(240, 120, 7935, 255));
    Label2 = makeLabel(QStringLiteral("Label2"), {}, twipsRect(240, 480, 5655, 255));

    // Ten boxes a column; the third column holds the last six, above the buttons.
    constexpr int columnLeft[] = {240, 3000, 5640};
    for (int i = 0; i < CommanderSlotCount; ++i) {
        auto *box = new WholeAreaButton<QCheckBox>(QString::fromUtf16(CommanderNames[i]), this);
        Check1[i] = place(box, arrayName("Check1", i),
                          twipsRect(columnLeft[i / 10], 960 + 360 * (i % 10), 2535, 375));
        connect(box, &QCheckBox::toggled, this, [this, i] { Check1_Click(i); });
    }
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("設定変更ＯＫ"),
                          twipsRect(5640, 3360, 2535, 495));
    Command2 = makeButton(QStringLiteral("Command2"), QStringLiteral("戻る"),
                          twipsRect(5640, 3960, 2535, 495));

    // Box 10 comes last in the focus order, after the buttons.
    QList<QWidget *> focusOrder;
    for (int i = 0; i < CommanderSlotCount; ++i) {
        if (i != 10)
            focusOrder.append(Check1[i]);
    }
    setFocusOrder(focusOrder << Command1 << Command2 << Check1[10]);

    connect(Command1, &QPushButton::clicked, this, &TLV03::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TLV03::Command2_Click);
    Form_Load();
}

qint32 TLV03::commanderEntryValue(int chapter)
{
    switch (chapter) {
    case 0:
        return 0;
    case 1:
        return 10;
    case 2:
        return 13;
    default:
        return 1;
    }
}

void TLV03::Form_Load()
{
    centreOnScreen();
    m_module.CommanderCount = 0;
    showCount();
    for (QCheckBox *box : Check1)
        box->setChecked(false);
    // Each box checked here runs the click handling, which counts it.
    for (int i = 0; i < CommanderSlotCount; ++i) {
        if (m_module.state.CommanderSlots[i] != NotInRoster)
            Check1[i]->setChecked(true);
    }
    Check1[0]->setFocus();
}

void TLV03::Check1_Click(int index)
{
    m_module.CommanderCount += Check1[index]->isChecked() ? 1 : -1;
    showCount();
}

void TLV03::showCount()
{
    const qint16 count = m_module.CommanderCount;
    const QString suffix = count > SaveRules::CommandersKept // the window only warns
                               ? QStringLiteral("人です。人数オーバーしています。")
                               : QStringLiteral("人です。");
    Label2->setText(QStringLiteral("現在") + QString::number(count) + suffix);
}

void TLV03::Command1_Click()
{
    const qint32 entryValue = commanderEntryValue(m_module.state.Chapter);
    for (int i = 0; i < CommanderSlotCount; ++i)
        m_module.state.CommanderSlots[i] = Check1[i]->isChecked() ? entryValue : NotInRoster;
}

void TLV03::Command2_Click()
{
    close();
}
