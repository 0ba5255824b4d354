#pragma once

#include "tlvwindow.h"

#include <array>

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

struct TLV_M;

// The eight weapons-technology levels, each limited to 1 to 50 when stored.
class TLV06 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV06(TLV_M &module, QWidget *parent);

private slots:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();

private:
    TLV_M &m_module;

    // 0: the notice; 1 to 8: the technologies' names; 9 to 16: the colons.
    std::array<QLabel *, 17> Label1;
    std::array<QLineEdit *, 8> Text1;
    QPushButton *Command1;
    QPushButton *Command2;
};
