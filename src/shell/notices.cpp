#include "notices.h"

#include <QMessageBox>

void showFileProblem(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Talvero データエディタ"), message,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("FileProblem"));
    box.addButton(QStringLiteral("閉じる"), QMessageBox::AcceptRole);
    box.exec();
}
