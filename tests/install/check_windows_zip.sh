#!/usr/bin/env bash
# The Windows ZIP holds everything the program needs, laid out as a portable Windows program: one
# top folder named after the program and its version, the program at its top beside its DLLs and
# the only program there, its folder lister in the folder of helpers and started with no console,
# every binary stripped, and a Japanese read-me that Notepad reads. Unpacked into an empty folder,
# with no other DLL folder on Wine's search path, the program starts, shows its file selection
# window and lists its folder through the lister.
# Usage: check_windows_zip.sh CPACK BUILD_DIR SOURCE_DIR WINE_RUNNER WORK_DIR PROGRAM_NAME
#        SAMPLES_MAKER TOP_FOLDER OBJDUMP QT_PREFIX
set -euo pipefail
cpack=$1 build=$2 source=$3 runner=$4 work=$5 program_name=$6 samples=$7 top_folder=$8 objdump=$9
qt_prefix=${10}

rm -rf "$work"
mkdir -p "$work/unpacked"
chmod -R a+rx "$work"
"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work" >/dev/null
zip=$(ls "$work"/*.zip)
(cd "$work/unpacked" && cmake -E tar xf "$zip")
echo "Made $(basename "$zip"): $(stat -c %s "$zip") bytes, $(du -sb "$work/unpacked" | cut -f1) bytes unpacked"

missing=0
tops=$(ls -A "$work/unpacked")
if [ "$tops" != "$top_folder" ]; then
    echo "The ZIP's top level holds \"$(echo $tops)\", not the one folder $top_folder"
    exit 1
fi
top=$work/unpacked/$top_folder
lister=helpers/talvero-list-folder.exe
expected=("$program_name" "$lister" Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
    platforms/qwindows.dll styles/qwindowsvistastyle.dll
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll README.txt)
[ -f "$source/LICENSE" ] && expected+=(LICENSE.txt)
for file in "${expected[@]}"; do
    if [ ! -f "$top/$file" ]; then
        echo "missing from the ZIP: $file"
        missing=1
    fi
done
# The licences, Japanese or not, read the same way in Notepad.
for text in "$top"/*.txt; do
    if [ "$(head -c 3 "$text" | od -An -tx1 | tr -d ' ')" != efbbbf ] \
        || [ "$(grep -c $'\r$' "$text")" -ne "$(wc -l <"$text")" ]; then
        echo "${text#"$top"/} is not in UTF-8 with a byte order mark and CRLF"
        missing=1
    fi
done
# The program is the one program a player finds at the top; the lister runs without a console.
programs=$(find "$top" -maxdepth 1 -iname '*.exe' -printf '%f ')
if [ "$programs" != "$program_name " ]; then
    echo "The ZIP's top folder holds the programs \"$programs\", not $program_name alone"
    missing=1
fi
# Read whole: grep -q would stop reading early, and objdump then fail on the broken pipe.
subsystem=$("$objdump" -p "$top/$lister" 2>/dev/null | grep 'Subsystem' || true)
if [ -f "$top/$lister" ] && [[ "$subsystem" != *"(Windows GUI)"* ]]; then
    echo "$lister opens a console window when started by hand (${subsystem:-no subsystem read})"
    missing=1
fi
[ $missing -eq 0 ] || exit 1
# Every binary is stripped: the program, the Qt libraries and plugins, the compiler's runtime.
while IFS= read -r -d '' binary; do
    if "$objdump" -h "$binary" | grep -q ' \.debug_'; then
        echo "not stripped: ${binary#"$top"/}"
        missing=1
    fi
done < <(find "$top" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
# The read-me is Japanese, says how to start in the save folder, and Notepad reads it as UTF-8 by
# its byte order mark, with Windows' line ends.
if [ "$(head -c 3 "$top/README.txt" | od -An -tx1 | tr -d ' ')" != efbbbf ] \
    || ! grep -q 'セーブデータ' "$top/README.txt" || ! grep -q '作業フォルダー' "$top/README.txt" \
    || grep -q $'[^\r]$' "$top/README.txt"; then
    echo "README.txt is not the Japanese read-me in UTF-8 with a byte order mark and CRLF"
    missing=1
fi
# The licence notice offers the source the bundled Qt was built from: where it was built from
# Debian's qt6-base source (which the Qt folder records), that package at that version, and the
# script that built it, in the ZIP.
readme=$(tr -d '\r' <"$top/README.txt")
record=$qt_prefix/qt6-base-debian-version
if [ -f "$record" ]; then
    version=$(head -n 1 "$record")
    for offer in "qt6-base $version" "apt-get source qt6-base=$version" \
        "https://snapshot.debian.org/package/qt6-base/${version//+/%2B}/"; do
        if ! grep -qF -- "$offer" <<<"$readme"; then
            echo "README.txt does not offer Qt's source as \"$offer\""
            missing=1
        fi
    done
    if grep -q 'download\.qt\.io' <<<"$readme"; then
        echo "README.txt offers the upstream Qt source, not the Debian source Qt was built from"
        missing=1
    fi
    if ! cmp -s "$top/qt-build/build-qt.sh" "$source/scripts/windows-qt/build" \
        || ! cmp -s "$top/qt-build/mingw-w64.cmake" "$source/scripts/windows-qt/mingw-w64.cmake"; then
        echo "The ZIP does not carry the script that built Qt (qt-build\\)"
        missing=1
    fi
elif ! grep -q 'download\.qt\.io/archive/qt/' <<<"$readme"; then
    echo "README.txt does not say where Qt's source is"
    missing=1
fi
[ $missing -eq 0 ] || exit 1

if [ -z "${DISPLAY:-}" ]; then
    echo "No X display to start the program on"
    exit 1
fi
# A folder of sample saves to start in, as a player starts in the game's save folder.
saves=$(mktemp -d /tmp/talvero-saves.XXXXXX)
trap 'rm -rf "$saves"' EXIT
chmod a+rwx "$saves"
"$runner" "$samples" "$saves" >/dev/null 2>&1
ls "$saves"/*.sav >/dev/null
chmod -R a+rx "$work"
# The program runs in a copy of the suite's Wine prefix, so that what it changes there reaches no
# other test.
export TALVERO_WINE_PREFIX=$work/wineprefix
rm -rf "$TALVERO_WINE_PREFIX"
cp -a "$WINEPREFIX" "$TALVERO_WINE_PREFIX"
# The virtual X server has no window manager: Wine draws the program's title bar itself, as it
# looks on Windows. Debian's Wine does not look in the folder where fonts-wine puts Wine's own
# fonts, so the title bar had no Tahoma and no Marlett (the close button showed Marlett's "r"):
# name that folder as a further font folder. Tahoma has no Japanese: link the Gothic font to it, as
# Japanese Windows links its own Gothic font, so that the caption shows its characters, not boxes.
font_link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
# The suite lets Wine manage its windows itself, which spares the tests a wait for a window
# manager; the program from the ZIP runs with Wine's own setting, as a player's does.
{
    "$runner" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f
    "$runner" reg add "HKCU\\Software\\Wine\\AppDefaults\\$program_name\\X11 Driver" /v Decorated \
        /d N /f
    "$runner" reg add 'HKCU\Software\Wine\Fonts' /v Path /d 'Z:\usr\share\wine\fonts' /f
    for face in Tahoma 'Tahoma Bold'; do
        "$runner" reg add "$font_link" /v "$face" /t REG_MULTI_SZ \
            /d 'ipag.ttf,IPAGothic\0MSGOTHIC.TTC,MS UI Gothic' /f
    done
} >/dev/null 2>&1
# Started as the read-me tells players under Wine or Proton to start it in the save folder: through
# Wine's start, with that folder as /d, from another folder.
windows_path() { echo "Z:${1//\//\\}"; }
cd /
TALVERO_WINE_DEPLOYED=1 "$runner" start /wait /d "$(windows_path "$saves")" \
    "$(windows_path "$top/$program_name")" >/dev/null 2>&1 &
program=$!
stop() {
    kill $program 2>/dev/null || true
    for _ in $(seq 20); do
        kill -0 $program 2>/dev/null || break
        sleep 0.5
    done
    kill -KILL $program 2>/dev/null || true
    "$runner" wineserver -k 2>/dev/null || true
    rm -rf "$saves" "$TALVERO_WINE_PREFIX"
}
trap stop EXIT
for _ in $(seq 120); do
    window=$(xwininfo -root -tree 2>/dev/null | grep -F '"Talvero データエディタ"' | awk '{print $1}' \
        | head -n 1 || true)
    [ -n "$window" ] && break
    if ! kill -0 $program 2>/dev/null; then
        echo "The program ended before it showed its window"
        exit 1
    fi
    sleep 1
done
if [ -z "$window" ]; then
    echo "The program showed no window titled 「Talvero データエディタ」 within two minutes"
    exit 1
fi
echo "The program from the ZIP shows its window $window"
# Wine starts a program in the Linux folder of its working folder.
started_in=""
for process in /proc/[0-9]*; do
    if { tr '\0' '\n' <"$process/cmdline"; } 2>/dev/null | head -n 1 \
        | grep -qxF "$(windows_path "$top/$program_name")"; then
        started_in=$(readlink "$process/cwd" || true)
        break
    fi
done
if [ "$started_in" != "$saves" ]; then
    echo "Started with start /d, the program works in \"$started_in\", not the save folder $saves"
    exit 1
fi
echo "Wine's start /d started the program in the save folder"
# Under Wine the program lists folders through its lister, which finds the DLLs it shares with
# the program in the folder above its own: one that could not start would have ended by now.
lister_running=0
for _ in $(seq 20); do
    for process in /proc/[0-9]*; do
        if { tr '\0' '\n' <"$process/cmdline"; } 2>/dev/null | head -n 1 \
            | grep -qiF "$(windows_path "$top/$lister")"; then
            lister_running=1
        fi
    done
    [ $lister_running -eq 1 ] && break
    sleep 0.5
done
if [ $lister_running -eq 0 ]; then
    echo "No folder lister runs from $lister beside the program's window"
    exit 1
fi
echo "The program lists its folder through $lister"
# The picture is taken once the window is drawn: two pictures in a row the same, and not blank.
if ! command -v import >/dev/null; then
    echo "ImageMagick's import is missing: the window's picture cannot be taken"
    exit 1
fi
shot=$work/TLV01-wine.png
previous=$work/previous.png
taken=0
for _ in $(seq 120); do
    if import -window "$window" "$shot" 2>/dev/null \
        && [ "$(convert "$shot" -format %k info:)" -gt 16 ] \
        && [ -f "$previous" ] && cmp -s <(convert "$shot" rgb:-) <(convert "$previous" rgb:-); then
        taken=1
        break
    fi
    [ -f "$shot" ] && mv "$shot" "$previous"
    sleep 0.5
done
if [ $taken -eq 0 ]; then
    echo "The window's picture did not settle within a minute"
    exit 1
fi
echo "Screenshot: $shot"
# The title bar is in the picture: across its top rows, most pixels have the caption colour that
# Wine's settings give an active or inactive title bar.
caption_colour() {
    "$runner" reg query 'HKCU\Control Panel\Colors' /v "$1" 2>/dev/null | tr -d '\r' \
        | awk -v name="$1" '$1 == name { printf "#%02X%02X%02X", $3, $4, $5 }'
}
width=$(convert "$shot" -format %w info:)
caption_pixels=$(convert "$shot" -crop "${width}x24+0+0" +repage txt:- \
    | grep -c -F -e " $(caption_colour ActiveTitle) " -e " $(caption_colour InactiveTitle) " || true)
if [ "$caption_pixels" -lt $((width * 8)) ]; then
    echo "The picture shows no title bar: $caption_pixels caption-coloured pixels in its top rows"
    exit 1
fi
echo "The title bar is drawn ($caption_pixels caption-coloured pixels in its top rows)"
