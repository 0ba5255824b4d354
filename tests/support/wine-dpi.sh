#!/usr/bin/env bash
# Runs a Windows test program under Wine with the display set to DPI dots per inch, as a player
# sets Windows' scaling (144 is 150 %), in a copy of the suite's prefix so that no other test sees
# the setting.
#
#   wine-dpi.sh RUNNER WINE_PREFIX DPI PROGRAM [ARGUMENTS...]
#
# RUNNER runs a Windows program under Wine (scripts/windows writes it); WINE_PREFIX is the prefix
# the other tests use.
set -uo pipefail
if [ $# -lt 4 ]; then
    echo "usage: $0 RUNNER WINE_PREFIX DPI PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
runner=$1
shared_prefix=$2
dpi=$3
shift 3

# Beside the shared prefix, so that the copy can share its files through hard links, but for the
# registry's, which Wine may write in place: the setting must not reach the shared prefix.
work=$(mktemp -d "$(dirname "$shared_prefix")/wine-dpi.XXXXXX") || exit 1
chmod 755 "$work"
export TALVERO_WINE_PREFIX=$work/prefix
finish() {
    "$runner" wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP
cp -al "$shared_prefix" "$TALVERO_WINE_PREFIX" || exit 1
for registry in "$TALVERO_WINE_PREFIX"/*.reg; do
    cp -p --remove-destination "$shared_prefix/$(basename "$registry")" "$registry" || exit 1
done
if ! "$runner" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1; then
    echo "Wine's display could not be set to $dpi DPI." >&2
    exit 1
fi
"$runner" wineserver -w
"$runner" "$@" &
wait $!
