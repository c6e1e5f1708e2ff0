#pragma once

// Where a window may stand: inside the available area of a screen (the
// screen less its panels), whatever place or size was stored for it on
// another screen or on a monitor that is gone. A window whose every part
// lies on some screen stands where it is, across two monitors too.

#include <QMargins>
#include <QPoint>
#include <QRect>

namespace os {

// The available area of the screen that holds the point, or of the primary
// screen when none does; an empty rectangle without any screen.
QRect availableAreaAt(const QPoint& point);

// The available area of the screen that holds the largest part of the
// rectangle, or of the primary screen when none holds any.
QRect availableAreaFor(const QRect& rect);

// Whether every part of the rectangle lies within the available area of
// one screen or another.
bool onScreens(const QRect& rect);

// The rectangle shrunk to the area where it is larger and moved into it, so
// that no part of the window, and no button of it, lies off the screen. An
// invalid area leaves the rectangle as it is.
QRect fitInto(QRect rect, const QRect& area);

// A window's client rectangle, its frame about it, as it may stand: where
// it is when the screens show all of it, else brought onto the screen that
// holds most of it (the primary one when none does).
QRect placeOnScreen(const QRect& client, const QMargins& frame = {});

// Where a popup of that size opens under the anchor (a field, a cell; global
// coordinates): below it, or above it where the screen has no room below,
// moved left as far as the screen's right edge asks, and no larger than the
// screen that holds the anchor.
QRect popupPlace(const QRect& anchor, QSize size);

} // namespace os
