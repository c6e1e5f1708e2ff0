#pragma once

class QScrollArea;
class QWidget;

namespace os {

// What a window manager's title bar keeps for its icon, its buttons and its
// margins beside the caption.
inline constexpr int TitleBarExtras = 116;

// The width a window needs for its caption to show whole in a title bar.
int titleBarWidth(const QWidget* window);

// Opens a window at least as wide as its caption needs, within its screen
// and never below its layout's minimum:
// a small dialog's caption is otherwise cut to "Пред…ение" under a window
// manager. Called once the caption and the content are final.
void fitToTitle(QWidget* window);

// A window's page that scrolls where the screen is too small for it: the
// page in a frameless scroll area that gives it its whole width. The area
// takes the page's place (in a tab, a layout) and the page's object name
// with "Scroll" after it.
QScrollArea* scrolling(QWidget* page);

// A window as large as its screen's free area lets it be: a larger one is
// made smaller (a least size it asked for gives way, what its layout needs
// does not) and moved to be whole on the screen that holds most of it. A
// window the screens show whole where it stands (across two monitors too)
// stays there. The application object calls it as every window opens
// (shown false: a window the system is to place stays unplaced); a window
// restored from the task bar is not fitted again.
void fitToScreen(QWidget* window, bool shown = false);

// A shown window its program made larger than it was (before) fitted again
// when the growth took it past the screen's edge; one the user had already
// put partly past the edge stays there. The application object calls it as
// a window grows.
void refitGrown(QWidget* window, const QSize& before);

} // namespace os
