#!/usr/bin/env bash
# Builds the program and starts it: the window when a display is there.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/common.sh"

"$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}"
configure_and_build "$ROOT/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Kein Bildschirm gefunden (DISPLAY und WAYLAND_DISPLAY sind leer): das Fenster kann nicht geöffnet werden." >&2
    exit 1
fi
exec "$ROOT/build/bin/sicherung" "$@"
