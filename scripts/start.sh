#!/usr/bin/env bash
# Builds the program and starts it: the window when a display is there, otherwise a demonstration backup
# without a window.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/common.sh"

"$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}"
configure "$ROOT/build"
build "$ROOT/build" sicherung robocopy

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): running a demonstration backup without a window."
    exec "$ROOT/scripts/demo.sh"
fi
exec "$ROOT/build/bin/sicherung" "$@"
