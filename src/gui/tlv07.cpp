/*
 * A notice that the chosen file is not one of the game's; Form_Load centres it and gives its only
 * button the focus, so Enter, which TlvWindow passes to the focused button, closes it.
 */
#include "tlv07.h"

#include <QLabel>
#include <QPushButton>

TLV07::TLV07(QWidget *parent)
    : TlvWindow(parent, QStringLiteral("ファイル選択エラー"), 4680, 2250)
{
    Label1 = makeLabel(QStringLiteral("Label1"),
                       QStringLiteral("選んだファイルはタルヴェロのファイルじゃないよ。"),
                       twipsRect(120, 240, 4455, 855));
    Label1->setFont(gothicFont(14.25));
    // Lets the sentence break over the label's lines instead of running past its width.
    Label1->setWordWrap(true);
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("戻る"),
                          twipsRect(1320, 1320, 2055, 735));
    connect(Command1, &QPushButton::clicked, this, &TLV07::Command1_Click);
    Form_Load();
}

void TLV07::Form_Load()
{
    centreOnScreen();
    Command1->setFocus();
}

void TLV07::Command1_Click()
{
    close();
}
