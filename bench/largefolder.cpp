// Times the file selection window on a folder of 100 000 saves (or as many subfolders, with
// "folders"): until its first frame is drawn, and until its lists are filled, and the longest
// time the interface thread did not answer (the longest gap between the ticks of a 5 ms timer)
// until three seconds after the lists were filled, so that the lists' layout after their rows
// are added is counted too. Prints "drawn MS", "listed MS" and "longest-pause MS".
//
//   bench_largefolder [COUNT] [saves|folders]
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// How long the lists are watched once filled: their layout follows.
constexpr qint64 SettleMs = 3000;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const bool folders = argc > 2 && QByteArray(argv[2]) == "folders";
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.path());
    for (int i = 0; i < count; ++i) {
        if (folders) {
            if (::mkdir((path + '/' + QByteArray::number(i)).constData(), 0755) != 0)
                return 1;
            continue;
        }
        const QByteArray name = path + '/' + QByteArray::number(i) + ".sav";
        const int descriptor = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (descriptor == -1)
            return 1;
        ::close(descriptor);
    }
    QDir::setCurrent(folder.path());

    QElapsedTimer clock;
    clock.start();
    qint64 drawn = -1;
    qint64 listed = -1;
    qint64 lastTick = 0;
    qint64 longestPause = 0;
    TLV_M module;
    module.endProgram = [] {};
    TLV01 window(module);
    window.show();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestPause = std::max(longestPause, now - lastTick);
        lastTick = now;
        if (drawn < 0 && window.windowHandle() && window.windowHandle()->isExposed())
            drawn = now;
        if (listed < 0 && !window.isListing())
            listed = now;
        if (listed >= 0 && now - listed >= SettleMs)
            QCoreApplication::quit();
    });
    lastTick = clock.elapsed();
    ticks.start(5);
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });
    const int code = QApplication::exec();
    out << "drawn " << drawn << "\nlisted " << listed << "\nlongest-pause " << longestPause << '\n';
    return code;
}
