#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("タルヴェロセーブデータエディタ"));
    QApplication::setApplicationDisplayName(QStringLiteral("Talvero データエディタ"));
    QApplication::setApplicationVersion(QStringLiteral(TALVERO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("jp.talvero.DataEditor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/talvero/talvero.svg")));

    TLV_M module;
    TLV01 window(module);
    window.show();
    return app.exec();
}
