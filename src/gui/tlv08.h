/*
 * Declares the save-complete notice, with one label for each line of its message.
 */
#pragma once

#include "tlvwindow.h"

#include <array>

// Notice: the save is complete.
class TLV08 final : public TlvWindow
{
    Q_OBJECT

public:
    explicit TLV08(QWidget *parent);

private slots:
    void Form_Load();
    void Command1_Click();

private:
    std::array<QLabel *, 2> Label1;
    QPushButton *Command1;
};
