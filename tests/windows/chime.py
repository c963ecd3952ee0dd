#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Judges a recording of the sound server's output (raw signed 16-bit mono): prints when each
# chime starts (a rise to loudness after 200 ms of near silence), in seconds from the
# recording's start, the time of the last loud moment and the recording's length.
# Usage: chime.py RECORDING.raw RATE
import array
import math
import sys

WINDOW = 0.05  # seconds


def main(path, rate):
    samples = array.array("h")
    with open(path, "rb") as recording:
        samples.frombytes(recording.read())
    size = int(rate * WINDOW)
    levels = [math.sqrt(sum(s * s for s in samples[i:i + size]) / size)
              for i in range(0, len(samples) - size + 1, size)]
    peak = max(levels, default=0)
    if peak < 300:  # about -40 dBFS: nothing was heard
        print("silent")
        return
    quiet = [level < 0.05 * peak for level in levels]
    loud = [level > 0.3 * peak for level in levels]
    # The window before the loud one may hold the attack's beginning.
    starts = [i * WINDOW for i in range(len(levels))
              if loud[i] and (i == 0 or not loud[i - 1]) and all(quiet[max(0, i - 5):max(0, i - 1)])]
    last = max(i for i, level in enumerate(levels) if level > 0.05 * peak) * WINDOW
    print("starts: " + " ".join(f"{start:.2f}" for start in starts))
    print(f"last loud: {last:.2f}")
    print(f"length: {len(levels) * WINDOW:.2f}")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
