#include "tlvwindow.h"

#include "namedcombobox.h"
#include "textfit.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <limits>

int twips(int value)
{
    return int(std::lround(value / 15.0));
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

namespace {

// IPAGothic and TakaoGothic are drawn to the measures of the Gothic font, one line one em high;
// the Noto families are wider in Latin letters and much taller, so they come after.
QStringList gothicFamilies()
{
    return {QStringLiteral("ＭＳ ゴシック"),    QStringLiteral("MS Gothic"),
            QStringLiteral("IPAGothic"),        QStringLiteral("TakaoGothic"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("IPAexGothic"),      QStringLiteral("VL Gothic")};
}

} // namespace

QFont gothicFont(qreal pointSize)
{
    QFont font;
    font.setFamilies(gothicFamilies());
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

namespace {

QIcon loadProgramIcon(const QString &name)
{
    QIcon drawing(QStringLiteral(":/talvero/%1.svg").arg(name));
    // Where Qt cannot draw SVG, the drawing comes out empty. Asking the icon loads the SVG icon
    // engine alone; asking for the image formats would load every image plugin at start-up.
    static const bool drawsSvg = !drawing.pixmap(16, 16).isNull();
    if (drawsSvg)
        return drawing;
    QIcon icon;
    const QDir resources(QStringLiteral(":/talvero"));
    for (const QString &file : resources.entryList({name + QStringLiteral("-*.png")}))
        icon.addFile(resources.filePath(file));
    return icon;
}

} // namespace

QIcon programIcon(const QString &name)
{
    // Each icon is read once: Qt parses an SVG file whenever an icon is made from it, and the
    // program's icon is asked for by the application and by every window. Icons belong to the
    // interface thread, as this cache does; it lets them go with the application.
    static QHash<QString, QIcon> loaded;
    static const bool releasedAtEnd = [] {
        qAddPostRoutine([] { loaded.clear(); });
        return true;
    }();
    Q_UNUSED(releasedAtEnd);
    auto found = loaded.constFind(name);
    if (found == loaded.constEnd())
        found = loaded.insert(name, loadProgramIcon(name));
    return *found;
}

QFont defaultFontWithJapanese()
{
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    for (const QString &family : gothicFamilies()) {
        if (!families.contains(family, Qt::CaseInsensitive))
            families.append(family);
    }
    font.setFamilies(families);
    return font;
}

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
    setWindowIcon(programIcon(QStringLiteral("talvero")));
    setFixedSize(twips(widthTwips), twips(heightTwips));
    setFont(gothicFont());
    new TextFitter(this);
    announceDropDownListsByName();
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
    button->setAutoDefault(false);
    return place(button, name, geometry);
}

QLineEdit *TlvWindow::makeTextBox(const QString &name, const QString &accessibleName, QLabel *label,
                                  const QRect &geometry)
{
    // The initial text is the design-time one; every window replaces it when it loads.
    auto *box = new QLineEdit(QStringLiteral("Text1"), this);
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setAccessibleName(accessibleName);
    label->setBuddy(box);
    return place(box, name, geometry);
}

void TlvWindow::setFocusOrder(const QList<QWidget *> &controls)
{
    for (qsizetype i = 1; i < controls.size(); ++i)
        setTabOrder(controls[i - 1], controls[i]);
}

void TlvWindow::centreOnScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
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
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

QString fullWidthNumber(qint64 number)
{
    QString text = QString::number(number);
    for (QChar &c : text) {
        if (c.isDigit())
            c = QChar(c.unicode() - u'0' + u'０');
        else if (c == u'-')
            c = u'－';
    }
    return text;
}
