#pragma once

// Where the framework's windows remember their place: "tesseran.ini" beside
// the program, one section per window class. Every window saves and restores
// through the two routines here, so the order of the keys and the guard
// against writing a restore straight back live in one place.

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace velmor {

// The keys a window keeps.
struct TGeometryKeys
{
    // No size; Width/Height; W/H; Width/Height kept but only the width
    // applied (the height follows the content).
    enum class Size { None, WidthHeight, WH, Width };
    bool position = true;                      // X, Y
    Size size = Size::WidthHeight;
    bool maximized = false;                    // Maximized
    bool editorMode = false;                   // IsEditorMode
    bool directory = false;                    // Directory
    QList<int> columns;                        // ColumnWidth[n] for each n

    // X and Y alone: a window of a fixed or content-given size.
    static TGeometryKeys PositionOnly()
    {
        TGeometryKeys keys;
        keys.size = Size::None;
        return keys;
    }
};

// The values beside the geometry that a window saves and restores.
struct TWindowExtras
{
    bool editorMode = false;
    QString directory;
    QList<int> columnWidths; // in the order of TGeometryKeys::columns
};

// The settings file: $KESTROVA_GEOMETRY_FILE when set (the tests' and the
// benchmarks' own folder), else tesseran.ini in the program's folder, or in
// the user's configuration folder when the program's folder takes no file.
QString GeometryFileName();
// The same choice for a given program folder.
QString GeometryFileNameIn(const QString& programDir);
// For tests: a fixed file name (empty: the choice above).
void SetGeometryFileName(const QString& fileName);

// Writes X and Y, then the window's other keys. Does nothing while the window
// is being restored.
void SaveWindowGeometry(QWidget& window, const QString& section, const TGeometryKeys& keys,
                        const TWindowExtras& extras = {});

// Reads the mode keys first and hands them to applyModes, then the position
// and size (only when every one of those keys is present), then Maximized,
// then the folder and column widths (current values as defaults).
TWindowExtras RestoreWindowGeometry(QWidget& window, const QString& section, const TGeometryKeys& keys,
                                    const TWindowExtras& current = {},
                                    const std::function<void(const TWindowExtras&)>& applyModes = {});

// Maximized of a section alone, for a state that outlives its windows
// (the next object window opens as the last one was left).
bool StoredMaximized(const QString& section, bool defaultValue);
void StoreMaximized(const QString& section, bool maximized);

// True while RestoreWindowGeometry works on the window: its own move and
// resize handlers must not save then.
bool IsRestoringGeometry(const QWidget& window);

// Makes the window at least as large as its layout asks and no larger than
// its screen's available area (its minimum size bounded to it too), so that
// a designed or remembered size neither cuts the content nor runs off the
// screen. Called as the window shows.
void FitWindowToContent(QWidget& window);


} // namespace velmor
