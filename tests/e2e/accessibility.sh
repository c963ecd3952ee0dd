#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader sees of the real program, read over AT-SPI as Orca would, in a private X
# session with its own session and accessibility buses:
#   - every control of the main window that a user reaches, focusable or not (the spinners'
#     arrows), is listed with its role and name, and none lacks a name;
#   - a task added through AT-SPI alone comes due a minute later, and the alert window comes up
#     as an alert whose description holds the banner and the task's line (about 65 s);
#   - the bus, the accessibility bus and its registry daemon end with the session.
#
# Usage: accessibility.sh PATH_TO_QUORLIN
set -uo pipefail

E2E_NAME=accessibility
# The minute countdown's first pass comes 60 s after start-up.
E2E_DEADLINE=${E2E_DEADLINE:-170}
# shellcheck source=program.sh
source "$(dirname "${BASH_SOURCE[0]}")/program.sh"
# shellcheck source=atspi.sh
source "$here/atspi.sh"

python=/usr/bin/python3 # Debian's, which has pyatspi (python3-pyatspi)
"$python" -c 'import pyatspi' 2>/dev/null || fail "pyatspi is missing (Debian package python3-pyatspi)"

start_session
atspi_start || fail "the accessibility bus did not start"
start_program

step "controls of the main window, as AT-SPI lists them:"
"$python" "$here/atspi_check.py" "$app_pid" names || fail "names: see above"
atspi_track_daemons

step "adding a task through AT-SPI; the alert is due in a minute"
"$python" "$here/atspi_check.py" "$app_pid" alert 80 || fail "alert: see above"

end_session
leftovers=$(atspi_leftovers)
[ -z "$leftovers" ] || fail "processes of the accessibility session outlived it: $leftovers"
step "the buses and the registry daemon ended with the session"
echo "PASS: e2e accessibility check of $app ($(( $(_xs_now_ms) - started_ms )) ms)"
