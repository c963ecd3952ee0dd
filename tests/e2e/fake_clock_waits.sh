#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Condition-variable waits keep to a clock that libfaketime has moved minutes on, as the
# program's clock is in the checks that bring its minute passes: a 200-ms wait lasts 200 ms and
# not until it is notified, and a deadline passed on that clock ends the wait at once.
# Usage: fake_clock_waits.sh PATH_TO_PROBE PATH_TO_LIBFAKE_CLOCK_WAITS
set -uo pipefail
probe=$1 waits=$2
faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1
[ -f "$faketime" ] || { echo "FAIL: missing $faketime (Debian package libfaketime)"; exit 1; }
clock=$(mktemp)
trap 'rm -f "$clock"' EXIT
echo +300 >"$clock"
# Without the preloaded waits, the first wait never ends: 10 s is its limit here.
# Under AddressSanitizer, as the program in the checks, the preloads come before its run-time.
out=$(LD_PRELOAD="$waits:$faketime" FAKETIME_TIMESTAMP_FILE=$clock FAKETIME_NO_CACHE=1 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" timeout 10 "$probe") ||
    { echo "FAIL: the probe did not end in time ($?): $out"; exit 1; }
echo "$out"
waited=$(sed -n 's/^wait_for 200 ms: timeout after \([0-9]*\) ms$/\1/p' <<<"$out")
past=$(sed -n 's/^wait_until a past deadline: \([0-9]*\) ms$/\1/p' <<<"$out")
if [ -z "$waited" ] || [ "$waited" -lt 200 ]; then
    echo "FAIL: the 200-ms wait did not last 200 ms on the moved clock"
    exit 1
fi
if [ -z "$past" ] || [ "$past" -ge 1000 ]; then
    echo "FAIL: a wait until a passed deadline did not end at once"
    exit 1
fi
echo PASS
