#include "desktopscenes.h"
#include "filebrowsing.h"
#include "mediumwait.h"
#include "modaldriver.h"
#include "patience.h"

#include "samplesaves.h"
#include "savefixtures.h"
#include "saveformat.h"
#include "shiptypecatalogue.h"
#include "tlv01.h"
#include "tlv02.h"
#include "tlv03.h"
#include "tlv04.h"
#include "tlv05.h"
#include "tlv06.h"
#include "tlv07.h"
#include "tlv08.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <limits>

namespace {

// The program keeps a path of any length. The scenes show a long one of the kind Windows players
// have: as long as plain Windows calls take, MAX_PATH (260) less its terminating NUL. A path of
// full-width characters takes twice the room: the path label holds about 230 of them at its
// smallest size, so the Japanese scene's path is shorter.
constexpr int LongPath = 259;
constexpr int LongJapanesePath = 200;
// A path of kanji alone, as long as a Windows path may be but for its drive and file name.
constexpr int LongKanjiPath = 250;

// A directory below `base`, made of repeated `component`s, in which the file `fileName` has a
// path of exactly `length` characters.
QString deepDirectory(const QString &base, const QString &component, const QString &fileName,
                      int length)
{
    QString directory = base;
    const auto room = [&] { return length - int(directory.size() + 1 + fileName.size()); };
    while (room() >= component.size() + 1)
        directory += u'/' + component;
    if (room() >= 2)
        directory += u'/' + component.left(room() - 1);
    return directory;
}

// Where a Steam Deck keeps the game's saves, inside the Wine prefix that Proton makes for it.
const QString SteamDeckSaves
    = QStringLiteral("home/deck/.local/share/Steam/steamapps/compatdata/2000100/pfx/drive_c/users/"
                     "steamuser/AppData/Local/Talvero Fleet Command/SAVE");

// The window started in the directory, which holds the one save `fileName`.
bool openTlv01In(Scene &scene, const QString &directory, const QString &fileName)
{
    if (!QDir().mkpath(directory)
        || !Fixtures::writeFile(directory + u'/' + fileName, SampleSaves::makeSave(0)))
        return false;
    const QString before = QDir::currentPath();
    QDir::setCurrent(directory);
    // The window lists the folder it was started in once it is on screen.
    auto window = std::make_unique<TLV01>(scene.module);
    const bool listed = showWithLists(*window);
    QDir::setCurrent(before);
    if (!listed)
        return false;
    auto *files = control<QListWidget>(window.get(), QStringLiteral("File1"));
    if (files->count() != 1)
        return false;
    // Choosing the file in the list shows its path, the question and the OK button.
    scene.afterShown = [files](QWidget *) { files->setCurrentRow(0); };
    scene.window = std::move(window);
    scene.sizeTwips = QSize(4830, 5730);
    return true;
}

bool openTlv01WithPath(Scene &scene, const QString &component, int length)
{
    const QString fileName = QStringLiteral("game1.sav");
    return openTlv01In(scene, deepDirectory(scene.files.path(), component, fileName, length),
                       fileName);
}

bool openTlv02(Scene &scene, int chapter)
{
    const QString path = scene.files.filePath(QStringLiteral("game.sav"));
    if (!Fixtures::writeFile(path, SampleSaves::makeSave(chapter)))
        return false;
    scene.module.state.SaveFilePath = path;
    scene.window = std::make_unique<TLV02>(scene.module, nullptr);
    scene.sizeTwips = QSize(5310, 5325);
    return true;
}

// The code of the catalogue entry that needs the most room in the rows' font.
qint32 widestShipType()
{
    const QFontMetrics metrics(gothicFont(9));
    const QStringList texts = ShipTypeCatalogue();
    qint32 widest = 0;
    for (qint32 code = 0; code < ShipTypeCount; ++code) {
        if (metrics.horizontalAdvance(texts.at(code)) > metrics.horizontalAdvance(texts.at(widest)))
            widest = code;
    }
    return widest;
}

bool build(Scene &scene)
{
    const QString &name = scene.name;
    scene.module.endProgram = [] { qWarning("the program would end here"); };
    if (name == u"TLV01 Latin path")
        return openTlv01WithPath(scene, QStringLiteral("campaign_saves"), LongPath);
    if (name == u"TLV01 Japanese path")
        return openTlv01WithPath(scene, QStringLiteral("タルヴェロの保存データ"), LongJapanesePath);
    if (name == u"TLV01 kanji path")
        return openTlv01WithPath(scene, QStringLiteral("艦隊戦記録保存第二章"), LongKanjiPath);
    if (name == u"TLV01 Steam Deck save")
        return openTlv01In(scene, scene.files.filePath(SteamDeckSaves),
                           QStringLiteral("SAVE01.sav"));
    if (name == u"TLV01 VirtualStore copy") {
        // The line under the path that says the file is the game's copy in the VirtualStore, as
        // the window shows it on Windows alone (tst_virtualstore reaches it there through the
        // real lists), here under the longest path.
        if (!openTlv01WithPath(scene, QStringLiteral("campaign_saves"), LongPath))
            return false;
        scene.afterShown = [choose = scene.afterShown](QWidget *window) {
            choose(window);
            control<QLabel>(window, QStringLiteral("Label4"))->show();
        };
        return true;
    }
    if (name == u"TLV01 VirtualStore copy on save") {
        // The same line for a save that has no copy yet and that the save copies there.
        if (!openTlv01WithPath(scene, QStringLiteral("campaign_saves"), LongPath))
            return false;
        scene.afterShown = [choose = scene.afterShown](QWidget *window) {
            choose(window);
            auto *line = control<QLabel>(window, QStringLiteral("Label4"));
            FileBrowsing::ListedSave uncopied;
            uncopied.copiedOnSave = true;
            line->setText(FileBrowsing::virtualStoreNote(uncopied));
            line->show();
        };
        return true;
    }
    if (name.startsWith(u"TLV02 chapter "))
        return openTlv02(scene, name.back().digitValue());
    if (name == u"TLV03 every commander") {
        scene.module.state.CommanderSlots.fill(-1);
        scene.window = std::make_unique<TLV03>(scene.module, nullptr);
        scene.afterShown = [](QWidget *window) {
            const auto boxes = window->findChildren<QCheckBox *>();
            for (QCheckBox *box : boxes)
                box->click();
        };
        scene.sizeTwips = QSize(8445, 4665);
        return true;
    }
    if (name.startsWith(u"TLV04 funds ")) {
        const bool typed = name == u"TLV04 funds highest";
        scene.module.state.Funds = typed ? 0 : std::numeric_limits<qint32>::min();
        scene.window = std::make_unique<TLV04>(scene.module, nullptr);
        if (typed) {
            scene.afterShown = [](QWidget *window) {
                control<QLineEdit>(window, QStringLiteral("Text1"))
                    ->setText(QString::number(SaveFormat::FundsRange.highest));
                control<QPushButton>(window, QStringLiteral("Command1"))->click();
            };
        }
        scene.sizeTwips = QSize(3990, 3045);
        return true;
    }
    if (name == u"TLV05 widest ship type") {
        scene.module.state.StockShips.fill(widestShipType());
        scene.window = std::make_unique<TLV05>(scene.module, nullptr);
        scene.afterShown = [](QWidget *window) {
            control<QRadioButton>(window, QStringLiteral("Option1_9"))->click();
        };
        scene.sizeTwips = QSize(6135, 5685);
        return true;
    }
    if (name == u"TLV06") {
        scene.module.state.TechLevels.fill(SaveFormat::TechLevelRange.highest);
        scene.window = std::make_unique<TLV06>(scene.module, nullptr);
        scene.sizeTwips = QSize(3300, 4470);
        return true;
    }
    if (name == u"TLV07") {
        scene.window = std::make_unique<TLV07>(nullptr);
        scene.sizeTwips = QSize(4680, 2250);
        return true;
    }
    if (name == u"TLV08") {
        scene.window = std::make_unique<TLV08>(nullptr);
        scene.sizeTwips = QSize(3780, 1755);
        return true;
    }
    if (name.startsWith(u"WaitNotice")) {
        const bool save = name.endsWith(u"save");
        auto notice = std::make_unique<WaitNotice>(
            nullptr, save ? QStringLiteral("保存しています…") : QStringLiteral("読み込んでいます…"),
            QDir::toNativeSeparators(scene.files.filePath(QStringLiteral("game.sav"))),
            save ? WayOut::EndProgram : WayOut::StopWaiting);
        notice->offerWayOut(); // the notice with the most to say
        scene.window = std::move(notice);
        scene.sizeTwips = QSize(4680, 3615);
        return true;
    }
    return false;
}

} // namespace

QStringList sceneNames()
{
    QStringList names{QStringLiteral("TLV01 Latin path"),
                      QStringLiteral("TLV01 Japanese path"),
                      QStringLiteral("TLV01 kanji path"),
                      QStringLiteral("TLV01 VirtualStore copy"),
                      QStringLiteral("TLV01 VirtualStore copy on save"),
                      QStringLiteral("TLV01 Steam Deck save")};
    for (int chapter = 0; chapter <= 5; ++chapter)
        names << QStringLiteral("TLV02 chapter %1").arg(chapter);
    names << QStringLiteral("TLV03 every commander") << QStringLiteral("TLV04 funds highest")
          << QStringLiteral("TLV04 funds -2147483648") << QStringLiteral("TLV05 widest ship type")
          << QStringLiteral("TLV06") << QStringLiteral("TLV07") << QStringLiteral("TLV08")
          << QStringLiteral("WaitNotice of a stuck load")
          << QStringLiteral("WaitNotice of a stuck save");
    return names;
}

std::unique_ptr<Scene> openScene(const QString &name)
{
    auto scene = std::make_unique<Scene>();
    scene->name = name;
    if (!scene->files.isValid() || !build(*scene)) {
        qWarning("cannot open the scene %s", qPrintable(name));
        return {};
    }
    scene->window->show();
    if (!QTest::qWaitForWindowExposed(scene->window.get(), PatienceMs)) {
        qWarning("the scene %s was not shown", qPrintable(name));
        return {};
    }
    if (scene->afterShown)
        scene->afterShown(scene->window.get());
    // Texts changed while the window is on screen are fitted once the events have run.
    QCoreApplication::processEvents();
    return scene;
}

QList<ShownText> shownTexts(QWidget *window)
{
    QList<ShownText> texts{{window, QStringLiteral("caption"), window->windowTitle()}};
    const auto controls = window->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (control->window() != window)
            continue;
        const QString name = control->objectName();
        if (auto *label = qobject_cast<QLabel *>(control))
            texts.append({control, name, label->text()});
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            texts.append({control, name, button->text()});
        else if (auto *box = qobject_cast<QGroupBox *>(control))
            texts.append({control, name, box->title()});
        else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            texts.append({control, name + QStringLiteral(" shown"), combo->currentText()});
            for (int i = 0; i < combo->count(); ++i)
                texts.append(
                    {control, name + QStringLiteral(" entry %1").arg(i), combo->itemText(i)});
        }
    }
    return texts;
}
