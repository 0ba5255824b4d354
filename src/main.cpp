#include "applicationidentity.h"
#include "mediumcall.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();

    TLV_M module;
    TLV01 window(module);
    window.show();
    return MediumCall::finishProcess(app.exec());
}
