// Lists folders for the editor, in a process of its own. Wine reads the directories of a process
// one at a time, so while a listing of the editor hangs on a drive that does not answer, the editor
// lists other folders through this program, whose reads wait for nothing of the editor's.
//
// It lives on and lists one folder after another: it reads each request on its standard input and
// answers on its standard output, in the records of listerformat.h, as the medium answers: each
// name it reads, a beat for an answer that brought no name (the open), and last how the read ended.
// The editor keeps it for the next folder, and starts another only while every one it has is busy,
// so that one that hangs on a medium keeps no other folder waiting. It ends when its input ends
// (the editor let it go, or ended) or brings anything but a request.
#include "listerformat.h"
#include "platformfile.h"
#include "platformfile_p.h"

#include <QElapsedTimer>

#include <windows.h>

namespace {

// Names that come fast are written together, at most this often, so that a large folder takes a
// few writes to the pipe rather than one per name; the editor still hears of the medium's answers
// within a small part of the time after which it calls a folder silent.
constexpr qint64 WriteEveryMs = 50;

// Answers one request; false once the editor no longer reads.
bool list(HANDLE output, const QString &folder)
{
    QList<PlatformFile::DirectoryItem> items;
    qsizetype written = 0; // items already in `unwritten` or the pipe
    QByteArray unwritten;
    bool ok = true;
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    const auto answered = [&] {
        if (written == items.size() && unwritten.isEmpty())
            unwritten += ListerFormat::encodeBeat(); // what is waiting tells of an answer already
        for (; written < items.size(); ++written)
            unwritten += ListerFormat::encodeItem(items[written]);
        if (ok && sinceWrite.elapsed() >= WriteEveryMs) {
            ok = PlatformFile::Detail::writeWhole(output, unwritten);
            unwritten.clear();
            sinceWrite.restart();
        }
    };
    int error = 0;
    const PlatformFile::DirectoryRead read
        = PlatformFile::Detail::readDirectoryHere(folder, &items, &error, answered);
    for (; written < items.size(); ++written)
        unwritten += ListerFormat::encodeItem(items[written]);
    unwritten += ListerFormat::encodeEnd(read, error);
    return ok && PlatformFile::Detail::writeWhole(output, unwritten);
}

} // namespace

int main(int, char **)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    ListerFormat::Decoder requests;
    char chunk[16384];
    for (;;) {
        DWORD received = 0;
        if (!ReadFile(input, chunk, sizeof chunk, &received, nullptr) || received == 0)
            return 0;
        for (const ListerFormat::Record &request : requests.take({chunk, qsizetype(received)})) {
            if (request.kind != ListerFormat::Kind::Request || !list(output, request.folder))
                return 1;
        }
        if (requests.failed())
            return 1;
    }
}
