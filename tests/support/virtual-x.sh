# Sourced by the tests that start a program on a virtual X server of their own.
#
# require_tools COMMAND:PACKAGE... exits with 77, which CTest counts as skipped, naming the first
# command that is not installed and the Debian package that brings it.
require_tools() {
    for tool in "$@"; do
        if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
            echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:}); ./test installs it." >&2
            exit 77
        fi
    done
}

# start_virtual_x WORK SECONDS [SCREEN] starts Xvfb, which ends by itself after SECONDS, on a
# display that it picks itself and writes into WORK/display, so that tests started side by side
# never take the same one. It sets `server` to the server's process and `virtual_display` to its
# name (":N"), or says why the server did not start and returns 1.
start_virtual_x() {
    x_work=$1
    x_seconds=$2
    x_screen=${3:-1280x1024x24}
    timeout "$x_seconds" Xvfb -displayfd 3 -nolisten tcp -screen 0 "$x_screen" \
        3>"$x_work/display" 2>"$x_work/xvfb.log" &
    server=$!
    x_tries=0
    while [ ! -s "$x_work/display" ]; do
        x_tries=$((x_tries + 1))
        if [ "$x_tries" -gt 600 ] || ! kill -0 "$server" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$x_work/xvfb.log" >&2
            return 1
        fi
        sleep 0.1
    done
    virtual_display=":$(head -n1 "$x_work/display")"
}

# windows_of INSTANCE prints the ids of the windows of a program's instance name (its WM_CLASS).
windows_of() {
    xwininfo -root -tree 2>/dev/null | awk -v name="(\"$1\"" 'index($0, name) { print $1 }'
}

# shown_window_of INSTANCE prints the id of the first such window that is on screen, if any.
shown_window_of() {
    for id in $(windows_of "$1"); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
            return
        fi
    done
}

# wait_for_shown_window INSTANCE APP LOG TENTHS sets `window` to the program's window on screen,
# waiting up to TENTHS tenths of a second. When none appears in time, or the program APP ends first,
# it shows what the program said (its log LOG) and returns 1.
wait_for_shown_window() {
    window=
    for _ in $(seq "$4"); do
        window=$(shown_window_of "$1")
        [ -n "$window" ] && return 0
        kill -0 "$2" 2>/dev/null || break
        sleep 0.1
    done
    echo "no window of $1 appeared; the program said:" >&2
    cat "$3" >&2
    return 1
}
