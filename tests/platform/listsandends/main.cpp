// Ends while a listing waits on a folder that does not answer, as the program ends with such a
// listing under way: it starts the listing of FOLDER on a thread of its own, writes the process id
// of the folder lister that took it once one runs, and ends. For tst_lister under Wine.
//
//   talvero_lists_and_ends FOLDER
#include "platformfile.h"

#include <QString>

#include <cstdio>
#include <thread>

#include <windows.h>

#include <tlhelp32.h>

namespace {

DWORD runningLister()
{
    DWORD found = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId()
            && _wcsicmp(entry.szExeFile, L"talvero-list-folder.exe") == 0)
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::thread([folder] {
        QList<PlatformFile::DirectoryItem> items;
        int error = 0;
        PlatformFile::readDirectory(folder, &items, &error, [] {});
        std::printf("the listing came back\n");
        std::fflush(stdout);
    }).detach();
    for (int tries = 0; tries < 6000; ++tries) {
        if (const DWORD lister = runningLister()) {
            std::printf("%lu\n", lister);
            std::fflush(stdout);
            return 0; // the listing's thread still waits
        }
        Sleep(10);
    }
    return 1;
}
