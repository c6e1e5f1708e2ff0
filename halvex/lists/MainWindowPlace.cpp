/*
 * Tells whether a section of the geometry file holds a window's complete place, and centres a
 * window over the main one.
 */
#include "MainWindowPlace.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "platform/os/IniFile.h"

namespace velmor {

bool WholePlaceStored(const QString& section)
{
    const os::IniFile ini(GeometryFileName());
    bool placed = true;
    for (const char* key : {"X", "Y", "Width", "Height"})
        placed = placed && ini.valueExists(section, QString::fromLatin1(key));
    return placed;
}

void CentreOverMainWindow(QWidget& window)
{
    if (!MainMDIForm)
        return;
    const QRect main = MainMDIForm->frameGeometry();
    // A main window centred at (500, 400) puts a window of 300 by 200 at (350, 300).
    window.move(main.center() - QPoint(window.width() / 2, window.height() / 2));
}

} // namespace velmor
