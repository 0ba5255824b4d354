#!/usr/bin/env bash
# Ends the program with 終わる while one of its calls waits on a network filesystem that does not
# answer, on a virtual X server, and checks that no window of the program is left: a process whose
# thread waits on such a filesystem cannot end until it answers, and anything it has not closed
# itself, its connection to the X server among them, stays open until then.
# Usage: check_end_leaves_no_window.sh PROGRAM STALLED_FOLDER
# STALLED_FOLDER serves a folder whose every request about its root is held until a file is made
# (tests/support/stalledfolder). Exits 77 (skipped) without Xvfb, xwininfo, xdotool or FUSE.
. "$(dirname "$0")/../support/virtual-x.sh"
set -uo pipefail
program=$(readlink -f "$1")
stalled_folder=$(readlink -f "$2")

for tool in Xvfb xwininfo xdotool fusermount3; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: the end of the program is not checked"
        exit 77
    fi
done
if [ ! -e /dev/fuse ]; then
    echo "/dev/fuse is missing: the end of the program is not checked"
    exit 77
fi
# As root, the mount is seen by the processes of this test alone.
if [ "$(id -u)" = 0 ] && [ -z "${TALVERO_OWN_MOUNTS:-}" ] && unshare --mount true 2>/dev/null; then
    TALVERO_OWN_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-end.XXXXXX") || exit 1
server=
helper=
app=
finish() {
    local status=$?
    # Answering every held request first lets the program's waiting thread, and the program, end.
    touch "$work/release"
    if [ -n "$app" ]; then
        for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$app" 2>/dev/null
    fi
    if [ -n "$helper" ]; then kill "$helper" 2>/dev/null && wait "$helper" 2>/dev/null; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; fi
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

mkdir "$work/share" "$work/start"
"$stalled_folder" root "$work/share" "$work/release" >"$work/mount-point" 2>"$work/helper.log" &
helper=$!
for _ in $(seq 100); do
    [ -s "$work/mount-point" ] && break
    kill -0 "$helper" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/mount-point" ]; then
    echo "the folder that does not answer could not be mounted:" >&2
    cat "$work/helper.log" >&2
    exit 1
fi

start_virtual_x "$work" 120 || exit 1
export DISPLAY=$virtual_display

# The program lists the mount among its drives and asks for its name, which never comes.
(cd "$work/start" && exec env QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 "$program") 2>"$work/program.log" &
app=$!

instance=$(basename "$program")
wait_for_shown_window "$instance" "$app" "$work/program.log" 300 || exit 1

waiting_thread() {
    grep -ls request_wait_answer /proc/"$app"/task/*/wchan 2>/dev/null | head -n1
}
for _ in $(seq 300); do
    [ -n "$(waiting_thread)" ] && break
    sleep 0.1
done
if [ -z "$(waiting_thread)" ]; then
    echo "no thread of the program waits on the folder that does not answer" >&2
    exit 1
fi

# 終わる, in the middle of the file selection window's bottom row (twips / 15 at scale 1).
xdotool mousemove --window "$window" 156 348 click 1

for _ in $(seq 100); do
    [ -z "$(windows_of "$instance")" ] && break
    sleep 0.1
done
left=$(windows_of "$instance")
if ! kill -0 "$app" 2>/dev/null; then
    echo "the program ended before its call was answered: nothing was waiting" >&2
    exit 1
fi
if [ -n "$left" ]; then
    echo "the program ended, its thread still waiting, and left these windows:" >&2
    for id in $left; do xwininfo -id "$id" | grep -E 'Window id|Map State' >&2; done
    exit 1
fi
echo "no window left while a thread of the ended program still waits on the folder"

touch "$work/release"
wait "$app"
code=$?
app=
if [ "$code" != 0 ]; then
    echo "the program ended with $code" >&2
    cat "$work/program.log" >&2
    exit 1
fi
echo "the program ended with 0 once the folder answered"
