#include "textfit.h"

#include "nametext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTextLayout>

#include <algorithm>

namespace {

// The point size a control's font had before it was first fitted.
constexpr char OwnPointSize[] = "talveroOwnPointSize";

// The room a line edit keeps free on either side of its text.
constexpr int LineEditTextMargin = 2;

QRect inkRect(const QLabel *label, const QFontMetrics &metrics)
{
    // What must fit is the ink where the label draws it: a full-width colon in a narrow separator
    // label is mostly blank space on either side of its dots.
    const QString text = label->text();
    const Qt::Alignment alignment
        = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const QRect box = QStyle::alignedRect(label->layoutDirection(), alignment,
                                          QSize(metrics.horizontalAdvance(text), metrics.height()),
                                          label->contentsRect());
    return metrics.tightBoundingRect(text).translated(box.left(), box.top() + metrics.ascent());
}

bool textFits(const QLabel *label, const QFont &font)
{
    const QString text = label->text();
    if (text.isEmpty())
        return true;
    const QRect room = label->contentsRect();
    const QFontMetrics metrics(font, label);
    if (!label->wordWrap())
        return label->rect().contains(inkRect(label, metrics)) && metrics.height() <= room.height();
    if (qobject_cast<const NameLabel *>(label)) {
        const QSize size = NameLabel::wrappedSize(text, font, room.width(), room.height());
        return size.width() <= room.width() && size.height() <= room.height();
    }
    // A wrapping label fits when every line fits its width and the lines fit under one another.
    QTextLayout layout(text, font, label);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    bool fits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        fits = fits && line.naturalTextWidth() <= room.width();
        ++lines;
    }
    layout.endLayout();
    return fits && lines * metrics.height() <= room.height();
}

bool textFits(const QAbstractButton *button, const QFont &font)
{
    if (button->text().isEmpty())
        return true;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QFontMetrics metrics(font, button);
    if (metrics.height() > button->height())
        return false;
    const bool radio = qobject_cast<const QRadioButton *>(button);
    if (radio || qobject_cast<const QCheckBox *>(button)) {
        // The mark, the gap and the caption with room for the focus frame, as the style asks.
        const QSize caption
            = metrics.boundingRect(QRect(), Qt::AlignCenter | Qt::TextShowMnemonic, option.text)
                  .size();
        const QSize wanted = button->style()->sizeFromContents(
            radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, &option, caption, button);
        return wanted.width() <= button->width();
    }
    const QRect room
        = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return metrics.horizontalAdvance(option.text) <= room.width();
}

// The entry of a list that is widest in the list's own font. Measuring every entry is slow, and
// lists often hold the same entries (every row of the stock-ship window holds the catalogue), so
// the answer is kept for each font and list of entries.
QString widestEntry(const QComboBox *combo)
{
    QStringList entries;
    entries.reserve(combo->count());
    for (int i = 0; i < combo->count(); ++i)
        entries.append(combo->itemText(i));
    const QString key = combo->font().key() + u'\x1e' + entries.join(u'\x1f');

    static QHash<QString, QString> widestOfList;
    if (const auto known = widestOfList.constFind(key); known != widestOfList.constEnd())
        return *known;
    const QFontMetrics metrics(combo->font(), combo);
    QString widest;
    int widestAdvance = -1;
    for (const QString &entry : std::as_const(entries)) {
        if (const int advance = metrics.horizontalAdvance(entry); advance > widestAdvance) {
            widest = entry;
            widestAdvance = advance;
        }
    }
    widestOfList.insert(key, widest);
    return widest;
}

// A drop-down list whose entries are typed over fits when the widest of its entries, and the text
// it shows, fit its field. The entries of the other lists are the desktop's, such as drive names,
// and stay in its font.
bool textFits(const QComboBox *combo, const QFont &font)
{
    if (!combo->isEditable())
        return true;
    const QFontMetrics metrics(font, combo);
    const int widest = std::max(metrics.horizontalAdvance(combo->currentText()),
                                metrics.horizontalAdvance(widestEntry(combo)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = true;
    option.frame = combo->hasFrame();
    const QRect room
        = combo->style()
              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
              .adjusted(LineEditTextMargin, 0, -LineEditTextMargin, 0);
    return widest <= room.width() && metrics.height() <= room.height();
}

bool textFits(const QGroupBox *box, const QFont &font)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.fontMetrics = QFontMetrics(font, box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title
        = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return box->rect().contains(title);
}

QString textOf(const QLabel *label)
{
    return label->text();
}

QString textOf(const QAbstractButton *button)
{
    return button->text();
}

QString textOf(const QComboBox *combo)
{
    return combo->currentText();
}

QString textOf(const QGroupBox *box)
{
    return box->title();
}

// Whether the font, with the families it falls back to, draws every character of the text: Qt
// draws glyph 0, a box, for a character that none of them has.
bool hasEveryGlyph(const QFont &font, const QString &text, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    return std::none_of(runs.begin(), runs.end(),
                        [](const QGlyphRun &run) { return run.glyphIndexes().contains(0); });
}

template<typename Control>
void fitText(Control *control)
{
    QFont font = control->font();
    if (font.pointSizeF() <= 0)
        return; // a font given in pixels is the desktop's own choice
    QVariant own = control->property(OwnPointSize);
    if (!own.isValid()) {
        own = font.pointSizeF();
        control->setProperty(OwnPointSize, own);
    }
    font.setPointSizeF(own.toReal());
    const qreal smallest = qobject_cast<const NameLabel *>(control) ? SmallestFittedPathPointSize
                                                                    : SmallestFittedPointSize;
    if (!textFits(control, font) && hasEveryGlyph(font, textOf(control), control)) {
        while (font.pointSizeF() - 1 >= smallest && !textFits(control, font))
            font.setPointSizeF(font.pointSizeF() - 1);
    }
    if (font != control->font())
        control->setFont(font);
}

} // namespace

TextFitter::TextFitter(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

void TextFitter::fitTexts()
{
    const auto controls = m_window->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (control->window() != m_window)
            continue; // drop-down popups and windows opened from this one fit themselves
        if (control->isVisibleTo(m_window))
            fitControl(control);
        else
            control->installEventFilter(this); // fitted when it is shown, see eventFilter()
    }
}

void TextFitter::fitControl(QWidget *control)
{
    if (auto *label = qobject_cast<QLabel *>(control))
        fitText(label);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        fitText(button);
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        fitText(combo);
    else if (auto *box = qobject_cast<QGroupBox *>(control))
        fitText(box);
}

bool TextFitter::eventFilter(QObject *watched, QEvent *event)
{
    // A control whose text changes asks the window, which lays out nothing itself, to lay it out
    // again: the moment to fit that text. Before the window shows, every text is fitted once.
    if (watched == m_window
        && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        fitTexts();
    // A control hidden until now is fitted as it is shown, before it is drawn: measuring the
    // hidden texts before the window shows is work its first frame does without.
    else if (event->type() == QEvent::Show && watched->isWidgetType()
             && static_cast<QWidget *>(watched)->window() == m_window)
        fitControl(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}
