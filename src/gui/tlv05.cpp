/*
 * Shows the stock ships one page at a time: page buttons on the left and fifteen rows of editable
 * ship-type lists, and writes the shown page back into the shared state. The constructor builds
 * the controls and calls Form_Load, which fills every list from the catalogue, sets the page to 0
 * and selects the first page button. Selecting a page, by a click or by focus through eventFilter,
 * runs Option1_Click, which loads that page's slots into the rows. Command1_Click stores the rows
 * into the slots of m_module.ShipPage, so it relies on that page having been loaded;
 * Command2_Click closes the window.
 */
#include "tlv05.h"

#include "shiptypecatalogue.h"
#include "tlv_m.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Captions a page button with the slots it holds, counted from one: with fifteen rows, page 1
// reads 16 to 30.
QString pageCaption(int page)
{
    return QStringLiteral("%1隻目～%2隻目")
        .arg(page * TLV05::RowsPerPage + 1)
        .arg(page * TLV05::RowsPerPage + TLV05::RowsPerPage);
}

} // namespace

TLV05::TLV05(TLV_M &module, QWidget *parent)
    : TlvWindow(parent, QStringLiteral("ストック艦船変更"), 6135, 5685)
    , m_module(module)
{
    Frame1 = place(new QGroupBox(QStringLiteral("艦船の選択"), this), QStringLiteral("Frame1"),
                   twipsRect(120, 120, 2055, 3975));
    // Only a button that becomes checked loads a page, so the previous button toggling off does
    // nothing.
    for (int k = 0; k < PageCount; ++k) {
        auto *option = new WholeAreaButton<QRadioButton>(pageCaption(k), Frame1);
        Option1[k]
            = place(option, arrayName("Option1", k), twipsRect(120, 360 + 360 * k, 1815, 255));
        // Watched so that eventFilter can select a button that Tab brings the focus to.
        option->installEventFilter(this);
        connect(option, &QRadioButton::toggled, this, [this, k](bool checked) {
            if (checked)
                Option1_Click(k);
        });
    }

    const QFont rowFont = gothicFont(12);
    for (int r = 0; r < RowsPerPage; ++r) {
        // Rows are 360 twips apart, 24 pixels at 15 twips a pixel.
        const int top = 240 + 360 * r;
        Label1[r] = makeLabel(arrayName("Label1", r), QStringLiteral("999"),
                              twipsRect(2520, top, 375, 255));
        Label1[r]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        Label1[r]->setFont(rowFont);
        Label2[r] = makeLabel(arrayName("Label2", r), QStringLiteral("："),
                              twipsRect(3000, top, 135, 255));
        Label2[r]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        Label2[r]->setFont(rowFont);
        auto *combo
            = place(new QComboBox(this), arrayName("Combo1", r), twipsRect(3120, top, 2895, 300));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert); // a typed text is a choice, not a new entry
        combo->setCompleter(nullptr); // what the user types is what is taken, never a completion
        // The design-time text; it is replaced as soon as a page is loaded.
        combo->setEditText(QStringLiteral("ドゥモワーヌ級巡洋艦Ⅱ型"));
        combo->setAccessibleName(QStringLiteral("艦種"));
        Label1[r]->setBuddy(combo);
        Combo1[r] = combo;
    }
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("設定変更ＯＫ"),
                          twipsRect(120, 4440, 2055, 375));
    Command2 = makeButton(QStringLiteral("Command2"), QStringLiteral("戻る"),
                          twipsRect(120, 5040, 2055, 375));

    // Tab visits the page buttons, then the rows' lists, then the two buttons.
    QList<QWidget *> focusOrder(Option1.begin(), Option1.end());
    focusOrder.append(QList<QWidget *>(Combo1.begin(), Combo1.end()));
    setFocusOrder(focusOrder << Command1 << Command2);

    connect(Command1, &QPushButton::clicked, this, &TLV05::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TLV05::Command2_Click);
    // Runs in the constructor, so the window is filled before it is first shown.
    Form_Load();
}

void TLV05::Form_Load()
{
    centreOnScreen();
    FillShipLists();
    // Keeps the module in step with the page about to be shown.
    m_module.ShipPage = 0;
    // The first page button takes the focus, and a page button that takes the focus selects
    // itself; selecting it here shows page 0 even before the window is active.
    Option1[0]->setFocus();
    Option1[0]->setChecked(true);
}

void TLV05::FillShipLists()
{
    for (QComboBox *combo : Combo1) {
        // Adding items to an empty list makes the first one current and replaces the edit text, so
        // the text shown before is put back after.
        const QString placeholder = combo->currentText();
        // Option1_Click takes a list position as the ship-type code, so the catalogue's order has
        // to follow the codes.
        combo->addItems(ShipTypeCatalogue());
        combo->setEditText(placeholder);
    }
}

bool TLV05::eventFilter(QObject *watched, QEvent *event)
{
    // A page button that takes the focus while not selected selects itself, as a click would.
    if (event->type() == QEvent::FocusIn) {
        // Only the page buttons have this filter installed; the cast keeps any other object out.
        if (auto *option = qobject_cast<QRadioButton *>(watched); option && !option->isChecked())
            option->setChecked(true);
    }
    return TlvWindow::eventFilter(watched, event);
}

void TLV05::Option1_Click(int index)
{
    // Remembered so that Command1_Click writes back to the page that is shown.
    m_module.ShipPage = qint16(index);
    for (int r = 0; r < RowsPerPage; ++r) {
        // Page 2, row 3 gives slot 33, and its label reads 34.
        const int slot = index * RowsPerPage + r;
        Label1[r]->setText(QString::number(slot + 1));
        // Codes that name no ship type show the list's last entry, "未選択".
        const qint32 code = m_module.state.StockShips[slot];
        // A code of -1 or of ShipTypeCount both select UnselectedPosition.
        Combo1[r]->setCurrentIndex(code >= 0 && code < ShipTypeCount ? code : UnselectedPosition);
    }
}

void TLV05::Command1_Click()
{
    // Only the shown page's slots change; each text, typed or picked, becomes a code through
    // ShipTypeCodeOf, and other pages keep their stored codes.
    for (int r = 0; r < RowsPerPage; ++r)
        m_module.state.StockShips[m_module.ShipPage * RowsPerPage + r]
            = ShipTypeCodeOf(Combo1[r]->currentText());
}

void TLV05::Command2_Click()
{
    // Closing stores nothing; rows not confirmed with Command1 are dropped.
    close();
}
