#!/bin/sh
# Runs a test that mounts a filesystem of its own in a mount namespace of its own, where the system
# allows it (root on Linux): no other process, another test listing the drives among them, then
# ever sees the mount, nor waits on it should the test stop while it is mounted. Elsewhere the test
# runs as it is, and mounts where everyone sees it.
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null 2>&1 && unshare --mount true 2>/dev/null; then
    exec unshare --mount --propagation private -- "$@"
fi
exec "$@"
