#pragma once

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

} // namespace os
