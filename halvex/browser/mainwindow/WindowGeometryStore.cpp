/*
 * Keeps window places, sizes and a few view settings in an ini file and puts them back. Saving and
 * restoring take the same section and key set, and the file is chosen anew at each call from a
 * fixed name, the environment or a writable folder. A restore marks the window with a dynamic
 * property for its whole run, and a save that finds the mark returns at once, so move and resize
 * handlers cannot write half-restored values. Stored geometry is fitted to a screen before it is
 * applied.
 */
#include "WindowGeometryStore.h"

#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "platform/os/ScreenPlace.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QScreen>
#include <QTemporaryFile>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace velmor {

namespace {

const char* const kRestoringProperty = "velmorRestoringGeometry";
const QString kIniName = QStringLiteral("tesseran.ini");
const QString kMaximizedKey = QStringLiteral("Maximized");

// A function-local static is built at its first use, so callers do not depend on the order of
// static initialisation. Empty means no name is fixed.
QString& fixedFileName()
{
    static QString name;
    return name;
}

// A file can be written there: as root every permission check passes, so try it.
bool canWriteIn(const QString& dir)
{
    // An existing file answers for itself. Otherwise a uniquely named temporary file is tried, and
    // QTemporaryFile removes it again as the probe goes out of scope.
    const QFileInfo existing(QDir(dir).filePath(kIniName));
    if (existing.exists())
        return existing.isWritable();
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("tesseran-XXXXXX.tmp")));
    return probe.open();
}

QString widthKey(const TGeometryKeys& keys)
{
    // Size::Width shares the long names with WidthHeight; just WH uses the short ones.
    return keys.size == TGeometryKeys::Size::WH ? QStringLiteral("W") : QStringLiteral("Width");
}

QString heightKey(const TGeometryKeys& keys)
{
    return keys.size == TGeometryKeys::Size::WH ? QStringLiteral("H") : QStringLiteral("Height");
}

QString columnKey(int n)
{
    return QStringLiteral("ColumnWidth[%1]").arg(n);
}

// Marks the window for as long as the scope lives. The destructor clears the mark on every way
// out, also when applyModes throws; setting an invalid QVariant removes a dynamic property.
class RestoreScope
{
public:
    explicit RestoreScope(QWidget& w) : m_w(w) { m_w.setProperty(kRestoringProperty, true); }
    ~RestoreScope() { m_w.setProperty(kRestoringProperty, QVariant()); }
    RestoreScope(const RestoreScope&) = delete;
    RestoreScope& operator=(const RestoreScope&) = delete;

private:
    QWidget& m_w;
};

} // namespace

QString GeometryFileNameIn(const QString& programDir)
{
    if (canWriteIn(programDir))
        return QDir(programDir).filePath(kIniName);
    // The configuration folder may not exist yet, and the ini file needs it.
    QDir().mkpath(os::Paths::userConfigDir());
    return QDir(os::Paths::userConfigDir()).filePath(kIniName);
}

QString GeometryFileName()
{
    if (!fixedFileName().isEmpty())
        return fixedFileName();
    const QString env = qEnvironmentVariable("KESTROVA_GEOMETRY_FILE");
    if (!env.isEmpty())
        return env;
    return GeometryFileNameIn(os::Paths::programDir());
}

void SetGeometryFileName(const QString& fileName)
{
    fixedFileName() = fileName;
}

bool IsRestoringGeometry(const QWidget& window)
{
    return window.property(kRestoringProperty).toBool();
}

void FitWindowToContent(QWidget& window)
{
    // The size starts from the present one and only grows, then is cut to the screen. At 400x300
    // with a layout asking 500x250 it becomes 500x300; on an area 480 wide, 480x300.
    QSize wanted = window.size();
    if (QLayout* layout = window.layout()) {
        // Brings a pending layout up to date, so the size hint read next counts the present
        // content.
        layout->activate();
        wanted = wanted.expandedTo(layout->totalSizeHint());
    } else {
        wanted = wanted.expandedTo(window.sizeHint());
    }
    if (const QScreen* screen = window.screen()) {
        const QSize area = screen->availableGeometry().size();
        // Goes before the resize, since a widget cannot be made smaller than its minimum size.
        window.setMinimumSize(window.minimumSize().boundedTo(area));
        wanted = wanted.boundedTo(area);
    }
    if (wanted != window.size())
        window.resize(wanted);
}

void SaveWindowGeometry(QWidget& window, const QString& section, const TGeometryKeys& keys,
                        const TWindowExtras& extras)
{
    // During a restore Maximized, the folder and the column widths are still unread when the
    // window moves; a save then would overwrite them.
    if (IsRestoringGeometry(window))
        return;
    os::IniFile ini(GeometryFileName());
    // The place is the client area's, as the restore sets it: a window's
    // pos() counts the frame, which the window manager adds only after the
    // window is shown, so a frame position stored and set back as the
    // client's would move the window up by its caption at every opening.
    if (keys.position) {
        ini.writeInteger(section, QStringLiteral("X"), window.geometry().x());
        ini.writeInteger(section, QStringLiteral("Y"), window.geometry().y());
    }
    // Size::Width writes the height as well, though it is not applied: the restore wants both keys
    // present before it places the window.
    if (keys.size != TGeometryKeys::Size::None) {
        ini.writeInteger(section, widthKey(keys), window.width());
        ini.writeInteger(section, heightKey(keys), window.height());
    }
    if (keys.maximized)
        ini.writeBool(section, kMaximizedKey, window.isMaximized());
    if (keys.editorMode)
        ini.writeBool(section, QStringLiteral("IsEditorMode"), extras.editorMode);
    if (keys.directory)
        ini.writeString(section, QStringLiteral("Directory"), extras.directory);
    // The shorter list sets the end; a column without a width given keeps what the file already
    // has.
    for (int i = 0; i < keys.columns.size() && i < extras.columnWidths.size(); ++i)
        ini.writeInteger(section, columnKey(keys.columns.at(i)), extras.columnWidths.at(i));
}

bool StoredMaximized(const QString& section, bool defaultValue)
{
    return os::IniFile(GeometryFileName()).readBool(section, kMaximizedKey, defaultValue);
}

void StoreMaximized(const QString& section, bool maximized)
{
    os::IniFile(GeometryFileName()).writeBool(section, kMaximizedKey, maximized);
}

TWindowExtras RestoreWindowGeometry(QWidget& window, const QString& section, const TGeometryKeys& keys,
                                    const TWindowExtras& current,
                                    const std::function<void(const TWindowExtras&)>& applyModes)
{
    RestoreScope scope(window);
    const os::IniFile ini(GeometryFileName());
    TWindowExtras result = current;

    // The modes go first, so the stored place and size have the last word over whatever applyModes
    // does to the window's size.
    if (keys.editorMode) {
        result.editorMode = ini.readBool(section, QStringLiteral("IsEditorMode"), false);
        if (applyModes)
            applyModes(result);
    }

    QStringList placeKeys;
    if (keys.position)
        placeKeys << QStringLiteral("X") << QStringLiteral("Y");
    if (keys.size != TGeometryKeys::Size::None)
        placeKeys << widthKey(keys) << heightKey(keys);
    // All or nothing: with X, Y and Width stored but Height missing, the window stays where it is.
    // The empty check is needed because all_of is true for an empty list.
    const bool complete = !placeKeys.isEmpty()
        && std::all_of(placeKeys.cbegin(), placeKeys.cend(),
                       [&](const QString& key) { return ini.valueExists(section, key); });
    if (complete) {
        // A place or size stored on a larger screen, or on a monitor that is
        // gone, is brought onto the screen the window opens on: a modal
        // window off the screen would leave the program seeming to hang.
        QSize size = window.size();
        if (keys.size == TGeometryKeys::Size::Width)
            size.setWidth(ini.readInteger(section, widthKey(keys), window.width()));
        else if (keys.size != TGeometryKeys::Size::None)
            size = QSize(ini.readInteger(section, widthKey(keys), window.width()),
                         ini.readInteger(section, heightKey(keys), window.height()));
        QPoint place = window.geometry().topLeft();
        if (keys.position)
            place = QPoint(ini.readInteger(section, QStringLiteral("X"), place.x()),
                           ini.readInteger(section, QStringLiteral("Y"), place.y()));
        // Before the native window exists there is no handle, and the frame counts as zero.
        const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
        const QRect fitted = os::placeOnScreen(QRect(place, size), frame);
        if (keys.position) {
            // setGeometry places the client area whether or not the window
            // has its frame yet; it must not count as a size given, or the
            // window would no longer take its content's size as it shows.
            const bool sized = window.testAttribute(Qt::WA_Resized);
            // Passes the present size, so this call changes the place alone; the size follows
            // separately below.
            window.setGeometry(QRect(fitted.topLeft(), window.size()));
            window.setAttribute(Qt::WA_Resized, sized);
        }
        if (keys.size != TGeometryKeys::Size::None)
            window.resize(keys.size == TGeometryKeys::Size::Width ? QSize(fitted.width(), window.height())
                                                                  : fitted.size());
    }

    // The flag is added to the state and not taken away: a stored false leaves an already
    // maximized window as it is, and a missing key changes nothing.
    if (keys.maximized && ini.readBool(section, kMaximizedKey, window.isMaximized()))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);

    if (keys.directory)
        result.directory = ini.readString(section, QStringLiteral("Directory"));
    // result began as a copy of current, so known widths are replaced and further ones appended.
    // With keys {0, 2, 5}, current widths {80, 60} and nothing stored, the result is {80, 60, 0}.
    for (int i = 0; i < keys.columns.size(); ++i) {
        const int def = i < current.columnWidths.size() ? current.columnWidths.at(i) : 0;
        const int width = ini.readInteger(section, columnKey(keys.columns.at(i)), def);
        if (i < result.columnWidths.size())
            result.columnWidths[i] = width;
        else
            result.columnWidths.append(width);
    }
    return result;
}

} // namespace velmor
