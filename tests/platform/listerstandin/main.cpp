// Stands in for the folder lister beside tst_listerends, as a lister that goes wrong would: it
// reads one request and, by the name of the folder asked for, ends at once, ends in the middle of
// a record, ends after some names, or answers in lines of text, as no lister does, and waits.
#include "listerformat.h"

#include <QFileInfo>

#include <windows.h>

namespace {

void write(const QByteArray &bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.constData(), DWORD(bytes.size()), &written,
              nullptr);
}

// Waits until the program lets it go, or ends it.
void waitForTheEndOfInput()
{
    char byte;
    DWORD received = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &received, nullptr) && received)
        ;
}

} // namespace

int main()
{
    ListerFormat::Decoder decoder;
    QList<ListerFormat::Record> requests;
    char chunk[4096];
    DWORD received = 0;
    while (requests.isEmpty()
           && ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &received, nullptr)
           && received)
        requests = decoder.take({chunk, qsizetype(received)});
    if (requests.isEmpty())
        return 1;
    const QString behaviour = QFileInfo(requests.first().folder).fileName();
    PlatformFile::DirectoryItem save{QStringLiteral("real.sav"), false, true};
    if (behaviour == QLatin1String("ends at once"))
        return 0;
    if (behaviour == QLatin1String("ends in the middle of a record")) {
        write(ListerFormat::encodeBeat() + ListerFormat::encodeItem(save).first(7));
        return 0;
    }
    if (behaviour == QLatin1String("ends after some names")) {
        write(ListerFormat::encodeBeat() + ListerFormat::encodeItem(save));
        return 0;
    }
    if (behaviour == QLatin1String("answers in lines")) {
        write("f..real.sav\nend 0 0\n");
        waitForTheEndOfInput();
        return 0;
    }
    return 1;
}
