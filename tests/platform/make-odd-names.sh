#!/bin/sh
# Makes, on the Linux side, names that no Windows program can make but that Wine lists from Linux:
# a save and a folder whose names hold a line feed or a carriage return, for tst_lister under Wine.
#
#   make-odd-names.sh FOLDER
set -eu
folder=$1
rm -rf "$folder"
mkdir -p "$folder/$(printf 'new\nline')"
for name in "$(printf 'line\nfeed.sav')" "$(printf 'cr\r\nlf.sav')" plain.sav; do
    printf 'x' >"$folder/$name"
done
# The Windows programs may run as an unprivileged user (scripts/windows, as root).
chmod -R a+rwX "$folder"
