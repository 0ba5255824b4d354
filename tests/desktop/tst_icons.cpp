#include "applicationidentity.h"
#include "modaldriver.h"
#include "patience.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The program's icons show on every desktop: drawn from the SVG files where Qt reads SVG, from
// their PNG renditions where it does not (as in the Windows build).
class tst_Icons : public QObject
{
    Q_OBJECT

private slots:
    void windowAndFolderIconsShow();
    void pngRenditionsHaveTheirSizes_data();
    void pngRenditionsHaveTheirSizes();
};

namespace {

// Whether the icon draws anything at this size: a missing icon gives a null or blank pixmap.
bool drawsSomething(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

void tst_Icons::windowAndFolderIconsShow()
{
    qInfo("SVG support: %s", QImageReader::supportedImageFormats().contains("svg") ? "yes" : "no");
    setApplicationIdentity();
    QVERIFY(drawsSomething(QApplication::windowIcon(), 32));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("saves")));
    const QString start = QDir::currentPath();
    QDir::setCurrent(dir.path());
    TLV_M module;
    TLV01 window(module);
    QVERIFY(showWithLists(window)); // it lists its start folder once it is on screen
    QDir::setCurrent(start);

    for (const int size : {16, 32})
        QVERIFY2(drawsSomething(window.windowIcon(), size), qPrintable(QString::number(size)));
    const auto *directories = control<QListWidget>(&window, "Dir1");
    QVERIFY(directories->count() >= 2);
    for (int i = 0; i < directories->count(); ++i) {
        const QListWidgetItem *item = directories->item(i);
        QVERIFY2(drawsSomething(item->icon(), 16), qPrintable(item->text()));
    }
}

void tst_Icons::pngRenditionsHaveTheirSizes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    const QStringList renditions
        = QDir(QStringLiteral(":/talvero")).entryList({QStringLiteral("*.png")});
    for (const QString &svg :
         QDir(QStringLiteral(":/talvero")).entryList({QStringLiteral("*.svg")})) {
        const QString name = QFileInfo(svg).completeBaseName();
        const QStringList own = renditions.filter(QRegularExpression(
            QStringLiteral("^%1-\\d+\\.png$").arg(QRegularExpression::escape(name))));
        QVERIFY2(own.size() >= 2, qPrintable(svg + QStringLiteral(" has no PNG renditions")));
        for (const QString &png : own)
            QTest::newRow(qPrintable(png))
                << png << png.section(u'-', -1).section(u'.', 0, 0).toInt();
    }
}

void tst_Icons::pngRenditionsHaveTheirSizes()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    const QImage image(QStringLiteral(":/talvero/") + file);
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(drawsSomething(QIcon(QPixmap::fromImage(image)), size));
}

TALVERO_TEST_MAIN(tst_Icons)
#include "tst_icons.moc"
