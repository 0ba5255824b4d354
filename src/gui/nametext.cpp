#include "nametext.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QChar LowLine = u'_';
constexpr QChar ZeroWidthSpace = u'\u200B';
constexpr QChar Ellipsis = u'\u2026';

// The text as it is laid out: an invisible break opportunity after every path separator.
QString withBreaksAfterSeparators(const QString &text)
{
    QString laidOut;
    laidOut.reserve(text.size() + text.size() / 4);
    for (const QChar c : text) {
        laidOut.append(c);
        if (c == u'\\' || c == u'/')
            laidOut.append(ZeroWidthSpace);
    }
    return laidOut;
}

// The height of the lines of a laid-out layout.
qreal linesHeight(const QTextLayout &layout)
{
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.y() + last.height();
}

void layOutLines(QTextLayout &layout, qreal width, QTextOption::WrapMode mode)
{
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// One line of a text as a list draws it, cut with "…" where it is wider than the width.
void layOutOneLine(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
}

// Where the style puts the text of a list's entry, less the margins it keeps inside.
QRect textRoom(const QStyleOptionViewItem &item)
{
    const QWidget *widget = item.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
        .adjusted(margin, 0, -margin, 0);
}

} // namespace

void layOutWrapped(QTextLayout &layout, qreal width, qreal height)
{
    layout.setText(withBreaksAfterSeparators(layout.text()));
    layOutLines(layout, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (linesHeight(layout) > height)
        layOutLines(layout, width, QTextOption::WrapAnywhere);
}

void drawWithVisibleLowLines(QPainter *painter, const QTextLayout &layout, const QPointF &position,
                             const QColor &colour)
{
    painter->save();
    painter->setPen(colour);
    layout.draw(painter, position);
    // Each low line again, where the font puts its ink, and through its middle a line one pixel of
    // the device thick, which every scale and position on the device draws.
    const QString text = layout.text();
    if (!text.contains(LowLine)) {
        painter->restore();
        return;
    }
    const QRectF ink = QFontMetricsF(layout.font()).tightBoundingRect(QString(LowLine));
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(colour, 0));
    for (qsizetype i = text.indexOf(LowLine); i >= 0; i = text.indexOf(LowLine, i + 1)) {
        const QTextLine line = layout.lineForTextPosition(int(i));
        if (!line.isValid() || i >= line.textStart() + line.textLength())
            continue;
        const qreal left = position.x() + line.cursorToX(int(i));
        const qreal right = position.x() + line.cursorToX(int(i) + 1);
        const qreal top = position.y() + line.y() + line.ascent() + ink.top();
        painter->fillRect(QRectF(left, top, right - left, ink.height()), colour);
        const qreal middle = top + ink.height() / 2;
        painter->drawLine(QLineF(left, middle, right - 0.5, middle));
    }
    painter->restore();
}

NameLabel::NameLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

QSize NameLabel::wrappedSize(const QString &text, const QFont &font, int width, int height)
{
    QTextLayout layout(text, font);
    layOutWrapped(layout, width, height);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return QSizeF(widest, linesHeight(layout)).toSize().expandedTo(QSize(0, 0));
}

QSize NameLabel::sizeHint() const
{
    // As wide as the text on one line, up to eighty characters, as a wrapping QLabel asks.
    const QFontMetrics metrics = fontMetrics();
    const int oneLine = metrics.horizontalAdvance(text());
    const int width = std::min(oneLine, metrics.averageCharWidth() * 80);
    const QMargins margins = contentsMargins();
    return wrappedSize(text(), font(), std::max(width, 1))
           + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize NameLabel::minimumSizeHint() const
{
    return sizeHint();
}

int NameLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int room = std::max(width - margins.left() - margins.right(), 1);
    return wrappedSize(text(), font(), room).height() + margins.top() + margins.bottom();
}

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// Where a path's head ends, which names its drive or share: after "/" of a Unix path, and
// otherwise after the first separator that follows a name ("C:\", "\\server\").
qsizetype headEnd(const QString &path)
{
    if (path.size() > 1 && isSeparator(path[0]) && !isSeparator(path[1]))
        return 1;
    for (qsizetype i = 1; i < path.size(); ++i) {
        if (isSeparator(path[i]) && !isSeparator(path[i - 1]))
            return i + 1;
    }
    return 0;
}

} // namespace

bool NameLabel::fitsWhole(const QString &text) const
{
    const QRect room = contentsRect();
    return wrappedSize(text, font(), room.width(), room.height()).height() <= room.height();
}

QString NameLabel::shownText() const
{
    const QString whole = text();
    if (fitsWhole(whole))
        return whole;
    // The drive, then as many of the last names as fit, the file's always among them.
    const qsizetype head = headEnd(whole);
    QString shortened;
    for (qsizetype cut = head; cut < whole.size(); ++cut) {
        if (!isSeparator(whole[cut]))
            continue;
        shortened = whole.left(head) + Ellipsis + whole.mid(cut);
        if (fitsWhole(shortened))
            return shortened;
    }
    return shortened.isEmpty() ? whole : shortened;
}

void NameLabel::setPath(const QString &path)
{
    setText(path);
    setToolTip(path);
}

void NameLabel::paintEvent(QPaintEvent *)
{
    const QRect room = contentsRect();
    QTextLayout layout(shownText(), font(), this);
    layOutWrapped(layout, room.width(), room.height());
    QPainter painter(this);
    drawWithVisibleLowLines(
        &painter, layout, room.topLeft(),
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
}

NameListDelegate::NameListDelegate(QListView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    const QAbstractItemModel *model = view->model();
    const auto forgetStep = [this] { m_step.reset(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, forgetStep);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forgetStep);
    connect(model, &QAbstractItemModel::rowsMoved, this, forgetStep);
    connect(model, &QAbstractItemModel::dataChanged, this, forgetStep);
    connect(model, &QAbstractItemModel::layoutChanged, this, forgetStep);
    connect(model, &QAbstractItemModel::modelReset, this, forgetStep);
}

// The width of the list's rows beside its vertical scroll bar, which a chain deep enough to need a
// smaller step brings: the same while the list lays out its rows as once the bar shows.
int NameListDelegate::rowWidth() const
{
    int width = m_view->maximumViewportSize().width();
    if (m_view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        width -= m_view->verticalScrollBar()->sizeHint().width();
    return width;
}

qreal NameListDelegate::fittedStep(const QStyleOptionViewItem &option, int rowWidth) const
{
    qreal step = 2 * option.fontMetrics.horizontalAdvance(u' ');
    const QAbstractItemModel *model = m_view->model();
    const QModelIndex root = m_view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, m_view->modelColumn(), root);
        if (!index.data(WholeNameRole).toBool())
            break; // past the entries kept whole, which lead the list
        const int depth = index.data(IndentRole).toInt();
        if (depth <= 0)
            continue;
        QStyleOptionViewItem entry = option;
        QStyledItemDelegate::initStyleOption(&entry, index);
        entry.rect = QRect(0, 0, rowWidth, entry.rect.height());
        // Measured as paint() cuts it: a name a fraction of a pixel wider than its room is cut.
        const qreal name
            = std::ceil(QFontMetricsF(entry.fontMetrics).horizontalAdvance(entry.text));
        const int room = textRoom(entry).width();
        // A name wider than the list is shown as every name is that does not fit: the list
        // scrolls sideways to it, and a smaller step would not spare that.
        if (name <= room)
            step = std::min(step, (room - name) / depth);
    }
    return step;
}

qreal NameListDelegate::indentStep(const QStyleOptionViewItem &option) const
{
    const int width = rowWidth();
    if (!m_step || m_step->rowWidth != width || m_step->font != option.font)
        m_step = Step{fittedStep(option, width), width, option.font};
    return m_step->step;
}

// The indentation of an entry, for the option that the view gives its entries.
int NameListDelegate::indentation(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const int depth = index.data(IndentRole).toInt();
    return depth > 0 ? int(depth * indentStep(option)) : 0;
}

void NameListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    const int indent = indentation(*option, index);
    QStyledItemDelegate::initStyleOption(option, index);
    option->rect.setLeft(option->rect.left() + indent);
}

QSize NameListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indentation(option, index), 0);
}

void NameListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    const QWidget *widget = item.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // The style draws the entry without its text: background, selection, icon and focus.
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    // The text where the style would draw it, in the colour it would draw it in.
    item.text = text;
    const QRect room = textRoom(item);
    QTextLayout layout(item.fontMetrics.elidedText(text, item.textElideMode, room.width()),
                       item.font);
    layOutOneLine(layout, room.width());
    const QRect place = QStyle::alignedRect(item.direction, item.displayAlignment,
                                            layout.boundingRect().size().toSize(), room);
    // The Windows Vista style marks a selected entry in a light colour and keeps its text in the
    // colour of every other entry; the other styles draw it in the highlighted text colour.
    const bool highlighted = item.state.testFlag(QStyle::State_Selected)
                             && style->name() != QLatin1String("windowsvista");
    const QPalette::ColorGroup group
        = !item.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
          : item.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                      : QPalette::Inactive;
    drawWithVisibleLowLines(
        painter, layout, place.topLeft(),
        item.palette.color(group, highlighted ? QPalette::HighlightedText : QPalette::Text));
}
