# Shared by ./run and ./test: install what is missing, then configure and build.

# Debian packages the editor needs to build, run and be tested.
TALVERO_PACKAGES=(cmake make g++ qt6-base-dev libqt6svg6 fonts-ipafont-gothic)

ensure_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "No Debian package tools here: install CMake, a C++20 compiler and Qt 6 yourself." >&2
        return 0
    fi
    local missing=()
    for package in "${TALVERO_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    # Another install (an automatic update, a second script) may hold the package manager's
    # locks: wait for it, up to ten minutes, and try again once a download fails.
    local wait_for_locks=(-o DPkg::Lock::Timeout=600)
    local attempt
    for attempt in 1 2 3; do
        "${sudo[@]}" apt-get "${wait_for_locks[@]}" update -qq &&
            DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_for_locks[@]}" install \
                -y -qq --no-install-recommends "${missing[@]}" && return 0
        echo "Installing failed (attempt $attempt of 3)." >&2
        sleep 20
    done
    return 1
}

configure_and_build() {
    cmake --preset dev >/dev/null
    cmake --build --preset dev --parallel "$(nproc 2>/dev/null || echo 2)"
}
