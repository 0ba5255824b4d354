#include "notices.h"

#include "mediumwait.h"
#include "nametext.h"
#include "tlvwindow.h"

#include <QGridLayout>
#include <QMessageBox>

#include <memory>

namespace {

// The message box shows its text through a NameLabel in place of its own label, so that a long
// path wraps and shows whole. The box keeps its own label, hidden, with the same text: the box's
// text, what a screen reader reads of the box and what Ctrl+C copies stay exactly the message.
void showNamesWhole(QMessageBox &box)
{
    auto *own = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const int index = grid && own ? grid->indexOf(own) : -1;
    if (index < 0)
        return; // laid out otherwise than this Qt does: leave the box as it is
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    auto *shown = new NameLabel(box.text(), &box);
    shown->setObjectName(QStringLiteral("talvero_msgbox_label"));
    shown->setFont(box.font());
    grid->addWidget(shown, row, column, rows, columns);
    own->hide();
}

// File and folder names and the system's own words in a message are shown as they are: a message
// box would otherwise take a text that looks like markup for rich text.
QMessageBox *makeProblemBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                            const QString &message)
{
    auto *box = new QMessageBox(icon, title, message, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setFont(defaultFontWithJapanese());
    box->addButton(QStringLiteral("閉じる"), QMessageBox::AcceptRole);
    showNamesWhole(*box);
    return box;
}

} // namespace

void showFileProblem(QWidget *parent, const QString &message)
{
    const std::unique_ptr<QMessageBox> box(
        makeProblemBox(parent, QMessageBox::Warning, QStringLiteral("ファイルエラー"), message));
    box->exec();
}

QMessageBox *showListProblem(QWidget *parent, const QString &message)
{
    QMessageBox *box = makeProblemBox(parent, QMessageBox::Information,
                                      QStringLiteral("フォルダーエラー"), message);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    InputPause::showOnceInputReturns(box);
    return box;
}
