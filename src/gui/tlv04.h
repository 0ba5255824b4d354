#pragma once

#include "tlvwindow.h"

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

struct TLV_M;

// The war funds: shows the amount and stores a typed one, limited to 0 to 999999.
class TLV04 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV04(TLV_M &module, QWidget *parent);

private slots:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();

private:
    void showFunds();

    TLV_M &m_module;

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *Text1;
    QLabel *Label3;
    QPushButton *Command1;
    QPushButton *Command2;
};
