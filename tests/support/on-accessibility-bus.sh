#!/bin/sh
# Runs a test program where a screen reader reads it: on a virtual X server of its own
# (on-virtual-x.sh), in a private D-Bus session whose accessibility bus and AT-SPI registry start on
# demand, as a desktop session starts them for a screen reader, with a home of its own where the
# session's services (the accessibility bus, dconf) keep what they write. Exits with 77, which
# CTest counts as skipped, where the tools are missing.
here=$(dirname "$0")
. "$here/virtual-x.sh"
require_tools dbus-run-session:dbus-daemon /usr/libexec/at-spi-bus-launcher:at-spi2-core
exec sh "$here/on-virtual-x.sh" sh -c '
    home=$(mktemp -d "${TMPDIR:-/tmp}/talvero-atspi.XXXXXX") || exit 1
    trap "rm -rf \"\$home\"" EXIT
    trap "exit 143" TERM INT
    HOME=$home dbus-run-session -- "$@"' sh "$@"
