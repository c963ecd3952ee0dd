#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command in a private X session with its own session and accessibility buses, where Qt's
# AT-SPI bridge is live: Qt reports accessibility events only then, so in-process checks of
# what a screen reader is told run under this. Fails if the command fails or if a process of
# the accessibility session outlives it.
#
# Usage: in_atspi_session.sh COMMAND [ARGS...]
set -uo pipefail
[ $# -ge 1 ] || {
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=xsession.sh
source "$here/xsession.sh"
# shellcheck source=atspi.sh
source "$here/atspi.sh"
export LANG=${LANG:-C.UTF-8}

xsession_start || exit 1
atspi_start || exit 1
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
atspi_track_daemons
xsession_stop
leftovers=$(atspi_leftovers)
if [ -n "$leftovers" ]; then
    echo "FAIL: processes of the accessibility session outlived it: $leftovers" >&2
    exit 1
fi
exit "$status"
