#include "desktopscenes.h"
#include "testmain.h"
#include "textfit.h"
#include "tlvwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextLayout>
#include <QWindow>

#include <cmath>

namespace {

// Where a one-line label puts ink, found in pixels: its text drawn as the label draws it, in its
// font and with its alignment, into an image with room around the label on every side.
QRect inkInPixels(const QLabel *label)
{
    const QPoint margin(label->width(), label->height());
    QImage image(label->size() * 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(label->font());
    painter.setPen(Qt::black);
    painter.translate(margin);
    painter.drawText(label->contentsRect(),
                     int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
                     label->text());
    painter.end();
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink.translated(-margin);
}

QString describe(QWidget *control, const QString &text, const QString &problem)
{
    return QStringLiteral("%1 \"%2\" at %3 pt: %4")
        .arg(control->objectName(), text)
        .arg(control->font().pointSizeF())
        .arg(problem);
}

// A label draws its text from the top left of its contents, wrapped to their width if it wraps.
QString labelProblem(QLabel *label)
{
    const QString text = label->text();
    if (text.isEmpty())
        return {};
    const QRect room = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    if (!label->wordWrap()) {
        // The ink, where the label's alignment puts it, must lie inside the label.
        const QRect ink = inkInPixels(label);
        if (!label->rect().contains(ink) || metrics.height() > room.height())
            return describe(label, text,
                            QStringLiteral("ink at %1,%2 %3x%4 in a line %5 high, has %6x%7")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(metrics.height())
                                .arg(room.width())
                                .arg(room.height()));
        return {};
    }
    QTextLayout layout(text, label->font(), label);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    const int height = lines * metrics.height();
    if (std::ceil(widest) > room.width() || height > room.height())
        return describe(label, text,
                        QStringLiteral("%1 lines need %2x%3, has %4x%5")
                            .arg(lines)
                            .arg(std::ceil(widest))
                            .arg(height)
                            .arg(room.width())
                            .arg(room.height()));
    return {};
}

// A check box or option button asks for its mark, the gap and its caption.
QString markedButtonProblem(QAbstractButton *button)
{
    const QSize wanted = button->sizeHint();
    const int lineHeight = button->fontMetrics().height();
    if (wanted.width() > button->width() || lineHeight > button->height())
        return describe(button, button->text(),
                        QStringLiteral("wants %1 wide and %2 high, has %3x%4")
                            .arg(wanted.width())
                            .arg(lineHeight)
                            .arg(button->width())
                            .arg(button->height()));
    return {};
}

// A push button centres its caption inside its bevel.
QString pushButtonProblem(QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room
        = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    const QSize needed = metrics.size(Qt::TextShowMnemonic, button->text());
    if (needed.width() > room.width() || needed.height() > room.height())
        return describe(button, button->text(),
                        QStringLiteral("needs %1x%2, has %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height()));
    return {};
}

// A line edit shows the whole text when it need not scroll: with the caret at the end, the caret
// stands one text width to the right of where it stands at the start.
bool lineEditShowsAll(QLineEdit *edit)
{
    const auto caret = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
    edit->setCursorPosition(0);
    const int start = caret().center().x();
    edit->setCursorPosition(int(edit->text().size()));
    const QRect end = caret();
    const int width = edit->fontMetrics().horizontalAdvance(edit->text());
    return std::abs(end.center().x() - start - width) <= 1 && edit->rect().contains(end.center());
}

QString comboProblem(QComboBox *combo)
{
    // A list of the desktop's own entries, such as drives, need show only the chosen one.
    if (!combo->isEditable()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        if (combo->fontMetrics().horizontalAdvance(combo->currentText()) > field.width())
            return describe(combo, combo->currentText(), QStringLiteral("chosen entry cut"));
        return {};
    }
    QStringList texts{combo->currentText()};
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    const QString shown = combo->currentText();
    QStringList cut;
    for (const QString &text : texts) {
        combo->setEditText(text);
        if (!lineEditShowsAll(combo->lineEdit()))
            cut << text;
    }
    combo->setEditText(shown);
    if (combo->lineEdit()->fontMetrics().height() > combo->lineEdit()->height())
        cut << QStringLiteral("(a line higher than the field)");
    return cut.isEmpty() ? QString()
                         : describe(combo, shown, QStringLiteral("cuts ") + cut.join(u", "));
}

QString groupBoxProblem(QGroupBox *box)
{
    if (box->minimumSizeHint().width() > box->width())
        return describe(box, box->title(), QStringLiteral("title wider than the frame"));
    return {};
}

} // namespace

// Every text of every window is shown whole, whatever the font that stands in for the Gothic
// font on this desktop and whatever the scale of the screen (QT_SCALE_FACTOR): the windows keep
// their sizes, and a text that would not fit is drawn smaller.
class tst_TextFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextIsWhole_data();
    void everyTextIsWhole();
    void shrunkTextGrowsBackWhenItFits();
    void noticeInTheDefaultFontKeepsItsSize();
    void textWithoutGlyphsIsNotShrunk_data();
    void textWithoutGlyphsIsNotShrunk();
    void windowKeepsItsSizeAndIsCentred_data();
    void windowKeepsItsSizeAndIsCentred();

private:
    qreal m_factor = 1;
};

void tst_TextFit::initTestCase()
{
    bool ok = true;
    m_factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble(&ok);
    QVERIFY(ok);
    qInfo("scale %g; the Gothic font is %s here", m_factor,
          qPrintable(QFontInfo(gothicFont()).family()));
}

void tst_TextFit::everyTextIsWhole_data()
{
    QTest::addColumn<QString>("scene");
    for (const QString &scene : sceneNames())
        QTest::newRow(qPrintable(scene)) << scene;
}

void tst_TextFit::everyTextIsWhole()
{
    QFETCH(QString, scene);
    const auto opened = openScene(scene);
    QVERIFY(opened);
    QWidget *window = opened->window.get();

    QStringList problems;
    int checked = 0;
    const auto controls = window->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (control->window() != window || !control->isVisibleTo(window))
            continue;
        QString problem;
        if (auto *label = qobject_cast<QLabel *>(control))
            problem = labelProblem(label);
        else if (auto *push = qobject_cast<QPushButton *>(control))
            problem = pushButtonProblem(push);
        else if (qobject_cast<QCheckBox *>(control) || qobject_cast<QRadioButton *>(control))
            problem = markedButtonProblem(static_cast<QAbstractButton *>(control));
        else if (auto *combo = qobject_cast<QComboBox *>(control))
            problem = comboProblem(combo);
        else if (auto *box = qobject_cast<QGroupBox *>(control))
            problem = groupBoxProblem(box);
        else
            continue;
        ++checked;
        if (!problem.isEmpty())
            problems << problem;
        if (control->font().pointSizeF() < SmallestFittedPointSize)
            problems << describe(control, {}, QStringLiteral("smaller than the smallest size"));
    }
    QVERIFY(checked >= 2);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// A text that changes on screen is fitted anew: made smaller when it outgrows its control, given
// its own size back when it is short again.
void tst_TextFit::shrunkTextGrowsBackWhenItFits()
{
    const auto opened = openScene(QStringLiteral("TLV04 funds 999999"));
    QVERIFY(opened);
    auto *funds = opened->window->findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(funds);
    const qreal fitted = funds->font().pointSizeF();

    const QString longText = funds->text().repeated(2);
    funds->setText(longText);
    QTRY_VERIFY(funds->font().pointSizeF() < fitted);
    QCOMPARE(funds->text(), longText);
    QVERIFY2(labelProblem(funds).isEmpty(), qPrintable(labelProblem(funds)));

    funds->setText(QStringLiteral("現在の軍資金は5000です。"));
    QTRY_COMPARE(funds->font().pointSizeF(), fitted);
}

// TLV08 keeps the desktop's font, whose own families may have no Japanese glyphs (as on Wine):
// the Gothic families complete it, so its lines are drawn whole at the desktop's size.
void tst_TextFit::noticeInTheDefaultFontKeepsItsSize()
{
    const auto opened = openScene(QStringLiteral("TLV08"));
    QVERIFY(opened);
    const qreal ownSize = QApplication::font().pointSizeF();
    for (const char *name : {"Label1_0", "Label1_1"}) {
        auto *line = opened->window->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(line);
        QVERIFY2(line->font().families().contains(QStringLiteral("IPAGothic")),
                 qPrintable(line->font().families().join(u',')));
        QCOMPARE(line->font().pointSizeF(), ownSize);
        QVERIFY2(labelProblem(line).isEmpty(), qPrintable(labelProblem(line)));
    }
}

// Shrinking makes a text that no font can draw no more readable; only a text that can be drawn
// is made smaller to fit.
void tst_TextFit::textWithoutGlyphsIsNotShrunk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shrunk");
    const char32_t privateUse[] = {0xF0123, 0xF0124, 0xF0125, 0xF0126, 0xF0127, 0xF0128};
    QTest::newRow("characters no font has")
        << QString::fromUcs4(privateUse, std::size(privateUse)).repeated(4) << false;
    QTest::newRow("Japanese too long for its label")
        << QStringLiteral("今後の戦いに幸多き事願います。").repeated(2) << true;
}

void tst_TextFit::textWithoutGlyphsIsNotShrunk()
{
    QFETCH(QString, text);
    QFETCH(bool, shrunk);
    TlvWindow window(nullptr, QStringLiteral("TLV08"), 3780, 1755);
    auto *label = new QLabel(text, &window);
    label->setGeometry(twipsRect(120, 120, 1500, 255));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(label->font().pointSizeF() < gothicFont().pointSizeF(), shrunk);
}

void tst_TextFit::windowKeepsItsSizeAndIsCentred_data()
{
    QTest::addColumn<QString>("scene");
    for (const QString &scene : sceneNames())
        QTest::newRow(qPrintable(scene)) << scene;
}

void tst_TextFit::windowKeepsItsSizeAndIsCentred()
{
    QFETCH(QString, scene);
    const auto opened = openScene(scene);
    QVERIFY(opened);
    QWidget *window = opened->window.get();

    // The same size in device-independent pixels at every scale, larger on the screen itself.
    const QSize size(twips(opened->sizeTwips.width()), twips(opened->sizeTwips.height()));
    QCOMPARE(window->size(), size);
    QVERIFY(window->windowHandle());
    QCOMPARE(window->windowHandle()->devicePixelRatio(), m_factor);
    const QPixmap drawn = window->grab();
    QCOMPARE(drawn.size(), (QSizeF(size) * m_factor).toSize());

    // Within a pixel or two: a window wider than the screen overhangs it, and its position is
    // rounded where it turns negative.
    const QPointF windowCentre = QRectF(window->frameGeometry()).center();
    const QPointF screenCentre = QRectF(window->screen()->geometry()).center();
    QVERIFY2(std::abs(windowCentre.x() - screenCentre.x()) <= 2
                 && std::abs(windowCentre.y() - screenCentre.y()) <= 2,
             qPrintable(QStringLiteral("window centre %1,%2, screen centre %3,%4")
                            .arg(windowCentre.x())
                            .arg(windowCentre.y())
                            .arg(screenCentre.x())
                            .arg(screenCentre.y())));
}

TALVERO_TEST_MAIN(tst_TextFit)
#include "tst_textfit.moc"
