#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz/
# and runs each on its seed corpus (tests/fuzz/corpus/<target>/).
#
#   scripts/fuzz.sh --brief       every target a few seconds (the test command does this)
#   scripts/fuzz.sh [SECONDS]     every target SECONDS (default 600), one after the other
#   scripts/fuzz.sh SECONDS NAME  one target
#
# A long run keeps the corpus it grew in build-fuzz/corpus/<target>/; an input that breaks a target is written
# to build-fuzz/findings/ and the script fails. Replay one with: build-fuzz/fuzz/<target> FILE
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/common.sh"

seconds=600
brief=0
if [ "${1:-}" = "--brief" ]; then
    brief=1
    seconds=8
    shift
elif [ $# -gt 0 ]; then
    seconds=$1
    shift
fi
"$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

BUILD="$ROOT/build-fuzz"
configure "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DSICHERUNG_FUZZ=ON -DSICHERUNG_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
build "$BUILD" fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_command_line fuzz_settings_file fuzz_robocopy_options fuzz_winrar_options fuzz_zip_reading
             fuzz_archive_update)
fi
mkdir -p "$BUILD/findings"
for target in "${targets[@]}"; do
    seeds="$ROOT/tests/fuzz/corpus/$target"
    if [ $brief -eq 1 ]; then
        corpus=$(mktemp -d)
    else
        corpus="$BUILD/corpus/$target"
        mkdir -p "$corpus"
    fi
    echo "== $target: ${seconds} s"
    status=0
    "$BUILD/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$BUILD/findings/$target-" "$corpus" "$seeds" 2>"$BUILD/$target.log" || status=$?
    grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$BUILD/$target.log" || true
    [ $brief -eq 1 ] && rm -rf "$corpus"
    if [ $status -ne 0 ]; then
        tail -60 "$BUILD/$target.log"
        echo "$target found a fault (status $status); the input is in $BUILD/findings/" >&2
        exit 1
    fi
done
