#!/usr/bin/env bash
# The portable Linux archive runs where Qt and fonts are absent: unpacked on a minimal Debian
# (debootstrap --variant=minbase) that has only the X client libraries and expat, as every desktop
# has them, it shows the file selection window with its Japanese drawn in the bundled font, opens a
# save and saves it byte for byte as it was, and loads no library from outside the archive but the
# allowed system base. Also: every binary is stripped and finds its libraries through $ORIGIN, no
# file names the folders it was built in, no file needs a newer GNU C library than the launcher
# checks for or than Ubuntu 22.04's, an older C or C++ library than the archive needs stops the
# launcher with a message, not a loader error, readable in every dialog it may show, the archive
# holds no desktop entry, and add-to-menu.sh writes a menu entry that starts it.
# Usage (as root, for chroot):
#   check_portable_archive.sh [--suite SUITE] ARCHIVE SAMPLES_MAKER [SCREENSHOT]
# SUITE names the Debian release of the minimal system (bookworm, trixie, …): by default the
# host's. The minimal system is made once and kept in $TALVERO_MINBASE_CACHE (default
# /var/cache/talvero).
set -euo pipefail
. "$(dirname "$0")/../support/virtual-x.sh"
host_suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
suite=$host_suite
if [ "${1:-}" = --suite ]; then
    suite=$2
    shift 2
fi
archive=$(readlink -f "$1")
samples_maker=$(readlink -f "$2")
screenshot=${3:-}

# The program's window title, which is also its Japanese name in its desktop entry.
caption='Talvero データエディタ'
# The libraries the program may load from the system: the C library, the C++ runtime, the X
# client libraries (libX11 and the libxcb, libXau and libXdmcp it stands on) and expat, which
# fontconfig stands on.
allowed_from_system='^(ld-linux-x86-64|libc|libm|libdl|libpthread|librt|libstdc\+\+|libgcc_s|libX11|libxcb|libXau|libXdmcp|libbsd|libmd|libexpat)\.so(\.[0-9]+)*$'
# What the minimal system gets beyond minbase: the X client libraries and expat, as a desktop has
# them (every desktop has fontconfig, and fontconfig needs expat).
desktop_packages=libx11-6,libexpat1
# The newest GNU C library the archive may need: the one README.md promises players (Ubuntu
# 22.04's, which Linux Mint 21, Pop!_OS 22.04 and Zorin OS 17 have too). A library built against a
# newer glibc, or the program calling a function that came later, would shut those systems out.
readme=$(dirname "$(readlink -f "$0")")/../../README.md
glibc_ceiling=$(sed -n 's/.*glibc \([0-9][0-9.]*\) 以降.*/\1/p' "$readme" | head -n 1)
if [ -z "$glibc_ceiling" ]; then
    echo "README.md does not say which glibc the archive needs (\"glibc X.Y 以降\")" >&2
    exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "The minimal system is entered with chroot, which needs root" >&2
    exit 1
fi
for tool in debootstrap Xvfb xdotool xwininfo import convert nsenter unshare readelf cc \
    desktop-file-validate; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (scripts/check-portable installs what the check needs)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/talvero-portable.XXXXXX)
server=
app=
finish() {
    local status=$?
    if [ -n "$app" ]; then kill -KILL "$app" 2>/dev/null && wait "$app" 2>/dev/null || true; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT

# The archive: one top folder, stripped binaries that find their libraries through $ORIGIN.
mkdir "$work/unpacked"
tar -xJf "$archive" -C "$work/unpacked"
top=$(ls "$work/unpacked")
if [ "$(echo "$top" | wc -l)" -ne 1 ]; then
    echo "The archive's top level holds more than one folder: $top" >&2
    exit 1
fi
unpacked=$work/unpacked/$top
# The launcher at the top has the name of the program in bin/.
launcher=$(basename "$(find "$unpacked/bin" -type f ! -name '*.conf')")
packed_bytes=$(stat -c %s "$archive")
unpacked_bytes=$(du -sb "$unpacked" | cut -f1)
echo "$(basename "$archive"): $packed_bytes bytes, $unpacked_bytes bytes unpacked"
faults=0
# README.md tells players how large the archive is, packed and unpacked: "about" holds within a
# tenth.
stated=$(sed -n 's/.*linux-x86_64\.tar\.xz`（約 \([0-9.]*\) MB、展開して約 \([0-9.]*\) MB）.*/\1 \2/p' "$readme")
if ! awk -v stated="$stated" -v packed="$packed_bytes" -v unpacked="$unpacked_bytes" 'BEGIN {
        if (split(stated, mb, " ") != 2) exit 1
        for (i = 1; i <= 2; i++) {
            ratio = (i == 1 ? packed : unpacked) / 1e6 / mb[i]
            if (ratio < 0.9 || ratio > 1.1) exit 1
        }
    }'; then
    echo "README.md gives the archive's size as \"$stated\" MB (packed, unpacked); it is" \
        "$((packed_bytes / 1000000)) MB packed, $((unpacked_bytes / 1000000)) MB unpacked"
    faults=1
fi
: >"$work/glibc-needs.txt"
while IFS= read -r -d '' binary; do
    file=${binary#"$unpacked"/}
    head -c 4 "$binary" | grep -q 'ELF' || continue
    # The GNU C library's symbol versions this file needs, as lines "VERSION FILE".
    readelf --version-info --wide "$binary" |
        sed -n '/^Version needs section/,/^$/s/^.* Name: GLIBC_\([^ ]*\) .*$/\1/p' |
        while read -r version; do echo "$version $file"; done >>"$work/glibc-needs.txt"
    runpath=$(readelf -d "$binary" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\1 \2/p')
    case $runpath in
    RUNPATH\ \$ORIGIN | RUNPATH\ \$ORIGIN/*) ;;
    *)
        echo "$file: run path \"$runpath\", not a RUNPATH from \$ORIGIN"
        faults=1
        ;;
    esac
    if readelf -S "$binary" | grep -qE ' \.(symtab|debug_[a-z]+) '; then
        echo "$file: not stripped"
        faults=1
    fi
done < <(find "$unpacked" -type f -print0)
for file in "$launcher" README.txt LICENSE.txt licences/FILES.txt fonts/ipag.ttf \
    fonts/fonts.conf bin/qt.conf add-to-menu.sh; do
    [ -e "$unpacked/$file" ] || { echo "missing from the archive: $file"; faults=1; }
done
# Relocatable: nothing names the folders it was built in (the archive's folder and the one above).
built_in=$(dirname "$archive")
if grep -rlF -e "$built_in" -e "$(dirname "$built_in")/" "$unpacked"; then
    echo "These files name the folders the archive was built in"
    faults=1
fi
# The oldest GNU C library that runs every file is the newest symbol version any one needs. The
# launcher must check for exactly that one: for less and the loader's message is what a user of an
# older system reads, for more and it refuses systems the archive runs on. Versions without a
# number (GLIBC_PRIVATE, GLIBC_ABI_DT_RELR) bind a file to one build of glibc, or to 2.36 and later.
newer() {
    [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]
}
if grep -v '^[0-9][0-9.]* ' "$work/glibc-needs.txt"; then
    echo "These files need symbol versions of glibc that no version number orders"
    faults=1
fi
glibc_floor=$(grep '^[0-9][0-9.]* ' "$work/glibc-needs.txt" | cut -d ' ' -f 1 | sort -uV | tail -n 1)
launcher_minimum=$(sed -n 's/^minimum=\([0-9][0-9.]*\)$/\1/p' "$unpacked/$launcher")
echo "Needs glibc $glibc_floor, for" \
    "$(awk -v floor="$glibc_floor" '$1 == floor { print $2 }' "$work/glibc-needs.txt" | sort -u |
        paste -sd ' ')"
if [ "$launcher_minimum" != "$glibc_floor" ]; then
    echo "The launcher checks for glibc ${launcher_minimum:-(none found)}, not the $glibc_floor its files need"
    faults=1
fi
if newer "$glibc_floor" "$glibc_ceiling"; then
    echo "The archive may need glibc $glibc_ceiling at most; these files need a newer one:"
    while read -r version file; do
        newer "$version" "$glibc_ceiling" && echo "    $file: GLIBC_$version"
    done < <(sort -uV "$work/glibc-needs.txt")
    faults=1
fi
[ $faults -eq 0 ] || exit 1

# The minimal system, made once (a few minutes) and kept: a folder that is there is complete,
# since it is moved into place only when debootstrap has finished.
cache=${TALVERO_MINBASE_CACHE:-/var/cache/talvero}
system=$cache/minbase-$suite-${desktop_packages//,/-}
if [ ! -d "$system" ]; then
    if [ ! -e "${DEBOOTSTRAP_DIR:-/usr/share/debootstrap}/scripts/$suite" ]; then
        echo "This debootstrap does not know the suite $suite: a newer one does" >&2
        exit 1
    fi
    # Every release comes from the site apt takes the host's Debian from, which serves them all.
    mirror=$(apt-get indextargets --format '$(SITE) $(RELEASE)' 'Identifier: Packages' 2>/dev/null |
        awk -v suite="$host_suite" '$2 == suite { print $1; exit }')
    echo "Making the minimal $suite system in $system (once)"
    start=$SECONDS
    mkdir -p "$cache"
    rm -rf "$system.new"
    debootstrap --variant=minbase --include="$desktop_packages" "$suite" "$system.new" $mirror \
        >"$work/debootstrap.log" 2>&1 || {
        tail -n 20 "$work/debootstrap.log" >&2
        exit 1
    }
    mv "$system.new" "$system"
    echo "Made the minimal system in $((SECONDS - start)) s"
fi
if chroot "$system" dpkg-query -W -f '${Package}\n' | grep -E '^(libqt|qt6|fonts-|fontconfig)'; then
    echo "The minimal system is meant to have no Qt, no fonts and no font configuration" >&2
    exit 1
fi

# The archive holds no desktop entry, which could not name the folder it is unpacked in; its
# add-to-menu.sh writes a valid one, with the program's own keys, that starts this folder's launcher
# in the save folder (check_menu_entry.sh starts such entries, for folders of awkward names).
if find "$unpacked" -name '*.desktop' | grep .; then
    echo "The archive holds a desktop entry, which cannot work from wherever it is unpacked" >&2
    exit 1
fi
mkdir -p "$work/menu" "$work/my saves"
XDG_DATA_HOME=$work/menu "$unpacked/add-to-menu.sh" "$work/my saves" >/dev/null
entry=$(ls "$work"/menu/applications/*.desktop)
for line in "Exec=/bin/sh \"$unpacked/$launcher\"" "TryExec=$unpacked/$launcher" \
    "Path=$work/my saves" "Icon=$unpacked/$(basename "$entry" .desktop).svg" \
    "StartupWMClass=$(basename "$entry" .desktop)" "Name[ja]=$caption"; do
    if ! grep -qxF "$line" "$entry"; then
        echo "add-to-menu.sh wrote an entry without the line $line:" >&2
        cat "$entry" >&2
        exit 1
    fi
done
desktop-file-validate "$entry"

# A folder of sample saves, and a copy to compare them with after saving.
mkdir "$work/saves"
"$samples_maker" "$work/saves" >/dev/null
cp -a "$work/saves" "$work/saves.before"
# The same archive without its font, to see what of the window the font draws.
cp -al "$work/unpacked" "$work/nofont"
rm "$work/nofont/$top/fonts/ipag.ttf"

# Runs a command in the minimal system, in a mount namespace of its own where the system sees the
# given copy of the archive in /mnt/editor, the saves in /mnt/saves, the X socket, a fresh /tmp and
# home, /proc and /dev; nothing of it outlives the command. With in_system_exec=exec, the command
# takes the caller's process, so that a program started in the background has its PID.
in_system() {
    local folder=$1
    shift
    ${in_system_exec:-} unshare --mount --propagation private bash -c '
        set -e
        system=$1 folder=$2 saves=$3 display=$4
        shift 4
        mount -t proc proc "$system/proc"
        mount --bind /dev "$system/dev"
        for place in tmp root mnt; do mount -t tmpfs tmpfs "$system/$place"; done
        mkdir "$system/tmp/.X11-unix" "$system/mnt/editor" "$system/mnt/saves"
        mount --bind /tmp/.X11-unix "$system/tmp/.X11-unix"
        mount --bind "$folder" "$system/mnt/editor"
        mount --bind "$saves" "$system/mnt/saves"
        exec chroot "$system" /usr/bin/env -i HOME=/root LANG=ja_JP.UTF-8 DISPLAY="$display" \
            PATH=/usr/bin:/bin "$@"
    ' in_system "$system" "$folder" "$work/saves" "${DISPLAY:-}" "$@"
}
# Outside of the allowed base, every binary finds each library it needs in the archive, through its
# RUNPATH alone.
outside_the_base() {
    xargs -r -n 1 basename | grep -Ev "$allowed_from_system" || true
}
in_system "$work/unpacked" /bin/sh -c \
    'find /mnt/editor -type f \( -path "*/bin/*" ! -name "*.conf" -o -name "*.so*" \) -exec ldd {} +' \
    >"$work/ldd.txt"
if grep 'not found' "$work/ldd.txt"; then
    echo "Libraries not found in the minimal system" >&2
    exit 1
fi
unexpected=$(awk '$2 == "=>" && $3 !~ "^/mnt/editor/" { print $3 }' "$work/ldd.txt" | sort -u |
    outside_the_base)
if [ -n "$unexpected" ]; then
    echo "Taken from the minimal system instead of the archive: $unexpected" >&2
    exit 1
fi

# The launcher stops with its own message, in Japanese and English, where the loader would fail:
# on an older C library (a getconf that says 2.17), and with an older C++ library first on
# LD_LIBRARY_PATH (one of GCC 10's interface versions, in a folder named in Japanese, as a
# runtime's may be). Without a terminal it shows the message with zenity or kdialog, or, where it
# has only xmessage, which draws no Japanese, with the English text in ASCII alone. All of it in
# the minimal system, which has none of these programs but the stand-ins put there for the case.
launch=$work/launch
mkdir -p "$launch/oldglibc" "$launch/古いランタイム"
cp -al "$unpacked" "$launch/$top"
printf '#!/bin/sh\necho "glibc 2.17"\n' >"$launch/oldglibc/getconf"
{
    for n in '' $(seq 1 28); do echo "GLIBCXX_3.4${n:+.$n} { global: glibcxx$n; };"; done
    for n in '' $(seq 1 12); do echo "CXXABI_1.3${n:+.$n} { global: cxxabi$n; };"; done
} >"$work/oldcxx.map"
sed -n 's/^.*global: \([a-z0-9]*\);.*$/void \1(void) {}/p' "$work/oldcxx.map" >"$work/oldcxx.c"
cc -shared -fPIC -Wl,-soname,libstdc++.so.6 -Wl,--version-script="$work/oldcxx.map" \
    -o "$launch/古いランタイム/libstdc++.so.6" "$work/oldcxx.c"
old_cxx=/mnt/editor/古いランタイム
# Without the launcher the loader fails on it, as it does on a user's system.
in_system "$launch" /usr/bin/env LD_LIBRARY_PATH="/mnt/editor/$top/lib:$old_cxx" \
    "/mnt/editor/$top/bin/$launcher" >/dev/null 2>"$work/loader.err" || true
if ! grep -q "libstdc++.so.6: version .GLIBCXX_[0-9.]*' not found" "$work/loader.err"; then
    echo "An older libstdc++ does not stop the loader; it said:" >&2
    cat "$work/loader.err" >&2
    exit 1
fi
for dialog in '' zenity kdialog xmessage; do
    rm -rf "$launch/dialog"
    mkdir "$launch/dialog"
    if [ -n "$dialog" ]; then
        printf '#!/bin/sh\nprintf "%%s\\n" "$@" >/mnt/editor/shown\n' >"$launch/dialog/$dialog"
    fi
    chmod -R a+rx "$launch/dialog" "$launch/oldglibc"
    for fault in glibc libstdc++; do
        case_name="${dialog:-no dialog}, an older $fault"
        rm -f "$launch/shown"
        if [ $fault = glibc ]; then
            settings=(PATH="/mnt/editor/oldglibc:/mnt/editor/dialog:/usr/bin:/bin")
            detail='glibc.*2\.17'
        else
            settings=(PATH="/mnt/editor/dialog:/usr/bin:/bin" LD_LIBRARY_PATH="$old_cxx")
            detail="$old_cxx/libstdc++\.so\.6"
        fi
        if in_system "$launch" /usr/bin/env "${settings[@]}" "/mnt/editor/$top/$launcher" \
            >/dev/null 2>"$work/launch.err" </dev/null; then
            echo "$case_name: the launcher started the program" >&2
            exit 1
        fi
        if ! grep -q '起動できません' "$work/launch.err" || ! grep -q 'cannot start' "$work/launch.err" ||
            ! grep -q "$detail" "$work/launch.err" || grep -q 'not found' "$work/launch.err"; then
            echo "$case_name: the launcher did not say why it cannot start:" >&2
            cat "$work/launch.err" >&2
            exit 1
        fi
        case $dialog in
        '') [ ! -e "$launch/shown" ] ;;
        xmessage) grep -q 'cannot start' "$launch/shown" && [ -z "$(tr -d '\000-\177' <"$launch/shown")" ] ;;
        *) grep -q '起動できません' "$launch/shown" && grep -q 'cannot start' "$launch/shown" ;;
        esac || {
            echo "$case_name: the launcher showed instead:" >&2
            cat "$launch/shown" >&2
            exit 1
        }
    done
done
echo "On an older C++ library the launcher says: $(sed -n 2p "$work/launch.err")"
echo "With xmessage, on an older C++ library: $(sed -n 2p "$launch/shown")"

start_virtual_x "$work" 600 1024x768x24 || exit 1
display=$virtual_display
export DISPLAY=$display

# Starts the archive's program in the minimal system, in the save folder, as the user would: through
# a link to the launcher in another folder, as in ~/bin.
start_program() {
    in_system_exec="exec" in_system "$1" /bin/sh -c "ln -s /mnt/editor/$top/$launcher /tmp/editor &&
        cd /mnt/saves && exec /tmp/editor" >>"$work/program.log" 2>&1 &
    app=$!
}
stop_program() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}
window_named() {
    xwininfo -root -children 2>/dev/null | grep -F "\"$1\"" | awk '{ print $1 }' | head -n 1 || true
}
wait_for_window() {
    local name=$1 window=
    for _ in $(seq 300); do
        window=$(window_named "$name")
        [ -n "$window" ] && break
        if ! kill -0 "$app" 2>/dev/null; then
            echo "The program ended before it showed 「$name」; it said:" >&2
            cat "$work/program.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "No window 「$name」 within 30 seconds; the program said:" >&2
        cat "$work/program.log" >&2
        exit 1
    fi
    echo "$window"
}
# A picture of the window once it is drawn: two in a row the same, and not of one colour.
settled_picture() {
    local window=$1 picture=$2 previous=$work/previous.png
    rm -f "$previous"
    for _ in $(seq 100); do
        if import -window "$window" "$picture" 2>/dev/null &&
            [ "$(convert "$picture" -format %k info:)" -gt 2 ] && [ -f "$previous" ] &&
            cmp -s <(convert "$picture" rgb:-) <(convert "$previous" rgb:-); then
            return 0
        fi
        [ -f "$picture" ] && mv "$picture" "$previous"
        sleep 0.2
    done
    echo "The picture of window $window did not settle" >&2
    exit 1
}
# The dark pixels of the top label (タルヴェロのデータを指定してください。), laid out at 8,8
# and 305 by 17 pixels.
label_ink() {
    convert "$1" -crop 305x17+8+8 +repage -colorspace gray -threshold 50% -negate \
        -format '%[fx:round(w*h*mean)]' info:
}

# Without its font the program has nothing to draw Japanese with.
start_program "$work/nofont"
window=$(wait_for_window "$caption")
settled_picture "$window" "$work/nofont.png"
stop_program
# With it, the label is drawn, and differently.
start_program "$work/unpacked"
window=$(wait_for_window "$caption")
settled_picture "$window" "$work/TLV01.png"
[ -n "$screenshot" ] && import -window root "$screenshot"
ink=$(label_ink "$work/TLV01.png")
echo "The label's dark pixels: $ink with the bundled font, $(label_ink "$work/nofont.png") without"
if [ "$ink" -lt 300 ] ||
    cmp -s <(convert "$work/TLV01.png" -crop 305x17+8+8 rgb:-) \
        <(convert "$work/nofont.png" -crop 305x17+8+8 rgb:-); then
    echo "The window's Japanese label is not drawn in the bundled font" >&2
    exit 1
fi

# What the program loads, as it sees its files: from the archive, or from the allowed base.
loaded=$(nsenter --target "$app" --mount --root cat "/proc/$app/maps" |
    awk '$6 ~ /\.so/ { print $6 }' | sort -u)
from_archive=$(grep -c "^/mnt/editor/" <<<"$loaded" || true)
outside=$(grep -v "^/mnt/editor/" <<<"$loaded" || true)
echo "Loaded from the archive: $from_archive libraries and plugins; from the system:"
sed 's/^/    /' <<<"$outside"
if ! grep -q '/mnt/editor/.*/lib/libQt6Core\.so\.6$' <<<"$loaded" ||
    ! grep -q '/mnt/editor/.*/plugins/platforms/libqxcb\.so$' <<<"$loaded"; then
    echo "Qt and its X11 platform plugin were not loaded from the archive" >&2
    exit 1
fi
unexpected=$(outside_the_base <<<"$outside")
if [ -n "$unexpected" ]; then
    echo "Loaded from outside the archive and not in the allowed base: $unexpected" >&2
    exit 1
fi

# Open the first save and save it unchanged. The focus goes round the folder list, the drive
# list, the file list, 「終わる」 and 「ＯＫ！」: Home selects the first file, which shows 「ＯＫ！」.
xdotool windowfocus "$window"
xdotool key --delay 100 Tab Tab Home Tab Tab space
menu=$(wait_for_window 'Talvero 変更項目選択')
# The main menu's focus starts on its first button; 「データの保存」 is the sixth.
xdotool windowfocus "$menu"
xdotool key --delay 100 Tab Tab Tab Tab Tab space
wait_for_window 'セーブ完了' >/dev/null
written=()
for file in "$work/saves"/*; do
    name=$(basename "$file")
    if ! cmp "$file" "$work/saves.before/$name"; then
        echo "Saving changed $name" >&2
        exit 1
    fi
    [ "$file" -nt "$work/saves.before/$name" ] && written+=("$name")
done
if [ ${#written[@]} -ne 1 ]; then
    echo "Expected one save written, found ${#written[@]}: ${written[*]}" >&2
    exit 1
fi
echo "Saved ${written[0]} through the archive's program: byte for byte as it was"

stop_program

# The file names were put in Japanese order with ICU's collator, from the archive's trimmed data.
if grep -i 'collator' "$work/program.log"; then
    echo "ICU's Japanese collation data is missing from the archive" >&2
    exit 1
fi
