// Starts as the editor does and ends as soon as its first window is on screen.
#include "firstexpose.h"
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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/talvero/talvero.svg")));

    TLV_M module;
    TLV01 window(module);
    QuitWhenExposed quit(&window);
    window.show();
    return app.exec();
}
