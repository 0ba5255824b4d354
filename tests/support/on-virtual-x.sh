#!/bin/sh
# Runs a test program on its own virtual X server (Xvfb), for tests that must see windows as the X
# window system shows them. Exits with 77, which CTest counts as skipped, where the tools are missing.
. "$(dirname "$0")/virtual-x.sh"
require_tools Xvfb:xvfb xprop:x11-utils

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

start_virtual_x "$work" 300 || exit 1
DISPLAY=$virtual_display
export DISPLAY
"$@"
