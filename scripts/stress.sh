#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs tests again and again on a busy machine: every test RUNS times in a row (a test stops at
# its first failure), while stress-ng keeps two processes spinning on the CPU. A test that
# races time instead of controlling it fails here first.
#
#   scripts/stress.sh [LABEL_REGEX] [RUNS] [BUILD_DIR]   (default: every test, 10 runs, build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages stress-ng

labels=${1:-.}
runs=${2:-10}
build=${3:-$root/build}

stress-ng --cpu 2 --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT

echo "== every test labelled /$labels/ $runs times in a row, beside stress-ng --cpu 2 ($(date -u +%FT%TZ))"
started=$SECONDS
ctest --test-dir "$build" -L "$labels" --repeat "until-fail:$runs" -j1 --output-on-failure
echo "== passed $runs times in a row, in $((SECONDS - started)) s"
