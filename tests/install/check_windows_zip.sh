#!/usr/bin/env bash
# The Windows ZIP holds everything the program needs: unpacked into an empty folder, with no other
# DLL folder on Wine's search path, the program starts and shows its file selection window.
# Usage: check_windows_zip.sh CPACK BUILD_DIR SOURCE_DIR WINE_RUNNER WORK_DIR PROGRAM_NAME SAMPLES_MAKER
set -euo pipefail
cpack=$1 build=$2 source=$3 runner=$4 work=$5 program_name=$6 samples=$7

rm -rf "$work"
mkdir -p "$work/unpacked"
chmod -R a+rx "$work"
"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work" >/dev/null
zip=$(ls "$work"/*.zip)
(cd "$work/unpacked" && cmake -E tar xf "$zip")
top=$(ls -d "$work"/unpacked/*/)
echo "Made $(basename "$zip")"

missing=0
expected=("bin/$program_name" bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll
    bin/platforms/qwindows.dll bin/styles/qwindowsvistastyle.dll
    bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll README.txt)
[ -f "$source/LICENSE" ] && expected+=(LICENSE.txt)
for file in "${expected[@]}"; do
    if [ ! -f "$top/$file" ]; then
        echo "missing from the ZIP: $file"
        missing=1
    fi
done
# The read-me is Japanese, and Notepad reads it as UTF-8 by its byte order mark.
if [ "$(head -c 3 "$top/README.txt" | od -An -tx1 | tr -d ' ')" != efbbbf ] \
    || ! grep -q 'セーブデータ' "$top/README.txt"; then
    echo "README.txt is not the Japanese read-me in UTF-8 with a byte order mark"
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
cd "$saves"
chmod -R a+rx "$work"
TALVERO_WINE_DEPLOYED=1 "$runner" "$top/bin/$program_name" >/dev/null 2>&1 &
program=$!
stop() {
    kill $program 2>/dev/null || true
    for _ in $(seq 20); do
        kill -0 $program 2>/dev/null || break
        sleep 0.5
    done
    kill -KILL $program 2>/dev/null || true
    rm -rf "$saves"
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
sleep 3 # let it draw before the picture is taken
if command -v import >/dev/null; then
    import -window "$window" "$work/TLV01-wine.png" && echo "Screenshot: $work/TLV01-wine.png" \
        || echo "No screenshot taken"
fi
