#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program inside a private X session (Xvfb, openbox and trayer from the end-to-end
# harness) with a session bus of its own, with Qt on its X11 backend. The session ends with the
# program, and the run fails when a process it started outlives it.
# Usage: x11_session.sh PROGRAM [ARGS...]
set -uo pipefail
# shellcheck source=../e2e/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xsession.sh"
xsession_start || exit 1
QT_QPA_PLATFORM=xcb "$@"
