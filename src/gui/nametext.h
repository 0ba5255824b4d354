#pragma once

#include <QLabel>
#include <QStyledItemDelegate>

#include <limits>
#include <optional>

QT_BEGIN_NAMESPACE
class QListView;
class QPainter;
class QTextLayout;
QT_END_NAMESPACE

// File names and paths drawn whole, every character visible.
//
// Two things keep a name from being read as it is. A path has no place where a line may break
// after "\" (Unicode counts it a prefix sign, as in "\100"), so a long Windows path is one word
// that runs out of its label. And the low line "_" of the Gothic fonts that stand in for
// "ＭＳ ゴシック" (IPAGothic) is a quarter of a pixel thick at 9 point: drawn with smoothing it is
// a faint grey line, and Windows' rasterizer, which fills only pixels whose centre the glyph
// covers, leaves it out, so that "cut_short.sav" reads as "cut short.sav".

// Lays out the text in lines of the width: a line may break after every path separator and
// every space, and inside a word only where the word is wider than a line. Where those lines are
// more than the height holds, every line is filled, breaking anywhere.
void layOutWrapped(QTextLayout &layout, qreal width,
                   qreal height = std::numeric_limits<qreal>::infinity());

// Draws the layout at the position in the colour, with every low line at least one pixel of the
// device thick.
void drawWithVisibleLowLines(QPainter *painter, const QTextLayout &layout, const QPointF &position,
                             const QColor &colour);

// A label that shows a text naming files whole: it wraps as layOutWrapped() does and draws low
// lines visibly. Its text, which screen readers read and the program reads back, stays exactly
// the text it was given. It asks for the height its lines need at a width, so that a layout
// (a message box) makes room for all of them. Where a path cannot fit its rectangle even so, the
// label draws its drive and as many of its last names as fit, the file's always among them, with
// "…" for the folders between (see shownText()).
class NameLabel : public QLabel
{
    Q_OBJECT

public:
    explicit NameLabel(const QString &text, QWidget *parent = nullptr);

    // The size the text takes in the font, wrapped at the width to fit the height if it can.
    static QSize wrappedSize(const QString &text, const QFont &font, int width,
                             int height = std::numeric_limits<int>::max());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // The text as the label draws it: the whole text where it fits, else the path shortened in
    // its middle.
    QString shownText() const;

    // Shows a path: its text, and its tooltip, which holds the path whole where the label draws
    // it shortened. A label that shows a path also needs an accessible description of its own,
    // or a screen reader reads the tooltip as one and says the path twice.
    void setPath(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool fitsWhole(const QString &text) const;
};

// Draws the entries of a list of names on one line each, with every low line visible, indented by
// the depth that the entry's IndentRole gives: the indentation is drawn, not written into the
// entry's text, so that its text is the name alone, as screen readers read it and as typing a
// letter finds it.
//
// Each level is indented by two spaces, or by less where the entries that WholeNameRole marks lie
// so deep that their names would run out of the list: the step, the same for the whole list, is
// then the largest at which each of their names that the list can hold at all fits beside the
// vertical scroll bar, so that they read without scrolling sideways. Those entries lead the list
// (a folder's chain comes before its subfolders): the step is measured on them alone, however
// many entries follow.
class NameListDelegate : public QStyledItemDelegate
{
public:
    static constexpr int IndentRole = Qt::UserRole + 1;
    static constexpr int WholeNameRole = Qt::UserRole + 2;

    // The delegate of the view's entries, which follows the changes of the view's model.
    explicit NameListDelegate(QListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int indentation(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    qreal indentStep(const QStyleOptionViewItem &option) const;
    qreal fittedStep(const QStyleOptionViewItem &option, int rowWidth) const;
    int rowWidth() const;

    struct Step
    {
        qreal step;
        int rowWidth;
        QFont font;
    };

    QListView *m_view;
    // The step as last fitted, for the list's width and font then; forgotten when the entries
    // change. Every entry is measured when a list is laid out: the step is fitted once for all.
    mutable std::optional<Step> m_step;
};
