#include "namedcombobox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// Qt marks the current entry in the popup list only when the popup opens, so a screen reader that
// looks into a closed drop-down list finds no entry chosen there. This keeps the popup list's
// current and selected entry that of the drop-down list at every change: the user's, at once,
// and the program's, made with the list's signals blocked, by the repaint that every change of
// the shown entry brings.
class EntryMarker final : public QObject
{
public:
    explicit EntryMarker(QComboBox *box)
        : QObject(box)
        , m_box(box)
    {
        connect(box, &QComboBox::currentIndexChanged, this, &EntryMarker::markCurrentEntry);
        box->installEventFilter(this);
        // Not before the event loop: the list may still be being made.
        QMetaObject::invokeMethod(
            this, [this] { markCurrentEntry(); }, Qt::QueuedConnection);
    }

    void markCurrentEntry() const
    {
        QAbstractItemView *popup = m_box->view();
        // An open popup is the user's to move in; a typed-over list speaks through its text field.
        if (m_box->isEditable() || popup->isVisible())
            return;
        QItemSelectionModel *selection = popup->selectionModel();
        const QModelIndex current = m_box->model()->index(
            m_box->currentIndex(), m_box->modelColumn(), m_box->rootModelIndex());
        const QModelIndexList marked
            = current.isValid() ? QModelIndexList{current} : QModelIndexList{};
        if (selection->currentIndex() == current && selection->selectedIndexes() == marked)
            return;
        // The popup list tells a screen reader that its new entry has the focus, which is how the
        // entry the user moved to is spoken; the program's changes while the focus is elsewhere
        // must not draw the screen reader away from where the user is.
        const QSignalBlocker quiet(m_box->hasFocus() ? nullptr : selection);
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            markCurrentEntry();
        return false;
    }

private:
    QComboBox *m_box;
};

// A drop-down list as Qt presents it, but for its name: the popup list is its first child, the
// typed-over text field its second, and "press" or "show menu" opens or closes the popup. One that
// cannot be typed over also shows its entry as its text, which is where screen readers on Linux
// read it, as Qt's own list offers no text there.
class NamedComboBox final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit NamedComboBox(QComboBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
        new EntryMarker(box);
    }

    QString text(QAccessible::Text which) const override
    {
        switch (which) {
        case QAccessible::Name:
            if (!comboBox()->accessibleName().isEmpty())
                return comboBox()->accessibleName();
            Q_FALLTHROUGH(); // unnamed, it is known by what it shows, as Qt has it
        case QAccessible::Value:
            return comboBox()->lineEdit() ? comboBox()->lineEdit()->text()
                                          : comboBox()->currentText();
        default:
            return QAccessibleWidget::text(which);
        }
    }

    int childCount() const override { return comboBox()->lineEdit() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(comboBox()->view());
        if (index == 1 && comboBox()->lineEdit())
            return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == comboBox()->view())
            return 0;
        if (comboBox()->lineEdit() && child->object() == comboBox()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && !comboBox()->lineEdit())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString &action) override
    {
        // A list that takes no clicks takes no action either, as Qt's own controls have it.
        if (!comboBox()->isEnabled() || (action != showMenuAction() && action != pressAction()))
            return;
        if (comboBox()->view()->isVisible())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The shown entry as a text that can be read but neither selected nor moved in.
    QString text(int startOffset, int endOffset) const override
    {
        return shownText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shownText().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QComboBox *comboBox() const { return static_cast<QComboBox *>(object()); }
    QString shownText() const { return comboBox()->currentText(); }
};

QAccessibleInterface *namedComboBox(const QString &, QObject *object)
{
    // Asked for as soon as the list is made, before it may have been given its name.
    auto *box = qobject_cast<QComboBox *>(object);
    return box ? new NamedComboBox(box) : nullptr;
}

} // namespace

void announceDropDownListsByName()
{
    static const bool installed = [] {
        QAccessible::installFactory(namedComboBox);
        return true;
    }();
    Q_UNUSED(installed);
}
