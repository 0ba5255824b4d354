#!/usr/bin/env bash
# Runs a Windows test program under Wine with drive X: leading to a folder that does not answer, as
# a network drive whose server is gone: its root can be looked at, but its listing is held until
# the file TALVERO_DEAD_DRIVE_RELEASE names is created. The folder holds one file, remote.sav.
#
#   dead-drive.sh RUNNER STALLED_FOLDER WINE_PREFIX PROGRAM [ARGUMENTS...]
#
# RUNNER runs a Windows program under Wine (scripts/windows writes it), STALLED_FOLDER is the Linux
# program that serves the folder (tests/support/stalledfolder) and WINE_PREFIX the prefix the
# other tests use. Wine opens files in its server, which must see the mount: the program runs in a
# copy of the prefix, whose own server starts beside it, and whose dosdevices lead X: to the
# folder. Run as root, all of it happens in a mount namespace of its own, so that nothing else on
# the machine sees the mount or waits on it. Whatever happens, the folder answers again, the
# server ends and the mount goes before this script ends.
set -uo pipefail
if [ $# -lt 4 ]; then
    echo "usage: $0 RUNNER STALLED_FOLDER WINE_PREFIX PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
if [ "$(id -u)" = 0 ] && [ -z "${TALVERO_OWN_MOUNTS:-}" ] && unshare --mount true 2>/dev/null; then
    TALVERO_OWN_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi
runner=$1
stalled_folder=$2
shared_prefix=$3
shift 3

# Beside the shared prefix, so that the copy can share its files through hard links.
work=$(mktemp -d "$(dirname "$shared_prefix")/dead-drive.XXXXXX") || exit 1
prefix=$work/prefix
release=$work/control/release
helper=
wine_started=false
finish() {
    # Answering every held request first leaves no process waiting on the mount.
    touch "$release" 2>/dev/null
    $wine_started && TALVERO_WINE_PREFIX=$prefix "$runner" wineserver -k 2>/dev/null
    if [ -n "$helper" ]; then
        kill "$helper" 2>/dev/null
        wait "$helper"
    fi
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

# The Windows program runs as the owner of the prefix (nobody when the tests run as root).
mkdir "$work/folder" "$work/control"
echo "a save on a drive that does not answer" >"$work/folder/remote.sav"
chmod 755 "$work" "$work/folder"
chmod 644 "$work/folder/remote.sav"
chmod 1777 "$work/control"
"$stalled_folder" listing "$work/folder" "$release" >"$work/mount-point" &
helper=$!
for _ in $(seq 100); do
    [ -s "$work/mount-point" ] && break
    kill -0 "$helper" 2>/dev/null || break
    sleep 0.1
done
mount_point=$(cat "$work/mount-point")
if [ -z "$mount_point" ]; then
    echo "The folder that does not answer could not be mounted." >&2
    exit 1
fi

cp -al "$shared_prefix" "$prefix" || exit 1
# Wine may write a registry file in place: the copy's own changes stay in the copy.
for registry in "$prefix"/*.reg; do
    cp -p --remove-destination "$shared_prefix/$(basename "$registry")" "$registry" || exit 1
done
ln -s "$mount_point" "$prefix/dosdevices/x:"
export TALVERO_DEAD_DRIVE=X: TALVERO_DEAD_DRIVE_RELEASE="Z:${release//\//\\}"
wine_started=true
TALVERO_WINE_PREFIX=$prefix "$runner" "$@" &
program=$!
wait $program
