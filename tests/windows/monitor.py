#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Records what the private PulseAudio's sink "t" plays, dated by the wall clock, and judges it
# against the events that chime_probe.exe printed.
#   monitor.py record OUT         records until killed: OUT.raw (signed 16-bit mono, 8 kHz) and
#                                 OUT.base, the wall-clock ms at which its first sample was mixed
#   monitor.py closes OUT EVENTS  for each "hidden" event while the chime was loud, the ms from it
#                                 to the last sound before the next "shown", and whether sound
#                                 came again after a silence
import subprocess
import sys
import time

RATE = 8000
PIECE = RATE // 100  # 10 ms
LOUD = 300  # about -40 dBFS


def record(out):
    parec = subprocess.Popen(["parec", "-d", "t.monitor", "--raw", "--format=s16le",
                              "--channels=1", f"--rate={RATE}", "--latency-msec=10"],
                             stdout=subprocess.PIPE)
    base = None
    pieces = 0
    with open(out + ".raw", "wb") as raw:
        while True:
            data = parec.stdout.read(PIECE * 2)
            if not data:
                return
            arrived = time.time() * 1000
            raw.write(data)
            raw.flush()
            pieces += 1
            # A piece comes in after its last sample was mixed, and may come late: the one that
            # came soonest dates them all.
            first = arrived - pieces * 10
            if base is None or first < base:
                base = first
                with open(out + ".base", "w") as stamp:
                    stamp.write(f"{base:.1f}\n")


def loud_times(out):
    with open(out + ".base") as stamp:
        base = float(stamp.read())
    with open(out + ".raw", "rb") as raw:
        data = raw.read()
    samples = [int.from_bytes(data[i:i + 2], "little", signed=True)
               for i in range(0, len(data) - 1, 2)]
    return [base + i * 1000 / RATE for i, s in enumerate(samples) if abs(s) > LOUD]


def closes(out, events_file):
    events = [line.split(None, 2) for line in open(events_file)]
    loud = loud_times(out)
    worst = 0
    late = []
    again = 0
    for i, event in enumerate(events):
        if event[1] != "hidden":
            continue
        hidden = float(event[0])
        shown = next((float(e[0]) for e in events[i + 1:] if e[1] == "shown"), float("inf"))
        after = [t for t in loud if hidden < t < shown]
        if not any(hidden - 100 < t <= hidden for t in loud):
            continue  # closed in a quiet stretch of the chime: nothing to judge
        last = max(after, default=hidden)
        late.append(round(last - hidden))
        worst = max(worst, last - hidden)
        # Sound after a silence of 20 ms or more that began after the close.
        if any(b - a >= 20 for a, b in zip([hidden] + after, after)):
            again += 1
    print("silent after the close (ms):", " ".join(map(str, late)))
    print(f"worst {worst:.0f} ms; closes with sound again after it: {again}")
    if len(late) < 3:
        print("fewer than three closes while the chime was loud")
        return 1
    return 0 if worst <= 200 and again == 0 else 1


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "record":
        record(sys.argv[2])
    elif mode == "closes":
        sys.exit(closes(sys.argv[2], sys.argv[3]))
