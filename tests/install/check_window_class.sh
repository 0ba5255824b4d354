#!/usr/bin/env bash
# Starts the program on a virtual X server and checks that its window's WM_CLASS class is the
# desktop entry's StartupWMClass, in ASCII, as a desktop that matches windows to entries reads it.
# Usage: check_window_class.sh PROGRAM DESKTOP_ENTRY. Exits 77 (skipped) without Xvfb or xprop.
set -euo pipefail
. "$(dirname "$0")/../support/virtual-x.sh"
program=$(readlink -f "$1")
entry=$2

for tool in Xvfb xprop xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: the window class is not checked (apt-get install xvfb x11-utils)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-wmclass.XXXXXX")
server=
app=
finish() {
    local status=$?
    # Not waited for: a program that hangs must not hang the test; its timeout ends it.
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT

# Both the server and the program end by themselves if this script is killed before it cleans up.
start_virtual_x "$work" 60 || exit 1
export DISPLAY=$virtual_display

# The program starts in the folder it is started from; an empty one is enough.
(cd "$work" && exec timeout -k 5 50 env QT_QPA_PLATFORM=xcb "$program") 2>"$work/program.log" &
app=$!

# The start window is the window of the program's own instance name that is on screen.
instance=$(basename "$program")
wait_for_shown_window "$instance" "$app" "$work/program.log" 200 || exit 1

expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
actual=$(xprop -id "$window" WM_CLASS)
echo "desktop entry: StartupWMClass=$expected"
echo "window:        $actual"
if [ -z "$expected" ]; then
    echo "the desktop entry $entry has no StartupWMClass" >&2
    exit 1
fi
if ! LC_ALL=C grep -q '^[ -~]*$' <<<"$expected"; then
    echo "StartupWMClass is not ASCII" >&2
    exit 1
fi
# xprop shows each byte outside ASCII as an octal escape, so the match below also fails on them.
if [ "$actual" != "WM_CLASS(STRING) = \"$instance\", \"$expected\"" ]; then
    echo "the window's WM_CLASS class is not the desktop entry's StartupWMClass" >&2
    exit 1
fi
