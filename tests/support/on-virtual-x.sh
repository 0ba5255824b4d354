#!/bin/sh
# Runs a test program on its own virtual X server (Xvfb), for tests that must see windows as the X
# window system shows them. Exits with 77, which CTest counts as skipped, where the tools are missing.
for tool in Xvfb:xvfb xprop:x11-utils; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
        echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:}); ./test installs it." >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-x.XXXXXX")
server=
finish() {
    status=$?
    if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; fi
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

# The server picks a free display itself and writes its number, so that tests started side by
# side never take the same one.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
"$@"
