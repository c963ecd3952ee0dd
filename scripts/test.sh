#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and runs every test: a checked build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a build with Clang, a bounded fuzzing run, the
# Windows edition cross-built and tested under Wine, and the release's files made and checked.
# The builds are the presets of CMakePresets.json.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$root"

jobs=$(nproc)
fuzz_seconds=${QUORLIN_FUZZ_SECONDS:-30}

echo "== checked build"
cmake --preset dev # with the benchmarks, so that they keep building
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== sanitizer build"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
# The desktop matrix and the checks that judge the chime on a real sound server run in the
# checked build only: they measure real time (a stop heard within milliseconds, a loop point that
# must outlast a tick), which a program slowed two- to threefold by the sanitizers does not keep.
# The player's logic runs here all the same, against a fake output and a fake server. The preset
# leaves out those labels.
ctest --preset asan -j "$jobs"

echo "== Clang build"
# Clang's warnings differ from GCC's: the whole tree builds clean under both.
cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang-unit -j "$jobs"

echo "== fuzzing TextToInt for ${fuzz_seconds} s"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
(cd "$corpus" && "$root/build-fuzz/fuzz/text_to_int_fuzzer" -max_total_time="$fuzz_seconds" \
    -print_final_stats=1 "$corpus" "$root/fuzz/corpus")

echo "== Windows edition: cross-built, tested under Wine"
"$root/scripts/windows.sh"

echo "== release files: made twice, checked and compared"
"$root/scripts/check-release.sh"

echo "== all tests passed"
