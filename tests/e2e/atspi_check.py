#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen reader sees of the running program, read over AT-SPI.

Usage: atspi_check.py PID names
    Lists every control of the main window that a screen reader user reaches (all that take
    the focus, and the buttons, such as the spinners' arrows, that do not) with its role and
    name; fails when one has no name.
Usage: atspi_check.py PID alert SECONDS
    Adds a task due in one minute through AT-SPI alone (the fields' text and the button's
    action, as a screen reader user would), then waits up to SECONDS for the alert window to
    come up as an alert whose description holds the banner and the task's line.
"""

import sys
import time

import pyatspi
from gi.repository import GLib

MAIN_TITLE = "100Quorlin V9"
NOTICE_TITLE = "30Quorlin"
ALERT_TITLE = "Timer Message!"
BANNER = "定时任务已到，鼠标点这里查看详细！"
TASK = "读屏测试"

# Roles a user operates even where they take no keyboard focus.
OPERATED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
}
# The rows and cells of a list are its content, named by their text; the list is the control.
CONTAINER_ROLES = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def find_application(pid, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.2)
    fail(f"no application with pid {pid} on the accessibility bus within {seconds} s")


def find_window(app, title, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for window in app:
            if window is not None and window.name == title:
                return window
        time.sleep(0.2)
    fail(f"no window named {title!r} among the program's accessible windows within {seconds} s")


def controls(node):
    """The controls under node, in tree order, without the content of lists."""
    for child in node:
        if child is None:
            continue
        states = child.getState()
        if states.contains(pyatspi.STATE_FOCUSABLE) or child.getRole() in OPERATED_ROLES:
            yield child
        if child.getRole() not in CONTAINER_ROLES:
            yield from controls(child)


def find_control(window, name, role):
    for control in controls(window):
        if control.name == name and control.getRole() == role:
            return control
    fail(f"no control of role {role} named {name!r}")


def check_names(pid):
    window = find_window(find_application(pid), MAIN_TITLE)
    unnamed = []
    print(f"{'role':<14} {'focusable':<9} name")
    for control in controls(window):
        focusable = control.getState().contains(pyatspi.STATE_FOCUSABLE)
        print(f"{control.getRoleName():<14} {'yes' if focusable else 'no':<9} {control.name!r}")
        if not control.name.strip():
            unnamed.append(f"{control.getRoleName()} at {control.queryComponent().getExtents(0)}")
    if unnamed:
        fail("controls without a name: " + "; ".join(unnamed))


def set_text(window, name, text):
    field = find_control(window, name, pyatspi.ROLE_TEXT)
    if not field.queryEditableText().setTextContents(text):
        fail(f"the field {name!r} refused the text {text!r}")


def press(window, name):
    button = find_control(window, name, pyatspi.ROLE_PUSH_BUTTON)
    action = button.queryAction()
    if not action.doAction(0):
        fail(f"the button {name!r} refused its action {action.getName(0)!r}")


def check_alert(pid, seconds):
    app = find_application(pid)
    window = find_window(app, MAIN_TITLE)
    announced = []

    def on_event(event):
        source = event.source
        try:
            role, name, description = source.getRole(), source.name, source.description
        except Exception:  # the object may be gone by now
            return
        if role == pyatspi.ROLE_ALERT:
            announced.append((event.type, name, description))
            print(f"event {event.type} from {source.getRoleName()} {name!r}: {description!r}")

    events = ("window:activate", "object:state-changed:showing",
              "object:property-change:accessible-description")
    pyatspi.Registry.registerEventListener(on_event, *events)

    set_text(window, "小时", "0")
    set_text(window, "分钟", "2")
    set_text(window, "去做", TASK)
    press(window, "开始计时")
    notice = find_window(app, NOTICE_TITLE)
    press(notice, "OK")
    added = time.monotonic()

    def done():
        activated = [e for e in announced if e[0] == "window:activate" and e[1] == ALERT_TITLE]
        if activated or time.monotonic() - added > seconds:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(200, done)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, *events)

    # The notice "任务添加成功！" is an alert too; the alert window is the one with its title.
    activations = [e for e in announced if e[0] == "window:activate" and e[1] == ALERT_TITLE]
    if not activations:
        fail(f"no alert named {ALERT_TITLE!r} became active within {seconds} s of adding the task")
    _, name, description = activations[0]
    lines = description.split("\n")
    if len(lines) != 2 or lines[0] != BANNER or not lines[1].endswith("   " + TASK):
        fail(f"the alert's description is {description!r}; expected the banner, then the task's line")
    print(f"alert announced {time.monotonic() - added:.1f} s after the task was added")


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("names", "alert"):
        fail(__doc__)
    pid = int(sys.argv[1])
    if sys.argv[2] == "names":
        check_names(pid)
    else:
        check_alert(pid, float(sys.argv[3]))


if __name__ == "__main__":
    main()
