/*
 * Edits the eight technology levels. The constructor lays out a notice giving the highest level,
 * then a name, a colon and a text box for each technology, and calls Form_Load, which writes the
 * stored levels into the boxes. Command1_Click reads each box with SaveRules::TechLevel's lowest
 * and highest as bounds, stores the result and writes it back into the box.
 */
#include "tlv06.h"

#include "leadingnumber.h"
#include "saverules.h"
#include "tlv_m.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Listed in the order of state.TechLevels: name k belongs to level k.
const char16_t *const TechnologyNames[TechLevelCount] = {
    u"レーザー技術", u"ミサイル技術", u"ＡＭＭ技術", u"補修技術",
    u"推進技術",     u"航宙技術",     u"装甲技術",   u"シールド技術",
};

} // namespace

TLV06::TLV06(TLV_M &module, QWidget *parent)
    : TlvWindow(parent, QStringLiteral("兵器技術レベル変更"), 3300, 4470)
    , m_module(module)
{
    // The limit comes from SaveRules, the same bound Command1_Click reads with.
    Label1[0] = makeLabel(arrayName("Label1", 0),
                          QStringLiteral("技術レベルの最高は%1です。")
                              .arg(fullWidthNumber(SaveRules::TechLevel.highest)),
                          twipsRect(120, 120, 2775, 255));
    for (int k = 0; k < TechLevelCount; ++k) {
        const int top = 600 + 360 * k;
        const QString name = QString::fromUtf16(TechnologyNames[k]);
        // k = 0 takes Label1_1 and Label1_9; k = 7 takes Label1_8 and Label1_16.
        Label1[1 + k] = makeLabel(arrayName("Label1", 1 + k), name, twipsRect(120, top, 1215, 255));
        Label1[9 + k] = makeLabel(arrayName("Label1", 9 + k), QStringLiteral("："),
                                  twipsRect(1440, top, 135, 255));
        Label1[9 + k]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // A screen reader hears the technology's name followed by "のレベル".
        Text1[k] = makeTextBox(arrayName("Text1", k), name + QStringLiteral("のレベル"),
                               Label1[1 + k], twipsRect(1680, top, 615, 270));
    }
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("設定変更ＯＫ"),
                          twipsRect(600, 3480, 2175, 375));
    Command2 = makeButton(QStringLiteral("Command2"), QStringLiteral("戻る"),
                          twipsRect(600, 3960, 2175, 375));
    QList<QWidget *> focusOrder(Text1.begin(), Text1.end());
    setFocusOrder(focusOrder << Command1 << Command2);

    connect(Command1, &QPushButton::clicked, this, &TLV06::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TLV06::Command2_Click);
    Form_Load();
}

void TLV06::Form_Load()
{
    centreOnScreen();
    for (int k = 0; k < TechLevelCount; ++k)
        Text1[k]->setText(QString::number(m_module.state.TechLevels[k]));
    Text1[0]->setFocus();
}

void TLV06::Command1_Click()
{
    for (int k = 0; k < TechLevelCount; ++k) {
        const qint32 level = readLeadingNumber(Text1[k]->text(), SaveRules::TechLevel.lowest,
                                               SaveRules::TechLevel.highest);
        m_module.state.TechLevels[k] = level;
        // Written back so that the box shows the value that was stored, not the one typed.
        Text1[k]->setText(QString::number(level));
    }
}

void TLV06::Command2_Click()
{
    close();
}
