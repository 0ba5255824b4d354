#!/usr/bin/env bash
# add-to-menu.sh of the portable archive makes a menu entry that starts the editor, through its
# launcher, in the save folder it was given, whatever the names of that folder and of the editor's
# own folder hold: each entry is valid for desktop-file-validate, and started as a desktop starts
# it (gio launch), the program sees the save folder as its working directory and no argument. Once
# the editor's folder is moved, desktops drop the entry. A folder name that no entry can hold, or a
# menu folder that cannot be written, is refused in Japanese and English and leaves no file behind.
# The program is a stub that writes down how it was started, in the folder laid out as the archive
# lays it out from the files in packaging/linux.
# Usage: check_menu_entry.sh PACKAGING_DIR DESKTOP_ENTRY PROGRAM APP_ID
set -euo pipefail
packaging=$(readlink -f "$1")
desktop_entry=$(readlink -f "$2")
program=$3
app_id=$4

for tool in desktop-file-validate:desktop-file-utils gio:libglib2.0-bin; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:}); ./test installs it."
        exit 77
    fi
done

work=$(readlink -f "$(mktemp -d /tmp/talvero-menu.XXXXXX)")
trap 'rm -rf "$work"' EXIT
faults=0
fault() {
    echo "$*" >&2
    faults=$((faults + 1))
}

# The editor's folder as the archive has it, with the program replaced by a stub that writes its
# working directory and its arguments to $STUB_RECORD, each ending in a NUL.
make_editor_folder() {
    local folder=$1
    mkdir -p "$folder/bin"
    sed -e "s|@PROGRAM@|$program|g" -e 's|@GLIBC_MINIMUM@|2.17|g' \
        -e 's|@GLIBCXX_MINIMUM@|3.4|g' -e 's|@CXXABI_MINIMUM@|1.3|g' \
        "$packaging/launcher.sh" >"$folder/$program"
    sed -e "s|@PROGRAM@|$program|g" -e "s|@APP_ID@|$app_id|g" \
        -e '/^@DESKTOP_ENTRY@$/{r '"$work/entry-keys" -e 'd}' \
        "$packaging/add-to-menu.sh" >"$folder/add-to-menu.sh"
    cat >"$folder/bin/$program" <<'STUB'
#!/bin/sh
folder=$(pwd -P && echo .)
printf '%s\0' "${folder%??}" "$@" >"$STUB_RECORD.new" && mv "$STUB_RECORD.new" "$STUB_RECORD"
STUB
    chmod 755 "$folder/$program" "$folder/add-to-menu.sh" "$folder/bin/$program"
    touch "$folder/$app_id.svg"
}
grep -v -e '^Exec=' -e '^Icon=' "$desktop_entry" >"$work/entry-keys"

# The value of a key of the string type, its escapes undone, followed by a dot (so that a newline
# at its end survives the command substitution).
string_value_of() {
    local key=$1 file=$2 line value='' i char
    line=$(grep -m 1 "^$key=" "$file") || return 1
    line=${line#*=}
    for ((i = 0; i < ${#line}; i++)); do
        char=${line:i:1}
        if [ "$char" = '\' ]; then
            i=$((i + 1))
            case ${line:i:1} in
            s) char=' ' ;;
            n) char=$'\n' ;;
            t) char=$'\t' ;;
            r) char=$'\r' ;;
            \\) char='\' ;;
            *) return 1 ;;
            esac
        fi
        value+=$char
    done
    printf '%s.' "$value"
}

# desktop-file-validate finds nothing but hints in ENTRY (the program's own entry has one, for its
# two main categories).
check_valid() {
    local label=$1 entry=$2
    if ! desktop-file-validate "$entry" >"$work/validator" 2>&1 ||
        grep -qv ': hint: ' "$work/validator"; then
        fault "$label: desktop-file-validate says: $(cat "$work/validator")"
    fi
}

# Starts ENTRY as a desktop does, and prints the working directory and the arguments the program
# was started with, one to a line ("" for none); fails where gio refuses the entry.
launch() {
    local entry=$1 record=$work/started
    rm -f "$record"
    STUB_RECORD=$record gio launch "$entry" >/dev/null 2>&1 || return 1
    # gio does not wait for the program; a passing run never reaches this limit.
    for _ in $(seq 600); do
        [ -f "$record" ] && break
        sleep 0.1
    done
    [ -f "$record" ] || return 1
    local -a seen
    readarray -d '' -t seen <"$record"
    printf '%q\n' "${seen[@]}"
}

# Folder names with the characters desktop entries give a meaning to: in Exec, the quoting
# characters, the field codes' % and what a shell would expand; in every string, the backslash
# and the escaped control characters; a name ending in a newline, which a command substitution
# drops; and what key files treat apart: =, ;, # and [ ].
names=(
    'Games & Tools'
    'left|right'
    'cost $HOME ${PATH}'
    '100% %f %u %%'
    'say "hi" and '"'"'bye'"'"
    'back`quote`'
    'back\slash \\ \" \n'
    '  spaces around  '
    'タルヴェロ　セーブ'
    $'new\nline\ttab\rreturn'
    $'ends in a newline\n'
    'key=value; list; #not a comment [ja]'
)
elsewhere=$work/elsewhere
mkdir "$elsewhere"
cd "$elsewhere"
for i in "${!names[@]}"; do
    name=${names[i]}
    case_folder=$work/case$i
    editor=$case_folder/$name
    saves="$case_folder/saves $name"
    data=$case_folder/data
    mkdir -p "$saves"
    make_editor_folder "$editor"
    label="folder $(printf '%q' "$name")"

    if ! XDG_DATA_HOME=$data "$editor/add-to-menu.sh" "$saves" >"$work/out" 2>&1; then
        fault "$label: add-to-menu.sh failed: $(cat "$work/out")"
        continue
    fi
    entry=$data/applications/$app_id.desktop
    check_valid "$label" "$entry"
    leftovers=$(find "$data/applications" -mindepth 1 ! -name "$app_id.desktop" \
        ! -name mimeinfo.cache)
    [ -z "$leftovers" ] || fault "$label: left behind: $leftovers"
    for key_path in "TryExec:$editor/$program" "Icon:$editor/$app_id.svg" "Path:$saves"; do
        value=$(string_value_of "${key_path%%:*}" "$entry") || value="(unreadable)."
        [ "${value%.}" = "${key_path#*:}" ] ||
            fault "$label: ${key_path%%:*} reads $(printf '%q' "${value%.}")"
    done
    if ! started=$(launch "$entry"); then
        fault "$label: the entry did not start the program"
    elif [ "$started" != "$(printf '%q' "$saves")" ]; then
        fault "$label: started with a working directory and arguments of" \
            "$started; expected $(printf '%q' "$saves") alone"
    fi

    # Moved, the editor's folder takes the entry's launcher with it: the entry is hidden, until
    # add-to-menu.sh in its new place makes it anew.
    mv "$editor" "$editor moved"
    if launch "$entry" >/dev/null; then
        fault "$label: the entry still starts something after the editor's folder moved"
    fi
    if ! XDG_DATA_HOME=$data "$editor moved/add-to-menu.sh" "$saves" >/dev/null 2>&1 ||
        ! started=$(launch "$entry") || [ "$started" != "$(printf '%q' "$saves")" ]; then
        fault "$label: the entry made again after the move does not start the program"
    fi
done

# Without a save folder, the entry has no Path, and the program starts where the desktop is.
editor=$work/plain/editor
make_editor_folder "$editor"
XDG_DATA_HOME=$work/plain/data "$editor/add-to-menu.sh" >/dev/null
entry=$work/plain/data/applications/$app_id.desktop
check_valid "without a save folder" "$entry"
! grep -q '^Path=' "$entry" || fault "without a save folder: the entry has a Path"
[ "$(launch "$entry")" = "$(printf '%q' "$elsewhere")" ] ||
    fault "without a save folder: the program did not start in the desktop's folder"

# What cannot be done is refused in both languages, and leaves every file as it was: an entry made
# before for another save folder, where the case has one, and the menu folder without a temporary
# file. Each case's setup runs in its own folder.
earlier_entry() {
    XDG_DATA_HOME=$data "$editor/add-to-menu.sh" >/dev/null
}
failure_cases=(
    'a save folder that is not there'
    'a save folder name that is not UTF-8'
    'a save folder name with a control character'
    'a file in place of the menu folder'
    'a folder in place of the entry'
)
set_up_failure() {
    case $1 in
    *'not there') earlier_entry && saves=$folder/missing ;;
    *'not UTF-8') earlier_entry && saves=$folder/$'\xff\xfe' && mkdir "$saves" ;;
    *'control character') earlier_entry && saves=$folder/$'bell\a' && mkdir "$saves" ;;
    *'menu folder') mkdir -p "$data" && touch "$data/applications" ;;
    *'the entry') mkdir -p "$data/applications/$app_id.desktop" ;;
    esac
}
files_and_entry() {
    (cd "$folder" && find . -path ./editor -prune -o -print | sort)
    cat "$data/applications/$app_id.desktop" 2>/dev/null || true
}
for failure_case in "${failure_cases[@]}"; do
    label=$failure_case
    folder=$work/failure${label// /-}
    editor=$folder/editor
    data=$folder/data
    saves=$folder/saves
    mkdir -p "$saves"
    make_editor_folder "$editor"
    set_up_failure "$label"
    before=$(files_and_entry)
    if XDG_DATA_HOME=$data "$editor/add-to-menu.sh" "$saves" >"$work/out" 2>"$work/err"; then
        fault "$label: add-to-menu.sh succeeded"
    fi
    # Each message is a Japanese line, then the English one.
    if ! head -n 1 "$work/err" | grep -qF 'ません' ||
        ! sed -n 2p "$work/err" | grep -qE '^(No such|Cannot|The folder)'; then
        fault "$label: not said in Japanese and English: $(cat "$work/err")"
    fi
    after=$(files_and_entry)
    [ "$before" = "$after" ] || fault "$label: the files changed:"$'\n'"$before"$'\n'"--"$'\n'"$after"
done

if [ $faults -ne 0 ]; then
    echo "$faults faults" >&2
    exit 1
fi
echo "Entries for ${#names[@]} folder names start the program in their folders; ${#failure_cases[@]}" \
    "failures leave nothing behind."
