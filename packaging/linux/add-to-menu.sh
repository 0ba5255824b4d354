#!/bin/sh
# Adds the editor to the desktop's application menu, for this user, as started from this folder.
# Usage: ./add-to-menu.sh [SAVE_FOLDER]   the editor then starts in SAVE_FOLDER
# The folders' names may hold any character a desktop entry can: the paths are written with the
# escapes desktop entries define, and the entry is written whole or not at all.

# Byte by byte: the loops below act on ASCII characters alone, which in UTF-8 never stand within
# another character, and a shell in a UTF-8 locale would stall on a byte that is no character.
LC_ALL=C
export LC_ALL

# Stops with a message in Japanese and English, leaving no file behind.
fail() {
    printf '%s\n%s\n' "$1" "$2" >&2
    exit 1
}

# Sets $resolved to the path as readlink gives it, with any newline that ends a folder's name
# (which a command substitution drops, hence the dot).
resolve() {
    resolved=$(readlink -f -- "$1" && echo .) || return 1
    resolved=${resolved%??}
}

newline='
'
tab=$(printf '\t')
carriage_return=$(printf '\r')

# A value of the string type: a backslash and the control characters that have an escape are
# escaped; other control characters cannot be written at all.
string_value() {
    rest=$1
    value=
    while [ -n "$rest" ]; do
        char=${rest%"${rest#?}"}
        rest=${rest#?}
        case $char in
        \\) value="$value\\\\" ;;
        "$newline") value="$value\\n" ;;
        "$tab") value="$value\\t" ;;
        "$carriage_return") value="$value\\r" ;;
        [[:cntrl:]]) return 1 ;;
        *) value="$value$char" ;;
        esac
    done
    printf '%s' "$value"
}

# One quoted argument of Exec: inside the quotes a backslash goes before ", `, $ and \, and % is
# doubled; the whole is then a string value, whose own escapes double each backslash again.
exec_argument() {
    rest=$1
    quoted=
    while [ -n "$rest" ]; do
        char=${rest%"${rest#?}"}
        rest=${rest#?}
        case $char in
        '"' | '`' | '$' | \\) quoted="$quoted\\$char" ;;
        %) quoted="$quoted%%" ;;
        *) quoted="$quoted$char" ;;
        esac
    done
    string_value "\"$quoted\""
}

# Desktop entries are UTF-8, and a control character other than a newline, a tab or a carriage
# return has no way into one.
check_path() {
    if command -v iconv >/dev/null 2>&1 &&
        ! printf '%s' "$1" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
        fail "フォルダー名が UTF-8 ではないため、メニューに追加できません: $1" \
            "The folder's name is not UTF-8, which a menu entry cannot hold: $1"
    fi
    if ! string_value "$1" >/dev/null; then
        fail "フォルダー名に制御文字があるため、メニューに追加できません: $1" \
            "The folder's name holds a control character, which a menu entry cannot hold: $1"
    fi
}

resolve "$0" || fail "このスクリプトの場所が分かりません。" "Cannot tell where this script is."
here=${resolved%/*}
check_path "$here"
saves=
if [ $# -gt 0 ]; then
    if [ ! -d "$1" ]; then
        fail "フォルダーがありません: $1" "No such folder: $1"
    fi
    resolve "$1" || fail "フォルダーの場所が分かりません: $1" "Cannot resolve the folder: $1"
    saves=$resolved
    check_path "$saves"
fi

applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
entry=$applications/@APP_ID@.desktop
if ! mkdir -p -- "$applications" 2>/dev/null; then
    fail "メニューのフォルダーを作れません: $applications" \
        "Cannot make the menu's folder: $applications"
fi

# Written beside the entry under a name desktops ignore, then renamed over it in one step: the menu
# never sees half an entry, and a failure leaves the previous entry as it was.
cannot_write() {
    fail "メニューの項目を書き込めません: $entry" "Cannot write the menu entry: $entry"
}
written=$(mktemp "$applications/.@APP_ID@.XXXXXX" 2>/dev/null) || cannot_write
trap 'rm -f -- "$written"' EXIT
trap 'exit 1' HUP INT TERM
launcher=$here/@PROGRAM@
{
    # The program's own desktop entry, without its Exec and Icon.
    cat <<'ENTRY'
@DESKTOP_ENTRY@
ENTRY
    # Exec's program is the shell, and the launcher its argument: desktops look for the program
    # before they undo the escapes of %, and its path may not hold =, where an argument may.
    printf 'Exec=/bin/sh %s\n' "$(exec_argument "$launcher")"
    # Where the launcher is gone (this folder moved or deleted), desktops hide the entry.
    printf 'TryExec=%s\n' "$(string_value "$launcher")"
    printf 'Icon=%s\n' "$(string_value "$here/@APP_ID@.svg")"
    # The folder the editor starts in, and shows first.
    if [ -n "$saves" ]; then
        printf 'Path=%s\n' "$(string_value "$saves")"
    fi
} >"$written" 2>/dev/null || cannot_write
chmod 644 "$written" 2>/dev/null || cannot_write
mv -f -T -- "$written" "$entry" 2>/dev/null || cannot_write
trap - EXIT

if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$applications" 2>/dev/null || true
fi
printf '%s\n%s\n' "メニューに追加しました: $entry" "Added to the menu: $entry"
