#!/bin/sh
# Starts the editor from the folder it was unpacked in, whatever folder that is, and in the current
# directory, which the editor shows first: start it from the save folder to begin there.
# The folder of this file, with any newline that ends its name (which a command substitution drops,
# hence the dot).
here=$(readlink -f -- "$0" && echo .)
here=${here%??}
here=${here%/*}

# Says why the editor cannot start, and stops. The first text is in Japanese and English, the
# second in English alone: started from a menu or from Steam there is no terminal to read it in,
# and xmessage, the last dialog tried, draws no Japanese.
stop() {
    printf '%s\n\n%s\n' "$1" "$2" >&2
    if [ ! -t 2 ]; then
        if command -v zenity >/dev/null 2>&1; then
            zenity --error --no-markup --text="$1

$2" 2>/dev/null
        elif command -v kdialog >/dev/null 2>&1; then
            kdialog --error "$1

$2" 2>/dev/null
        elif command -v xmessage >/dev/null 2>&1; then
            # Any character beyond ASCII in a path becomes a question mark.
            xmessage -center "$(printf '%s\n' "$2" | LC_ALL=C tr -c '\n -~' '?')" 2>/dev/null
        fi
    fi
    exit 1
}

# Whether version $1 is older than version $2.
older() {
    [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" = "$1" ]
}

# The libraries in lib/ were built against this version of the GNU C library, which the system
# supplies. An older one would stop the loader with a cryptic message: say it plainly instead.
minimum=@GLIBC_MINIMUM@
found=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed -n 's/^glibc //p')
if [ -n "$found" ] && older "$found" "$minimum"; then
    stop "このシステムでは Talvero データエディタを起動できません。
GNU C ライブラリ（glibc）$minimum 以降が必要ですが、このシステムのものは $found です。
新しいディストリビューションで起動するか、ソースからビルドしてください。" \
        "Talvero Data Editor cannot start on this system: it needs the GNU C library
(glibc) $minimum or later, and this system has $found. Use a newer distribution,
or build the editor from its source."
fi

# The C++ library comes from the system as well, since its graphics drivers load it too. The loader
# takes the first one on LD_LIBRARY_PATH, where another program's runtime (Steam's, for one) may
# have put an older one than the libraries in lib/ were built against: ask the loader which one it
# takes, and check that it has the newest versions of its interfaces that lib/ needs.
library=$(LD_LIBRARY_PATH="$here/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    /lib64/ld-linux-x86-64.so.2 --list "$here/bin/@PROGRAM@" 2>/dev/null |
    sed -n 's/^[[:space:]]*libstdc++\.so\.6 => \(.*\) (0x[0-9a-f]*)$/\1/p')
if [ -n "$library" ] && [ -r "$library" ]; then
    for needed in GLIBCXX_@GLIBCXX_MINIMUM@ CXXABI_@CXXABI_MINIMUM@; do
        interface=${needed%%_*}
        offered=$(grep -ao "${interface}_[0-9][0-9.]*" "$library" | sort -uV | tail -n 1)
        if [ -n "$offered" ] && older "${offered#*_}" "${needed#*_}"; then
            stop "このシステムでは Talvero データエディタを起動できません。
C++ ライブラリ（libstdc++）の $needed 以降が必要ですが、使われる次のものは
$offered までです。
$library
LD_LIBRARY_PATH が古い libstdc++ のあるフォルダー（ほかのプログラムのランタイムなど）を
指していないか確かめるか、新しいディストリビューションで起動してください。" \
                "Talvero Data Editor cannot start on this system: it needs the C++ library
(libstdc++) with $needed, and the one it would use offers only up to $offered:
$library
Check that LD_LIBRARY_PATH names no folder with an older libstdc++ (such as
another program's runtime), or use a newer distribution."
        fi
    done
fi

# The program's environment, set only now: the system's tools that the checks run must not load
# lib/. The bundled font configuration finds the bundled Japanese font, and the system's fonts,
# without needing the system's own configuration, which a minimal system does not have.
export FONTCONFIG_FILE="$here/fonts/fonts.conf"
# The bundled libraries come first even where LD_LIBRARY_PATH names others (Steam sets it to its
# own runtime for the programs it starts); their RUNPATH finds them when started without it.
export LD_LIBRARY_PATH="$here/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# Only the bundled Qt plugins fit the bundled Qt; the archive carries the X11 platform only (under
# Wayland, XWayland runs it).
unset QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb

exec "$here/bin/@PROGRAM@" "$@"
