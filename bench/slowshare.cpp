// Times the file selection window on a network share that answers every call late: a folder of
// the faulty filesystem of the tests whose every request waits LATENCY_MS before it is served. The
// share holds five saves and two folders. Measured in one process, on its interface thread:
//
//   start   the window made in the share's root as the start folder, until its lists are filled
//   drive   the share chosen in the drive list, until its lists are filled
//   folder  a folder of the share opened in the folder list, until its lists are filled
//
// Each line gives the wall time in milliseconds, the requests the share served meanwhile and
// whether the window said meanwhile that the share does not answer (a message it takes away when
// the lists come).
//
//   bench_slowshare LATENCY_MS
#include "faultfs.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

struct Step
{
    qint64 ms = -1;
    int requests = 0;
    bool calledSilent = false;
};

// Waits until the window lists `directory`; notes any message box meanwhile, which closes by
// itself when the lists come.
Step timeUntilListed(TLV01 &window, FaultFs &share, const QString &directory,
                     const std::function<void()> &act)
{
    Step step;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&step] {
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            step.calledSilent = true;
    });
    watch.start(10);
    const int requestsBefore = share.requests();
    QElapsedTimer clock;
    clock.start();
    act();
    if (QTest::qWaitFor(
            [&] { return !window.isListing() && window.currentDirectory() == directory; }, 120000))
        step.ms = clock.elapsed();
    step.requests = share.requests() - requestsBefore;
    return step;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: bench_slowshare LATENCY_MS\n";
        return 2;
    }
    const int latency = QByteArray(argv[1]).toInt();
    QString whyNot;
    if (!FaultFs::available(&whyNot)) {
        err << "no FUSE filesystem can be mounted here: " << whyNot << '\n';
        return 1;
    }
    QTemporaryDir backing;
    for (int i = 0; i < 5; ++i) {
        QFile save(backing.filePath(QStringLiteral("game%1.sav").arg(i)));
        if (!save.open(QIODevice::WriteOnly))
            return 1;
    }
    QDir(backing.path()).mkpath(QStringLiteral("saves/chapter1"));
    QDir(backing.path()).mkpath(QStringLiteral("old"));
    FaultFs share;
    QString error;
    if (!share.mount(backing.path(), &error)) {
        err << error << '\n';
        return 1;
    }
    const QString root = share.mountPoint();
    const QString startDirectory = QDir::currentPath();
    QDir::setCurrent(root);
    share.answerLate(latency);

    TLV_M module;
    module.endProgram = [] {};
    std::unique_ptr<TLV01> window;
    // The start folder: the window is made there.
    Step started;
    {
        const int requestsBefore = share.requests();
        QElapsedTimer clock;
        clock.start();
        window = std::make_unique<TLV01>(module);
        window->show();
        started = timeUntilListed(*window, share, root, [] {});
        started.ms = clock.elapsed();
        started.requests = share.requests() - requestsBefore;
    }
    QDir::setCurrent(startDirectory);
    // Away to the root drive, then the share chosen again.
    auto *drives = window->findChild<QComboBox *>(QStringLiteral("Drive1"));
    drives->setCurrentIndex(drives->findData(QDir::rootPath()));
    if (!QTest::qWaitFor([&] { return !window->isListing(); }, 120000)) {
        err << "the root drive was not listed\n";
        return 1;
    }
    const Step drive = timeUntilListed(*window, share, root,
                                       [&] { drives->setCurrentIndex(drives->findData(root)); });
    auto *folders = window->findChild<QListWidget *>(QStringLiteral("Dir1"));
    const Step folder = timeUntilListed(*window, share, root + QStringLiteral("/saves"), [&] {
        const auto lines = folders->findItems(QStringLiteral("saves"), Qt::MatchExactly);
        if (!lines.isEmpty())
            emit folders->itemActivated(lines.first());
    });
    window.reset();
    share.unmount();
    for (const auto &[name, step] :
         {std::pair{"start", started}, {"drive", drive}, {"folder", folder}})
        out << name << ' ' << step.ms << ' ' << step.requests << ' '
            << (step.calledSilent ? "silent-message" : "no-message") << '\n';
    return started.ms < 0 || drive.ms < 0 || folder.ms < 0 ? 1 : 0;
}
