// Times the stock-ship window inside one process: opening it on a loaded save until its first
// frame is drawn, closing it, and turning its pages with clicks on the page buttons until the
// new page is drawn. Prints the median of each in milliseconds, as wall time and as the CPU time
// of the program's thread; on a busy machine the wall time also holds the waits for a processor.
#include "samplesaves.h"
#include "savefile.h"
#include "tlv05.h"
#include "tlv_m.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int PageCount = 10;
constexpr int RowsPerPage = 15;
constexpr int WaitLimitMs = 5000;

// Watches every event of the application from its creation on. wait() runs the event loop until
// an event that `matches` has been seen and handled, returning at once if it has been already.
class EventWaiter : public QObject
{
public:
    explicit EventWaiter(std::function<bool(QObject *, QEvent *)> matches)
        : m_matches(std::move(matches))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool wait()
    {
        if (m_seen)
            return true;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        limit.start(WaitLimitMs);
        m_loop.exec();
        return m_seen;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && m_matches(watched, event)) {
            m_seen = true;
            // Queued behind the handling of this event, so that its painting is done first.
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QObject *, QEvent *)> m_matches;
    QEventLoop m_loop;
    bool m_seen = false;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time and thread CPU time from start() to stop(), in milliseconds.
class Stopwatch
{
public:
    void start()
    {
        m_cpuStart = threadCpuMs();
        m_wall.start();
    }
    void stop()
    {
        m_wallMs = double(m_wall.nsecsElapsed()) / 1e6;
        m_cpuMs = threadCpuMs() - m_cpuStart;
    }
    double wallMs() const { return m_wallMs; }
    double cpuMs() const { return m_cpuMs; }

private:
    QElapsedTimer m_wall;
    double m_cpuStart = 0;
    double m_wallMs = 0;
    double m_cpuMs = 0;
};

struct Times
{
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(const Stopwatch &watch)
    {
        wall.push_back(watch.wallMs());
        cpu.push_back(watch.cpuMs());
    }
};

struct Summary
{
    double median = 0;
    double fastest = 0;
    double slowest = 0;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

int fail(const QString &message)
{
    QTextStream(stderr) << message << '\n';
    return 1;
}

// Opens the window and waits until its first frame is drawn; nullptr if it never is.
TLV05 *openWindow(TLV_M &module)
{
    TLV05 *window = nullptr;
    EventWaiter exposed([&window](QObject *watched, QEvent *event) {
        return event->type() == QEvent::Expose && window && watched == window->windowHandle()
               && window->windowHandle()->isExposed();
    });
    window = new TLV05(module, nullptr);
    window->show();
    if (!exposed.wait()) {
        delete window;
        return nullptr;
    }
    return window;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/talvero/talvero.svg")));

    int runs = 50;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--runs"))
        runs = std::max(1, arguments.at(2).toInt());
    else if (arguments.size() != 1)
        return fail(QStringLiteral("usage: bench_tlv05 [--runs N]"));

    // A chapter 3 save, loaded as the main menu loads it.
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("chapter3.sav"));
    QFile file(path);
    if (!directory.isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(SampleSaves::makeSave(3)) != SampleSaves::SampleSize)
        return fail(QStringLiteral("cannot write the sample save"));
    file.close();
    TLV_M module;
    module.state.SaveFilePath = path;
    if (const FileOutcome result = loadSave(path, module.state, module.loadedFile); !result.ok())
        return fail(fileMessage(path, result));

    // Open and close: one run first that is not counted, for the fonts and the style to load.
    Times openTimes;
    Times closeTimes;
    for (int run = 0; run <= runs; ++run) {
        Stopwatch opening;
        opening.start();
        TLV05 *window = openWindow(module);
        opening.stop();
        if (!window)
            return fail(QStringLiteral("the stock-ship window was not exposed"));
        Stopwatch closing;
        closing.start();
        window->close();
        delete window;
        closing.stop();
        if (run > 0) {
            openTimes.add(opening);
            closeTimes.add(closing);
        }
        QCoreApplication::processEvents();
    }

    // Page turns: each click goes to the next page, and the time runs until the window has
    // handled the update that the new page asks for.
    TLV05 *window = openWindow(module);
    if (!window)
        return fail(QStringLiteral("the stock-ship window was not exposed"));
    auto *firstNumber = window->findChild<QLabel *>(QStringLiteral("Label1_0"));
    if (!firstNumber)
        return fail(QStringLiteral("the window has no Label1_0"));
    PaintCounter numberPaints(firstNumber);
    Times pageTimes;
    for (int run = 0; run <= runs; ++run) {
        const int page = (run + 1) % PageCount;
        auto *option = window->findChild<QRadioButton *>(QStringLiteral("Option1_%1").arg(page));
        if (!option)
            return fail(QStringLiteral("the window has no Option1_%1").arg(page));
        const int paintsBefore = numberPaints.count;
        EventWaiter drawn([window](QObject *watched, QEvent *event) {
            return watched == window
                   && (event->type() == QEvent::UpdateRequest
                       || event->type() == QEvent::UpdateLater);
        });
        Stopwatch turning;
        turning.start();
        QTest::mouseClick(option, Qt::LeftButton);
        if (!drawn.wait())
            return fail(QStringLiteral("page %1 was never drawn").arg(page));
        turning.stop();
        // The clock must have covered the new page being drawn, not only the click.
        if (firstNumber->text() != QString::number(page * RowsPerPage + 1)
            || numberPaints.count == paintsBefore)
            return fail(QStringLiteral("page %1 was not shown when the clock stopped").arg(page));
        if (run > 0)
            pageTimes.add(turning);
    }
    window->close();
    delete window;

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(3);
    const auto print = [&out](const char *name, const Times &times) {
        const Summary wall = summarise(times.wall);
        const Summary cpu = summarise(times.cpu);
        out << name << " median_ms " << wall.median << " cpu_median_ms " << cpu.median << " min_ms "
            << wall.fastest << " max_ms " << wall.slowest << " runs "
            << qsizetype(times.wall.size()) << '\n';
    };
    print("open", openTimes);
    print("close", closeTimes);
    print("page", pageTimes);
    return 0;
}
