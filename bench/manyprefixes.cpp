// A player who has run many Windows games through Proton: Steam's own library holds PREFIXES
// prefixes, four in five with the game's manifest. Starts the file selection window in that home
// and times, on the interface thread, its longest pause (the longest time between two turns of its
// event loop) from the window's first frame until every prefix is in the drive list, and how long
// that took.
//
//   bench_manyprefixes PREFIXES
//
// Prints "pause MS" and "listed MS".
#include "filebrowsing.h"
#include "prefixhome.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

bool makeHome(const QString &home, int prefixes)
{
    const QString steamApps = home + QStringLiteral("/.local/share/Steam/steamapps");
    for (int i = 0; i < prefixes; ++i) {
        const QString id = QString::number(2000100 + i);
        if (!makePrefix(steamApps + QStringLiteral("/compatdata/%1/pfx").arg(id)))
            return false;
        if (i % 5 != 4
            && !writeFile(steamApps + QStringLiteral("/appmanifest_%1.acf").arg(id),
                          "\"AppState\" { \"name\" \"Game " + id.toUtf8() + "\" }"))
            return false;
    }
    return true;
}

int fail(const QString &why)
{
    QTextStream(stderr) << why << '\n';
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int prefixes = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    QTemporaryDir home;
    if (!home.isValid() || !makeHome(home.path(), prefixes))
        return fail(QStringLiteral("the home could not be made"));
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("WINEPREFIX");
    QDir::setCurrent(home.path());

    TLV_M module;
    module.endProgram = [] {};
    TLV01 window(module);
    auto *drives = window.findChild<QComboBox *>(QStringLiteral("Drive1"));
    if (!drives)
        return fail(QStringLiteral("the window has no drive list"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return fail(QStringLiteral("the window was not shown"));

    // A timer that fires at every turn of the event loop measures the gaps between the turns.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    beat.start(1);
    // Waited for in an event loop of its own: QTest::qWaitFor sleeps between its looks, which would
    // count as pauses.
    const qsizetype expected = FileBrowsing::volumes().size() + prefixes;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (drives->count() >= expected)
            loop.quit();
    });
    look.start(5);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    const bool listed = drives->count() >= expected;
    const qint64 took = clock.nsecsElapsed();
    beat.stop();
    if (!listed)
        return fail(
            QStringLiteral("%1 of %2 drives were listed").arg(drives->count()).arg(expected));
    QTextStream(stdout) << "pause " << longest / 1e6 << "\nlisted " << took / 1e6 << '\n';
    return 0;
}
