# Shared by start.sh and test.sh: the packages and the configure-and-build step.
BUILD_PACKAGES=(g++ cmake make pkg-config qt6-base-dev libzip-dev libdeflate-dev zlib1g-dev
                fonts-liberation fonts-dejavu-core fonts-dejavu-extra)
TEST_PACKAGES=(unzip p7zip-full python3 clang-format git)

# configure_and_build DIR [cmake options...]: incremental; reconfigures only when DIR has no cache yet.
configure_and_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}
