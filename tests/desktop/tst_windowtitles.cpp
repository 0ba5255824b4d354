#include "applicationidentity.h"
#include "modaldriver.h"
#include "patience.h"
#include "samplesaves.h"
#include "savefixtures.h"
#include "testmain.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Fixtures;

// Every window's title as the window system shows it, after Qt's platform layer has formatted it:
// the test runs on the X11 platform (xcb), on a virtual X server that CTest starts, and reads the
// name properties of each window with xprop, as a window manager, a task switcher or a screen
// reader reads them.
class tst_WindowTitles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowIsTitledWithItsCaption();
};

namespace {

// Undoes xprop's quoting of a text: \" \\ \n and \ooo (octal) for characters it does not print.
QString unquoted(const QString &quoted)
{
    QByteArray bytes;
    const QByteArray text = quoted.toUtf8();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes.append(text[i]);
        } else if (text[i + 1] >= '0' && text[i + 1] <= '7') {
            int value = 0;
            qsizetype end = i + 1;
            for (; end < text.size() && end < i + 4 && text[end] >= '0' && text[end] <= '7'; ++end)
                value = value * 8 + (text[end] - '0');
            bytes.append(char(value));
            i = end - 1;
        } else {
            bytes.append(text[i + 1] == 'n' ? '\n' : text[i + 1]);
            ++i;
        }
    }
    return QString::fromUtf8(bytes);
}

// A text property of a window as the X server holds it, converted to UTF-8 by xprop; a
// description of what went wrong when it cannot be read.
QString xProperty(QWidget *window, const QString &property)
{
    QProcess xprop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(environment);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("-notype"), property});
    if (!xprop.waitForFinished(PatienceMs) || xprop.exitStatus() != QProcess::NormalExit
        || xprop.exitCode() != 0)
        return QStringLiteral("(xprop failed: %1)")
            .arg(QString::fromLocal8Bit(xprop.readAllStandardError()).trimmed());
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const QString prefix = property + QStringLiteral(" = \"");
    if (!line.startsWith(prefix) || !line.endsWith(u'"'))
        return QStringLiteral("(%1)").arg(line);
    return unquoted(line.mid(prefix.size(), line.size() - prefix.size() - 1));
}

} // namespace

void tst_WindowTitles::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs the X11 platform: run through CTest, which starts a virtual X server (Xvfb).");
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("xprop (Debian package x11-utils) is not installed.");
    // As the program does when it starts.
    setApplicationIdentity();
}

void tst_WindowTitles::everyWindowIsTitledWithItsCaption()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("game.sav")), SampleSaves::makeSave(0)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("other.sav")), "not a save"));
    QVERIFY(
        writeFile(dir.filePath(QStringLiteral("short.sav")), SampleSaves::makeSave(0).left(100)));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gone")));

    const QString startDirectory = QDir::currentPath();
    QDir::setCurrent(dir.path());
    TLV_M module;
    module.endProgram = [] { qWarning("the program ended"); };
    TLV01 window(module);
    QVERIFY(showWithLists(window)); // it lists its start folder once it is on screen
    QDir::setCurrent(startDirectory);

    // What the window system shows for each window: its _NET_WM_NAME (what window managers show)
    // and its WM_NAME (what older ones and other X clients read).
    QStringList shown;
    const auto record = [&shown](const QString &which, QWidget *w) {
        for (const QString &property : {QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")})
            shown << QStringLiteral("%1 %2: %3").arg(which, property, xProperty(w, property));
    };
    record(QStringLiteral("TLV01"), &window);

    ModalDriver driver;
    // The notice that the chosen file is not a save.
    driver.expect("TLV07", [&](QWidget *notice) {
        record(QStringLiteral("TLV07"), notice);
        clickButton(notice, "Command1");
    });
    QVERIFY(clickListItem(&window, "File1", "other.sav"));
    clickButton(&window, "Command1");

    // The message that a file cannot be used: here, a save cut short.
    driver.expect("QMessageBox", [&](QWidget *box) {
        record(QStringLiteral("file problem"), box);
        readAndCloseMessageBox(box);
    });
    QVERIFY(clickListItem(&window, "File1", "short.sav"));
    clickButton(&window, "Command1");

    // The message that a folder cannot be listed: here, one removed before it is opened.
    driver.expect("QMessageBox", [&](QWidget *box) {
        record(QStringLiteral("folder problem"), box);
        readAndCloseMessageBox(box);
    });
    const auto gone = control<QListWidget>(&window, QStringLiteral("Dir1"))
                          ->findItems(QStringLiteral("gone"), Qt::MatchEndsWith);
    QCOMPARE(gone.size(), 1);
    QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("gone")));
    QVERIFY(doubleClickListItem(&window, "Dir1", gone.first()->text()));
    QVERIFY(waitForLists(window));

    // The main menu, each of its editors, and the notice that the save is complete.
    driver.expect("TLV02", [&](QWidget *menu) {
        record(QStringLiteral("TLV02"), menu);
        for (const char *button : {"Command1", "Command2", "Command3", "Command4", "Command6"})
            clickButton(menu, button);
        clickButton(menu, "Command5");
    });
    for (const char *editor : {"TLV03", "TLV04", "TLV05", "TLV06"}) {
        driver.expect(editor, [&, editor](QWidget *w) {
            record(QLatin1String(editor), w);
            clickButton(w, "Command2");
        });
    }
    driver.expect("TLV08", [&](QWidget *notice) {
        record(QStringLiteral("TLV08"), notice);
        clickButton(notice, "Command1");
    });
    QVERIFY(clickListItem(&window, "File1", "game.sav"));
    clickButton(&window, "Command1");
    QVERIFY2(driver.allDone(), qPrintable(driver.failures()));

    // The captions of the Parts, character for character; the messages say what they are.
    QStringList expected;
    const QList<std::pair<QString, QString>> captions = {
        {QStringLiteral("TLV01"), QStringLiteral("Talvero データエディタ")},
        {QStringLiteral("TLV07"), QStringLiteral("ファイル選択エラー")},
        {QStringLiteral("file problem"), QStringLiteral("ファイルエラー")},
        {QStringLiteral("folder problem"), QStringLiteral("フォルダーエラー")},
        {QStringLiteral("TLV02"), QStringLiteral("Talvero 変更項目選択")},
        {QStringLiteral("TLV03"), QStringLiteral("司令官選択")},
        {QStringLiteral("TLV04"), QStringLiteral("軍資金変更")},
        {QStringLiteral("TLV05"), QStringLiteral("ストック艦船変更")},
        {QStringLiteral("TLV06"), QStringLiteral("兵器技術レベル変更")},
        {QStringLiteral("TLV08"), QStringLiteral("セーブ完了")},
    };
    for (const auto &[which, caption] : captions)
        for (const QString &property : {QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")})
            expected << QStringLiteral("%1 %2: %3").arg(which, property, caption);
    QStringList wrong;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (shown.value(i) != expected[i])
            wrong << QStringLiteral("shown   %1\nwanted  %2").arg(shown.value(i), expected[i]);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(u'\n' + wrong.join(u'\n')));
    QCOMPARE(shown.size(), expected.size());
}

TALVERO_TEST_MAIN(tst_WindowTitles)
#include "tst_windowtitles.moc"
