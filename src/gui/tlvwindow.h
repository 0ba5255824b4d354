#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

// Sizes are laid out in twips; 15 twips make one device-independent pixel.
int twips(int value);
QRect twipsRect(int left, int top, int width, int height);

// The Japanese Gothic font the windows are drawn for, with the families that stand in for it
// where it is not installed: first those made to the same measures, then the others.
QFont gothicFont(qreal pointSize = 9);

// The desktop's default font, completed with the Gothic families for the characters it lacks:
// where the desktop's own font has no Japanese glyphs, Japanese text is still drawn at its size.
QFont defaultFontWithJapanese();

// One of the program's own icons ("talvero", "folder-open", "folder-closed"): the SVG drawing,
// or where Qt has no SVG support, the PNG renditions made from it.
QIcon programIcon(const QString &name);

// The number in full-width digits, as the windows' Japanese notices write it ("５０").
QString fullWidthNumber(qint64 number);

// The common frame of every window of the program: a fixed client size, a title bar with only a
// close button, the program's icon, centred on the screen, its texts kept whole (TextFitter). Enter
// presses only a button that has the focus and Escape does nothing: no window has a default or a
// cancel button.
class TlvWindow : public QDialog
{
    Q_OBJECT

public:
    TlvWindow(QWidget *parent, const QString &caption, int widthTwips, int heightTwips);

protected:
    void centreOnScreen();

    // Gives a control its name and its place, and returns it.
    template<typename Control>
    Control *place(Control *control, const QString &name, const QRect &geometry)
    {
        control->setObjectName(name);
        control->setGeometry(geometry);
        return control;
    }

    QLabel *makeLabel(const QString &name, const QString &text, const QRect &geometry);
    QPushButton *makeButton(const QString &name, const QString &text, const QRect &geometry);

    // A text box with no length limit of its own, named for screen readers and tied to the label
    // that names it on screen.
    QLineEdit *makeTextBox(const QString &name, const QString &accessibleName, QLabel *label,
                           const QRect &geometry);

    // Sets the order in which Tab visits the controls, from the first to the last.
    void setFocusOrder(const QList<QWidget *> &controls);

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_centredWithFrame = false;
};

// A check box or option button that reacts to a click anywhere in its rectangle, as the windows
// were designed for, not only on its mark and caption.
template<typename Button>
class WholeAreaButton : public Button
{
public:
    using Button::Button;

protected:
    bool hitButton(const QPoint &position) const override
    {
        return this->rect().contains(position);
    }
};

// The object name of one control of an array, such as "Check1_0".
QString arrayName(const char *name, int index);
