#include "notices.h"

#include "tlvwindow.h"

#include <QMessageBox>

namespace {

void showProblem(QWidget *parent, QMessageBox::Icon icon, const QString &message)
{
    QMessageBox box(icon, QStringLiteral("Talvero データエディタ"), message, QMessageBox::NoButton,
                    parent);
    box.setFont(defaultFontWithJapanese());
    box.addButton(QStringLiteral("閉じる"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

void showFileProblem(QWidget *parent, const QString &message)
{
    showProblem(parent, QMessageBox::Warning, message);
}

void showListProblem(QWidget *parent, const QString &message)
{
    showProblem(parent, QMessageBox::Information, message);
}
