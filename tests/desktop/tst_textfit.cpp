#include "desktopscenes.h"
#include "modaldriver.h"
#include "nametext.h"
#include "notices.h"
#include "patience.h"
#include "testmain.h"
#include "textfit.h"
#include "tlv01.h"
#include "tlvwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextItem>
#include <QWindow>

#include <cmath>
#include <limits>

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

// The characters of a label's text that it does not draw inside itself, found in pixels: each
// character that has ink changes the picture of the label when it is added to the text before it,
// and nothing it draws runs out of it. A label too
// narrow for a word that cannot break, or too low for its lines, or a glyph that is not drawn
// (a low line too thin for the rasterizer), leaves the picture as it was.
QString charactersNotDrawn(QLabel *label)
{
    const QString text = label->text();
    QString missing;
    QImage before = label->grab().toImage();
    for (qsizetype i = 1; i <= text.size(); ++i) {
        label->setText(text.left(i));
        QImage after = label->grab().toImage();
        const QChar added = text.at(i - 1);
        if (!added.isSpace() && added.category() != QChar::Other_Format && after == before)
            missing += QStringLiteral("%1 at %2, ").arg(added).arg(i - 1);
        before = std::move(after);
    }
    // What the label draws, recorded without the clipping to its rectangle, lies inside it.
    QPicture drawing;
    QPainter recorder(&drawing);
    label->render(&recorder);
    recorder.end();
    if (!label->rect().contains(drawing.boundingRect()))
        missing += QStringLiteral("drawn at %1,%2 %3x%4 in a label %5x%6")
                       .arg(drawing.boundingRect().x())
                       .arg(drawing.boundingRect().y())
                       .arg(drawing.boundingRect().width())
                       .arg(drawing.boundingRect().height())
                       .arg(label->width())
                       .arg(label->height());
    return missing;
}

// The problems of a path label: where it shortens its path, it has first been made as small as a
// path may be, it keeps the drive and the file name whole, and what it draws is drawn whole; its
// text, its tooltip and what a screen reader reads stay the whole path, which it hears once.
QString pathLabelProblem(NameLabel *label)
{
    const QString path = label->text();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
    if (accessible && !path.isEmpty() && accessible->text(QAccessible::Description) == path)
        return QStringLiteral("a screen reader reads the path twice: as its name and, from the "
                              "tooltip, as its description");
    const QString shown = label->shownText();
    if (shown == path)
        return charactersNotDrawn(label);
    QStringList problems;
    const qsizetype nameStart = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (!shown.endsWith(path.mid(nameStart)) || !shown.contains(u'\u2026'))
        problems << QStringLiteral("shortened without its file name whole: ") + shown;
    const QString kept = shown.left(shown.indexOf(u'\u2026'));
    if (kept.isEmpty() || !path.startsWith(kept))
        problems << QStringLiteral("shortened without its drive: ") + shown;
    if (label->font().pointSizeF() > SmallestFittedPathPointSize)
        problems << QStringLiteral("shortened at %1 pt, before the smallest size of a path")
                        .arg(label->font().pointSizeF());
    if (label->toolTip() != path)
        problems << QStringLiteral("the tooltip is not the whole path: ") + label->toolTip();
    if (!accessible || accessible->text(QAccessible::Name) != path)
        problems << QStringLiteral("a screen reader does not read the whole path");
    // What it draws, drawn by a label of the same size that needs no shortening.
    NameLabel twin(shown, label->parentWidget());
    twin.setFont(label->font());
    twin.setGeometry(label->geometry());
    twin.setContentsMargins(label->contentsMargins());
    if (twin.shownText() != shown)
        problems << QStringLiteral("the shortened path does not fit: ") + shown;
    const QString notDrawn = charactersNotDrawn(&twin);
    if (!notDrawn.isEmpty())
        problems << notDrawn;
    return problems.join(QStringLiteral("; "));
}

// A path of `length` characters in the style of this system, with no space in it, that ends in
// the file `fileName`; `component` makes up its folders.
QString pathOfLength(int length, const QString &component, const QString &fileName)
{
#ifdef Q_OS_WIN
    QString path = QStringLiteral("C:");
    const QChar separator = u'\\';
#else
    QString path;
    const QChar separator = u'/';
#endif
    const int room = length - int(fileName.size()) - 1;
    while (path.size() + 1 + component.size() <= room)
        path += separator + component;
    if (path.size() + 1 < room)
        path += separator + component.left(room - path.size() - 1);
    return path + separator + fileName;
}

QString describe(QWidget *control, const QString &text, const QString &problem)
{
    return QStringLiteral("%1 \"%2\" at %3 pt: %4")
        .arg(control->objectName(), text)
        .arg(control->font().pointSizeF())
        .arg(problem);
}

// A label draws its text from the top left of its contents; a label that wraps draws every
// character of it.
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
    auto *pathLabel = qobject_cast<NameLabel *>(label);
    const QString notDrawn = pathLabel ? pathLabelProblem(pathLabel) : charactersNotDrawn(label);
    return notDrawn.isEmpty() ? QString() : describe(label, text, notDrawn);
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

// A paint device that keeps each text drawn on it and where it is drawn, and draws nothing.
class TextRecorder : public QPaintDevice
{
public:
    struct DrawnText
    {
        QString text;
        QRectF place; // the run of the text's advances, in the widget's coordinates
    };

    // A device of the size and the resolution of the widget, so that it is drawn as on screen.
    explicit TextRecorder(const QWidget *widget)
        : m_widget(widget)
    {}

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<DrawnText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_widget->width();
        case PdmHeight:
            return m_widget->height();
        case PdmDevicePixelRatioScaled:
            return int(m_widget->devicePixelRatioF() * devicePixelRatioFScale());
        case PdmDevicePixelRatio:
            return int(m_widget->devicePixelRatioF());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmWidthMM:
            return m_widget->widthMM();
        case PdmHeightMM:
            return m_widget->heightMM();
        case PdmDpiX:
            return m_widget->logicalDpiX();
        case PdmDpiY:
            return m_widget->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_widget->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_widget->physicalDpiY();
        }
        return QPaintDevice::metric(metric);
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine()
            : QPaintEngine(AllFeatures)
        {}
        bool begin(QPaintDevice *device) override
        {
            m_ratio = device->devicePixelRatioF();
            return true;
        }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state().testFlag(DirtyTransform))
                m_transform = state.transform();
        }
        void drawTextItem(const QPointF &position, const QTextItem &item) override
        {
            const QRectF run(position.x(), position.y() - item.ascent(), item.width(),
                             item.ascent() + item.descent());
            // The painter scales to the device's pixels; the place is kept in the widget's units.
            const QRectF onDevice = m_transform.mapRect(run);
            texts.append(
                {item.text(), QRectF(onDevice.topLeft() / m_ratio, onDevice.size() / m_ratio)});
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}

        QList<DrawnText> texts;

    private:
        QTransform m_transform;
        qreal m_ratio = 1;
    };

    const QWidget *m_widget;
    mutable Engine m_engine;
};

// The text each row of the list draws, and where, for every row that the list shows from top to
// bottom: what the list's viewport draws, in its coordinates.
QHash<int, TextRecorder::DrawnText> textOfShownRows(QListWidget *list)
{
    QWidget *viewport = list->viewport();
    TextRecorder recorder(viewport);
    viewport->render(&recorder);
    QHash<int, TextRecorder::DrawnText> rows;
    for (int row = 0; row < list->count(); ++row) {
        const QRect rect = list->visualItemRect(list->item(row));
        if (rect.top() < 0 || rect.bottom() >= viewport->height())
            continue;
        // A text of several scripts is drawn in runs, from left to right.
        TextRecorder::DrawnText drawn;
        for (const auto &run : recorder.texts()) {
            if (rect.contains(run.place.center().toPoint())) {
                drawn.text += run.text;
                drawn.place |= run.place;
            }
        }
        rows.insert(row, drawn);
    }
    return rows;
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
    void hiddenTextIsFittedAsItIsShown();
    void windowKeepsItsSizeAndIsCentred_data();
    void windowKeepsItsSizeAndIsCentred();
    void longPathIsReadable_data();
    void longPathIsReadable();
    void everyCharacterOfAListedNameIsDrawn_data();
    void everyCharacterOfAListedNameIsDrawn();
    void deepFolderIsReadWithoutScrolling_data();
    void deepFolderIsReadWithoutScrolling();
    void shallowChainKeepsTheFullIndent();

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
        const qreal smallest = qobject_cast<NameLabel *>(control) ? SmallestFittedPathPointSize
                                                                  : SmallestFittedPointSize;
        if (control->font().pointSizeF() < smallest)
            problems << describe(control, {}, QStringLiteral("smaller than the smallest size"));
    }
    QVERIFY(checked >= 2);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// A text that changes on screen is fitted anew: made smaller when it outgrows its control, given
// its own size back when it is short again.
void tst_TextFit::shrunkTextGrowsBackWhenItFits()
{
    const auto opened = openScene(QStringLiteral("TLV04 funds highest"));
    QVERIFY(opened);
    auto *funds = opened->window->findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(funds);
    const qreal fitted = funds->font().pointSizeF();

    const QString longText = funds->text().repeated(2);
    funds->setText(longText);
    TRY_VERIFY(funds->font().pointSizeF() < fitted);
    QCOMPARE(funds->text(), longText);
    QVERIFY2(labelProblem(funds).isEmpty(), qPrintable(labelProblem(funds)));

    funds->setText(QStringLiteral("現在の軍資金は5000です。"));
    TRY_COMPARE(funds->font().pointSizeF(), fitted);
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
    QVERIFY(QTest::qWaitForWindowExposed(&window, PatienceMs));
    QCOMPARE(label->font().pointSizeF() < gothicFont().pointSizeF(), shrunk);
}

// A control hidden when its window shows is fitted as it is shown, before anything draws it: its
// first frame has its text whole, whether its text was set before the window showed or after.
void tst_TextFit::hiddenTextIsFittedAsItIsShown()
{
    // Twenty characters, a little wider than the label at the Gothic font's own size.
    const QString tooLong = QStringLiteral("今後の戦いに幸多き事願います。今後の戦い");
    TlvWindow window(nullptr, QStringLiteral("TLV08"), 3780, 1755);
    auto *early = new QLabel(tooLong, &window);
    early->setGeometry(twipsRect(120, 120, 3500, 255));
    early->setObjectName(QStringLiteral("set before the window showed"));
    early->hide();
    auto *late = new QLabel(QStringLiteral("短い"), &window);
    late->setGeometry(twipsRect(120, 600, 3500, 255));
    late->setObjectName(QStringLiteral("set after the window showed"));
    late->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, PatienceMs));
    late->setText(tooLong);

    for (QLabel *label : {early, late}) {
        label->show(); // no event is handled between showing the label and looking at it
        QVERIFY2(label->font().pointSizeF() < gothicFont().pointSizeF(),
                 qPrintable(label->objectName()));
        QVERIFY2(labelProblem(label).isEmpty(), qPrintable(labelProblem(label)));
    }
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

void tst_TextFit::longPathIsReadable_data()
{
    QTest::addColumn<bool>("inMessage");
    QTest::addColumn<QString>("path");
    const QString folder = QStringLiteral("folder_with_a_rather_long_name_and_no_spaces");
    const QString fileName = QStringLiteral("CUT_SHORT.SAV");
    const QString longName = QStringLiteral("a_name_longer_than_a_line_of_the_label_").repeated(3);
    for (const bool inMessage : {false, true}) {
        const char *where = inMessage ? "message" : "Label2";
        QTest::addRow("%s, 336 characters", where)
            << inMessage << pathOfLength(336, folder, fileName);
        QTest::addRow("%s, 260 characters", where)
            << inMessage << pathOfLength(260, folder, fileName);
        QTest::addRow("%s, a name longer than a line", where)
            << inMessage << pathOfLength(int(longName.size()) + 40, longName, fileName);
        QTest::addRow("%s, Japanese folders", where)
            << inMessage
            << pathOfLength(200, QStringLiteral("タルヴェロの保存データ_第二章"), fileName);
        QTest::addRow("%s, 250 characters of kanji", where)
            << inMessage
            << pathOfLength(250, QStringLiteral("艦隊戦記録保存第二章"),
                            QStringLiteral("記録.SAV"));
    }
}

// The path of the chosen save, however long, is shown whole with every character of it in a
// message that names the file, which grows to hold it. The path label shows it whole where it fits
// at a readable size, and otherwise its drive and file name whole with the folders between
// shortened; the label's text stays the exact path.
void tst_TextFit::longPathIsReadable()
{
    QFETCH(bool, inMessage);
    QFETCH(QString, path);
    const auto opened = openScene(QStringLiteral("TLV01 Latin path"));
    QVERIFY(opened);
    auto *label = control<QLabel>(opened->window.get(), QStringLiteral("Label2"));
    QString notDrawn;
    if (!inMessage) {
        static_cast<NameLabel *>(label)->setPath(path);
        QCoreApplication::processEvents(); // the text is fitted
        notDrawn = pathLabelProblem(static_cast<NameLabel *>(label));
        // Readable: never below 8 points, however long the path.
        QVERIFY2(label->font().pointSizeF() >= 8, qPrintable(label->font().toString()));
        QCOMPARE(label->text(), path);
    } else {
        const QString message = QStringLiteral("「%1」は短すぎます。").arg(path);
        ModalDriver driver;
        QString read;
        driver.expect(QStringLiteral("QMessageBox"), [&](QWidget *box) {
            QLabel *shown = nullptr;
            const auto labels = box->findChildren<QLabel *>();
            for (QLabel *candidate : labels) {
                if (candidate->isVisible() && candidate->text() == message)
                    shown = candidate;
            }
            notDrawn = shown ? charactersNotDrawn(shown) : QStringLiteral("no label shows it");
            read = readAndCloseMessageBox(box);
        });
        showFileProblem(opened->window.get(), message);
        QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
        QCOMPARE(read, message);
    }
    QVERIFY2(notDrawn.isEmpty(), qPrintable(notDrawn));
}

void tst_TextFit::everyCharacterOfAListedNameIsDrawn_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("file list") << QStringLiteral("File1");
    QTest::newRow("folder list") << QStringLiteral("Dir1");
}

// Every character of a name in the file and folder lists is drawn inside its row: the low line
// under the baseline too.
void tst_TextFit::everyCharacterOfAListedNameIsDrawn()
{
    QFETCH(QString, list);
    const auto opened = openScene(QStringLiteral("TLV01 Latin path"));
    QVERIFY(opened);
    auto *names = control<QListWidget>(opened->window.get(), list);
    QVERIFY(names->count() > 0);
    QListWidgetItem *item = names->item(names->count() - 1);
    const QString name = QStringLiteral("cut_short_gjpqy.sav");
    const QRect row = names->visualItemRect(item);
    QString missing;
    item->setText({});
    QImage before = names->viewport()->grab(row).toImage();
    for (qsizetype i = 1; i <= name.size(); ++i) {
        item->setText(name.left(i));
        QImage after = names->viewport()->grab(row).toImage();
        if (after == before)
            missing += QStringLiteral("%1 at %2, ").arg(name.at(i - 1)).arg(i - 1);
        before = std::move(after);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_TextFit::deepFolderIsReadWithoutScrolling_data()
{
    QTest::addColumn<QString>("scene");
    QTest::newRow("Steam Deck save") << QStringLiteral("TLV01 Steam Deck save");
    QTest::newRow("Latin folders") << QStringLiteral("TLV01 Latin path");
    QTest::newRow("Japanese folders") << QStringLiteral("TLV01 Japanese path");
}

// However deep the folder, the folder list shows where the user is without scrolling sideways:
// the current folder's name and every other name in view, whole, inside the list.
void tst_TextFit::deepFolderIsReadWithoutScrolling()
{
    QFETCH(QString, scene);
    const auto opened = openScene(scene);
    QVERIFY(opened);
    auto *folders = control<QListWidget>(opened->window.get(), QStringLiteral("Dir1"));
    QVERIFY(folders->currentRow() >= 16); // as deep as a Steam Deck's save, or deeper
    QVERIFY(!folders->horizontalScrollBar()->isVisible());
    QCOMPARE(folders->horizontalScrollBar()->value(), 0);

    const QHash<int, TextRecorder::DrawnText> shown = textOfShownRows(folders);
    QVERIFY(shown.contains(folders->currentRow()));
    QVERIFY(shown.contains(folders->currentRow() - 1));
    const QRectF view = folders->viewport()->rect();
    for (auto row = shown.cbegin(); row != shown.cend(); ++row) {
        const QString name = folders->item(row.key())->text();
        const QRectF place = row.value().place;
        QVERIFY2(row.value().text == name && place.left() >= view.left()
                     && place.right() <= view.right(),
                 qPrintable(QStringLiteral("\"%1\" drawn as \"%2\" from %3 to %4 in a view %5 wide")
                                .arg(name, row.value().text)
                                .arg(place.left())
                                .arg(place.right())
                                .arg(view.width())));
    }
}

// A chain that the list holds at the full indentation keeps it: two spaces a level.
void tst_TextFit::shallowChainKeepsTheFullIndent()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString name = QStringLiteral("データ");
    const QString deepest = files.filePath(QStringList(3, name).join(u'/'));
    QVERIFY(QDir().mkpath(deepest));
    const QString before = QDir::currentPath();
    QDir::setCurrent(deepest);
    TLV_M module;
    TLV01 window(module);
    const bool listed = showWithLists(window);
    QDir::setCurrent(before);
    QVERIFY(listed);

    auto *folders = control<QListWidget>(&window, QStringLiteral("Dir1"));
    const int current = folders->currentRow();
    const QHash<int, TextRecorder::DrawnText> shown = textOfShownRows(folders);
    const int fullStep = 2 * folders->fontMetrics().horizontalAdvance(u' ');
    for (const int row : {current - 1, current}) {
        QVERIFY(shown.contains(row) && shown.contains(row - 1));
        QCOMPARE(shown[row].text, name);
        QCOMPARE(shown[row].place.left() - shown[row - 1].place.left(), fullStep);
    }
}

TALVERO_TEST_MAIN(tst_TextFit)
#include "tst_textfit.moc"
