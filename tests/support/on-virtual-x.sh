#!/bin/sh
# Runs a test program on its own virtual X server (Xvfb), for tests that must see windows as the X
# window system shows them. Exits with 77, which CTest counts as skipped, where the tools are missing.
for tool in xvfb-run:xvfb Xvfb:xvfb xauth:xauth xprop:x11-utils; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
        echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:}); ./test installs it." >&2
        exit 77
    fi
done
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$@"
