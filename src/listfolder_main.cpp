// Lists one folder for the editor, in a process of its own. Wine reads the directories of a process
// one at a time, so while a listing of the editor hangs on a drive that does not answer, the editor
// lists other folders through this program, whose reads wait for nothing of the editor's.
//
//   talvero-list-folder FOLDER
//
// Writes, as each answer of the medium comes, one line per name: its kind ('d' directory, 'f'
// regular file, 'o' other), 'h' or '.' (hidden), 's' or '.' (system) and the name in UTF-8; "-"
// for an answer that brought no name (the open); and last "end READ ERROR", with the outcome of
// PlatformFile::readDirectory as numbers.
#include "platformfile.h"
#include "platformfile_p.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include <fcntl.h>
#include <io.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv); // the arguments as the system gives them
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY);
    QList<PlatformFile::DirectoryItem> items;
    qsizetype written = 0;
    const auto writeNew = [&items, &written] {
        if (written == items.size())
            std::fputs("-\n", stdout);
        for (; written < items.size(); ++written) {
            const PlatformFile::DirectoryItem &item = items[written];
            const char kind = item.isDirectory ? 'd' : item.isFile ? 'f' : 'o';
            std::printf("%c%c%c%s\n", kind, item.hidden ? 'h' : '.', item.system ? 's' : '.',
                        item.name.toUtf8().constData());
        }
        std::fflush(stdout);
    };
    int error = 0;
    const PlatformFile::DirectoryRead read
        = PlatformFile::Detail::readDirectoryHere(arguments[1], &items, &error, writeNew);
    writeNew();
    std::printf("end %d %d\n", int(read), error);
    return 0;
}
