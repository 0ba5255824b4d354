#!/bin/sh
# Starts the editor from the folder it was unpacked in, whatever folder that is, and in the current
# directory, which the editor shows first: start it from the save folder to begin there.
here=$(dirname "$(readlink -f "$0")")

# The libraries in lib/ were built against this version of the GNU C library, which the system
# supplies. An older one would stop the loader with a cryptic message: say it plainly instead.
minimum=@GLIBC_MINIMUM@
found=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed -n 's/^glibc //p')
if [ -n "$found" ] &&
    [ "$(printf '%s\n%s\n' "$minimum" "$found" | sort -V | head -n 1)" != "$minimum" ]; then
    message="このシステムでは Talvero データエディタを起動できません。
GNU C ライブラリ（glibc）$minimum 以降が必要ですが、このシステムのものは $found です。
新しいディストリビューションで起動するか、ソースからビルドしてください。

Talvero データエディタ cannot start on this system: it needs the GNU C library
(glibc) $minimum or later, and this system has $found. Use a newer distribution,
or build the editor from its source."
    printf '%s\n' "$message" >&2
    # Started from a menu or from Steam, there is no terminal to read it in.
    if [ ! -t 2 ]; then
        if command -v zenity >/dev/null 2>&1; then
            zenity --error --no-markup --text="$message" 2>/dev/null
        elif command -v kdialog >/dev/null 2>&1; then
            kdialog --error "$message" 2>/dev/null
        elif command -v xmessage >/dev/null 2>&1; then
            xmessage -center "$message" 2>/dev/null
        fi
    fi
    exit 1
fi

# The bundled font configuration finds the bundled Japanese font, and the system's fonts, without
# needing the system's own configuration, which a minimal system does not have.
export FONTCONFIG_FILE="$here/fonts/fonts.conf"
# The bundled libraries come first even where LD_LIBRARY_PATH names others (Steam sets it to its
# own runtime for the programs it starts); their RUNPATH finds them when started without it.
export LD_LIBRARY_PATH="$here/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# Only the bundled Qt plugins fit the bundled Qt; the archive carries the X11 platform only (under
# Wayland, XWayland runs it).
unset QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH QT_QPA_PLATFORMTHEME
export QT_QPA_PLATFORM=xcb
exec "$here/bin/@PROGRAM@" "$@"
