#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and runs every test: a checked build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run, and the Windows edition
# cross-built and tested under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
fuzz_seconds=${QUORLIN_FUZZ_SECONDS:-30}

echo "== checked build"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORLIN_WERROR=ON \
    -DQUORLIN_BENCH=ON # the benchmarks are built, so that they keep building
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure

echo "== sanitizer build"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORLIN_WERROR=ON \
    -DQUORLIN_SANITIZE=ON
cmake --build "$root/build-asan" -j "$jobs"
# The desktop matrix and the checks that judge the chime on a real sound server run in the
# checked build only: they measure real time (a stop heard within milliseconds, a loop point that
# must outlast a tick), which a program slowed two- to threefold by the sanitizers does not keep.
# The player's logic runs here all the same, against a fake output and a fake server.
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure -LE 'desktop|sound_server'

echo "== fuzzing TextToInt for ${fuzz_seconds} s"
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQUORLIN_BUILD_APP=OFF -DBUILD_TESTING=OFF -DQUORLIN_FUZZ=ON
cmake --build "$root/build-fuzz" -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
(cd "$corpus" && "$root/build-fuzz/fuzz/text_to_int_fuzzer" -max_total_time="$fuzz_seconds" \
    -print_final_stats=1 "$corpus" "$root/fuzz/corpus")

echo "== Windows edition: cross-built, tested under Wine"
"$root/scripts/windows.sh"

echo "== all tests passed"
