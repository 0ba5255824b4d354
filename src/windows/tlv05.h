#pragma once

#include "tlvwindow.h"

#include <array>

QT_BEGIN_NAMESPACE
class QComboBox;
class QGroupBox;
class QRadioButton;
QT_END_NAMESPACE

struct TLV_M;

// The 150 stock ships, fifteen a page on ten pages; each row picks a ship type from the catalogue.
class TLV05 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV05(TLV_M &module, QWidget *parent);

protected:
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
    std::array<QRadioButton *, 10> Option1;
    std::array<QLabel *, 15> Label1;
    std::array<QLabel *, 15> Label2;
    std::array<QComboBox *, 15> Combo1;
    QPushButton *Command1;
    QPushButton *Command2;
};
