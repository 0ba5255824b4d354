/*
 * A notice that the save has completed: two centred lines and a back button. Form_Load centres the
 * window and gives the button the focus, so Enter closes it.
 */
#include "tlv08.h"

#include <QLabel>
#include <QPushButton>

TLV08::TLV08(QWidget *parent)
    : TlvWindow(parent, QStringLiteral("セーブ完了"), 3780, 1755)
{
    // This notice keeps the desktop's own font, with Japanese glyphs where it has none.
    setFont(defaultFontWithJapanese());
    const QString lines[] = {QStringLiteral("セーブ完了しました。"),
                             QStringLiteral("今後の戦いに幸多き事願います。")};
    // One label per line of the message, 360 twips apart, each centred across the window's width.
    for (int i = 0; i < 2; ++i) {
        Label1[i]
            = makeLabel(arrayName("Label1", i), lines[i], twipsRect(120, 120 + 360 * i, 3495, 255));
        Label1[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("戻る"),
                          twipsRect(720, 1080, 2175, 495));
    connect(Command1, &QPushButton::clicked, this, &TLV08::Command1_Click);
    Form_Load();
}

void TLV08::Form_Load()
{
    centreOnScreen();
    Command1->setFocus();
}

void TLV08::Command1_Click()
{
    close();
}
