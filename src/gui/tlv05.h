/*
 * Declares the stock-ship window, whose page count follows from the number of stock-ship slots,
 * with one button per page and one set of row controls that every page reuses.
 */
#pragma once

#include "editstate.h"
#include "tlvwindow.h"

#include <array>

QT_BEGIN_NAMESPACE
class QComboBox;
class QGroupBox;
class QRadioButton;
QT_END_NAMESPACE

struct TLV_M;

// The stock ships, fifteen a page; each row picks a ship type from the catalogue.
class TLV05 final : public TlvWindow
{
    Q_OBJECT

public:
    static constexpr int RowsPerPage = 15;
    static constexpr int PageCount = StockShipSlotCount / RowsPerPage;
    // If the slot count were not a multiple of fifteen, the build stops rather than leaving the
    // last slots on no page.
    static_assert(PageCount * RowsPerPage == StockShipSlotCount, "every slot is on a page");

    TLV05(TLV_M &module, QWidget *parent);

protected:
    // Catches focus arriving at a page button, so Tab selects pages as a click does.
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void Form_Load();
    void Option1_Click(int index);
    void Command1_Click();
    void Command2_Click();

private:
    void FillShipLists();

    TLV_M &m_module;

    QGroupBox *Frame1;
    std::array<QRadioButton *, PageCount> Option1;
    // The row arrays are shared by all pages and refilled whenever a page is chosen.
    std::array<QLabel *, RowsPerPage> Label1;
    std::array<QLabel *, RowsPerPage> Label2;
    std::array<QComboBox *, RowsPerPage> Combo1;
    QPushButton *Command1;
    QPushButton *Command2;
};
