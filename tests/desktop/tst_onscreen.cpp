// What the screen shows of the file selection window is what the window holds, as a player sees
// it: after the main menu, the not-a-save notice or a save has come and gone, another save chosen
// by mouse or by keyboard shows on the screen at once. The window is captured from the screen and
// compared with the window painted afresh now; they must be alike.
//
// It runs on a real window system: under Wine (the Windows program, at the DPI of the prefix it is
// given) and on a virtual X server.
#include "modaldriver.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

using namespace Fixtures;

namespace {

// The window's inside as the screen shows it, in device pixels.
QImage shownOnScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    const QPoint onScreen = window->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    return screen->grabWindow(0, onScreen.x(), onScreen.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The window's inside once the screen has stopped changing: the same in three looks in a row, a
// tenth of a second apart, while the window goes on taking its events.
QImage settledOnScreen(QWidget *window)
{
    QImage last = shownOnScreen(window);
    for (int same = 1, looks = 0; same < 3 && looks < 30; ++looks) {
        QTest::qWait(100);
        QImage now = shownOnScreen(window);
        same = now == last ? same + 1 : 1;
        last = std::move(now);
    }
    return last;
}

// Along the edges of the window's controls, a band of device pixels on either side: where Qt, at
// a fractional scale, draws a control's frame a pixel apart when it paints the control alone than
// when it paints the window whole, and leaves the other line standing. What a control shows
// within is compared whole.
QImage edgesOfControls(QWidget *window)
{
    const qreal scale = window->devicePixelRatio();
    const int band = qCeil(scale);
    QImage edges(window->size() * scale, QImage::Format_Grayscale8);
    edges.fill(0);
    QPainter painter(&edges);
    const auto controls = window->findChildren<QWidget *>();
    for (const QWidget *control : controls) {
        if (control->isWindow() || !control->isVisibleTo(window))
            continue;
        const QRectF logical(control->mapTo(window, QPoint(0, 0)), control->size());
        const QRect onScreen
            = QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect();
        const QRegion ring = QRegion(onScreen.adjusted(-band, -band, band, band))
                             - QRegion(onScreen.adjusted(band, band, -band, -band));
        for (const QRect &part : ring)
            painter.fillRect(part, Qt::white);
    }
    return edges;
}

// The window's inside as the screen shows it, and as it shows it once the window has painted
// itself whole afresh; and the edges of its controls.
struct Pictures
{
    QImage shown;
    QImage painted;
    QImage edges;
};

Pictures picturesOf(QWidget *window)
{
    Pictures pictures;
    pictures.shown = settledOnScreen(window);
    window->repaint();
    pictures.painted = settledOnScreen(window);
    pictures.edges = edgesOfControls(window);
    return pictures;
}

bool near(QRgb a, QRgb b)
{
    constexpr int Tolerance = 16;
    return qAbs(qRed(a) - qRed(b)) <= Tolerance && qAbs(qGreen(a) - qGreen(b)) <= Tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= Tolerance;
}

// How many pixels of `picture`, off the edges of controls, have no colour near theirs within a
// pixel of them in `other`. At a fractional scale Qt draws a dotted focus frame a pixel apart
// when it paints a part of a window than when it paints it whole; a text, a highlight or a frame
// that is not there at all still counts.
qsizetype pixelsWithoutLike(const QImage &picture, const QImage &other, const QImage &edges)
{
    qsizetype unlike = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (edges.valid(x, y) && qGray(edges.pixel(x, y)) != 0)
                continue;
            const QRgb colour = picture.pixel(x, y);
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const QPoint at(x + dx, y + dy);
                    found = other.valid(at) && near(colour, other.pixel(at));
                }
            }
            unlike += !found;
        }
    }
    return unlike;
}

// How many pixels the screen shows otherwise than the window paints them, or paints otherwise
// than the screen shows them; -1 when the two pictures are not even of one size.
qsizetype pixelsUnlike(const Pictures &pictures)
{
    if (pictures.shown.size() != pictures.painted.size())
        return -1;
    return pixelsWithoutLike(pictures.shown, pictures.painted, pictures.edges)
           + pixelsWithoutLike(pictures.painted, pictures.shown, pictures.edges);
}

} // namespace

class tst_OnScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void showsTheChoiceAfterEachWindow_data();
    void showsTheChoiceAfterEachWindow();

private:
    // Whether the screen shows what the window paints once it has settled; when not, the two
    // pictures are saved in the temporary folder and what differs is said.
    bool screenShowsTheWindow();
    void chooseByKeyboard(const QString &name);

    QTemporaryDir m_dir;
    QString m_startedIn;
    TLV_M m_module;
    std::unique_ptr<TLV01> m_window;
};

void tst_OnScreen::initTestCase()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("the offscreen platform has no screen to look at: run on a window system");
    QVERIFY(m_dir.isValid());
    const QByteArray save = SampleSaves::makeSave(0);
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("GAME1.SAV")), save));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("GAME2.SAV")), save));
    QByteArray other = save;
    other.replace(0, 10, "NOT A SAVE");
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("OTHER.SAV")), other));
    m_startedIn = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    qInfo("screen: %s, %.2f device pixels to a pixel",
          qPrintable(QGuiApplication::primaryScreen()->name()),
          QGuiApplication::primaryScreen()->devicePixelRatio());
}

void tst_OnScreen::init()
{
    m_module = TLV_M{};
    m_module.endProgram = [] { QFAIL("the program must not end"); };
    m_window = std::make_unique<TLV01>(m_module);
    QVERIFY(showWithLists(*m_window));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get(), PatienceMs));
}

void tst_OnScreen::cleanup()
{
    m_window.reset();
}

void tst_OnScreen::cleanupTestCase()
{
    QDir::setCurrent(m_startedIn);
}

bool tst_OnScreen::screenShowsTheWindow()
{
    const Pictures pictures = picturesOf(m_window.get());
    const qsizetype unlike = pixelsUnlike(pictures);
    const bool alike = unlike == 0;
    if (!alike) {
        const QString stem = QStringLiteral("%1/onscreen-%2")
                                 .arg(QDir::tempPath(), QLatin1String(QTest::currentDataTag()));
        pictures.shown.save(stem + QStringLiteral("-shown.png"));
        pictures.painted.save(stem + QStringLiteral("-painted.png"));
        qWarning("the screen shows %lld pixels otherwise than the window paints them "
                 "(%dx%d shown, %dx%d painted; saved as %s-*.png)",
                 qint64(unlike), pictures.shown.width(), pictures.shown.height(),
                 pictures.painted.width(), pictures.painted.height(), qPrintable(stem));
    }
    return alike;
}

// From the button that has the focus back to the file list, and down to the save, as a player
// does with Shift+Tab and the arrow keys.
void tst_OnScreen::chooseByKeyboard(const QString &name)
{
    auto *files = control<QListWidget>(m_window.get(), "File1");
    for (int step = 0; step < 5 && QApplication::focusWidget() != files; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), files);
    const QList<QListWidgetItem *> found = files->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    const int target = files->row(found.first());
    for (int step = 0; step < files->count() && files->currentRow() != target; ++step)
        QTest::keyClick(files, files->currentRow() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(files->currentRow(), target);
}

void tst_OnScreen::showsTheChoiceAfterEachWindow_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("window"); // what ＯＫ！ opens, and what is done there
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("main menu, then the mouse") << "GAME1.SAV"
                                               << "TLV02" << false;
    QTest::newRow("main menu, then the keyboard") << "GAME1.SAV"
                                                  << "TLV02" << true;
    QTest::newRow("not-a-save notice") << "OTHER.SAV"
                                       << "TLV07" << false;
    QTest::newRow("a save") << "GAME1.SAV"
                            << "save" << false;
}

void tst_OnScreen::showsTheChoiceAfterEachWindow()
{
    QFETCH(QString, first);
    QFETCH(QString, window);
    QFETCH(bool, byKeyboard);
    QWidget *w = m_window.get();
    QVERIFY(clickListItem(w, "File1", first));

    if (window == QLatin1String("save")) {
        const FundsSaved saved = confirmAndSaveFunds(w, 4321);
        QVERIFY2(saved.allDone, qPrintable(saved.failures));
    } else {
        ModalDriver driver;
        driver.expect(window, [&](QWidget *modal) {
            clickButton(modal, window == QLatin1String("TLV02") ? "Command5" : "Command1");
        });
        clickButton(w, "Command1");
        QVERIFY2(driver.allDone(), qPrintable(driver.failures()));
    }
    // Windows gives the window back its activation; an X server with no window manager leaves
    // that to the player's click.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w, PatienceMs));

    if (byKeyboard)
        chooseByKeyboard(QStringLiteral("GAME2.SAV"));
    else
        QVERIFY(clickListItem(w, "File1", QStringLiteral("GAME2.SAV")));
    QVERIFY(control<QLabel>(w, "Label2")->text().endsWith(QStringLiteral("GAME2.SAV")));
    QVERIFY(screenShowsTheWindow());
}

TALVERO_TEST_MAIN(tst_OnScreen)
#include "tst_onscreen.moc"
