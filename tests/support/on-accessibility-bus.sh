#!/bin/sh
# Runs a test program where a screen reader reads it: on a virtual X server (Xvfb) of its own, in a
# private D-Bus session whose accessibility bus and AT-SPI registry start on demand, as a desktop
# session starts them for a screen reader. Exits with 77, which CTest counts as skipped, where the
# tools are missing.
. "$(dirname "$0")/virtual-x.sh"
for tool in Xvfb:xvfb dbus-run-session:dbus-daemon /usr/libexec/at-spi-bus-launcher:at-spi2-core; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
        echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:}); ./test installs it." >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talvero-atspi.XXXXXX")
server=
finish() {
    status=$?
    if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; fi
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

start_virtual_x "$work" 300 || exit 1
DISPLAY=$virtual_display
# The session's services (the accessibility bus, dconf) keep what they write in a home of their own.
HOME=$work
export DISPLAY HOME
dbus-run-session -- "$@"
