# Shared by start.sh and test.sh: the packages, and the configure and build steps.
BUILD_PACKAGES=(g++ cmake make pkg-config qt6-base-dev libdeflate-dev zlib1g-dev
                fonts-liberation fonts-dejavu-core fonts-dejavu-extra qt6-translations-l10n
                librsvg2-bin dpkg-dev file)
TEST_PACKAGES=(unzip p7zip-full python3 clang-format git
               desktop-file-utils appstream systemd man-db dbus-daemon
               xvfb openbox xdotool x11-utils exfatprogs exfat-fuse)
# The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# configure DIR [cmake options...]: configures DIR, incrementally when it exists.
configure() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
}

# build DIR [targets...]: builds the targets, or everything.
build() {
    local dir=$1
    shift
    if [ $# -gt 0 ]; then
        cmake --build "$dir" --parallel "$(nproc)" --target "$@"
    else
        cmake --build "$dir" --parallel "$(nproc)"
    fi
}
