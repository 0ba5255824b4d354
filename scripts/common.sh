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
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    cmake --preset dev >/dev/null
    cmake --build --preset dev --parallel "$(nproc 2>/dev/null || echo 2)"
}
