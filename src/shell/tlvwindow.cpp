/*
 * Gives the program's fixed-size dialogs a common frame. Sizes and places are written in twips and
 * turned into pixels at fifteen twips to a pixel. The font is a Japanese gothic with fallbacks,
 * and labels and buttons are made as children and put in place. A window centres itself on first
 * show, once its frame is known. Return and Enter click the focused button, and Escape is
 * swallowed so that it never closes the dialog.
 */
#include "tlvwindow.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>

int twips(int value)
{
    // Rounds to the nearest pixel, halves away from zero: 4830 gives 322, and 255 gives 17.
    return int(std::lround(value / 15.0));
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

QFont gothicFont(qreal pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans Mono CJK JP"),
                      QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic")});
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

// Joins the name and index with an underscore: ("Option1", 3) gives "Option1_3".
QString arrayName(const char *name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

TlvWindow::TlvWindow(QWidget *parent, const QString &caption, int widthTwips, int heightTwips)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(caption);
    setWindowIcon(QIcon(QStringLiteral(":/talvero/talvero.svg")));
    // The size is fixed, so the window cannot be resized.
    setFixedSize(twips(widthTwips), twips(heightTwips));
    setFont(gothicFont());
}

QLabel *TlvWindow::makeLabel(const QString &name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return place(label, name, geometry);
}

QPushButton *TlvWindow::makeButton(const QString &name, const QString &text, const QRect &geometry)
{
    auto *button = new QPushButton(text, this);
    // With auto-default off, QDialog never presses a default button on Return; keyPressEvent below
    // clicks the focused button instead.
    button->setAutoDefault(false);
    return place(button, name, geometry);
}

void TlvWindow::centreOnScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // Centres on the whole screen's geometry, not its available area.
    const QRect area = screen->geometry();
    // Before the window is shown, the frame geometry has no frame, so this placement is only
    // approximate.
    const QSize outer = frameGeometry().size();
    move(area.x() + area.width() / 2 - outer.width() / 2,
         area.y() + area.height() / 2 - outer.height() / 2);
}

void TlvWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The frame's size is known only once the window is on screen; centre again with it.
    if (!m_centredWithFrame) {
        m_centredWithFrame = true;
        centreOnScreen();
    }
}

void TlvWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // If the focus is not on a push button, Return does nothing.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        // Accepting Escape here keeps QDialog from rejecting and closing the window.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
