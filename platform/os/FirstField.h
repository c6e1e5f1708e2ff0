#pragma once

// The field a dialog opens with the focus on: the first one in its tab order,
// so that what the user types first is not lost on a button or on nothing.

class QWidget;

namespace os {

// The first field of the window in its tab order: an enabled, shown box that
// takes typed text or a choice (a line, a number or date, a list, a text
// area, each not read-only); without one, the first read-only line (a choice
// made from its popup); none when the window has neither.
QWidget* firstField(QWidget& window);

// Gives the window's first field the focus unless a field of the window has
// it already (one the window chose); a window without a field keeps its focus
// as it is. True when a field has the focus.
bool focusFirstField(QWidget& window);

} // namespace os
