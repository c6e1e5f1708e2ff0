/*
 * Plays Windows metafiles, WMF and EMF, onto a transparent image and works out their natural size
 * from the header. renderWmf() and renderEmf() walk the records, check each length against the
 * data and turn record fields into calls on one GdiPlayer, which holds the device context, the
 * object table and the open path and paints in image pixels. A record type the walk does not list
 * ends playback and finish() puts a placeholder in the image's place, while data that stops early
 * keeps what was drawn and is reported as incomplete. A WMF that drew nothing but carried a whole
 * EMF in its escapes is handed on to renderEmf().
 */
#include "Metafile.h"

#include "Charsets.h"
#include "Pictures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <QtMath>

#include <cmath>
#include <variant>
#include <vector>

namespace richtext {

namespace {

// Bounds the record walks together with the length checks. A walk that ends here has not met the
// end record, so both render functions report the picture as incomplete.
constexpr int kMaxRecords = 2'000'000;
constexpr int kMaxSide = 8192;

// Bounds-checked little-endian reads: a short record reads zeros instead of
// running past the data.
class Bytes
{
public:
    Bytes() = default;
    explicit Bytes(QByteArrayView d) : m_d(d) {}
    qsizetype size() const { return m_d.size(); }
    bool has(qsizetype off, qsizetype n) const { return off >= 0 && n >= 0 && off + n <= m_d.size(); }
    quint8 u8(qsizetype off) const { return has(off, 1) ? quint8(m_d[off]) : 0; }
    quint16 u16(qsizetype off) const { return has(off, 2) ? qFromLittleEndian<quint16>(m_d.data() + off) : 0; }
    qint16 i16(qsizetype off) const { return qint16(u16(off)); }
    quint32 u32(qsizetype off) const { return has(off, 4) ? qFromLittleEndian<quint32>(m_d.data() + off) : 0; }
    qint32 i32(qsizetype off) const { return qint32(u32(off)); }
    // Takes the four bytes as an IEEE float. NaN and infinity become 0, because one such value in
    // a world transform would spread to every point mapped through it.
    float f32(qsizetype off) const
    {
        const quint32 v = u32(off);
        float f;
        memcpy(&f, &v, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    // A length that runs over the end of the data is cut to what is left, and an offset past the
    // end gives an empty view, so callers can pass sizes taken straight from a record.
    QByteArrayView view(qsizetype off, qsizetype n) const
    {
        if (off < 0 || off > m_d.size())
            return {};
        return m_d.sliced(off, qMin(n, m_d.size() - off));
    }
    QColor color(qsizetype off) const { return QColor(u8(off), u8(off + 1), u8(off + 2)); }

private:
    QByteArrayView m_d;
};

// The style keeps the record's whole style word: the low four bits choose the dash (5 draws
// nothing), 0x0F00 the cap and 0xF000 the join, and currentPen() takes them apart. The width is in
// logical units; 0 means a line one pixel wide at any scale.
struct LogPen
{
    int style = 0; // PS_SOLID
    double width = 0;
    QColor color = Qt::black;
};

// Style 1 is the hollow brush, 2 a hatch chosen by the hatch index, 3 and 5 a bitmap pattern. The
// pattern may be null when its bitmap gave no image, and then the colour is used.
struct LogBrush
{
    int style = 0; // BS_SOLID
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};

// The sign of the height matters: positive is the full cell (ascent plus descent), negative the
// letter size without that correction, and 0 falls back to 16 pixels. A width of 0 keeps the
// font's natural proportions, and the escapement is in tenths of a degree.
struct LogFont
{
    double height = 0;
    double width = 0;
    int escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int charset = 1;
    QString face;
};

// Stands for palettes, regions and the like, which have no effect on the drawing but still take a
// slot. Without it the objects created after them would get other indices than the select records
// name.
struct OtherObject
{
};

using GdiObject = std::variant<std::monostate, LogPen, LogBrush, LogFont, OtherObject>;

// What saveDc() copies and restoreDc() brings back as one value; a field added here is saved
// without further work. Pen, brush and font are copies, not references into the object table. The
// table and the path being recorded stay outside.
struct DcState
{
    LogPen pen;
    LogBrush brush;
    LogFont font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool opaqueBk = true;
    int textAlign = 0;
    Qt::FillRule fill = Qt::OddEvenFill;
    bool arcClockwise = false;
    // In logical units, so its place in the image follows a later change of the mapping.
    QPointF pos;
    int mapMode = 1;
    QPointF winOrg;
    // For a WMF the window alone gives the mapping. For an EMF the window and viewport extents
    // count in map modes 7 and 8 only; in the others the scale is fixed.
    QSizeF winExt{1, 1};
    QPointF vpOrg;
    QSizeF vpExt{1, 1};
    bool windowSet = false;
    QTransform world;
    // While this is false nothing is clipped and the path below has no meaning. The path is kept
    // in image pixels, so a later change of window or world transform does not move it.
    bool hasClip = false;
    QPainterPath clip; // in image pixels
    int rop2 = 13;     // R2_COPYPEN
};

enum class Kind { Wmf, Emf };

// The state machine shared by both formats: objects, device context, mapping
// and the drawing primitives. The two decoders only read records.
class GdiPlayer
{
public:
    // The painter opens on the image here and stays open as long as the player lives, so the image
    // must outlive the player and must not be replaced before the player is gone.
    GdiPlayer(QImage &image, Kind kind) : m_image(image), m_kind(kind), m_painter(&image)
    {
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (kind == Kind::Wmf)
            m_dc.font.height = 0;
    }

    // The first record that could not be played; once it is set the record loops stop. A truncated
    // file is told apart from it because its picture is kept.
    QString unsupported;
    bool truncated = false;

    // --- mapping -----------------------------------------------------------
    QTransform toImage; // device units -> image pixels (EMF), window -> image (WMF)
    // Device pixels per millimetre, 96 dpi until the EMF header gives better values. The metric
    // map modes and the frame of the EMF are computed with them.
    double pxPerMmX = 96 / 25.4;
    double pxPerMmY = 96 / 25.4;

    // Maps logical units to image pixels; with QTransform the left factor is applied first, so an
    // EMF point goes through world, page and then toImage. For a WMF with origin (100,200), extent
    // (1000,500) and an image of 200 x 100, the point (600,450) becomes (500,250) and then
    // (100,50). A negative extent flips its axis, and a zero extent counts as 1 to avoid dividing
    // by zero.
    QTransform transform() const
    {
        if (m_kind == Kind::Wmf) {
            // The player sets the window to the picture's frame; a window the
            // metafile sets itself replaces it.
            const double w = m_dc.winExt.width() == 0 ? 1 : m_dc.winExt.width();
            const double h = m_dc.winExt.height() == 0 ? 1 : m_dc.winExt.height();
            QTransform t;
            t.translate(-m_dc.winOrg.x(), -m_dc.winOrg.y());
            return t * QTransform::fromScale(m_image.width() / w, m_image.height() / h);
        }
        QTransform page;
        const double sx = pageScaleX();
        const double sy = pageScaleY();
        page = QTransform::fromTranslate(-m_dc.winOrg.x(), -m_dc.winOrg.y())
               * QTransform::fromScale(sx, sy)
               * QTransform::fromTranslate(m_dc.vpOrg.x(), m_dc.vpOrg.y());
        return m_dc.world * page * toImage;
    }

    // Must run before the records are played: it writes the same window fields as the window
    // records, so a later call would undo theirs.
    void setWmfFrame(QRectF frame)
    {
        m_dc.winOrg = frame.topLeft();
        m_dc.winExt = frame.size();
    }

    // --- objects -----------------------------------------------------------
    void setObjectTableSize(int n)
    {
        // The new slots are empty and so count as free. A size outside the range leaves the table
        // as it is, and it then grows as objects are created.
        if (n > 0 && n < 65536)
            m_objects.resize(n);
    }
    // WMF create records carry no index; a select record counts on this rule. With slots 0, 1 and
    // 2 in use and 1 deleted, the next object must land in 1. A full table is extended at its end,
    // up to 65536 entries.
    void createObject(GdiObject obj)
    {
        // WMF: the lowest free slot.
        for (auto &slot : m_objects)
            if (std::holds_alternative<std::monostate>(slot)) {
                slot = std::move(obj);
                return;
            }
        if (m_objects.size() < 65536)
            m_objects.push_back(std::move(obj));
    }
    // EMF records name their slot themselves, and a slot in use is overwritten. The limit keeps
    // one large index from growing the table to billions of entries.
    void createObjectAt(quint32 index, GdiObject obj)
    {
        if (index >= 65536)
            return;
        if (index >= m_objects.size())
            m_objects.resize(index + 1);
        m_objects[index] = std::move(obj);
    }
    // Copies the object into the device context, so deleting or overwriting its slot afterwards
    // does not change what is being drawn with. In an EMF the high bit marks a stock object:
    // 0x80000005 is stock object 5, the hollow brush. An empty slot, an OtherObject or an index
    // past the table changes nothing.
    void selectObject(quint32 index)
    {
        if (m_kind == Kind::Emf && (index & 0x80000000u)) {
            selectStock(index & 0x7FFFFFFFu);
            return;
        }
        if (index >= m_objects.size())
            return;
        const GdiObject &o = m_objects[index];
        if (auto *p = std::get_if<LogPen>(&o))
            m_dc.pen = *p;
        else if (auto *b = std::get_if<LogBrush>(&o))
            m_dc.brush = *b;
        else if (auto *f = std::get_if<LogFont>(&o))
            m_dc.font = *f;
    }
    // The slot is emptied, not removed, since removing it would shift the indices of the objects
    // behind it.
    void deleteObject(quint32 index)
    {
        if (index < m_objects.size())
            m_objects[index] = std::monostate{};
    }
    void selectStock(quint32 n)
    {
        switch (n) {
        case 0: m_dc.brush = LogBrush{0, Qt::white, 0, {}}; break;
        case 1: m_dc.brush = LogBrush{0, QColor(192, 192, 192), 0, {}}; break;
        case 2: m_dc.brush = LogBrush{0, QColor(128, 128, 128), 0, {}}; break;
        case 3: m_dc.brush = LogBrush{0, QColor(64, 64, 64), 0, {}}; break;
        case 4: m_dc.brush = LogBrush{0, Qt::black, 0, {}}; break;
        case 5: m_dc.brush = LogBrush{1, Qt::white, 0, {}}; break;
        case 6: m_dc.pen = LogPen{0, 0, Qt::white}; break;
        case 7: m_dc.pen = LogPen{0, 0, Qt::black}; break;
        case 8: m_dc.pen = LogPen{5, 0, Qt::black}; break;
        case 10: case 11: case 12: case 13: case 14: case 16: case 17:
            m_dc.font = LogFont{};
            break;
        default: break;
        }
    }

    // --- device context ----------------------------------------------------
    DcState &dc() { return m_dc; }
    void saveDc() { m_saved.push_back(m_dc); }
    void restoreDc(int n)
    {
        // Negative: relative to the current one; positive: an absolute level.
        int target = n < 0 ? int(m_saved.size()) + n : n - 1;
        if (target < 0 || target >= int(m_saved.size()))
            return;
        m_dc = m_saved[target];
        m_saved.resize(target);
    }
    void setMapMode(int mode) { m_dc.mapMode = mode; }

    // The rectangle is mapped as a polygon and not as a rectangle, so that under a rotating world
    // transform the clip is rotated too instead of growing to the bounding box.
    void intersectClip(const QRectF &logical)
    {
        QPainterPath p;
        p.addPolygon(transform().map(QPolygonF(logical)));
        p.closeSubpath();
        combineClip(p, 1);
    }
    void excludeClip(const QRectF &logical)
    {
        QPainterPath p;
        p.addPolygon(transform().map(QPolygonF(logical)));
        p.closeSubpath();
        combineClip(p, 4);
    }
    // mode: 1 and, 2 or, 3 xor, 4 diff, 5 copy (image pixels)
    void combineClip(const QPainterPath &path, int mode)
    {
        // Without a clip the whole image is the region to start from. Cutting a rectangle out
        // (mode 4) then leaves the rest of the image; starting from an empty path it would leave
        // nothing.
        QPainterPath all;
        all.addRect(QRectF(QPointF(0, 0), m_image.size()));
        const QPainterPath cur = m_dc.hasClip ? m_dc.clip : all;
        switch (mode) {
        case 1: m_dc.clip = cur.intersected(path); break;
        case 2: m_dc.clip = cur.united(path); break;
        case 3: m_dc.clip = cur.united(path).subtracted(cur.intersected(path)); break;
        case 4: m_dc.clip = cur.subtracted(path); break;
        default: m_dc.clip = path; break;
        }
        m_dc.hasClip = true;
    }
    void clearClip()
    {
        m_dc.hasClip = false;
        m_dc.clip = {};
    }

    // --- paths (EMF) ------------------------------------------------------
    void beginPath()
    {
        // Points are mapped to image pixels when they are recorded, so mapping changes between the
        // records of one path affect only what follows. endPath() keeps the path, which waits for
        // fillPath() or selectClipPath() to use it up.
        m_inPath = true;
        m_path = QPainterPath();
    }
    void endPath() { m_inPath = false; }
    void closeFigure()
    {
        if (m_inPath)
            m_path.closeSubpath();
    }
    // Uses the path up: a second fill or stroke record without a new path finds an empty one and
    // paints nothing.
    void fillPath(bool fill, bool stroke)
    {
        m_inPath = false;
        m_path.setFillRule(m_dc.fill);
        paintDevicePath(m_path, fill, stroke);
        m_path = QPainterPath();
    }
    void selectClipPath(int mode)
    {
        m_inPath = false;
        combineClip(m_path, mode);
        m_path = QPainterPath();
    }

    // --- drawing (logical coordinates) ------------------------------------
    void moveTo(QPointF p)
    {
        m_dc.pos = p;
        if (m_inPath)
            m_path.moveTo(transform().map(p));
    }
    void lineTo(QPointF p)
    {
        const QTransform t = transform();
        if (m_inPath) {
            // The current position may have been set before the path was begun, so an empty path
            // has to start there first. Outside a path the segment is stroked at once and by
            // itself.
            if (m_path.elementCount() == 0)
                m_path.moveTo(t.map(m_dc.pos));
            m_path.lineTo(t.map(p));
        } else {
            QPainterPath path;
            path.moveTo(t.map(m_dc.pos));
            path.lineTo(t.map(p));
            paintDevicePath(path, false, true);
        }
        m_dc.pos = p;
    }
    void polyline(const QPolygonF &poly, bool fromCurrent)
    {
        if (poly.isEmpty())
            return;
        const QTransform t = transform();
        QPainterPath path;
        // A figure that goes on from the current position works on a copy of the recorded path,
        // because finishOpenFigure() then puts it in the place of that path. Such a figure uses
        // poly[0] as its first line end; otherwise poly[0] is the starting point and the lines
        // begin at index 1.
        if (m_inPath && m_path.elementCount() > 0 && fromCurrent)
            path = m_path;
        if (fromCurrent) {
            if (!m_inPath || path.elementCount() == 0)
                path.moveTo(t.map(m_dc.pos));
        } else {
            path.moveTo(t.map(poly.first()));
        }
        for (qsizetype i = fromCurrent ? 0 : 1; i < poly.size(); ++i)
            path.lineTo(t.map(poly[i]));
        if (fromCurrent)
            m_dc.pos = poly.last();
        finishOpenFigure(path, fromCurrent);
    }
    // An open figure either continues the path being recorded (when it started
    // from the current position) or joins it, or is stroked at once.
    void finishOpenFigure(const QPainterPath &path, bool fromCurrent)
    {
        if (m_inPath) {
            // Replacing is right only because polyline() and bezier() began with a copy of m_path
            // when it had elements; a path built from nothing here would lose what was recorded
            // before.
            if (fromCurrent)
                m_path = path;
            else
                m_path.addPath(path);
        } else {
            paintDevicePath(path, false, true);
        }
    }
    void polygons(const std::vector<QPolygonF> &polys)
    {
        const QTransform t = transform();
        // The polygons go into one path so that the fill rule works across them: under the
        // odd-even rule a polygon inside another one leaves a hole. Painted one by one, the inner
        // one would be filled over the outer.
        QPainterPath path;
        path.setFillRule(m_dc.fill);
        for (const QPolygonF &poly : polys) {
            if (poly.isEmpty())
                continue;
            path.addPolygon(t.map(poly));
            path.closeSubpath();
        }
        addOrPaint(path, true, true);
    }
    void bezier(const QPolygonF &pts, bool fromCurrent)
    {
        const QTransform t = transform();
        QPainterPath path;
        qsizetype i = 0;
        if (fromCurrent) {
            if (m_inPath && m_path.elementCount() > 0)
                path = m_path;
            else
                path.moveTo(t.map(m_dc.pos));
        } else {
            if (pts.isEmpty())
                return;
            path.moveTo(t.map(pts[0]));
            i = 1;
        }
        // A curve takes two control points and an end point, and points that do not make up three
        // are left out. Five points with a start of their own give one curve from pts[0] through
        // pts[3], and pts[4] is not drawn.
        for (; i + 2 < pts.size(); i += 3)
            path.cubicTo(t.map(pts[i]), t.map(pts[i + 1]), t.map(pts[i + 2]));
        if (!pts.isEmpty() && fromCurrent)
            m_dc.pos = pts.last();
        finishOpenFigure(path, fromCurrent);
    }
    void rectangle(const QRectF &r)
    {
        QPainterPath path;
        path.addPolygon(transform().map(QPolygonF(r.normalized())));
        path.closeSubpath();
        addOrPaint(path, true, true);
    }
    void roundRect(const QRectF &r, QSizeF corner)
    {
        // Shapes with curves are built in logical units and mapped as a path, so rotation and
        // shear reach the curve itself. The record gives the full width and height of the corner
        // ellipse while Qt wants radii, hence the halves.
        QPainterPath logical;
        logical.addRoundedRect(r.normalized(), qAbs(corner.width()) / 2, qAbs(corner.height()) / 2);
        addOrPaint(transform().map(logical), true, true);
    }
    void ellipse(const QRectF &r)
    {
        QPainterPath logical;
        logical.addEllipse(r.normalized());
        addOrPaint(transform().map(logical), true, true);
    }
    // kind: 0 arc, 1 chord, 2 pie
    void arc(const QRectF &box, QPointF start, QPointF end, int kind)
    {
        const QTransform t = transform();
        const QRectF dev = t.mapRect(box.normalized());
        if (dev.width() <= 0 || dev.height() <= 0)
            return;
        const QPointF c = dev.center();
        // Dividing each axis by half the box turns the ellipse into a unit circle, and arcTo()
        // expects its angles in that sense; a plain atan2 would be off wherever width and height
        // differ. The y part is negated because image rows run downwards.
        auto angle = [&](QPointF logical) {
            const QPointF p = t.map(logical);
            return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / (dev.height() / 2),
                                                (p.x() - c.x()) / (dev.width() / 2)));
        };
        // Windows draws counter-clockwise on the device unless told
        // otherwise; a flipped axis in the mapping turns the direction round.
        bool ccw = !m_dc.arcClockwise;
        // One mirrored axis reverses the direction of travel; two of them make a half turn, which
        // keeps it, so only differing signs count.
        if ((t.m11() < 0) != (t.m22() < 0))
            ccw = !ccw;
        const double a0 = angle(start);
        const double a1 = angle(end);
        // The span is brought above 0 and up to 360 and then gets its sign. From 90 to 0 degrees
        // it is 270 counter-clockwise and -90 clockwise. Equal start and end points give 360, the
        // full ellipse.
        double span = ccw ? a1 - a0 : a0 - a1;
        while (span <= 0)
            span += 360;
        if (!ccw)
            span = -span;
        QPainterPath arcPath;
        arcPath.arcMoveTo(dev, a0);
        arcPath.arcTo(dev, a0, span);
        if (kind == 0) {
            addOrPaint(arcPath, false, true);
            return;
        }
        QPainterPath closed;
        // For a pie, connectPath() adds the line from the centre to the start of the arc and
        // closing the figure adds the second radius. For a chord, closing joins the two ends of
        // the arc directly.
        if (kind == 2) {
            closed.moveTo(c);
            closed.connectPath(arcPath);
        } else {
            closed = arcPath;
        }
        closed.closeSubpath();
        addOrPaint(closed, true, true);
    }
    void setPixel(QPointF p, const QColor &color)
    {
        const QPointF d = transform().map(p);
        applyClip();
        m_painter.setTransform(QTransform());
        m_painter.fillRect(QRectF(d, QSizeF(1, 1)), color);
    }
    // PATBLT and the bitmap-less BITBLT: a rectangle painted by the brush.
    void patBlt(const QRectF &r, quint32 rop)
    {
        // Covers the raster operations that need no source bitmap; other codes paint nothing, and
        // neither does PATCOPY with a hollow brush. The brush counts by its colour here, and no
        // outline is stroked.
        QColor fill;
        switch (rop) {
        case 0x00000042: fill = Qt::black; break;          // BLACKNESS
        case 0x00FF0062: fill = Qt::white; break;          // WHITENESS
        case 0x00F00021:                                   // PATCOPY
            if (m_dc.brush.style == 1)
                return;
            fill = m_dc.brush.color;
            break;
        default:
            return;
        }
        QPainterPath path;
        path.addPolygon(transform().map(QPolygonF(r.normalized())));
        applyClip();
        m_painter.setTransform(QTransform());
        m_painter.fillPath(path, fill);
    }
    void drawImage(const QRectF &dest, const QImage &img, QRectF src, quint32 rop)
    {
        if (img.isNull())
            return;
        if (src.isEmpty())
            src = QRectF(QPointF(0, 0), img.size());
        // DIBs are bottom-up in source coordinates only when the height is
        // positive; Qt's reader already gives rows top down.
        applyClip();
        // Must follow applyClip(), which resets the transform because the clip is in image pixels.
        // The destination rectangle is in logical units and needs the full mapping.
        m_painter.setTransform(transform());
        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
        switch (rop) {
        case 0x008800C6: mode = QPainter::RasterOp_SourceAndDestination; break; // SRCAND
        case 0x00EE0086: mode = QPainter::RasterOp_SourceOrDestination; break;  // SRCPAINT
        case 0x00660046: mode = QPainter::RasterOp_SourceXorDestination; break; // SRCINVERT
        case 0x00330008: mode = QPainter::RasterOp_NotSource; break;            // NOTSRCCOPY
        default: break;
        }
        // The painter is shared by all drawing calls, so the mode has to go back to SourceOver
        // afterwards, or the next shape would be combined with the same raster operation. Codes
        // not listed above are drawn as a plain copy.
        m_painter.setCompositionMode(mode);
        m_painter.drawImage(dest, img, src);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // Text at a logical reference point; dx are the advances in logical units.
    void text(QPointF ref, const QString &str, const std::vector<double> &dx, int options,
              const QRectF &rect)
    {
        const QTransform t = transform();
        // With this bit set the text starts at the current position instead of the record's point,
        // and the position moves on by the width of the text at the end of this method.
        const bool updateCp = m_dc.textAlign & 1;
        if (updateCp)
            ref = m_dc.pos;
        if ((options & 2) && !rect.isEmpty()) { // ETO_OPAQUE
            QPainterPath r;
            r.addPolygon(t.map(QPolygonF(rect.normalized())));
            applyClip();
            m_painter.setTransform(QTransform());
            m_painter.fillPath(r, m_dc.bkColor);
        }
        if (str.isEmpty())
            return;
        // The lengths of the mapped unit vectors, so the scale stays right when the world
        // transform rotates. A font 600 units high at 0.1 pixels per unit comes out 60 pixels
        // high.
        const double sx = std::hypot(t.m11(), t.m12());
        const double sy = std::hypot(t.m21(), t.m22());
        const LogFont &lf = m_dc.font;
        QFont font;
        font.setFamilies({lf.face.isEmpty() ? QStringLiteral("Arial") : lf.face});
        font.setStyleStrategy(QFont::PreferAntialias);
        font.setWeight(QFont::Weight(qBound(100, lf.weight == 0 ? 400 : lf.weight, 900)));
        font.setItalic(lf.italic);
        font.setUnderline(lf.underline);
        font.setStrikeOut(lf.strike);
        double px = qAbs(lf.height) * sy;
        if (lf.height == 0)
            px = 16;
        px = qBound(0.5, px, 4000.0);
        const double dpi = m_image.logicalDpiY() > 0 ? m_image.logicalDpiY() : 96;
        // QFont takes points and the painter turns them back into pixels with the image's
        // resolution, so the same value is used here: 16 pixels at 96 dpi are 12 points.
        font.setPointSizeF(px * 72 / dpi);
        if (lf.height > 0) {
            // A positive height is the cell height (ascent + descent).
            QFontMetricsF fm(font, &m_image);
            // Measured at the size just set and corrected by the ratio. If 40 pixels are wanted
            // for the cell and the font's cell measures 48 at that size, the letter size becomes
            // 40 * 40 / 48, about 33.3 pixels.
            const double cell = fm.ascent() + fm.descent();
            if (cell > 0)
                font.setPointSizeF(qMax(0.1, px * px / cell * 72 / dpi));
        }
        if (lf.width > 0) {
            QFontMetricsF fm(font, &m_image);
            // The stretch is a percentage of the natural width: an average width of 5 pixels
            // wanted against 10 measured gives 50. It is measured after the height is final, since
            // the natural width depends on it. The bounds are the range QFont accepts.
            const double avg = fm.averageCharWidth();
            if (avg > 0)
                font.setStretch(int(qBound(1.0, lf.width * sx / avg * 100, 4000.0)));
        }
        // Taken only now because size and stretch change the metrics; the baseline, the background
        // box and the missing advances are all computed from this one.
        QFontMetricsF fm(font, &m_image);
        // Advances: the record's own, else the font's.
        std::vector<double> adv(str.size());
        double total = 0;
        for (qsizetype i = 0; i < str.size(); ++i) {
            adv[i] = i < qsizetype(dx.size()) ? dx[i] * sx : fm.horizontalAdvance(str[i]);
            total += adv[i];
        }
        if (t.m11() < 0 && !dx.empty())
            for (double &a : adv)
                a = qAbs(a);
        total = qAbs(total);
        double x0 = 0;
        // The alignment values share bits (6 contains 2, 24 contains 8), so the masked value is
        // compared as a whole and not bit by bit. The offsets are relative to the reference point:
        // a centred text 80 pixels wide starts at -40.
        switch (m_dc.textAlign & 6) {
        case 6: x0 = -total / 2; break; // TA_CENTER
        case 2: x0 = -total; break;     // TA_RIGHT
        default: break;
        }
        double base = 0;
        switch (m_dc.textAlign & 24) {
        case 24: base = 0; break;            // TA_BASELINE
        case 8: base = -fm.descent(); break; // TA_BOTTOM
        default: base = fm.ascent(); break;  // TA_TOP
        }
        const QPointF origin = t.map(ref);
        QTransform tt = QTransform::fromTranslate(origin.x(), origin.y());
        // The escapement counts tenths of a degree counter-clockwise while QPainter turns
        // clockwise, hence the sign: 900 becomes -90. Turning about the reference point keeps the
        // alignment offsets valid in the turned frame.
        if (lf.escapement != 0)
            tt.rotate(-lf.escapement / 10.0);
        applyClip();
        // Narrows the clip for this text only; applyClip() sets the clip anew before the next
        // drawing. The rectangle is already mapped to pixels, so it has to be set under the
        // identity transform.
        if (options & 4) { // ETO_CLIPPED
            QPainterPath r;
            r.addPolygon(t.map(QPolygonF(rect.normalized())));
            m_painter.setTransform(QTransform());
            m_painter.setClipPath(r, m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        m_painter.setTransform(tt);
        // In opaque mode the text gets a box of its own width and height, unless the record's
        // rectangle has already been filled with the background colour above.
        if (m_dc.opaqueBk && !(options & 2))
            m_painter.fillRect(QRectF(x0, base - fm.ascent(), total, fm.height()), m_dc.bkColor);
        m_painter.setFont(font);
        m_painter.setPen(m_dc.textColor);
        // Without advances the string is drawn in one call, so the font's own shaping applies.
        // With them each character is placed by itself, exactly where the record wants it.
        if (dx.empty()) {
            m_painter.drawText(QPointF(x0, base), str);
        } else {
            double x = x0;
            for (qsizetype i = 0; i < str.size(); ++i) {
                m_painter.drawText(QPointF(x, base), QString(str[i]));
                x += adv[i];
            }
        }
        if (updateCp) {
            // The width is in pixels, the current position in logical units, so the end point is
            // taken back through the inverse mapping.
            const QTransform inv = t.inverted();
            m_dc.pos = inv.map(t.map(ref) + QPointF(total, 0));
        }
    }

    QString decodeText(QByteArrayView bytes) const
    {
        // Reads the bytes by the character set of the font selected at this moment, so a record's
        // text must be decoded before a later record selects another one. The Symbol face
        // overrides the declared set.
        int cp = codePageForCharset(m_dc.font.charset, kMetafileDefaultCodePage);
        if (isSymbolFontName(m_dc.font.face))
            cp = kCodePageSymbol;
        QString s;
        ByteDecoder dec;
        dec.decodeAppend(s, bytes, cp);
        return s;
    }

    void markUnsupported(const QString &what)
    {
        if (unsupported.isEmpty())
            unsupported = what;
    }

private:
    // Device pixels per logical unit along one axis; the fixed metric modes
    // grow upwards on the y axis, isotropic mode keeps both axes alike.
    double pageScale(bool xAxis) const
    {
        // Modes 2 to 6 have fixed units: 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch and 1/1440 inch.
        // In mode 2 at 96 dpi, 254 units are 25.4 mm and so 96 pixels.
        const double pxPerMm = xAxis ? pxPerMmX : -pxPerMmY;
        switch (m_dc.mapMode) {
        case 2: return pxPerMm * 0.1;
        case 3: return pxPerMm * 0.01;
        case 4: return pxPerMm * 0.254;
        case 5: return pxPerMm * 0.0254;
        case 6: return pxPerMm * 25.4 / 1440;
        case 7:
        case 8: {
            const auto ratio = [this](bool x) {
                const double w = x ? m_dc.winExt.width() : m_dc.winExt.height();
                return (x ? m_dc.vpExt.width() : m_dc.vpExt.height()) / (w == 0 ? 1 : w);
            };
            double s = ratio(xAxis);
            // Both axes get the smaller of the two ratios but each keeps its own sign: 2 across
            // and -0.5 down become 0.5 and -0.5, so the picture fits the viewport and the y axis
            // stays flipped.
            if (m_dc.mapMode == 7) {
                const double other = ratio(!xAxis);
                if (qAbs(other) < qAbs(s))
                    s = std::copysign(qAbs(other), s);
            }
            return s;
        }
        default: return 1;
        }
    }
    double pageScaleX() const { return pageScale(true); }
    double pageScaleY() const { return pageScale(false); }

    // Called before painting because the painter does not follow the device context: a restored or
    // changed clip reaches it only here. It leaves the identity transform set, so a caller that
    // needs another must set it afterwards.
    void applyClip()
    {
        m_painter.setTransform(QTransform());
        if (m_dc.hasClip)
            m_painter.setClipPath(m_dc.clip);
        else
            m_painter.setClipping(false);
    }

    QPen currentPen() const
    {
        const LogPen &lp = m_dc.pen;
        const int style = lp.style & 0x0F;
        if (style == 5)
            return Qt::NoPen;
        QPen pen(lp.color);
        const QTransform t = transform();
        // One factor for both axes, since a pen has a single width: with scales of 0.1 and 0.4 the
        // determinant is 0.04 and the factor 0.2, so a pen of 20 units is 4 pixels wide.
        const double scale = std::sqrt(qAbs(t.determinant()));
        const double w = lp.width * scale;
        // Paths arrive in image pixels, so the width is in pixels too. A pen with a real width is
        // never thinner than one pixel, so that lines do not fade in a small rendering; width 0
        // makes Qt's cosmetic hairline.
        pen.setWidthF(lp.width <= 0 || w < 1 ? (lp.width <= 0 ? 0.0 : 1.0) : w);
        pen.setCosmetic(lp.width <= 0);
        switch (style) {
        case 1: pen.setStyle(Qt::DashLine); break;
        case 2: pen.setStyle(Qt::DotLine); break;
        case 3: pen.setStyle(Qt::DashDotLine); break;
        case 4: pen.setStyle(Qt::DashDotDotLine); break;
        default: break;
        }
        switch (lp.style & 0x0F00) {
        case 0x0100: pen.setCapStyle(Qt::SquareCap); break;
        case 0x0200: pen.setCapStyle(Qt::FlatCap); break;
        default: pen.setCapStyle(Qt::RoundCap); break;
        }
        switch (lp.style & 0xF000) {
        case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
        case 0x2000: pen.setJoinStyle(Qt::MiterJoin); break;
        default: pen.setJoinStyle(Qt::RoundJoin); break;
        }
        return pen;
    }
    QBrush currentBrush() const
    {
        const LogBrush &lb = m_dc.brush;
        switch (lb.style) {
        case 1: return Qt::NoBrush;
        case 2: {
            // The place in this table is the record's hatch index, so the order must stay. An
            // index outside it gives a solid brush.
            static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                     Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
            return QBrush(lb.color, lb.hatch >= 0 && lb.hatch < 6 ? hatches[lb.hatch] : Qt::SolidPattern);
        }
        case 3:
        case 5:
            if (!lb.pattern.isNull())
                return QBrush(lb.pattern);
            return QBrush(lb.color);
        default: return QBrush(lb.color);
        }
    }
    // While a path is being recorded the shape only joins it and the two flags are not used; the
    // later fillPath() call decides about fill and outline.
    void addOrPaint(const QPainterPath &devicePath, bool fill, bool stroke)
    {
        if (m_inPath) {
            m_path.addPath(devicePath);
            return;
        }
        paintDevicePath(devicePath, fill, stroke);
    }
    void paintDevicePath(QPainterPath path, bool fill, bool stroke)
    {
        if (m_dc.rop2 == 11) // R2_NOP
            return;
        applyClip();
        m_painter.setTransform(QTransform());
        path.setFillRule(m_dc.fill);
        if (fill) {
            const QBrush b = currentBrush();
            if (b.style() != Qt::NoBrush) {
                // A hatch paints only its lines, so in opaque mode the gaps are first filled with
                // the background colour. The range takes in Qt's pattern styles but not bitmap
                // textures, which lie above the gradients. The fill comes before the stroke so
                // that the outline stays on top.
                if (b.style() > Qt::SolidPattern && b.style() < Qt::LinearGradientPattern && m_dc.opaqueBk)
                    m_painter.fillPath(path, m_dc.bkColor);
                m_painter.fillPath(path, b);
            }
        }
        if (stroke) {
            const QPen pen = currentPen();
            if (pen.style() != Qt::NoPen)
                m_painter.strokePath(path, pen);
        }
    }

    QImage &m_image;
    Kind m_kind;
    QPainter m_painter;
    DcState m_dc;
    std::vector<DcState> m_saved;
    std::vector<GdiObject> m_objects;
    bool m_inPath = false;
    QPainterPath m_path;
};

// The canvas can be smaller than asked for, since the size goes through metafileRenderSize();
// scaling therefore has to use the image's own size. The transparent fill is what isTransparent()
// later relies on to tell that nothing was drawn.
QImage newCanvas(QSize size)
{
    size = metafileRenderSize(QSizeF(size));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The width is a point of which the x value counts; its y value at offset 4 is skipped, which puts
// the colour at 6.
LogPen wmfPen(const Bytes &b, qsizetype p)
{
    return LogPen{b.u16(p), double(b.i16(p + 2)), b.color(p + 6)};
}

LogBrush brushFrom(int style, QColor color, int hatch)
{
    LogBrush br;
    br.style = style;
    br.color = color;
    br.hatch = hatch;
    return br;
}

LogFont wmfFont(const Bytes &b, qsizetype p, qsizetype end)
{
    LogFont f;
    f.height = b.i16(p);
    f.width = b.i16(p + 2);
    f.escapement = b.i16(p + 4);
    f.weight = b.i16(p + 8);
    f.italic = b.u8(p + 10);
    f.underline = b.u8(p + 11);
    f.strike = b.u8(p + 12);
    f.charset = b.u8(p + 13);
    // The name follows 18 bytes of fixed fields, takes at most 32 bytes and ends early at a zero
    // byte or with the record.
    const QByteArrayView name = b.view(p + 18, qMin<qsizetype>(32, end - (p + 18)));
    const qsizetype zero = name.indexOf('\0');
    QString face;
    ByteDecoder dec;
    // The name of a font with the symbol character set is itself written in ordinary letters, so
    // it is read as code page 1252; through the Symbol layout it would turn into Greek.
    dec.decodeAppend(face, zero >= 0 ? name.first(zero) : name, codePageForCharset(f.charset, kMetafileDefaultCodePage) == kCodePageSymbol ? 1252 : codePageForCharset(f.charset, kMetafileDefaultCodePage));
    f.face = face.trimmed();
    return f;
}

struct WmfLayout
{
    qsizetype start = 0; // offset of the 18-byte header
    bool placeable = false;
    QRectF box;          // placeable bounding box, logical units
    int unitsPerInch = 0;
};

bool wmfLayout(const Bytes &b, WmfLayout &out)
{
    if (b.u32(0) == 0x9AC6CDD7u) {
        out.placeable = true;
        out.start = 22;
        // The corners may be stored in either order, so the box is normalised: left 1000 and right
        // 0 give a box from 0 to 1000.
        const qint16 l = b.i16(6), t = b.i16(8), r = b.i16(10), bt = b.i16(12);
        out.box = QRectF(QPointF(l, t), QPointF(r, bt)).normalized();
        out.unitsPerInch = b.u16(14);
    }
    const qsizetype h = out.start;
    if (!b.has(h, 18))
        return false;
    const quint16 type = b.u16(h);
    const quint16 hdrWords = b.u16(h + 2);
    // The header is nine 16-bit words, the 18 bytes checked above, and this word is what lets
    // renderWmf() find the first record. The fields of a placeable header may already be filled in
    // when false is returned.
    return (type == 1 || type == 2) && hdrWords == 9;
}

// Window extent and origin set by the records, for the size of a bare WMF.
QRectF wmfWindow(const Bytes &b, qsizetype start)
{
    QPointF org;
    QSizeF ext;
    qsizetype p = start + 18;
    for (int n = 0; n < kMaxRecords && b.has(p, 6); ++n) {
        const quint32 words = b.u32(p);
        const quint16 fn = b.u16(p + 4);
        // A record shorter than its own three-word head ends the scan; a length of zero would
        // otherwise leave p where it is until the record limit is reached.
        if (words < 3 || fn == 0)
            break;
        // The y value is stored before x, hence offset 8 for x and 6 for y. Later records replace
        // earlier ones, and an extent keeps its sign, which tells the direction of the axis.
        if (fn == 0x020B)
            org = QPointF(b.i16(p + 8), b.i16(p + 6));
        else if (fn == 0x020C)
            ext = QSizeF(b.i16(p + 8), b.i16(p + 6));
        p += qsizetype(words) * 2;
    }
    return ext.isEmpty() && ext.width() == 0 ? QRectF() : QRectF(org, ext);
}

// Office programs write a picture as a WMF whose escape records (MFCOMMENT,
// identifier "WMFC", type 1) carry an enhanced metafile in pieces, often with
// WMF records of their own that draw nothing. Collects the pieces in order.
class EmbeddedEmf
{
public:
    void take(const Bytes &b, qsizetype params, qsizetype end)
    {
        constexpr quint16 kMfComment = 0x000F;
        constexpr quint32 kWmfcIdentifier = 0x43464D57; // "WMFC"
        const qsizetype d = params + 4;                 // after the escape function and its byte count
        // A piece has 34 bytes of head before its data. Escapes of another kind are passed over
        // and do not spoil the pieces already collected.
        if (m_broken || b.u16(params) != kMfComment || end - d < 34 || b.u32(d) != kWmfcIdentifier
            || b.u32(d + 4) != 1)
            return;
        const quint32 pieceSize = b.u32(d + 22);
        const quint32 total = b.u32(d + 30);
        // The first piece fixes the total, and later ones must repeat it. With a total of 10000,
        // pieces of 8000 and 2000 are complete, while 8000 and 3000 would overshoot and mark the
        // whole as broken for good.
        if (m_total == 0)
            m_total = total;
        // Pieces that do not add up make no picture.
        if (total != m_total || qsizetype(pieceSize) > end - (d + 34) || m_data.size() + qsizetype(pieceSize) > m_total) {
            m_broken = true;
            return;
        }
        m_data += b.view(d + 34, pieceSize).toByteArray();
    }
    bool complete() const { return !m_broken && m_total > 0 && m_data.size() == qsizetype(m_total); }
    const QByteArray &data() const { return m_data; }

private:
    QByteArray m_data;
    quint32 m_total = 0;
    bool m_broken = false;
};

// Reads the rows as 32-bit pixels, which holds for the format newCanvas() creates; a canvas in
// another depth would be misread here. It stops at the first pixel that is not fully transparent.
bool isTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return false;
    }
    return true;
}

MetafilePlayback finish(MetafilePlayback &out, const QString &unsupported, bool incomplete)
{
    // An unplayed record outweighs a missing end: the drawing made so far is replaced by a
    // placeholder of the same size. A picture that is only cut short keeps its image and just
    // loses the complete flag.
    if (!unsupported.isEmpty()) {
        out.complete = false;
        out.unsupported = unsupported;
        out.image = placeholderImage(out.image.size());
    } else if (incomplete) {
        out.complete = false;
    }
    return out;
}

} // namespace

QSize metafileRenderSize(QSizeF wanted)
{
    // The bounds keep the area finite and above zero for the division below.
    QSizeF size(qBound(1.0, wanted.width(), 1e9), qBound(1.0, wanted.height(), 1e9));
    const double pixels = size.width() * size.height();
    // The square root spreads the reduction over both sides and keeps their ratio: four times too
    // many pixels halve the width and the height.
    if (pixels > double(kMaxMetafileRenderPixels))
        size *= std::sqrt(double(kMaxMetafileRenderPixels) / pixels);
    // The side limit comes last and works on each side alone: a 20000 x 10 strip whose area is
    // within the bound becomes 8192 x 10. The lower limit keeps a thin picture from rounding to an
    // empty image.
    return size.toSize().expandedTo(QSize(1, 1)).boundedTo(QSize(kMaxSide, kMaxSide));
}

QSizeF metafileNaturalSize(QByteArrayView data)
{
    const Bytes b(data);
    if (b.u32(0) == 1 && b.u32(40) == 0x464D4520u) {
        // The EMF frame is in hundredths of a millimetre: a width of 2540 is 25.4 mm, which is 96
        // pixels at 96 dpi.
        const QRectF frame(QPointF(b.i32(24), b.i32(28)), QPointF(b.i32(32), b.i32(36)));
        const QSizeF mm = frame.normalized().size() / 100.0;
        return mm * (96 / 25.4);
    }
    WmfLayout lay;
    if (!wmfLayout(b, lay))
        return {};
    if (lay.placeable && !lay.box.isEmpty()) {
        // A placeable header that gives no units per inch is read as 1440 to the inch, so a box
        // 1440 units wide is shown 96 pixels wide.
        const int upi = lay.unitsPerInch > 0 ? lay.unitsPerInch : 1440;
        return lay.box.size() * (96.0 / upi);
    }
    const QRectF win = wmfWindow(b, lay.start);
    if (win.size().isEmpty() && win.width() == 0)
        return {};
    // A bare WMF states no resolution, so its units are taken as 1/1440 inch: a window of 1440 x
    // 720 gives 96 x 48 pixels. A negative extent only flips an axis, so the magnitude counts.
    return QSizeF(qAbs(win.width()), qAbs(win.height())) * (96.0 / 1440);
}

// A header this player cannot read: the framed placeholder of the right size.
static MetafilePlayback unreadableHeader(MetafilePlayback out)
{
    out.complete = false;
    out.unsupported = QStringLiteral("header");
    out.image = placeholderImage(out.image.size());
    return out;
}

MetafilePlayback renderWmf(QByteArrayView data, QSize sizePx)
{
    MetafilePlayback out;
    out.image = newCanvas(sizePx);
    const Bytes b(data);
    WmfLayout lay;
    if (!wmfLayout(b, lay)) {
        return unreadableHeader(std::move(out));
    }
    QString unsupported;
    bool truncated = false;
    bool ended = false;
    EmbeddedEmf embedded;
    {
    // The player lives in a block of its own so that its painter is closed before the image is
    // examined by isTransparent() or replaced in finish(). What is needed afterwards is copied out
    // at the end of the block.
    GdiPlayer g(out.image, Kind::Wmf);
    g.setObjectTableSize(b.u16(lay.start + 10));
    if (lay.placeable && !lay.box.isEmpty()) {
        g.setWmfFrame(lay.box);
    } else {
        const QRectF win = wmfWindow(b, lay.start);
        g.setWmfFrame(win.width() != 0 && win.height() != 0 ? win : QRectF(QPointF(0, 0), out.image.size()));
    }

    qsizetype p = lay.start + qsizetype(b.u16(lay.start + 2)) * 2;
    for (int n = 0; n < kMaxRecords; ++n) {
        // Six bytes, a 32-bit length in words and a 16-bit function number, are the smallest
        // record. Running out of data here means that the end record was not reached.
        if (!b.has(p, 6)) {
            g.truncated = true;
            break;
        }
        const quint32 words = b.u32(p);
        const quint16 fn = b.u16(p + 4);
        if (fn == 0) {
            ended = true;
            break;
        }
        // Compared with the bytes left, so that end lies within the data, and at least three words
        // long, so that p moves forward on every turn.
        if (words < 3 || qsizetype(words) * 2 > b.size() - p) {
            g.truncated = true;
            break;
        }
        const qsizetype end = p + qsizetype(words) * 2;
        const qsizetype a = p + 6; // first parameter
        // Reads the 16-bit parameter number i. It is held to the data and not to the end of the
        // record, so the lists below compare with end themselves.
        auto w = [&](int i) { return b.i16(a + 2 * i); };
        // Parameters are stored last first: y before x, and a rectangle as bottom, right, top,
        // left. That is why the indices here and in the cases below run backwards.
        auto pt = [&](int i) { return QPointF(w(i + 1), w(i)); }; // y, x order
        auto rect = [&](int i) { return QRectF(QPointF(w(i + 3), w(i + 2)), QPointF(w(i + 1), w(i))); };
        DcState &dc = g.dc();
        switch (fn) {
        case 0x001E: g.saveDc(); break;
        case 0x0127: g.restoreDc(w(0)); break;
        case 0x0103: g.setMapMode(w(0)); break;
        case 0x020B: dc.winOrg = pt(0); break;
        case 0x020C: dc.winExt = QSizeF(w(1), w(0)); break;
        case 0x020F: dc.winOrg += QPointF(w(1), w(0)); break;
        case 0x0410:
            // The parameters are y divisor, y factor, x divisor, x factor; a width of 1000 with
            // factor 1 and divisor 2 becomes 500. A zero divisor leaves the extent alone.
            if (w(0) != 0 && w(2) != 0)
                dc.winExt = QSizeF(dc.winExt.width() * w(3) / w(2), dc.winExt.height() * w(1) / w(0));
            break;
        case 0x020D: case 0x020E: case 0x0211: case 0x0412: break; // viewport: the player's
        case 0x0201: dc.bkColor = b.color(a); break;
        case 0x0102: dc.opaqueBk = w(0) == 2; break;
        case 0x0209: dc.textColor = b.color(a); break;
        case 0x012E: dc.textAlign = b.u16(a); break;
        case 0x0106: dc.fill = w(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
        case 0x0104: dc.rop2 = w(0); break;
        case 0x0107: case 0x0108: case 0x020A: case 0x0231: case 0x0105: case 0x0149:
        case 0x0035: case 0x0234: case 0x0037: case 0x0139: case 0x0436:
            break; // stretch mode, char extra, justification, mapper flags, relabs, layout, palettes
        case 0x0626: embedded.take(b, a, end); break; // escapes: only an embedded EMF matters
        case 0x0214: g.moveTo(pt(0)); break;
        case 0x0213: g.lineTo(pt(0)); break;
        case 0x0325:   // POLYLINE
        case 0x0324: { // POLYGON
            const int count = qMax(0, int(w(0)));
            QPolygonF poly;
            // Unlike single parameters, the points of a list are stored x first. A count larger
            // than the record holds is cut at its end, and a negative one gives no points.
            for (int i = 0; i < count && a + 2 + 4 * i + 4 <= end; ++i)
                poly << QPointF(w(1 + 2 * i), w(2 + 2 * i));
            if (fn == 0x0325)
                g.polyline(poly, false);
            else
                g.polygons({poly});
            break;
        }
        case 0x0538: { // POLYPOLYGON
            const int nPolys = qMax(0, int(w(0)));
            std::vector<QPolygonF> polys;
            // The counts of the polygons come first and the points follow in one run, so q carries
            // on from polygon to polygon. With three polygons the points start at 2 + 6 = 8 bytes
            // into the parameters.
            qsizetype q = a + 2 + 2 * qsizetype(nPolys);
            for (int k = 0; k < nPolys && q <= end; ++k) {
                const int count = qMax(0, int(w(1 + k)));
                QPolygonF poly;
                for (int i = 0; i < count && q + 4 <= end; ++i, q += 4)
                    poly << QPointF(b.i16(q), b.i16(q + 2));
                polys.push_back(poly);
            }
            g.polygons(polys);
            break;
        }
        case 0x041B: g.rectangle(rect(0)); break;
        case 0x061C: g.roundRect(rect(2), QSizeF(w(1), w(0))); break;
        case 0x0418: g.ellipse(rect(0)); break;
        // Read backwards like the rest: the end point comes first, then the start point, then the
        // box.
        case 0x0817: g.arc(rect(4), pt(2), pt(0), 0); break;
        case 0x0830: g.arc(rect(4), pt(2), pt(0), 1); break;
        case 0x081A: g.arc(rect(4), pt(2), pt(0), 2); break;
        case 0x041F: g.setPixel(QPointF(w(3), w(2)), b.color(a)); break;
        case 0x0521: { // TEXTOUT
            const int count = qMax(0, int(w(0)));
            const QByteArrayView s = b.view(a + 2, qMin<qsizetype>(count, end - (a + 2)));
            // The string is padded to an even number of bytes, 5 taking 6, and the reference point
            // follows it, y first.
            const qsizetype after = a + 2 + ((count + 1) & ~1);
            g.text(QPointF(b.i16(after + 2), b.i16(after)), g.decodeText(s), {}, 0, {});
            break;
        }
        case 0x0A32: { // EXTTEXTOUT
            const QPointF ref(w(1), w(0));
            const int count = qMax(0, int(w(2)));
            const int options = b.u16(a + 6);
            qsizetype q = a + 8;
            QRectF r;
            // The rectangle is in the record only when the opaque (2) or clipped (4) option is
            // set; otherwise the string begins right here.
            if ((options & 6) && q + 8 <= end) {
                r = QRectF(QPointF(b.i16(q), b.i16(q + 2)), QPointF(b.i16(q + 4), b.i16(q + 6)));
                q += 8;
            }
            const QByteArrayView s = b.view(q, qMin<qsizetype>(count, qMax<qsizetype>(0, end - q)));
            q += (count + 1) & ~1;
            std::vector<double> dx;
            // The advances are optional: they are read only when the record has room for the full
            // list, else the font's own widths are used.
            if (q + 2 * qsizetype(count) <= end) {
                for (int i = 0; i < count; ++i)
                    dx.push_back(b.i16(q + 2 * i));
            }
            const QString str = g.decodeText(s);
            if (dx.size() != size_t(str.size()))
                dx.clear(); // multibyte text: the advances are per byte
            g.text(ref, str, dx, options, r);
            break;
        }
        case 0x02FA: g.createObject(wmfPen(b, a)); break;
        case 0x02FC: g.createObject(brushFrom(b.u16(a), b.color(a + 2), b.u16(a + 6))); break;
        case 0x02FB: g.createObject(wmfFont(b, a, end)); break;
        case 0x0142: { // DIBCREATEPATTERNBRUSH
            LogBrush br = brushFrom(5, Qt::gray, 0);
            br.pattern = decodeDib(b.view(a + 4, end - (a + 4)), b.u16(a + 2) == 1);
            g.createObject(br);
            break;
        }
        case 0x01F9: g.createObject(brushFrom(0, Qt::gray, 0)); break; // pattern brush of a DDB
        case 0x00F7: case 0x06FF: g.createObject(OtherObject{}); break; // palette, region
        case 0x012D: g.selectObject(b.u16(a)); break;
        case 0x01F0: g.deleteObject(b.u16(a)); break;
        case 0x0416: g.intersectClip(rect(0)); break;
        case 0x0415: g.excludeClip(rect(0)); break;
        case 0x012C: // SELECTCLIPREGION: only "no clip" is used by editors
            g.clearClip();
            break;
        case 0x0220: break; // OFFSETCLIPRGN
        case 0x061D: g.patBlt(QRectF(QPointF(w(5), w(4)), QSizeF(w(3), w(2))), b.u32(a)); break;
        case 0x0F43: { // STRETCHDIB
            const quint32 rop = b.u32(a);
            const int usage = b.u16(a + 4);
            // The words run raster operation (two), usage, source height, width, y, x and then the
            // destination in the same order: eleven words, so the bitmap starts at byte 22.
            const QRectF src(w(6), w(5), w(4), w(3));
            const QRectF dst(w(10), w(9), w(8), w(7));
            g.drawImage(dst, decodeDib(b.view(a + 22, end - (a + 22)), usage == 1), src, rop);
            break;
        }
        case 0x0B41: // DIBSTRETCHBLT
        case 0x0940: { // DIBBITBLT
            const bool stretch = fn == 0x0B41;
            // The high byte of the function number is the count of parameter words without a
            // bitmap. For 0x0940 that is 9, plus three words of record head, so a record of
            // exactly 12 words has no bitmap and is painted with the brush.
            const bool noBitmap = words == quint32((fn >> 8) + 3);
            const quint32 rop = b.u32(a);
            if (noBitmap) {
                const int base = stretch ? 7 : 5;
                g.patBlt(QRectF(QPointF(w(base + 3), w(base + 2)), QSizeF(w(base + 1), w(base))), rop);
                break;
            }
            QRectF src, dst;
            qsizetype dib;
            if (stretch) {
                src = QRectF(w(5), w(4), w(3), w(2));
                dst = QRectF(w(9), w(8), w(7), w(6));
                dib = a + 20;
            } else {
                dst = QRectF(w(7), w(6), w(5), w(4));
                // This record has no source size because it does not scale, so the size of the
                // destination serves for both.
                src = QRectF(w(3), w(2), w(5), w(4));
                dib = a + 16;
            }
            g.drawImage(dst, decodeDib(b.view(dib, end - dib)), src, rop);
            break;
        }
        case 0x0D33: { // SETDIBTODEV
            const int usage = b.u16(a);
            const QRectF dst(w(8), w(7), w(6), w(5));
            g.drawImage(dst, decodeDib(b.view(a + 18, end - (a + 18)), usage == 1), {}, 0x00CC0020);
            break;
        }
        default:
            // One unknown record turns the whole picture into a placeholder, so a record that is
            // known to draw nothing has to be listed among the cases above.
            g.markUnsupported(QStringLiteral("WMF record 0x%1").arg(fn, 4, 16, QLatin1Char('0')));
            break;
        }
        if (!g.unsupported.isEmpty())
            break;
        p = end;
    }
    unsupported = g.unsupported;
    truncated = g.truncated;
    }
    // The WMF's own records drew nothing: the enhanced metafile is the picture.
    if (unsupported.isEmpty() && embedded.complete() && isTransparent(out.image))
        return renderEmf(embedded.data(), sizePx);
    return finish(out, unsupported, truncated || !ended);
}

MetafilePlayback renderEmf(QByteArrayView data, QSize sizePx)
{
    MetafilePlayback out;
    out.image = newCanvas(sizePx);
    const Bytes b(data);
    if (!(b.u32(0) == 1 && b.u32(40) == 0x464D4520u)) {
        return unreadableHeader(std::move(out));
    }
    QString unsupported;
    bool truncated = false;
    bool ended = false;
    {
    // As in renderWmf(), the block closes the painter before finish() may replace the image.
    GdiPlayer g(out.image, Kind::Emf);
    {
        const QRectF frame = QRectF(QPointF(b.i32(24), b.i32(28)), QPointF(b.i32(32), b.i32(36))).normalized();
        const double devX = b.i32(72), devY = b.i32(76), mmX = b.i32(80), mmY = b.i32(84);
        if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
            g.pxPerMmX = devX / mmX;
            g.pxPerMmY = devY / mmY;
        }
        // The frame goes from hundredths of a millimetre to device pixels: a width of 5080 on a
        // device of 1920 pixels over 508 mm is 50.8 mm, or 192 pixels.
        QRectF frameDev(frame.left() / 100 * g.pxPerMmX, frame.top() / 100 * g.pxPerMmY,
                        frame.width() / 100 * g.pxPerMmX, frame.height() / 100 * g.pxPerMmY);
        // Without a usable frame the header's bounds in device units are taken; their right and
        // bottom edges are inclusive, hence the 1 added.
        if (frameDev.width() <= 0 || frameDev.height() <= 0)
            frameDev = QRectF(QPointF(b.i32(8), b.i32(12)), QPointF(b.i32(16) + 1, b.i32(20) + 1));
        if (frameDev.width() <= 0 || frameDev.height() <= 0)
            frameDev = QRectF(QPointF(0, 0), out.image.size());
        // Moves the frame's corner to the origin and stretches the frame over the whole canvas,
        // each axis by its own factor.
        g.toImage = QTransform::fromTranslate(-frameDev.left(), -frameDev.top())
                    * QTransform::fromScale(out.image.width() / frameDev.width(),
                                            out.image.height() / frameDev.height());
    }
    g.setObjectTableSize(b.u16(56));

    // Reads points of two 16-bit or two 32-bit values and stops at the end of the record, so the
    // result can be shorter than count; callers go by its size.
    auto points = [&](qsizetype off, quint32 count, bool small, qsizetype end) {
        QPolygonF poly;
        const int step = small ? 4 : 8;
        for (quint32 i = 0; i < count && off + step <= end; ++i, off += step)
            poly << (small ? QPointF(b.i16(off), b.i16(off + 2)) : QPointF(b.i32(off), b.i32(off + 4)));
        return poly;
    };

    qsizetype p = 0;
    for (int n = 0; n < kMaxRecords; ++n) {
        if (!b.has(p, 8)) {
            g.truncated = true;
            break;
        }
        const quint32 type = b.u32(p);
        const quint32 size = b.u32(p + 4);
        // The size counts the eight bytes of type and size too, so a smaller one is malformed and
        // could leave the loop in place. EMF records are aligned to four bytes.
        if (size < 8 || size % 4 != 0 || qsizetype(size) > b.size() - p) {
            g.truncated = true;
            break;
        }
        const qsizetype end = p + size;
        const qsizetype a = p + 8;
        auto pointl = [&](qsizetype off) { return QPointF(b.i32(off), b.i32(off + 4)); };
        auto rectl = [&](qsizetype off) {
            return QRectF(QPointF(b.i32(off), b.i32(off + 4)), QPointF(b.i32(off + 8), b.i32(off + 12)));
        };
        DcState &dc = g.dc();
        switch (type) {
        case 1: break; // header
        // This break only leaves the switch; the check after it ends the loop.
        case 14: ended = true; break;
        case 2: case 85: // POLYBEZIER
            g.bezier(points(a + 20, b.u32(a + 16), type == 85, end), false);
            break;
        case 5: case 88: // POLYBEZIERTO
            g.bezier(points(a + 20, b.u32(a + 16), type == 88, end), true);
            break;
        case 3: case 86: // POLYGON
            g.polygons({points(a + 20, b.u32(a + 16), type == 86, end)});
            break;
        case 4: case 87: // POLYLINE
            g.polyline(points(a + 20, b.u32(a + 16), type == 87, end), false);
            break;
        case 6: case 89: // POLYLINETO
            g.polyline(points(a + 20, b.u32(a + 16), type == 89, end), true);
            break;
        case 7: case 8: case 90: case 91: { // POLYPOLYLINE, POLYPOLYGON
            const bool small = type >= 90;
            const quint32 nPolys = b.u32(a + 16);
            if (nPolys > 1'000'000)
                break;
            std::vector<QPolygonF> polys;
            // Bounds, polygon count and point total take 24 bytes, then come the counts and after
            // them the points of all polygons: with two polygons the points start at a + 32.
            qsizetype q = a + 24 + 4 * qsizetype(nPolys);
            for (quint32 k = 0; k < nPolys && q <= end; ++k) {
                const quint32 count = b.u32(a + 24 + 4 * k);
                QPolygonF poly = points(q, count, small, end);
                q += qsizetype(poly.size()) * (small ? 4 : 8);
                polys.push_back(poly);
                // Fewer points than promised means that the record has run out, so the polygons
                // after this one have no data.
                if (poly.size() < qsizetype(count))
                    break;
            }
            if (type == 7 || type == 90)
                for (const QPolygonF &poly : polys)
                    g.polyline(poly, false);
            else
                g.polygons(polys);
            break;
        }
        case 56: case 92: { // POLYDRAW
            const bool small = type == 92;
            const quint32 count = b.u32(a + 16);
            const QPolygonF pts = points(a + 20, count, small, end);
            // One type byte per point follows the full list of points, so its place depends on the
            // stated count and not on how many points were read.
            const qsizetype typesAt = a + 20 + qsizetype(count) * (small ? 4 : 8);
            for (qsizetype i = 0; i < pts.size(); ++i) {
                const quint8 t = b.u8(typesAt + i);
                switch (t & ~1) {
                case 6: g.moveTo(pts[i]); break;
                case 2: g.lineTo(pts[i]); break;
                case 4:
                    if (i + 2 < pts.size()) {
                        g.bezier(QPolygonF{pts[i], pts[i + 1], pts[i + 2]}, true);
                        i += 2;
                    }
                    break;
                default: break;
                }
                if (t & 1)
                    g.closeFigure();
            }
            break;
        }
        case 9: dc.winExt = QSizeF(b.i32(a), b.i32(a + 4)); break;
        case 10: dc.winOrg = pointl(a); break;
        case 11: dc.vpExt = QSizeF(b.i32(a), b.i32(a + 4)); break;
        case 12: dc.vpOrg = pointl(a); break;
        case 31: // SCALEVIEWPORTEXTEX
        case 32: { // SCALEWINDOWEXTEX
            const qint32 xn = b.i32(a), xd = b.i32(a + 4), yn = b.i32(a + 8), yd = b.i32(a + 12);
            if (xd != 0 && yd != 0) {
                // The record has the same layout for both types, factor before divisor on each
                // axis, and only the extent it acts on differs.
                QSizeF &ext = type == 31 ? dc.vpExt : dc.winExt;
                ext = QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
            }
            break;
        }
        case 17: g.setMapMode(b.i32(a)); break;
        case 18: dc.opaqueBk = b.u32(a) == 2; break;
        case 19: dc.fill = b.u32(a) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
        case 20: dc.rop2 = b.i32(a); break;
        case 22: dc.textAlign = int(b.u32(a)); break;
        case 24: dc.textColor = b.color(a); break;
        case 25: dc.bkColor = b.color(a); break;
        case 57: dc.arcClockwise = b.u32(a) == 2; break;
        case 13: case 16: case 21: case 23: case 28: case 48: case 50: case 51: case 52: case 58:
        case 65: case 66: case 68: case 70: case 98: case 100: case 101: case 102: case 103:
        case 104: case 105: case 106: case 107: case 110: case 111: case 112: case 113: case 115:
        case 119: case 120: case 121: case 26:
            break; // settings without effect on the picture here, palettes, comments
        case 15: g.setPixel(pointl(a), b.color(a + 8)); break;
        case 27: g.moveTo(pointl(a)); break;
        case 54: g.lineTo(pointl(a)); break;
        case 29: g.excludeClip(rectl(a)); break;
        case 30: g.intersectClip(rectl(a)); break;
        case 33: g.saveDc(); break;
        case 34: g.restoreDc(b.i32(a)); break;
        case 35: // SETWORLDTRANSFORM
            // The six floats are stored in the order of QTransform's arguments: the 2 x 2 part row
            // by row, then the shift.
            dc.world = QTransform(b.f32(a), b.f32(a + 4), b.f32(a + 8), b.f32(a + 12), b.f32(a + 16), b.f32(a + 20));
            break;
        case 36: { // MODIFYWORLDTRANSFORM
            const QTransform x(b.f32(a), b.f32(a + 4), b.f32(a + 8), b.f32(a + 12), b.f32(a + 16), b.f32(a + 20));
            switch (b.u32(a + 24)) {
            case 1: dc.world = QTransform(); break;
            // With the left factor applied first, mode 2 puts the new transform before the current
            // one and mode 3 after it. The two differ as soon as a shift meets a scale or a
            // rotation.
            case 2: dc.world = x * dc.world; break;
            case 3: dc.world = dc.world * x; break;
            case 4: dc.world = x; break;
            default: break;
            }
            break;
        }
        case 37: g.selectObject(b.u32(a)); break;
        case 38: // CREATEPEN
            g.createObjectAt(b.u32(a), LogPen{int(b.u32(a + 4)), double(b.i32(a + 8)), b.color(a + 16)});
            break;
        case 95: { // EXTCREATEPEN
            const int style = int(b.u32(a + 20));
            LogPen pen{style, double(b.u32(a + 24)), b.color(a + 32)};
            if (b.u32(a + 28) == 1)
                pen.style = 5;
            // A cosmetic pen is one pixel wide whatever width the record states; 0 is how
            // currentPen() recognises it.
            if ((style & 0x000F0000) == 0) // cosmetic
                pen.width = 0;
            g.createObjectAt(b.u32(a), pen);
            break;
        }
        case 39: // CREATEBRUSHINDIRECT
            g.createObjectAt(b.u32(a), brushFrom(int(b.u32(a + 4)), b.color(a + 8), int(b.u32(a + 12))));
            break;
        case 93: case 94: { // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT
            // Offsets in EMF records count from the start of the record, p, and not from its
            // parameters. Header and pixel bits may lie apart, so they are joined into one block
            // for decodeDib().
            const quint32 offBmi = b.u32(a + 8), cbBmi = b.u32(a + 12), offBits = b.u32(a + 16), cbBits = b.u32(a + 20);
            QByteArray dib = b.view(p + offBmi, cbBmi).toByteArray() + b.view(p + offBits, cbBits).toByteArray();
            LogBrush br = brushFrom(5, Qt::gray, 0);
            br.pattern = decodeDib(dib, b.u32(a + 4) == 1);
            g.createObjectAt(b.u32(a), br);
            break;
        }
        case 49: case 99: case 122:
            g.createObjectAt(b.u32(a), OtherObject{});
            break;
        case 40: g.deleteObject(b.u32(a)); break;
        case 82: { // EXTCREATEFONTINDIRECTW
            LogFont f;
            const qsizetype lf = a + 4;
            f.height = b.i32(lf);
            f.width = b.i32(lf + 4);
            f.escapement = b.i32(lf + 8);
            f.weight = b.i32(lf + 16);
            f.italic = b.u8(lf + 20);
            f.underline = b.u8(lf + 21);
            f.strike = b.u8(lf + 22);
            f.charset = b.u8(lf + 23);
            QString face;
            // The face name is 16-bit text of at most 32 characters that ends at a zero or with
            // the record, and needs no code page.
            for (int i = 0; i < 32 && lf + 28 + 2 * i + 2 <= end; ++i) {
                const quint16 c = b.u16(lf + 28 + 2 * i);
                if (c == 0)
                    break;
                face += QChar(c);
            }
            f.face = face.trimmed();
            g.createObjectAt(b.u32(a), f);
            break;
        }
        case 42: g.ellipse(rectl(a)); break;
        case 43: g.rectangle(rectl(a)); break;
        case 44: g.roundRect(rectl(a), QSizeF(b.i32(a + 16), b.i32(a + 20))); break;
        case 45: case 46: case 47: case 55: { // ARC, CHORD, PIE, ARCTO
            const int kind = type == 46 ? 1 : type == 47 ? 2 : 0;
            g.arc(rectl(a), pointl(a + 16), pointl(a + 24), kind);
            break;
        }
        case 59: g.beginPath(); break;
        case 60: g.endPath(); break;
        case 61: g.closeFigure(); break;
        case 62: g.fillPath(true, false); break;
        case 63: g.fillPath(true, true); break;
        case 64: g.fillPath(false, true); break;
        case 67: g.selectClipPath(int(b.u32(a))); break;
        case 75: { // EXTSELECTCLIPRGN
            const quint32 cb = b.u32(a);
            const quint32 mode = b.u32(a + 4);
            // Too short for a region header, so there is no region in it: the copy mode then means
            // removing the clip.
            if (cb < 32) {
                if (mode == 5)
                    g.clearClip();
                break;
            }
            const qsizetype rgn = a + 8;
            const quint32 count = b.u32(rgn + 8);
            QPainterPath path;
            for (quint32 i = 0; i < count && rgn + 32 + 16 * qsizetype(i) + 16 <= end; ++i) {
                const QRectF r = QRectF(QPointF(b.i32(rgn + 32 + 16 * i), b.i32(rgn + 36 + 16 * i)),
                                        QPointF(b.i32(rgn + 40 + 16 * i), b.i32(rgn + 44 + 16 * i)));
                // Region rectangles are already in device units, so only the last step of the
                // mapping applies; transform() would apply world and page a second time.
                path.addPolygon(g.toImage.map(QPolygonF(r)));
                path.closeSubpath();
            }
            g.combineClip(path, int(mode));
            break;
        }
        case 76: case 77: case 114: case 116: { // BITBLT, STRETCHBLT, ALPHABLEND, TRANSPARENTBLT
            const QRectF dst(b.i32(a + 16), b.i32(a + 20), b.i32(a + 24), b.i32(a + 28));
            // In the two blend records this field holds blending data or a colour key and not a
            // raster operation, so a plain copy is used.
            const quint32 rop = type >= 114 ? 0x00CC0020 : b.u32(a + 32);
            const quint32 offBmi = b.u32(a + 76), cbBmi = b.u32(a + 80), offBits = b.u32(a + 84), cbBits = b.u32(a + 88);
            if (cbBmi == 0) {
                g.patBlt(dst, rop);
                break;
            }
            // BITBLT does not scale and states no source size, so it takes the destination's; the
            // other types carry their own behind the bitmap offsets.
            QRectF src(b.i32(a + 36), b.i32(a + 40), dst.width(), dst.height());
            if (type != 76)
                src.setSize(QSizeF(b.i32(a + 92), b.i32(a + 96)));
            const QByteArray dib = b.view(p + offBmi, cbBmi).toByteArray() + b.view(p + offBits, cbBits).toByteArray();
            g.drawImage(dst, decodeDib(dib, b.u32(a + 72) == 1), src, rop);
            break;
        }
        case 80: { // SETDIBITSTODEVICE
            const QPointF dst = pointl(a + 16);
            const QRectF src(b.i32(a + 24), b.i32(a + 28), b.i32(a + 32), b.i32(a + 36));
            const quint32 offBmi = b.u32(a + 40), cbBmi = b.u32(a + 44), offBits = b.u32(a + 48), cbBits = b.u32(a + 52);
            const QByteArray dib = b.view(p + offBmi, cbBmi).toByteArray() + b.view(p + offBits, cbBits).toByteArray();
            g.drawImage(QRectF(dst, src.size()), decodeDib(dib, b.u32(a + 56) == 1), src, 0x00CC0020);
            break;
        }
        case 81: { // STRETCHDIBITS
            const QPointF dstAt = pointl(a + 16);
            const QRectF src(b.i32(a + 24), b.i32(a + 28), b.i32(a + 32), b.i32(a + 36));
            const quint32 offBmi = b.u32(a + 40), cbBmi = b.u32(a + 44), offBits = b.u32(a + 48), cbBits = b.u32(a + 52);
            const quint32 usage = b.u32(a + 56), rop = b.u32(a + 60);
            const QRectF dst(dstAt, QSizeF(b.i32(a + 64), b.i32(a + 68)));
            const QByteArray dib = b.view(p + offBmi, cbBmi).toByteArray() + b.view(p + offBits, cbBits).toByteArray();
            g.drawImage(dst, decodeDib(dib, usage == 1), src, rop);
            break;
        }
        case 83: case 84: { // EXTTEXTOUTA, EXTTEXTOUTW
            const qsizetype et = a + 28; // after bounds, graphics mode, scales
            const QPointF ref = pointl(et);
            // The cap keeps a false count from driving the loops below through billions of steps.
            const quint32 count = qMin<quint32>(b.u32(et + 8), 100000);
            const quint32 offString = b.u32(et + 12);
            const int options = int(b.u32(et + 16));
            const QRectF r = rectl(et + 20);
            const quint32 offDx = b.u32(et + 36);
            QString str;
            if (type == 84) {
                for (quint32 i = 0; i < count && b.has(p + offString + 2 * i, 2); ++i)
                    str += QChar(b.u16(p + offString + 2 * i));
            } else {
                str = g.decodeText(b.view(p + offString, count));
            }
            // Wide text in the Symbol font holds the font's own bytes in the private use area:
            // 0xF061 is byte 0x61, which symbolToUnicode() turns into a letter. Byte strings have
            // had this done in decodeText().
            if (isSymbolFontName(dc.font.face) && type == 84) {
                for (QChar &c : str)
                    if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
                        c = symbolToUnicode(uchar(c.unicode() - 0xF000));
            }
            std::vector<double> dx;
            if (offDx != 0 && b.has(p + offDx, 4 * qsizetype(count))) {
                // With this option an x and a y advance alternate, eight bytes for each character,
                // and the x value is the one used.
                const bool pdy = options & 0x2000; // ETO_PDY: x and y pairs
                for (quint32 i = 0; i < count; ++i)
                    dx.push_back(b.i32(p + offDx + (pdy ? 8 : 4) * i));
            }
            // In a multibyte string the advances are per byte and no longer match the characters,
            // so they are dropped and the font's own widths are used.
            if (dx.size() != size_t(str.size()))
                dx.clear();
            g.text(ref, str, dx, options, r);
            break;
        }
        default:
            g.markUnsupported(QStringLiteral("EMF record %1").arg(type));
            break;
        }
        if (ended || !g.unsupported.isEmpty())
            break;
        p = end;
    }
    unsupported = g.unsupported;
    truncated = g.truncated;
    }
    return finish(out, unsupported, truncated || !ended);
}

} // namespace richtext
