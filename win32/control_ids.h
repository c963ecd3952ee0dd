// SPDX-License-Identifier: MIT
#pragma once

namespace win32 {

// The main window's controls and tray menu items, by the numbers Windows knows them by; the
// tests' window inspector finds them by these too.
enum ControlId : int {
    Label1 = 100,
    Edit1,
    UpDown1,
    Edit2,
    UpDown2,
    Edit3,
    Button1,
    ListView1,
    CheckBox2,
    LabeledEdit1Label,
    LabeledEdit1,
    Button2,
    CheckBox1,
};

// The main window's timers: the list refresh, the minute countdown (a test posts its WM_TIMER to
// bring on a minute pass), and the wait for the window manager's answer to a move.
enum TimerId : unsigned { Timer1 = 1, Timer2, OutOfSightCheck };

// The program's icon among its resources.
enum ResourceId : int { ClockIcon = 1 };

// Apart from the dialog keys' IDOK and IDCANCEL, which Enter and Esc send to the window.
enum MenuId : unsigned { N1 = 201, N2 = 202 };

} // namespace win32
