#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whether the glitches heard in the chime under load are the player's or the server's: on each
# private server (tests/sound/with_sound_server.sh) the player loops the 440 Hz test tone as the
# alert does, and other clients play the same tone steadily for as long: pacat with the player's
# buffer (0.8 s held, 0.3-s requests), and on PipeWire also pw-play, its own client. Each run
# records the sink's monitor and counts the glitches with the same rule (bench/glitch_probe.cpp:
# steps steeper than the tone's own, silences inside it, those less than 100 ms apart as one);
# the player's runs also list the times its output found the stream had run dry. The clients
# take turns within each run of RUNS, so that a change in the load falls on all of them. With
# STRESS=1, `stress-ng --cpu 2` runs beside them; SERVERS="pulseaudio" (or pipewire) runs on
# one server only; GLITCH_PIECE_MS=10 records in 10-ms pieces instead of 100-ms ones. Short runs
# (SECONDS 2) count what the start of a stream does, one start per run.
#
#   bench/glitch-reference.sh [BUILD_DIR] [RUNS] [SECONDS]   (default build/, 5 runs, 20 s)
#
# BUILD_DIR must hold bench/glitch_probe (configure with -DQUORLIN_BENCH=ON). Recordings and one
# log line per run are left in BUILD_DIR/glitch-reference/.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
seconds=${3:-20}
probe=$build/bench/glitch_probe
[ -x "$probe" ] || { echo "no $probe: build the target glitch_probe first" >&2; exit 2; }
out=$build/glitch-reference
mkdir -p "$out"
tone=$out/tone.wav
"$probe" --tone "$tone" "$seconds"

if [ "${STRESS:-0}" = 1 ]; then
    # shellcheck source=../scripts/packages.sh
    source "$root/scripts/packages.sh"
    ensure_packages stress-ng
    stress-ng --cpu 2 --quiet &
    stress_pid=$!
    trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT
fi

# play SERVER CLIENT RUN: one recording, its line of glitches in $out/SERVER.CLIENT.RUN.log.
play() {
    local server=$1 client=$2 run=$3 command
    case $client in
    player) command=("$root/tests/sound/fixtures/tone-1500ms.mp3") ;;
    pacat)
        command=(-- pacat --file-format=wav --latency-msec=800 --process-time-msec=300 "$tone")
        ;;
    pw-play) command=(-- pw-play "$tone") ;;
    esac
    "$root/tests/sound/with_sound_server.sh" "$server" \
        "$probe" "$out/$server.$client.$run.raw" "$seconds" "${command[@]}" \
        >"$out/$server.$client.$run.log" 2>&1
    echo "$server $client run $run: $(paste -sd' ' "$out/$server.$client.$run.log")"
}

for server in ${SERVERS:-pulseaudio pipewire}; do
    clients=(player pacat)
    [ "$server" = pipewire ] && command -v pw-play >/dev/null && clients+=(pw-play)
    for ((run = 1; run <= runs; run++)); do
        for ((i = 0; i < ${#clients[@]}; i++)); do
            play "$server" "${clients[(i + run) % ${#clients[@]}]}" "$run"
        done
    done
    for client in "${clients[@]}"; do
        glitched=0 glitches=0 dropouts=0 failed=0
        for ((run = 1; run <= runs; run++)); do
            n=$(grep -o '[0-9]* glitches' "$out/$server.$client.$run.log" | cut -d' ' -f1)
            if [ -z "$n" ]; then
                failed=$((failed + 1))
                continue
            fi
            glitches=$((glitches + n))
            dropouts=$((dropouts + $(grep -o 'dropout' "$out/$server.$client.$run.log" | wc -l)))
            [ "$n" = 0 ] || glitched=$((glitched + 1))
        done
        echo "$server $client: $glitched of $((runs - failed)) runs glitched, $glitches" \
            "glitches ($dropouts dropouts) in $(((runs - failed) * seconds)) s; $failed runs" \
            "failed (stress: ${STRESS:-0})"
    done
done
