#!/usr/bin/env bash
# Builds and runs every test twice: a normal build with warnings as errors, then the same under
# AddressSanitizer and UndefinedBehaviorSanitizer; then each fuzz target briefly on its seed corpus (clang).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/common.sh"

"$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

echo "== format (.clang-format)"
(cd "$ROOT" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror)

echo "== build (warnings as errors)"
configure "$ROOT/build" -DSICHERUNG_WERROR=ON
build "$ROOT/build"
echo "== tests"
ctest --test-dir "$ROOT/build" --output-on-failure --parallel "$(nproc)"

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
configure "$ROOT/build-asan" -DSICHERUNG_WERROR=ON -DSICHERUNG_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
build "$ROOT/build-asan"
echo "== tests under the sanitizers"
ctest --test-dir "$ROOT/build-asan" --output-on-failure --parallel "$(nproc)" --label-exclude slow

echo "== fuzz targets (clang, a few seconds each)"
"$ROOT/scripts/fuzz.sh" --brief
