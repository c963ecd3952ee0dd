#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program inside a private X session (Xvfb, openbox and trayer from the end-to-end
# harness), with Qt on its X11 backend.
# Usage: x11_session.sh PROGRAM [ARGS...]
set -uo pipefail
# shellcheck source=../e2e/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xsession.sh"
xsession_start || exit 1
# No session bus: an address that leads nowhere keeps libdbus from starting a daemon of its own
# that would outlive the test.
DBUS_SESSION_BUS_ADDRESS=unix:path=$XSESSION_DIR/no-bus QT_QPA_PLATFORM=xcb "$@"
