#include "tlv02.h"

#include "mediumwait.h"
#include "notices.h"
#include "savelayout.h"
#include "tlv03.h"
#include "tlv04.h"
#include "tlv05.h"
#include "tlv06.h"
#include "tlv08.h"
#include "tlv_m.h"

#include <QLabel>
#include <QPushButton>

namespace {

// A load or a save as it ran off the interface thread, on copies of the store's state and image:
// the outcome, and the image (and for a load the state) to take over.
struct FileWork
{
    FileOutcome result;
    EditState state;
    SaveImage image;
};

} // namespace

TLV02::TLV02(TLV_M &module, QWidget *parent)
    : TlvWindow(parent, QStringLiteral("Talvero 変更項目選択"), 5310, 5325)
    , m_module(module)
{
    Label1 = makeLabel(QStringLiteral("Label1"), {}, twipsRect(240, 120, 4815, 255));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Command1 = makeButton(QStringLiteral("Command1"), QStringLiteral("司令官選択"),
                          twipsRect(120, 600, 5055, 495));
    Command2 = makeButton(QStringLiteral("Command2"), QStringLiteral("軍資金変更"),
                          twipsRect(120, 1200, 5055, 495));
    Command3 = makeButton(QStringLiteral("Command3"), QStringLiteral("ストック艦船変更"),
                          twipsRect(120, 1800, 5055, 495));
    Command4 = makeButton(QStringLiteral("Command4"), QStringLiteral("兵器技術レベル変更"),
                          twipsRect(120, 2400, 5055, 495));
    Command6 = makeButton(QStringLiteral("Command6"), QStringLiteral("データの保存"),
                          twipsRect(120, 4560, 1935, 495));
    Command5 = makeButton(QStringLiteral("Command5"), QStringLiteral("戻る"),
                          twipsRect(3240, 4560, 1935, 495));
    setFocusOrder({Command1, Command2, Command3, Command4, Command5, Command6});

    connect(Command1, &QPushButton::clicked, this, &TLV02::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TLV02::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &TLV02::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &TLV02::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &TLV02::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &TLV02::Command6_Click);
    Form_Load();
}

int TLV02::exec()
{
    return m_loaded ? TlvWindow::exec() : QDialog::Rejected;
}

QString TLV02::chapterTitle(int chapter)
{
    switch (chapter) {
    case 0:
        return QStringLiteral("第一章　星図なき航海・・・");
    case 1:
        return QStringLiteral("第二章　凍てつく港湾");
    case 2:
        return QStringLiteral("第三章　SILVER MERIDIAN");
    case 3:
        return QStringLiteral("第四章　蒼氷航路");
    case 4:
        return QStringLiteral("第五章　潮騒の彼方");
    case 5:
        return QStringLiteral("最終章　約束の岸辺へ・・・");
    default:
        return {};
    }
}

void TLV02::Form_Load()
{
    centreOnScreen();
    Command1->setFocus();
    const QString path = m_module.state.SaveFilePath;
    std::optional<FileWork> loadedWork
        = waitToRead(parentWidget(), QStringLiteral("読み込んでいます…"), path,
                     [path, state = m_module.state, image = m_module.loadedFile]() mutable {
                         const FileOutcome result = loadSave(path, state, image);
                         return FileWork{result, state, image};
                     });
    if (!loadedWork)
        return; // the user stopped waiting, or the program ends: nothing was loaded
    FileWork &work = *loadedWork;
    // A load that fails leaves both as they were.
    m_module.state = std::move(work.state);
    m_module.loadedFile = std::move(work.image);
    const FileOutcome &loaded = work.result;
    if (!loaded.ok()) {
        showFileProblem(parentWidget(), fileMessage(path, loaded));
        return;
    }
    // A chapter the editor does not know has its funds elsewhere: such a save is never edited.
    if (!SaveLayout::isKnownChapter(m_module.state.Chapter)) {
        m_module.endProgram();
        return;
    }
    Label1->setText(chapterTitle(m_module.state.Chapter));
    m_loaded = true;
}

void TLV02::Command1_Click()
{
    TLV03 editor(m_module, this);
    editor.exec();
}

void TLV02::Command2_Click()
{
    TLV04 editor(m_module, this);
    editor.exec();
}

void TLV02::Command3_Click()
{
    TLV05 editor(m_module, this);
    editor.exec();
}

void TLV02::Command4_Click()
{
    TLV06 editor(m_module, this);
    editor.exec();
}

void TLV02::Command5_Click()
{
    close();
}

void TLV02::Command6_Click()
{
    const QString path = m_module.state.SaveFilePath;
    std::optional<FileWork> savedWork = waitToSave(
        this, path, [this] { m_module.endProgram(); },
        [path, state = m_module.state, image = m_module.loadedFile]() mutable {
            const FileOutcome result = storeSave(path, state, image);
            return FileWork{result, {}, image};
        });
    if (!savedWork)
        return; // the program ends while the save still waits: its outcome is unknown
    FileWork &work = *savedWork;
    // Also after a failure: the image then says which blocks may hold the new bytes.
    m_module.loadedFile = std::move(work.image);
    const FileOutcome &saved = work.result;
    if (!saved.ok()) {
        showFileProblem(this, fileMessage(path, saved));
        return;
    }
    TLV08 notice(this);
    notice.exec();
}
