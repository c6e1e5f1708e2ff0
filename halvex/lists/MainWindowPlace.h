#pragma once

// The filter and search windows keep their place under X, Y, Width and
// Height; one without the whole place stored is centred over the main
// window when it is first shown.

class QString;
class QWidget;

namespace velmor {

// True when the section holds all four keys.
bool WholePlaceStored(const QString& section);
// Nothing without a main window.
void CentreOverMainWindow(QWidget& window);

} // namespace velmor
