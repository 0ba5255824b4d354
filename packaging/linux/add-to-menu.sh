#!/bin/sh
# Adds the editor to the desktop's application menu, for this user, as started from this folder.
# Usage: ./add-to-menu.sh [SAVE_FOLDER]   the editor then starts in SAVE_FOLDER
set -e
here=$(dirname "$(readlink -f "$0")")
saves=
if [ $# -gt 0 ]; then
    if [ ! -d "$1" ]; then
        echo "フォルダーがありません / No such folder: $1" >&2
        exit 1
    fi
    saves=$(readlink -f "$1")
fi
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$applications"
entry="$applications/@APP_ID@.desktop"
# The desktop entry of the archive, with the paths of this folder; Path is where the editor starts.
sed -e "s|^Exec=.*|Exec=\"$here/@PROGRAM@\"|" -e "s|^Icon=.*|Icon=$here/@APP_ID@.svg|" \
    "$here/@APP_ID@.desktop" >"$entry.new"
if [ -n "$saves" ]; then
    echo "Path=$saves" >>"$entry.new"
fi
mv "$entry.new" "$entry"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$applications" 2>/dev/null || true
echo "メニューに追加しました / Added to the menu: $entry"
