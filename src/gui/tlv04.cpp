#include "tlv04.h"

#include "leadingnumber.h"
#include "saverules.h"
#include "tlv_m.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A typed text this long is taken for a mistake and ignored: it has more digits than any amount.
constexpr int IgnoredTextLength = SaveRules::decimalDigits(SaveRules::Funds.highest) + 1;

} // namespace

TLV04::TLV04(TLV_M &module, QWidget *parent)
    : TlvWindow(parent, QStringLiteral("軍資金変更"), 3990, 3045)
    , m_module(module)
{
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("現在の軍資金は"),
                       twipsRect(240, 240, 3375, 255));
    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("変更数を入力して下さい。"),
                       twipsRect(240, 840, 3495, 375));
    Label2->setFont(gothicFont(14.25));
    Text1 = makeTextBox(QStringLiteral("Text1"), QStringLiteral("新しい軍資金"), Label2,
                        twipsRect(1200, 1320, 1215, 270));
    Label3 = makeLabel(QStringLiteral("Label3"),
                       QStringLiteral("最高は%1です。").arg(SaveRules::Funds.highest),
                       twipsRect(600, 1800, 2655, 255));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("設定変更"),
                          twipsRect(600, 2160, 1095, 735));
    Command2 = makeButton(QStringLiteral("Command2"), QStringLiteral("戻る"),
                          twipsRect(2280, 2160, 1095, 735));
    setFocusOrder({Text1, Command1, Command2});

    connect(Command1, &QPushButton::clicked, this, &TLV04::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TLV04::Command2_Click);
    Form_Load();
}

void TLV04::Form_Load()
{
    centreOnScreen();
    showFunds();
    Text1->setFocus();
}

void TLV04::showFunds()
{
    Label1->setText(QStringLiteral("現在の軍資金は%1です。").arg(m_module.state.Funds));
    Text1->setText(QString::number(m_module.state.Funds));
}

void TLV04::Command1_Click()
{
    const QString typed = Text1->text();
    if (typed.toUcs4().size() >= IgnoredTextLength) // characters, not UTF-16 units
        return;
    m_module.state.Funds
        = readLeadingNumber(typed, SaveRules::Funds.lowest, SaveRules::Funds.highest);
    showFunds();
}

void TLV04::Command2_Click()
{
    close();
}
