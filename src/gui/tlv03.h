#pragma once

#include "tlvwindow.h"

#include <array>

QT_BEGIN_NAMESPACE
class QCheckBox;
QT_END_NAMESPACE

struct TLV_M;

// The commander roster: one check box per commander slot, with a running count.
class TLV03 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV03(TLV_M &module, QWidget *parent);

    // The value a checked box stores, which depends on the chapter alone.
    static qint32 commanderEntryValue(int chapter);

private slots:
    void Form_Load();
    void Check1_Click(int index);
    void Command1_Click();
    void Command2_Click();

private:
    void showCount();

    TLV_M &m_module;

    QLabel *Label1;
    QLabel *Label2;
    std::array<QCheckBox *, 26> Check1;
    QPushButton *Command1;
    QPushButton *Command2;
};
