#pragma once

// Where a window may stand: inside the available area of a screen (the
// screen less its panels), whatever place or size was stored for it on
// another screen or on a monitor that is gone.

#include <QMargins>
#include <QPoint>
#include <QRect>

namespace os {

// The available area of the screen that holds the point, or of the primary
// screen when none does; an empty rectangle without any screen.
QRect availableAreaAt(const QPoint& point);

// The rectangle shrunk to the area where it is larger and moved into it, so
// that no part of the window, and no button of it, lies off the screen. An
// invalid area leaves the rectangle as it is.
QRect fitInto(QRect rect, const QRect& area);

// A window's client rectangle brought onto the screen that holds its centre
// (the primary one when none does), its frame fitting there too.
QRect placeOnScreen(const QRect& client, const QMargins& frame = {});

} // namespace os
