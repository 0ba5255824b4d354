#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The smallest size, in points, to which a text is shrunk to keep it whole.
inline constexpr qreal SmallestFittedPointSize = 6;
// A path shrinks no further than it stays readable; one that does not fit even then is shortened
// in its middle, its drive and file name kept whole (see NameLabel).
inline constexpr qreal SmallestFittedPathPointSize = 8;

// Keeps every text of a window whole on desktops whose stand-in font is larger than the one the
// windows were drawn for: a control whose text does not fit its rectangle is drawn a point smaller
// at a time, down to SmallestFittedPointSize (a path: SmallestFittedPathPointSize), and goes back
// to its own size when its text fits again. A text that no installed font can draw is left at its
// size: making it smaller would not make it readable. Controls keep their places and sizes. Made
// with the window as its parent, it fits the texts shown when the window is shown, a hidden
// control's text when the control is shown, and whenever a control's text changes while it is on
// screen.
class TextFitter : public QObject
{
public:
    explicit TextFitter(QWidget *window);

    void fitTexts();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitControl(QWidget *control);

    QWidget *m_window;
};
