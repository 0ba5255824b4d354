// Renders every window of the editor, with a sample save loaded, into PNG files.
#include "samplesaves.h"
#include "tlv01.h"
#include "tlv02.h"
#include "tlv03.h"
#include "tlv04.h"
#include "tlv05.h"
#include "tlv06.h"
#include "tlv07.h"
#include "tlv08.h"
#include "tlv_m.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QTextStream>

namespace {

// Where a Steam Deck keeps the game's saves, inside the Wine prefix that Proton makes for it.
const QString SteamDeckSaves
    = QStringLiteral("home/deck/.local/share/Steam/steamapps/compatdata/2000100/pfx/drive_c/users/"
                     "steamuser/AppData/Local/Talvero Fleet Command/SAVE");

// Shows the file selection window, started in the current directory, once its lists are filled
// (they fill off the interface thread once the window is on screen), with a save selected as the
// user sees it once they chose one: its path, the question and the OK button.
bool showSelection(TLV01 &selection, int saveRow)
{
    selection.show();
    const QDeadlineTimer listed(10000);
    while (selection.isListing() && !listed.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    auto *files = selection.findChild<QListWidget *>(QStringLiteral("File1"));
    if (selection.isListing() || !files || files->count() <= saveRow)
        return false;
    files->setCurrentRow(saveRow);
    return true;
}

bool saveShot(QWidget &window, const QDir &output, const QString &name)
{
    window.show();
    QApplication::processEvents();
    const bool saved = window.grab().save(output.filePath(name + QStringLiteral(".png")));
    window.hide();
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: talvero-screenshots OUTPUT_DIRECTORY\n";
        return 2;
    }
    const QDir output(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    // A folder of a fixed name, so that the pictures come out the same on every run.
    QDir shots(QDir::temp().filePath(QStringLiteral("talvero-screenshots")));
    shots.removeRecursively();
    const QDir samples(shots.filePath(QStringLiteral("セーブデータ")));
    const QDir deckSaves(shots.filePath(SteamDeckSaves));
    QString error;
    if (!output.mkpath(QStringLiteral(".")) || !SampleSaves::writeSampleSet(samples.path(), &error)
        || !SampleSaves::writeSampleSet(deckSaves.path(), &error)
        || !deckSaves.mkpath(QStringLiteral("バックアップ"))) {
        QTextStream(stderr) << "cannot prepare: " << error << '\n';
        return 1;
    }
    QDir::setCurrent(samples.path());

    TLV_M module;
    module.endProgram = [] {};
    module.state.SaveFilePath = samples.filePath(QStringLiteral("chapter2.sav"));

    TLV01 selection(module);
    bool ok = showSelection(selection, 2);
    TLV02 menu(module, &selection);
    TLV03 commanders(module, &menu);
    TLV04 funds(module, &menu);
    TLV05 ships(module, &menu);
    TLV06 technology(module, &menu);
    TLV07 notSave(&selection);
    TLV08 saved(&menu);

    ok &= saveShot(selection, output, QStringLiteral("TLV01"));
    ok &= saveShot(menu, output, QStringLiteral("TLV02"));
    ok &= saveShot(commanders, output, QStringLiteral("TLV03"));
    ok &= saveShot(funds, output, QStringLiteral("TLV04"));
    ok &= saveShot(ships, output, QStringLiteral("TLV05"));
    ok &= saveShot(technology, output, QStringLiteral("TLV06"));
    ok &= saveShot(notSave, output, QStringLiteral("TLV07"));
    ok &= saveShot(saved, output, QStringLiteral("TLV08"));

    // The folder list at the depth of a save inside a Wine prefix.
    QDir::setCurrent(deckSaves.path());
    TLV01 deep(module);
    ok &= showSelection(deep, 2);
    ok &= saveShot(deep, output, QStringLiteral("TLV01-deep"));
    return ok ? 0 : 1;
}
