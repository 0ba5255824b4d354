#pragma once

#include "tlvwindow.h"

// Notice: the chosen file is not a save of the game.
class TLV07 final : public TlvWindow
{
    Q_OBJECT

public:
    explicit TLV07(QWidget *parent);

private slots:
    void Form_Load();
    void Command1_Click();

private:
    QLabel *Label1;
    QPushButton *Command1;
};
