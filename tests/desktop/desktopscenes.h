#pragma once

#include "tlv_m.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

// A window of the program as the user sees it, filled with the content that asks the most room
// of its texts: the longest path, every commander checked, the widest funds, the widest ship
// type in every row, each chapter title.
struct Scene
{
    QString name;
    TLV_M module;
    QTemporaryDir files;
    std::unique_ptr<QWidget> window;
    // The client size the window is laid out for, in twips.
    QSize sizeTwips;
    // What the user does once the window is on screen, so that texts also change while shown.
    std::function<void(QWidget *window)> afterShown;
};

// The names of every scene, one or more a window: "TLV01 Japanese path", "TLV02 chapter 3", ...
QStringList sceneNames();

// Opens the scene on screen and waits until it is shown; null, with a warning, on failure.
std::unique_ptr<Scene> openScene(const QString &name);

// One text a control shows.
struct ShownText
{
    QWidget *control;
    QString what; // the control's name, and which of its texts
    QString text;
};

// Every text of a window: its caption, then every label, button, check box, option button,
// group box title and drop-down entry, hidden controls included.
QList<ShownText> shownTexts(QWidget *window);
