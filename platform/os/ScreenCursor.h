#pragma once

namespace os {

// The process-wide cursor over all windows of the program (the VCL's
// Screen.Cursor), with the VCL's numbers so that saved values keep meaning.
enum class Cursor : int {
    Default = 0,
    Arrow = -2,
    Cross = -3,
    IBeam = -4,
    SizeNESW = -6,
    SizeNS = -7,
    SizeNWSE = -8,
    SizeWE = -9,
    UpArrow = -10,
    HourGlass = -11,
    Drag = -12,
    HSplit = -14,
    VSplit = -15,
    MultiDrag = -16,
    SQLWait = -17,
    No = -18,
    AppStart = -19,
    Help = -20,
    HandPoint = -21,
    SizeAll = -22,
};

Cursor screenCursor();
// Default gives every window its own cursor back.
void setScreenCursor(Cursor cursor);

// The busy cursor over the program's windows while a database write runs
// (it may wait for a row another user holds): on when running, off again
// after, in pairs, nested as the writes are. Told on any thread; only the
// windows' thread shows it.
void showDatabaseWait(bool running);

} // namespace os
