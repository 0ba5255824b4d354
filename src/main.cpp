#include "applicationidentity.h"
#include "mediumcall.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    int code = 0;
    {
        QApplication app(argc, argv);
        setApplicationIdentity();

        TLV_M module;
        TLV01 window(module);
        window.show();
        code = app.exec();
    }
    // The windows and the connection to the window system are gone now, even where a call still
    // waits on a medium: a process whose thread waits on a network filesystem cannot end until it
    // answers, and would leave its windows on screen until then.
    return MediumCall::finishProcess(code);
}
