#include "patience.h"
#include "placelisting.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The rules of the listing behind the file selection window, without a window: sequences of
// choices, silences, late answers and the user moving on, each with what the window is told.
class tst_PlaceListing : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
};

namespace {

using Answer = PlaceListing::Answer;

// Places that answer only when the test says, with a listing or an error. Each read gives no sign
// of life meanwhile, as a share that does not answer.
class ScriptedPlaces
{
public:
    ~ScriptedPlaces() { answerEveryRead(); }

    PlaceListing::Reader reader()
    {
        return [shared = m_shared](const PlaceListing::Choice &choice, const QString &,
                                   MediumProgress *) {
            std::unique_lock lock(shared->mutex);
            ++shared->reads;
            const QString place = choice.directory;
            shared->given.wait(lock, [&] { return shared->answers.contains(place); });
            const Answer answer = shared->answers.take(place);
            ++shared->answered;
            return answer;
        };
    }

    // Lets the read of `place` answer, and waits until its answer has reached the event loop
    // and been handled.
    void answer(const QString &place, bool listed)
    {
        Answer answer;
        if (listed) {
            answer.listing.directory = place;
            answer.listing.entries.append({place, place, 0, true});
        } else {
            answer.listing.reason = QStringLiteral("フォルダー %1 を読み込めません。").arg(place);
        }
        const int answeredBefore = answeredCount();
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->answers.insert(place, answer);
        }
        m_shared->given.notify_all();
        if (!QTest::qWaitFor([&] { return answeredCount() > answeredBefore; }, PatienceMs))
            QTest::qFail("the read never answered", __FILE__, __LINE__);
        // The thread hands the answer over just after; it is then handled in the next turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    int reads() const
    {
        const std::lock_guard lock(m_shared->mutex);
        return m_shared->reads;
    }

private:
    int answeredCount() const
    {
        const std::lock_guard lock(m_shared->mutex);
        return m_shared->answered;
    }

    // Reads still waiting when the test ends are let go with nothing.
    void answerEveryRead()
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            for (const QString &place : {QStringLiteral("A"), QStringLiteral("B")})
                m_shared->answers.insert(place, {});
        }
        m_shared->given.notify_all();
    }

    struct Shared
    {
        mutable std::mutex mutex;
        std::condition_variable given;
        QHash<QString, Answer> answers;
        int reads = 0;
        int answered = 0;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// The silence time of the rows where a place is said silent, but for the two that pin the
// promised one.
constexpr int FastSilenceMs = 100;
// The silence time of the rows where no place is to be said silent: longer than any row runs.
constexpr int NeverSilentMs = 10 * PatienceMs;

} // namespace

void tst_PlaceListing::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<int>("reads");
    // The rules hold whatever the silence time; the rows that pin the promised 3 s use it, the
    // others a short one, so that the table runs in moments.
    QTest::addColumn<int>("silenceMs");

    // Steps: "choose P", "silence" (waits until the place is said not to answer), "wait MS",
    // "list P" and "fail P" (P answers with a listing or an error), "leave" (the user confirms a
    // file shown).
    QTest::newRow("answered in time")
        << QStringList{"choose A", "list A"} << QStringList{"listed A"} << 1 << NeverSilentMs;
    QTest::newRow("answered after it was said not to")
        << QStringList{"choose A", "silence", "list A"}
        << QStringList{"silent フォルダー A", "silence over", "listed A"} << 1 << FastSilenceMs;
    QTest::newRow("failed after it was said not to answer")
        << QStringList{"choose A", "silence", "fail A"}
        << QStringList{"silent フォルダー A", "silence over",
                       "not listed フォルダー A を読み込めません。"}
        << 1 << FastSilenceMs;
    QTest::newRow("left after its silence, then failed")
        << QStringList{"choose A", "silence", "leave", "fail A"}
        << QStringList{"silent フォルダー A", "silence over"} << 1 << FastSilenceMs;
    QTest::newRow("left after its silence, then listed")
        << QStringList{"choose A", "silence", "leave", "list A"}
        << QStringList{"silent フォルダー A", "silence over"} << 1 << FastSilenceMs;
    QTest::newRow("left before its silence")
        << QStringList{"choose A", "leave", "wait past the silence", "list A"} << QStringList{} << 1
        << FastSilenceMs;
    QTest::newRow("replaced by another choice")
        << QStringList{"choose A", "choose B", "list A", "list B"} << QStringList{"listed B"} << 2
        << NeverSilentMs;
    QTest::newRow("chosen again, waits for the same read")
        << QStringList{"choose A", "choose B", "choose A", "list B", "list A"}
        << QStringList{"listed A"} << 2 << NeverSilentMs;
    // The promise: a place is called silent after 3 s without an answer, not before, not later.
    QTest::newRow("answered just inside the 3 s, never called silent")
        << QStringList{"choose A", "wait 2500", "list A"} << QStringList{"listed A"} << 1
        << PlaceListing::SilenceMs;
    QTest::newRow("silent just past the 3 s, called so")
        << QStringList{"choose A", "wait 3500", "leave", "list A"}
        << QStringList{"silent フォルダー A", "silence over"} << 1 << PlaceListing::SilenceMs;
    QTest::newRow("another choice after a silence")
        << QStringList{"choose A", "silence", "choose B", "list B", "list A"}
        << QStringList{"silent フォルダー A", "silence over", "listed B"} << 2 << FastSilenceMs;
}

void tst_PlaceListing::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    QFETCH(int, reads);
    QFETCH(int, silenceMs);

    ScriptedPlaces places;
    PlaceListing listing(places.reader(), silenceMs, nullptr);
    QStringList said;
    connect(&listing, &PlaceListing::listed, this,
            [&](const FileBrowsing::Listing &shown, const PlaceListing::Choice &choice) {
                QCOMPARE(shown.directory, choice.directory);
                said << QStringLiteral("listed ") + shown.directory;
            });
    connect(&listing, &PlaceListing::notListed, this,
            [&](const QString &message) { said << QStringLiteral("not listed ") + message; });
    connect(&listing, &PlaceListing::silent, this, [&](const QString &message) {
        said << QStringLiteral("silent ") + message.section(u' ', 0, 1);
    });
    connect(&listing, &PlaceListing::silenceOver, this,
            [&] { said << QStringLiteral("silence over"); });

    for (const QString &step : std::as_const(steps)) {
        const QString place = step.section(u' ', -1);
        if (step.startsWith(QStringLiteral("choose"))) {
            listing.chooseFolder(place, QStringLiteral("/"));
        } else if (step == QStringLiteral("silence")) {
            QElapsedTimer waited;
            waited.start();
            QSignalSpy silent(&listing, &PlaceListing::silent);
            QVERIFY(silent.wait(silenceMs + PatienceMs));
            // Not before its time, counted from the choice (a coarse timer may fire a little
            // early).
            QVERIFY2(waited.elapsed() >= silenceMs * 9 / 10,
                     qPrintable(QString::number(waited.elapsed())));
            QVERIFY(!listing.isWaiting());
        } else if (step == QStringLiteral("wait past the silence")) {
            QTest::qWait(silenceMs * 2);
        } else if (step.startsWith(QStringLiteral("wait "))) {
            QTest::qWait(place.toInt());
        } else if (step.startsWith(QStringLiteral("list"))) {
            places.answer(place, true);
        } else if (step.startsWith(QStringLiteral("fail"))) {
            places.answer(place, false);
        } else if (step == QStringLiteral("leave")) {
            listing.leave();
            QVERIFY(!listing.isWaiting());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
    }
    QCOMPARE(said, told);
    QCOMPARE(places.reads(), reads);
}

TALVERO_GUILESS_TEST_MAIN(tst_PlaceListing)
#include "tst_placelisting.moc"
