#include "testmain.h"

#include <QDir>
#include <QTest>

#include <windows.h>

#include <vector>

// What Windows shows about the program file itself: its version information and its icon. The
// test reads the built program named by TALVERO_PROGRAM.
class tst_ProgramFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionInformation();
    void iconInEverySize();

private:
    std::wstring m_program;
};

namespace {

QString versionString(const std::vector<char> &info, const QString &block, const char *name)
{
    const QString key = QStringLiteral("\\StringFileInfo\\%1\\%2").arg(block, QLatin1String(name));
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), reinterpret_cast<LPCWSTR>(key.utf16()), &value, &length))
        return QStringLiteral("<missing>");
    return QString::fromWCharArray(static_cast<const wchar_t *>(value)).left(int(length));
}

#pragma pack(push, 2)
struct IconGroupEntry
{
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    DWORD bytes;
    WORD id;
};
struct IconGroup
{
    WORD reserved;
    WORD type;
    WORD count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

} // namespace

void tst_ProgramFile::initTestCase()
{
    const QString program = qEnvironmentVariable("TALVERO_PROGRAM");
    QVERIFY2(!program.isEmpty(), "TALVERO_PROGRAM names no program file");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    m_program = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath()).toStdWString();
}

void tst_ProgramFile::versionInformation()
{
    const DWORD size = GetFileVersionInfoSizeW(m_program.c_str(), nullptr);
    QVERIFY2(size > 0, "the program file has no version resource");
    std::vector<char> info(size);
    QVERIFY(GetFileVersionInfoW(m_program.c_str(), 0, size, info.data()));

    struct Translation
    {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void **>(&translations), &length));
    QVERIFY(length >= sizeof(Translation));
    QCOMPARE(translations[0].language, WORD(0x0411)); // Japanese
    const QString block = QStringLiteral("%1%2")
                              .arg(translations[0].language, 4, 16, QLatin1Char('0'))
                              .arg(translations[0].codePage, 4, 16, QLatin1Char('0'));

    QCOMPARE(versionString(info, block, "FileDescription"),
             QStringLiteral("タルヴェロセーブデータエディタ"));
    QCOMPARE(versionString(info, block, "FileVersion"), QStringLiteral("1.00"));
    QCOMPARE(versionString(info, block, "ProductVersion"), QStringLiteral("1.00"));

    VS_FIXEDFILEINFO *fixed = nullptr;
    QVERIFY(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    QCOMPARE(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 1))); // 1.0
    QCOMPARE(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 1)));
}

void tst_ProgramFile::iconInEverySize()
{
    const HMODULE module = LoadLibraryExW(
        m_program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    // Explorer shows the first icon group of a program file.
    LPWSTR firstGroup = nullptr;
    EnumResourceNamesW(
        module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
            *reinterpret_cast<LPWSTR *>(found) = name;
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&firstGroup));
    QStringList sizes;
    if (const HRSRC resource
        = firstGroup ? FindResourceW(module, firstGroup, RT_GROUP_ICON) : nullptr) {
        const auto *group
            = static_cast<const IconGroup *>(LockResource(LoadResource(module, resource)));
        for (WORD i = 0; group && i < group->count; ++i) {
            const IconGroupEntry &entry = group->entries[i];
            sizes << QString::number(entry.width ? entry.width : 256); // 0 stands for 256
        }
    }
    FreeLibrary(module);
    QVERIFY2(firstGroup, "the program file has no icon");
    for (const char *size : {"16", "32", "48", "256"})
        QVERIFY2(sizes.contains(QLatin1String(size)), qPrintable(sizes.join(u' ')));
}

TALVERO_APPLESS_TEST_MAIN(tst_ProgramFile)
#include "tst_programfile.moc"
