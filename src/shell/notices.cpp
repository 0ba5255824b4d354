#include "notices.h"

#include "tlvwindow.h"

#include <QMessageBox>

namespace {

// File and folder names and the system's own words in a message are shown as they are: a message
// box would otherwise take a text that looks like markup for rich text.
void showProblem(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                 const QString &message)
{
    QMessageBox box(icon, title, message, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setFont(defaultFontWithJapanese());
    box.addButton(QStringLiteral("閉じる"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

void showFileProblem(QWidget *parent, const QString &message)
{
    showProblem(parent, QMessageBox::Warning, QStringLiteral("ファイルエラー"), message);
}

void showListProblem(QWidget *parent, const QString &message)
{
    showProblem(parent, QMessageBox::Information, QStringLiteral("フォルダーエラー"), message);
}
