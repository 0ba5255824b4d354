#pragma once

#include "tlvwindow.h"

struct TLV_M;

// The main menu: loads the chosen save when it opens, opens the four editors and writes the
// edited values back into the file.
class TLV02 final : public TlvWindow
{
    Q_OBJECT

public:
    TLV02(TLV_M &module, QWidget *parent);

    // Shows the menu only if the save was loaded; returns Rejected at once otherwise.
    int exec() override;

    // The title shown for a chapter; empty outside chapters 0 to 5.
    static QString chapterTitle(int chapter);

private slots:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();

private:
    TLV_M &m_module;
    bool m_loaded = false;

    QLabel *Label1;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    QPushButton *Command4;
    QPushButton *Command5;
    QPushButton *Command6;
};
