// Starts as the editor does and ends as soon as its first window is on screen; with --until-listed,
// once the window has drawn its folder list filled with the folder it was started in.
#include "applicationidentity.h"
#include "firstexpose.h"
#include "mediumcall.h"
#include "tlv01.h"
#include "tlv_m.h"

#include <QApplication>
#include <QListWidget>

#include <cstring>
#include <optional>

namespace {

// Ends the application once the folder list has been drawn with entries in it, and prints "listed";
// with code 1 after the time limit if it never is.
class QuitWhenListed : public QObject
{
public:
    explicit QuitWhenListed(QListWidget *list, int limitMs = 10000)
        : m_list(list)
    {
        list->viewport()->installEventFilter(this);
        QTimer::singleShot(limitMs, this, [] {
            QTextStream(stderr) << "the folder list was not drawn filled in time\n";
            QCoreApplication::exit(1);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_listed && event->type() == QEvent::Paint && m_list->count() > 0) {
            m_listed = true;
            QTextStream(stdout) << "listed" << Qt::endl;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget *m_list;
    bool m_listed = false;
};

} // namespace

int main(int argc, char *argv[])
{
    const bool untilListed = argc > 1 && std::strcmp(argv[1], "--until-listed") == 0;
    QApplication app(argc, argv);
    setApplicationIdentity();

    TLV_M module;
    TLV01 window(module);
    std::optional<QuitWhenExposed> quitWhenExposed;
    std::optional<QuitWhenListed> quitWhenListed;
    if (untilListed)
        quitWhenListed.emplace(window.findChild<QListWidget *>(QStringLiteral("Dir1")));
    else
        quitWhenExposed.emplace(&window);
    window.show();
    return MediumCall::finishProcess(app.exec()); // as the program ends
}
