// .xlsx: the Office Open XML spreadsheet package.

#include "SpreadsheetXml.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string_view>

namespace office {

using namespace detail;

namespace {

// Turns an .xlsx package into a Workbook and back. Reading resolves the package's relationships to
// find the parts, loads shared strings and styles first, then fills the sheets, whose cells refer
// to both by index. Writing goes the other way round: the sheets are rendered first and collect
// strings and extra styles in SharedStrings and StyleTable as they go, so those two parts are made
// after the last sheet. XlsxCarry reopens the package the book was read from and adds what the
// model does not hold. The helpers come in pairs, one for each direction, and a change to one
// usually needs the same change in its partner.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Day 0 of the serial dates. Counting from 30 December 1899 agrees with spreadsheet programs from
// 1 March 1900 on, because they also count a 29 February 1900 that did not exist. 1 January 2024
// is 45292.
const QDate kEpoch(1899, 12, 30);

// A column width in characters of the default font's digit (7 pixels at
// 96 dpi) against hundredths of a millimetre.
constexpr double kDigitWidth = 7 * 2540.0 / 96;

// Base 26 without a zero digit, hence the col - 1 in both the remainder and the division. For 28
// the loop prepends B (27 % 26 = 1), goes on with 27 / 26 = 1, prepends A and ends with "AB"; 26
// gives "Z" alone. Zero or less gives an empty string.
QString columnName(int col)
{
    QString out;
    for (; col > 0; col = (col - 1) / 26)
        out.prepend(QChar(u'A' + (col - 1) % 26));
    return out;
}

QString cellName(int col, int row)
{
    return columnName(col) + QString::number(row);
}

// parseCellName on the attribute's bytes, without making a string.
bool parseCellRef(const char* name, int* col, int* row)
{
    // Letters, then digits, then the end of the text: "B12" gives 2 and 12. A "$", a missing part
    // or row 0 makes it fail, and col and row are written only on success, so a caller's values
    // survive a failure.
    qint64 c = 0;
    const char* p = name;
    for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
        // Clearing bit 0x20 turns a small Latin letter into its capital, so "b12" reads as "B12".
        c = c * 26 + ((*p & ~0x20) - 'A' + 1);
        // Checking the limit inside the loop stops a very long run of letters before it can
        // overflow the sum; the digits below are held the same way.
        if (c > kMaxColumns)
            return false;
    }
    if (p == name || *p == 0)
        return false;
    qint64 r = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + (*p - '0');
        if (r > kMaxRows)
            return false;
    }
    if (*p != 0 || r < 1)
        return false;
    *col = int(c);
    *row = int(r);
    return true;
}

// A number of a cell's <v>, with spaces around it; false for anything else.
bool parseNumber(const char* text, double* out)
{
    // from_chars does not depend on the locale, so the decimal point is a point everywhere, but it
    // takes neither leading spaces nor a plus sign; these are stepped over first. " +1.5 " gives
    // 1.5.
    const char* end = text + std::strlen(text);
    while (text < end && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    while (end > text && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    if (text < end && *text == '+')
        ++text; // from_chars takes no plus sign
    const auto [rest, error] = std::from_chars(text, end, *out);
    // The number must reach the end of the trimmed text. "12x" fails here although 12 has already
    // been stored in out, so the caller may use out only after true.
    return error == std::errc() && rest == end && text < end;
}

// "B12" into its column and row; false for anything else.
bool parseCellName(QStringView name, int* col, int* row)
{
    // The QString counterpart of parseCellRef, used for the corners of merged ranges, where the
    // reference has been split into strings already. The limits are the same, and the outputs are
    // again left alone on failure.
    qsizetype i = 0;
    qint64 c = 0;
    for (; i < name.size() && name[i].isLetter() && name[i].unicode() < 128; ++i) {
        c = c * 26 + (name[i].toUpper().unicode() - u'A' + 1);
        if (c > kMaxColumns)
            return false;
    }
    if (i == 0 || i == name.size())
        return false;
    bool ok = false;
    const qint64 r = name.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || r > kMaxRows)
        return false;
    *col = int(c);
    *row = int(r);
    return true;
}

QString argb(const QColor& c)
{
    // Alpha comes first, as the rgb attribute has it: opaque red is "FFFF0000".
    return QString::asprintf("%02X%02X%02X%02X", c.alpha(), c.red(), c.green(), c.blue());
}

QColor fromArgb(const QString& text)
{
    // Text that is not hexadecimal, the empty string included, gives an invalid colour, which the
    // rest of the code takes as no colour set.
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok)
        return {};
    QColor c = QColor::fromRgb(QRgb(v));
    // fromRgb makes the colour opaque whatever the top byte holds, so alpha is taken over only
    // from the eight-digit form. "80FF0000" is red with alpha 128, while "FF0000" stays opaque
    // instead of becoming fully transparent.
    if (text.size() == 8)
        c.setAlpha(int(v >> 24));
    return c;
}

// Which kind of moment a number format shows: Empty for none.
ValueKind momentKind(int numFmtId, const QString& code)
{
    // The built-in formats are known by number alone and usually have no code in the file, so the
    // id is looked at before the code. A caller with nothing but a code passes 0, which matches
    // none of these ranges.
    if (numFmtId >= 14 && numFmtId <= 17)
        return ValueKind::Date;
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 45 && numFmtId <= 47))
        return ValueKind::Time;
    if (numFmtId == 22)
        return ValueKind::DateTime;
    if (code.isEmpty())
        return ValueKind::Empty;
    // Letters inside quotes, brackets or after a backslash are literal.
    bool date = false;
    // The letter m sets neither flag because it stands for months as well as minutes; the letters
    // beside it decide. "DD.MM.YYYY" is a date, "mm:ss" a time through its s, and "DD.MM.YYYY
    // HH:MM" sets both flags.
    bool time = false;
    // Quotes are tested before everything else in the loop, so a backslash or bracket inside
    // quoted text is plain text. In 0" days" the d, y and s are skipped and the format counts as a
    // number.
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i].toLower();
        if (ch == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (ch == u'\\')
            ++i;
        else if (ch == u'[')
            bracket = true;
        else if (ch == u']')
            bracket = false;
        else if (bracket)
            continue;
        else if (ch == u'd' || ch == u'y')
            date = true;
        else if (ch == u'h' || ch == u's')
            time = true;
    }
    if (date && time)
        return ValueKind::DateTime;
    if (date)
        return ValueKind::Date;
    if (time)
        return ValueKind::Time;
    return ValueKind::Empty;
}

double serialOf(const QVariant& v)
{
    switch (valueKind(v)) {
    case ValueKind::Date:
        return double(kEpoch.daysTo(v.toDate()));
    case ValueKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        return double(kEpoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    case ValueKind::Time:
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    default:
        return v.toDouble();
    }
}

QVariant momentOf(double serial, ValueKind kind)
{
    // A serial far outside the calendar, or one that is not finite, stays a number even though its
    // format shows a date. The test must come before the conversions to integers below, which are
    // not defined for such values.
    if (!std::isfinite(serial) || serial < -700000 || serial > 3000000)
        return serial;
    // floor rather than a cast keeps the time positive for negative serials: -0.25 is day -1 plus
    // 0.75, that is 18:00 on 29 December 1899.
    const double days = std::floor(serial);
    // A fraction just under 1 can round to 86400000 ms, which is no time of day and would give an
    // invalid QTime. It is held to the last millisecond of the same day instead.
    const int msecs = std::min(86399999, int(std::llround((serial - days) * 86400000.0)));
    const QDate date = kEpoch.addDays(qint64(days));
    const QTime time = QTime::fromMSecsSinceStartOfDay(msecs);
    switch (kind) {
    case ValueKind::Date:
        return date;
    case ValueKind::Time:
        return time;
    default:
        return QDateTime(date, time);
    }
}

QString numberText(double v)
{
    // Seventeen significant digits bring back exactly the same double when read, at the price of
    // longer text: 0.1 is written as 0.10000000000000001.
    return QString::number(v, 'g', 17);
}

// The thresholds lie between the widths borderWidth gives, 26, 53 and 79, so thin, medium and
// thick survive reading and writing. The function is called for widths above 0; a zero width would
// come out as thin.
const char* borderStyle(int width)
{
    return width <= 35 ? "thin" : width <= 60 ? "medium" : "thick";
}

// Dashes, dots and doubles are reduced to a width: "mediumDashed" becomes 53, "double" 79, and a
// style not named here, "dashed" for one, 26. An absent style gives 0, which the writer takes as
// no line.
int borderWidth(const QString& style)
{
    if (style.isEmpty() || style == u"none")
        return 0;
    if (style == u"medium" || style.startsWith(u"medium"))
        return 53;
    if (style == u"thick" || style == u"double")
        return 79;
    return 26;
}

// A null result tells the caller to leave the attribute out. The names must agree with the
// comparisons in readStyles, or an alignment is lost between writing and reading.
const char* hAlignName(HAlign a)
{
    switch (a) {
    case HAlign::Left:
        return "left";
    case HAlign::Center:
        return "center";
    case HAlign::Right:
        return "right";
    case HAlign::Block:
        return "justify";
    case HAlign::Repeat:
        return "fill";
    default:
        return nullptr;
    }
}

const char* vAlignName(VAlign a)
{
    switch (a) {
    case VAlign::Top:
        return "top";
    case VAlign::Center:
        return "center";
    case VAlign::Bottom:
        return "bottom";
    default:
        return nullptr;
    }
}

// ---- writing -------------------------------------------------------------

struct StyleTable
{
    // Holds the book by reference, so the book must outlive the table and its formats must not
    // change while it is in use: the style indexes handed out count on the number of formats
    // staying the same.
    const Workbook& book;
    QHash<QString, int> numFmtIds;
    // Extra cell formats for moments whose format shows no date: the
    // model's format index and kind to the style index.
    QHash<QPair<int, int>, int> momentStyles;
    // The order is part of the result: the entry at position k becomes style formatCount() + k, so
    // entries are appended and not moved or removed.
    std::vector<std::pair<int, QString>> extras; // base format, number format

    // Ids below 164 are kept for the built-in formats, so the codes of the book are numbered from
    // there in the order they are first asked for: 164, 165 and so on. Equal codes share one id,
    // and an empty code is 0, the general format.
    int numFmtId(const QString& code)
    {
        if (code.isEmpty())
            return 0;
        auto it = numFmtIds.constFind(code);
        if (it == numFmtIds.constEnd())
            it = numFmtIds.insert(code, 164 + int(numFmtIds.size()));
        return *it;
    }

    // The style index a cell's s attribute carries. Since xml() writes the model's formats first
    // and in their own order, a format id is normally its own style index. A date or time needs
    // more: its value is stored as a bare number, so under a format that shows no date it would be
    // read back as a number, and it gets an extra style instead.
    int styleOf(const Cell& cell)
    {
        const ValueKind kind = valueKind(cell.value);
        if (kind != ValueKind::Date && kind != ValueKind::DateTime && kind != ValueKind::Time)
            return cell.format;
        if (momentKind(0, book.format(cell.format).numberFormat) != ValueKind::Empty)
            return cell.format;
        // Format and kind together make the key, since a date and a time in cells of one format
        // need different codes. Later cells with the same pair reuse the style.
        const auto key = qMakePair(cell.format, int(kind));
        auto it = momentStyles.constFind(key);
        if (it == momentStyles.constEnd()) {
            const QString code = kind == ValueKind::Date   ? QStringLiteral("DD.MM.YYYY")
                                 : kind == ValueKind::Time ? QStringLiteral("HH:MM:SS")
                                                           : QStringLiteral("DD.MM.YYYY HH:MM:SS");
            extras.emplace_back(cell.format, code);
            // The entry has been appended by now, hence the - 1. In a book with 5 formats the
            // first extra gets 5 + 1 - 1 = 5, the index right after the model's 0 to 4.
            it = momentStyles.insert(key, book.formatCount() + int(extras.size()) - 1);
        }
        return *it;
    }

    // Must run after the last sheet has been rendered, because styleOf adds to the extras until
    // then; a style added later would be referred to by a cell but missing from the part.
    QByteArray xml()
    {
        std::vector<CellFormat> formats;
        for (int i = 0; i < book.formatCount(); ++i)
            formats.push_back(book.format(i));
        // An extra style is its base format with another number format, so the cell keeps its
        // font, fill, borders and alignment.
        for (const auto& [base, code] : extras) {
            formats.push_back(book.format(base));
            formats.back().numberFormat = code;
        }
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("styleSheet");
        root.append_attribute("xmlns").set_value(kMain);
        // The ids are gathered before anything is written, because asking for them is what fills
        // numFmtIds, and the numFmts element has to come first in the part with its list complete.
        std::vector<int> fmtIds;
        for (const CellFormat& f : formats)
            fmtIds.push_back(numFmtId(f.numberFormat));
        if (!numFmtIds.isEmpty()) {
            pugi::xml_node list = root.append_child("numFmts");
            list.append_attribute("count").set_value(numFmtIds.size());
            // The order of a QHash is not fixed, so the codes are sorted by id; otherwise the same
            // book could give differently ordered files.
            std::vector<std::pair<int, QString>> sorted;
            for (auto it = numFmtIds.cbegin(); it != numFmtIds.cend(); ++it)
                sorted.emplace_back(it.value(), it.key());
            std::sort(sorted.begin(), sorted.end());
            for (const auto& [id, code] : sorted) {
                pugi::xml_node n = list.append_child("numFmt");
                n.append_attribute("numFmtId").set_value(id);
                setAttr(n, "formatCode", code);
            }
        }
        // One font for each style, equal ones repeated, so that fontId is simply the style's own
        // index. The borders below are written in the same way; the fills are not and need
        // fillIds.
        pugi::xml_node fonts = root.append_child("fonts");
        fonts.append_attribute("count").set_value(formats.size());
        for (const CellFormat& f : formats) {
            pugi::xml_node font = fonts.append_child("font");
            if (f.bold)
                font.append_child("b");
            if (f.italic)
                font.append_child("i");
            if (f.strikeThrough)
                font.append_child("strike");
            // A format without a size or name of its own gets the book's default written out.
            // readStyles turns it back into "none of its own" by comparing it with the first font
            // of the file.
            font.append_child("sz").append_attribute("val").set_value(
                f.fontSize > 0 ? f.fontSize : book.defaultFontSize);
            if (f.color.isValid())
                setAttr(font.append_child("color"), "rgb", argb(f.color));
            setAttr(font.append_child("name"), "val",
                    f.fontName.isEmpty() ? book.defaultFontName : f.fontName);
        }
        // Spreadsheet programs keep fills 0 and 1 for "none" and "gray125" whatever the file says
        // there. A colour put in either place would not show, so real fills start at 2.
        pugi::xml_node fills = root.append_child("fills");
        fills.append_child("fill")
            .append_child("patternFill")
            .append_attribute("patternType")
            .set_value("none");
        fills.append_child("fill")
            .append_child("patternFill")
            .append_attribute("patternType")
            .set_value("gray125");
        std::vector<int> fillIds;
        for (const CellFormat& f : formats) {
            if (!f.fillColor.isValid()) {
                fillIds.push_back(0);
                continue;
            }
            // The number of fills present is the index of the one about to be added, so this must
            // come before append_child. The first coloured format counts 2 and gets index 2.
            fillIds.push_back(
                int(std::distance(fills.children("fill").begin(), fills.children("fill").end())));
            pugi::xml_node p = fills.append_child("fill").append_child("patternFill");
            p.append_attribute("patternType").set_value("solid");
            setAttr(p.append_child("fgColor"), "rgb", argb(f.fillColor));
        }
        // The count is known only now, as formats without a fill colour add no element. It is put
        // in front of the element's attributes after the fact.
        fills.prepend_attribute("count").set_value(
            std::distance(fills.children("fill").begin(), fills.children("fill").end()));
        pugi::xml_node borders = root.append_child("borders");
        borders.append_attribute("count").set_value(formats.size());
        for (const CellFormat& f : formats) {
            pugi::xml_node b = borders.append_child("border");
            // The schema fixes the order left, right, top, bottom, diagonal. A side without a line
            // is still written, as an empty element.
            const std::pair<const char*, const BorderLine*> sides[] = {
                {"left", &f.left}, {"right", &f.right}, {"top", &f.top}, {"bottom", &f.bottom}};
            for (const auto& [name, line] : sides) {
                pugi::xml_node side = b.append_child(name);
                if (line->width > 0) {
                    side.append_attribute("style").set_value(borderStyle(line->width));
                    setAttr(side.append_child("color"), "rgb", argb(line->color));
                }
            }
            b.append_child("diagonal");
        }
        pugi::xml_node xfs = root.append_child("cellXfs");
        xfs.append_attribute("count").set_value(formats.size());
        // The position of an xf is what cells refer to, so this loop must keep the order of
        // formats: the model's first, then the extras.
        for (size_t i = 0; i < formats.size(); ++i) {
            const CellFormat& f = formats[i];
            pugi::xml_node xf = xfs.append_child("xf");
            xf.append_attribute("numFmtId").set_value(fmtIds[i]);
            xf.append_attribute("fontId").set_value(i);
            xf.append_attribute("fillId").set_value(fillIds[i]);
            xf.append_attribute("borderId").set_value(i);
            if (i > 0)
                xf.append_attribute("applyFont").set_value(1);
            if (f.hAlign != HAlign::Standard || f.vAlign != VAlign::Standard || f.wrap) {
                xf.append_attribute("applyAlignment").set_value(1);
                pugi::xml_node a = xf.append_child("alignment");
                if (const char* h = hAlignName(f.hAlign))
                    a.append_attribute("horizontal").set_value(h);
                if (const char* v = vAlignName(f.vAlign))
                    a.append_attribute("vertical").set_value(v);
                if (f.wrap)
                    a.append_attribute("wrapText").set_value(1);
            }
        }
        return xmlBytes(doc);
    }
};

// Gathers the texts of all sheets and numbers them by first appearance: "a", "b", "a" get 0, 1, 0.
// The hash finds a text's number quickly and the list keeps the order in which xml() writes them;
// both must grow together, since a number is a position in the list.
struct SharedStrings
{
    QHash<QString, int> ids;
    QStringList list;
    int id(const QString& s)
    {
        auto it = ids.constFind(s);
        if (it == ids.constEnd()) {
            it = ids.insert(s, int(list.size()));
            list << s;
        }
        return *it;
    }
    QByteArray xml() const
    {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("sst");
        root.append_attribute("xmlns").set_value(kMain);
        root.append_attribute("uniqueCount").set_value(list.size());
        for (const QString& s : list) {
            pugi::xml_node t = root.append_child("si").append_child("t");
            // Without this attribute a program reading the file may drop the spaces at the ends of
            // the text.
            if (!s.isEmpty() && (s.front().isSpace() || s.back().isSpace()))
                t.append_attribute("xml:space").set_value("preserve");
            t.text().set(utf8(s).c_str());
        }
        return xmlBytes(doc);
    }
};

// A target of a relationship of the part in `folder` as a package path;
// empty for one outside the package.
QString resolveTarget(const QString& folder, const pugi::xml_node& rel)
{
    // Steps are pushed and popped as in a file path. From "xl", "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml" and "../docProps/app.xml" gives "docProps/app.xml"; a leading
    // slash starts at the package's root. A path that climbs above the root also gives an empty
    // string.
    if (attr(rel, "TargetMode") == u"External")
        return {};
    QString target = attr(rel, "Target");
    QStringList steps =
        target.startsWith(u'/') ? QStringList() : folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& step : target.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u"..") {
            if (steps.isEmpty())
                return {};
            steps.removeLast();
        } else if (step != u".") {
            steps << step;
        }
    }
    return steps.join(u'/');
}

// What a workbook read from an .xlsx carries from that package into the
// .xlsx written from it: every part the writer does not make itself
// (drawings, pictures, the theme, printer settings, document properties),
// the relationships and content types of those parts, the defined names
// (print areas and titles among them) and, per sheet, the page setup,
// margins, headers and footers, column breaks and the references to the
// sheet's drawings. Only the first sheet made from a source sheet takes its
// drawings; a copy of it takes the page setup alone.
class XlsxCarry
{
public:
    // A book that was not read from an .xlsx, or whose package cannot be used, leaves m_ok false;
    // the file is then written from the model alone. The package is unpacked again under the
    // default reading limits.
    explicit XlsxCarry(const Workbook& book)
    {
        if (book.sourceFormat != u"xlsx" || book.sourcePackage.isEmpty())
            return;
        try {
            m_zip = std::make_unique<zipfile::Reader>(book.sourcePackage, QStringLiteral("source"),
                                                      packageBounds(ReadLimits{}, QStringLiteral("электронную таблицу")));
            for (int i = 0; i < m_zip->count(); ++i)
                m_index.insert(m_zip->name(i), i);
            load();
        } catch (const std::exception&) {
            // The source was read once already; a package that fails now
            // gives nothing to carry.
            m_ok = false;
        }
        if (m_ok) {
            // Walking the sheets in their present order makes the first one with a given source
            // part the owner of its drawings. Positions count from 1, so a lookup that gives 0
            // means that the source sheet is no longer in the book.
            for (int i = 1; i <= book.sheetCount(); ++i) {
                const QString part = book.sheet(i).sourcePart;
                if (!part.isEmpty() && m_sheetParts.contains(part) && !m_firstUse.contains(part))
                    m_firstUse.insert(part, i);
            }
        }
    }

    bool ok() const { return m_ok; }

    // The source sheet's elements the model does not hold, into `root` (a
    // worksheet the writer made for sheet `index`); true when the sheet's
    // relationships go with it.
    bool carrySheet(const Sheet& sheet, int index, pugi::xml_node root) const
    {
        // Runs on a worksheet that already has its own elements, row breaks included, since those
        // fix where the copied ones go. A sheet not made from a sheet of the source package gets
        // nothing.
        if (!m_ok || sheet.sourcePart.isEmpty() || !m_sheetParts.contains(sheet.sourcePart))
            return false;
        pugi::xml_document src;
        if (!parse(sheet.sourcePart, src))
            return false;
        const pugi::xml_node srcRoot = src.child("worksheet");
        // The targets in a sheet's relationships are relative, such as "../drawings/drawing1.xml",
        // and the written sheet lies in xl/worksheets. They stay right only if the source part lay
        // in that folder too.
        const bool withRels = m_firstUse.value(sheet.sourcePart) == index &&
                              sheet.sourcePart.section(u'/', 0, -2) == u"xl/worksheets";
        // Copied elements may use prefixes declared on the source's root. Without these
        // declarations the new part would not be well-formed XML. Prefixes the writer has declared
        // itself are kept as they are.
        for (pugi::xml_attribute a : srcRoot.attributes())
            if (QByteArray(a.name()).startsWith("xmlns:") && !root.attribute(a.name()))
                root.append_attribute(a.name()).set_value(a.value());
        // sheetPr must be the first child of the worksheet, so it goes in front of the columns and
        // cells already there.
        if (pugi::xml_node pr = srcRoot.child("sheetPr"))
            root.prepend_copy(pr);
        // In the schema's order: page setup before the row breaks the
        // writer makes, column breaks and drawings after them.
        const pugi::xml_node breaks = root.child("rowBreaks");
        for (const char* name : {"printOptions", "pageMargins", "pageSetup", "headerFooter"}) {
            const pugi::xml_node n = srcRoot.child(name);
            if (!n)
                continue;
            // Inserting each one before the same node keeps them in the order of the list. Without
            // row breaks they go to the end, which is then the same place.
            pugi::xml_node copy = breaks ? root.insert_copy_before(n, breaks) : root.append_copy(n);
            // The r:id of pageSetup names printer settings through the sheet's relationships. A
            // sheet written without those would point to nothing.
            if (!withRels)
                copy.remove_attribute("r:id");
        }
        if (pugi::xml_node n = srcRoot.child("colBreaks"))
            root.append_copy(n);
        // These elements are nothing but ids into the relationships, so they go only together with
        // them.
        if (withRels)
            for (const char* name : {"drawing", "legacyDrawing", "legacyDrawingHF", "picture"})
                if (pugi::xml_node n = srcRoot.child(name))
                    root.append_copy(n);
        // False when the source sheet has no relationships part, and sheetXml then leaves its rels
        // empty.
        return withRels && m_index.contains(relsOf(sheet.sourcePart));
    }

    // The bytes go unchanged, which keeps the ids that the copied elements refer to. Only the
    // part's name changes, to match the number of the written sheet.
    QByteArray sheetRels(const Sheet& sheet) const { return bytes(relsOf(sheet.sourcePart)); }

    // The source's defined names, their sheets counted in the written
    // order; names of sheets no longer there go.
    void carryNames(pugi::xml_node workbook, pugi::xml_node after) const
    {
        // localSheetId is the 0-based place of a sheet in the source's list. It is turned into the
        // source part and then into the written position: if the second sheet (id 1) now stands
        // third, m_firstUse gives 3 and 2 is written. Names without the attribute belong to the
        // whole book and are copied unchanged.
        if (!m_ok)
            return;
        const pugi::xml_node names = m_book.child("workbook").child("definedNames");
        if (!names)
            return;
        pugi::xml_node out = workbook.insert_child_after("definedNames", after);
        for (pugi::xml_node n : names.children("definedName")) {
            pugi::xml_node copy = out.append_copy(n);
            if (pugi::xml_attribute local = n.attribute("localSheetId")) {
                const int source = local.as_int(-1);
                const int index = source >= 0 && source < m_sheetParts.size()
                                      ? m_firstUse.value(m_sheetParts[source])
                                      : 0;
                if (index == 0)
                    out.remove_child(copy);
                else
                    copy.attribute("localSheetId").set_value(index - 1);
            }
        }
        if (!out.first_child())
            workbook.remove_child(out);
    }

    // The source's relationships of the kinds the writer does not make, as
    // more <Relationship> elements.
    QString rootRelations() const { return relations(m_rootRels, {QStringLiteral("officeDocument")}); }
    // Worksheets, styles and shared strings get relationships from writeXlsx itself. Chart sheets
    // and the calculation chain are not written at all, so a relationship to them would have no
    // target.
    QString bookRelations() const
    {
        return relations(m_bookRels,
                         {QStringLiteral("worksheet"), QStringLiteral("chartsheet"),
                          QStringLiteral("styles"), QStringLiteral("sharedStrings"),
                          QStringLiteral("calcChain")});
    }

    // The content types of the parts carried.
    QString contentTypes() const
    {
        // writeXlsx declares the extensions rels and xml itself, and a package may not declare one
        // twice; what comes from here are others such as png or bin.
        QString out;
        const pugi::xml_node types = m_types.child("Types");
        for (pugi::xml_node d : types.children("Default")) {
            const QString ext = attr(d, "Extension").toLower();
            if (ext != u"rels" && ext != u"xml")
                out += element("Default", {{"Extension", attr(d, "Extension")},
                                           {"ContentType", attr(d, "ContentType")}});
        }
        // PartName starts with a slash and the names in the archive do not, hence mid(1). A
        // declaration is kept only for a part that is carried, so parts replaced by the writer are
        // not declared twice.
        for (pugi::xml_node o : types.children("Override")) {
            const QString part = attr(o, "PartName").mid(1);
            if (carried(part))
                out += element("Override", {{"PartName", attr(o, "PartName")},
                                            {"ContentType", attr(o, "ContentType")}});
        }
        return out;
    }

    // Every part of the source the writer does not make, unchanged.
    void copyParts(zipfile::Writer& zip) const
    {
        if (!m_ok)
            return;
        for (int i = 0; i < m_zip->count(); ++i) {
            const QString name = m_zip->name(i);
            if (!carried(name))
                continue;
            // An unreadable (or empty) part of the source is left out.
            const QByteArray data = read(i);
            if (!data.isEmpty())
                zip.addPart(name, data);
        }
    }

private:
    // "xl/worksheets/sheet1.xml" becomes "xl/worksheets/_rels/sheet1.xml.rels", the place where
    // the package format keeps the relationships of a part.
    static QString relsOf(const QString& part)
    {
        return part.section(u'/', 0, -2) + QStringLiteral("/_rels/") + part.section(u'/', -1) +
               QStringLiteral(".rels");
    }

    // The element alone, without the declaration a document's text starts
    // with: it goes inside another part (a declaration there leaves the
    // package's relationships unreadable to a spreadsheet program).
    static QString element(const char* name, std::initializer_list<std::pair<const char*, QString>> attrs)
    {
        // Building the element through pugixml escapes its values, so an "&" in a target stays
        // valid when the text is joined to the hand-written XML around it.
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child(name);
        for (const auto& [key, value] : attrs)
            setAttr(n, key, value);
        std::ostringstream out;
        n.print(out, "", pugi::format_raw);
        return QString::fromStdString(out.str()).trimmed();
    }

    // The one test behind both the copying of parts and their content types, which keeps the two
    // in step. Names ending in a slash are folder entries of the archive, not parts.
    bool carried(const QString& part) const
    {
        return m_index.contains(part) && !m_owned.contains(part) && !part.endsWith(u'/');
    }

    // A part's bytes; empty for one missing or unreadable (nothing of it
    // is carried).
    QByteArray bytes(const QString& part) const
    {
        const auto it = m_index.constFind(part);
        return it == m_index.constEnd() ? QByteArray() : read(*it);
    }

    QByteArray read(int index) const
    {
        try {
            return m_zip->read(index);
        } catch (const zipfile::Error&) {
            return {};
        }
    }

    // load_buffer copies the bytes, so the document stays usable after data is gone. A missing or
    // unreadable part arrives as empty bytes and gives false, like malformed XML.
    bool parse(const QString& part, pugi::xml_document& doc) const
    {
        const QByteArray data = bytes(part);
        const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
        return !data.isEmpty() &&
               doc.load_buffer(data.constData(), size_t(data.size()), options, pugi::encoding_utf8);
    }

    // Takes the relationships not in the skipped list, judged by the last step of their type. They
    // get new ids, rIdC1, rIdC2 and so on, because the source's own could be equal to the rId1,
    // rId2 that writeXlsx gives out.
    QString relations(const pugi::xml_document& rels, const QStringList& skipped) const
    {
        QString out;
        int n = 0;
        for (pugi::xml_node rel : rels.child("Relationships").children("Relationship")) {
            const QString type = attr(rel, "Type").section(u'/', -1);
            if (skipped.contains(type) || attr(rel, "TargetMode") == u"External")
                continue;
            out += element("Relationship", {{"Id", QStringLiteral("rIdC%1").arg(++n)},
                                            {"Type", attr(rel, "Type")},
                                            {"Target", attr(rel, "Target")}});
        }
        return out;
    }

    // m_ok is set on the last line, so each early return here means that nothing is carried.
    void load()
    {
        // Only the usual layout is carried (the book at xl/workbook.xml),
        // where the carried relationships' targets stay right.
        const QString bookPart = QStringLiteral("xl/workbook.xml");
        const QString bookRels = QStringLiteral("xl/_rels/workbook.xml.rels");
        if (!parse(QStringLiteral("[Content_Types].xml"), m_types) ||
            !parse(QStringLiteral("_rels/.rels"), m_rootRels) || !parse(bookPart, m_book) ||
            !parse(bookRels, m_bookRels))
            return;
        bool bookFound = false;
        for (pugi::xml_node rel : m_rootRels.child("Relationships").children("Relationship"))
            if (attr(rel, "Type").endsWith(u"/officeDocument") &&
                resolveTarget(QString(), rel) == bookPart)
                bookFound = true;
        if (!bookFound)
            return;
        // Parts in this set are not copied: the writer makes its own or, as with calcChain.xml,
        // leaves them out. That chain lists the formula cells of the source and may not fit the
        // book as it is now.
        m_owned = {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"), bookPart,
                   bookRels, QStringLiteral("xl/styles.xml"),
                   QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/calcChain.xml")};
        QHash<QString, QString> targets;
        for (pugi::xml_node rel : m_bookRels.child("Relationships").children("Relationship")) {
            const QString type = attr(rel, "Type").section(u'/', -1);
            const QString target = resolveTarget(QStringLiteral("xl"), rel);
            targets.insert(attr(rel, "Id"), target);
            // The names above are only the usual ones. A source may keep its styles or strings
            // elsewhere, so the parts actually named by the relationships are taken out too,
            // together with their own relationships.
            if (type == u"worksheet" || type == u"chartsheet" || type == u"styles" ||
                type == u"sharedStrings" || type == u"calcChain") {
                m_owned << target << relsOf(target);
            }
        }
        // An entry is added even when the id has no target; it is then empty. Leaving it out would
        // shift the sheets after it, and carryNames finds them by position.
        for (pugi::xml_node s : m_book.child("workbook").child("sheets").children("sheet"))
            m_sheetParts << targets.value(attr(s, "r:id"));
        // The writer's own sheet names, whatever they were in the source.
        for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
            if (it.key().startsWith(u"xl/worksheets/"))
                m_owned << it.key();
        m_ok = true;
    }

    std::unique_ptr<zipfile::Reader> m_zip;
    QHash<QString, int> m_index;
    pugi::xml_document m_types, m_rootRels, m_book, m_bookRels;
    QStringList m_sheetParts;
    QSet<QString> m_owned;
    // Source part to the position, from 1, of the first sheet in the book made from it.
    QHash<QString, int> m_firstUse;
    bool m_ok = false;
};

// Elements are appended in the order the schema asks for: columns, cells, merges, row breaks. On
// the way the cells enter their texts and date styles in strings and styles. rels is filled only
// if the sheet's relationships go with it and otherwise stays empty, which writeXlsx reads as "no
// such part".
QByteArray sheetXml(const Workbook& book, int index, StyleTable& styles, SharedStrings& strings,
                    const XlsxCarry& carry, QByteArray* rels)
{
    const Sheet& sheet = book.sheet(index);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("worksheet");
    root.append_attribute("xmlns").set_value(kMain);
    root.append_attribute("xmlns:r").set_value(kRel);
    // A column may have a width without holding a cell, so the search for widths runs to column
    // 1024 or to the last used one, whichever is further. widthCols ends as the last column that
    // has a width.
    const int usedCols = sheet.usedColumns();
    int widthCols = 0;
    for (int c = 1; c <= kMaxColumns && c <= std::max(usedCols, 1024); ++c)
        if (sheet.columnWidth(c) > 0)
            widthCols = c;
    if (widthCols > 0) {
        pugi::xml_node cols = root.append_child("cols");
        for (int c = 1; c <= widthCols; ++c) {
            const int w = sheet.columnWidth(c);
            if (w <= 0)
                continue;
            pugi::xml_node col = cols.append_child("col");
            col.append_attribute("min").set_value(c);
            col.append_attribute("max").set_value(c);
            // Hundredths of a millimetre into characters: 1852 / 185.2083 is written as 9.999550.
            // Six decimals are enough for readSheet to round it back to exactly 1852.
            setAttr(col, "width", QString::number(w / kDigitWidth, 'f', 6));
            col.append_attribute("customWidth").set_value(1);
        }
    }
    pugi::xml_node data = root.append_child("sheetData");
    for (int r = 1; r <= sheet.usedRows(); ++r) {
        pugi::xml_node row = data.append_child("row");
        row.append_attribute("r").set_value(r);
        if (const int h = sheet.rowHeight(r); h > 0) {
            // Row heights are in points, 72 to the inch of 2540 hundredths of a millimetre: 500
            // becomes 14.173228, which readSheet rounds back to 500.
            setAttr(row, "ht", QString::number(h * 72.0 / 2540, 'f', 6));
            row.append_attribute("customHeight").set_value(1);
        }
        for (int c = 1; c <= usedCols; ++c) {
            const Cell* cell = sheet.cell(c, r);
            // An empty cell is still written when it has a format of its own, or its fill and
            // borders would be lost.
            if (!cell || (!cell->hasContent() && cell->format == 0))
                continue;
            pugi::xml_node x = row.append_child("c");
            setAttr(x, "r", cellName(c, r));
            if (const int s = styles.styleOf(*cell); s != 0)
                x.append_attribute("s").set_value(s);
            if (!cell->formula.isEmpty()) {
                // The model's formulas start with "=", the file's do not; readSheet puts the sign
                // back.
                QString f = cell->formula;
                if (f.startsWith(u'='))
                    f.remove(0, 1);
                x.append_child("f").text().set(utf8(f).c_str());
                // A formula over other cells goes without its result, which
                // may be stale: the book asks for its formulas computed when
                // it is opened.
                if (formulaReadsCells(cell->formula))
                    continue;
            }
            const ValueKind kind = valueKind(cell->value);
            switch (kind) {
            case ValueKind::Empty:
                break;
            case ValueKind::Text:
                // Type "s" is an index into the shared strings and serves for typed text. The
                // result of a formula stands in the cell itself under type "str", which also keeps
                // it out of the shared list.
                if (cell->formula.isEmpty()) {
                    x.append_attribute("t").set_value("s");
                    x.append_child("v").text().set(strings.id(cell->value.toString()));
                } else {
                    x.append_attribute("t").set_value("str");
                    x.append_child("v").text().set(utf8(cell->value.toString()).c_str());
                }
                break;
            case ValueKind::Boolean:
                x.append_attribute("t").set_value("b");
                x.append_child("v").text().set(cell->value.toBool() ? 1 : 0);
                break;
            // Numbers and moments are both written as plain numbers. That a number means a date is
            // told by the style alone, which styleOf has seen to above.
            default:
                x.append_child("v").text().set(utf8(numberText(serialOf(cell->value))).c_str());
            }
        }
    }
    if (!sheet.merges().empty()) {
        pugi::xml_node merges = root.append_child("mergeCells");
        merges.append_attribute("count").set_value(sheet.merges().size());
        for (const CellRange& m : sheet.merges())
            setAttr(merges.append_child("mergeCell"), "ref",
                    cellName(m.col1, m.row1) + u':' + cellName(m.col2, m.row2));
    }
    const std::vector<int> breaks = sheet.rowBreaks();
    if (!breaks.empty()) {
        pugi::xml_node list = root.append_child("rowBreaks");
        list.append_attribute("count").set_value(breaks.size());
        list.append_attribute("manualBreakCount").set_value(breaks.size());
        for (int r : breaks) {
            pugi::xml_node b = list.append_child("brk");
            // The file names the row above the break, the model the row below it: a break at row
            // 11 has id 10, and readSheet adds the 1 again. max is the last column counted from 0,
            // so the break spans the whole sheet.
            b.append_attribute("id").set_value(r - 1);
            b.append_attribute("max").set_value(kMaxColumns - 1);
            b.append_attribute("man").set_value(1);
        }
    }
    // Comes last because carrySheet looks for the rowBreaks element to place the page setup before
    // it.
    if (carry.carrySheet(sheet, index, root))
        *rels = carry.sheetRels(sheet);
    return xmlBytes(doc);
}

QByteArray fixedXml(const QByteArray& text)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + text;
}

} // namespace

void writeXlsx(const Workbook& book, const QString& fileName)
{
    // Filled by sheetXml in the loop below and turned into parts only while the package is put
    // together, when the last sheet has been through it.
    StyleTable styles{book, {}, {}, {}};
    SharedStrings strings;
    const XlsxCarry carry(book);
    std::vector<QByteArray> sheets;
    std::vector<QByteArray> sheetRels(size_t(book.sheetCount()));
    for (int i = 1; i <= book.sheetCount(); ++i)
        sheets.push_back(sheetXml(book, i, styles, strings, carry, &sheetRels[size_t(i - 1)]));

    QString types = QStringLiteral(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    pugi::xml_document wb;
    pugi::xml_node wbRoot = wb.append_child("workbook");
    wbRoot.append_attribute("xmlns").set_value(kMain);
    wbRoot.append_attribute("xmlns:r").set_value(kRel);
    // The file counts tabs from 0 and the model from 1; a position of 0 or less is written as the
    // first tab.
    wbRoot.append_child("bookViews")
        .append_child("workbookView")
        .append_attribute("activeTab")
        .set_value(std::max(0, book.activeSheet - 1));
    pugi::xml_node sheetList = wbRoot.append_child("sheets");
    // Names a spreadsheet program opens: at most 31 characters, still unique.
    QStringList names;
    // A cut name must differ from the names already given and from the full names of the sheets
    // still to come. If sheet 2 is called exactly what the cut makes of sheet 1, sheet 1 gets the
    // " (2)" and sheet 2 keeps its name. Case is ignored, as spreadsheet programs do when they
    // compare sheet names.
    for (int i = 1; i <= book.sheetCount(); ++i)
        names << cutSheetName(book.sheet(i).name(), [&](const QString& candidate) {
            if (names.contains(candidate, Qt::CaseInsensitive))
                return true;
            for (int j = i + 1; j <= book.sheetCount(); ++j)
                if (book.sheet(j).name().compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        });
    QString rels = QStringLiteral(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    // The number i ties four things together: the part's name, its content type, the relationship
    // rId and the r:id in the sheet list. They have to change together, and i must also match the
    // order in which the sheets were rendered.
    for (int i = 1; i <= book.sheetCount(); ++i) {
        types += QStringLiteral(
                     "<Override PartName=\"/xl/worksheets/sheet%1.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
                     .arg(i);
        pugi::xml_node s = sheetList.append_child("sheet");
        setAttr(s, "name", names[i - 1]);
        s.append_attribute("sheetId").set_value(i);
        setAttr(s, "r:id", QStringLiteral("rId%1").arg(i));
        rels += QStringLiteral("<Relationship Id=\"rId%1\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                    .arg(i);
    }
    carry.carryNames(wbRoot, sheetList);
    // sheetXml leaves out the results of formulas that read other cells, so without this request a
    // program could show those cells empty after opening. The schema wants it after the sheets and
    // the defined names.
    wbRoot.append_child("calcPr").append_attribute("fullCalcOnLoad").set_value(1);
    const int n = book.sheetCount();
    // Added apart from the text that goes through arg(): a target with "%20" in it would be taken
    // there for a place to fill in.
    rels += carry.bookRelations();
    // The ids go on after those of the sheets. With 3 sheets the styles are rId4 and the shared
    // strings rId5.
    rels += QStringLiteral(
                "<Relationship Id=\"rId%1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/styles\" Target=\"styles.xml\"/>"
                "<Relationship Id=\"rId%2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>")
                .arg(n + 1)
                .arg(n + 2);
    types += carry.contentTypes() + QStringLiteral("</Types>");

    zipfile::Writer zip(fileName);
    try {
        zip.addPart(QStringLiteral("[Content_Types].xml"), fixedXml(types.toUtf8().constData()));
        zip.addPart(
            QStringLiteral("_rels/.rels"),
            fixedXml(
                "<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>" +
                carry.rootRelations().toUtf8() + "</Relationships>"));
        zip.addPart(QStringLiteral("xl/workbook.xml"), xmlBytes(wb));
        zip.addPart(QStringLiteral("xl/_rels/workbook.xml.rels"),
                    fixedXml(rels.toUtf8().constData()));
        // These two calls have to stay behind the rendering of the sheets, which is what fills
        // both tables.
        zip.addPart(QStringLiteral("xl/styles.xml"), styles.xml());
        zip.addPart(QStringLiteral("xl/sharedStrings.xml"), strings.xml());
        for (size_t i = 0; i < sheets.size(); ++i) {
            zip.addPart(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets[i]);
            // Named after the sheet's new number, not after its source part. This cannot meet a
            // part from copyParts, since XlsxCarry leaves out whatever lies in xl/worksheets.
            if (!sheetRels[i].isEmpty())
                zip.addPart(QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(i + 1),
                            sheetRels[i]);
        }
        carry.copyParts(zip);
        // The last step inside the try, so that an archive error from adding parts or from saving
        // reaches the caller as the same kind of write error, with the file's name.
        zip.save();
    } catch (const zipfile::Error& e) {
        throw writeError(fileName, QString::fromUtf8(e.what()));
    }
}

// ---- reading -------------------------------------------------------------

namespace {

// A text is either one <t> or a row of runs <r>, each with its own <t>. The runs are joined and
// their formatting is dropped; phonetic hints lie in other elements and are not taken.
QString richText(const pugi::xml_node& si)
{
    if (pugi::xml_node t = si.child("t"))
        return text(t);
    QString out;
    for (pugi::xml_node r : si.children("r"))
        out += text(r.child("t"));
    return out;
}

// What a cell's style index leads to: the model's format and whether its numbers are to be read as
// dates or times. The defaults serve a cell whose index is not in the table.
struct XfInfo
{
    int format = 0;
    ValueKind moment = ValueKind::Empty;
};

// The result is indexed like cellXfs, so each xf must add exactly one entry. Without a styles part
// it is empty and the cells take the default format. The book's default font is set here as well.
std::vector<XfInfo> readStyles(const Package& pkg, const QString& part, Workbook& book)
{
    std::vector<XfInfo> out;
    if (part.isEmpty() || !pkg.has(part))
        return out;
    pugi::xml_document doc;
    pkg.parse(part, doc);
    const pugi::xml_node root = doc.child("styleSheet");
    QHash<int, QString> codes;
    for (pugi::xml_node n : root.child("numFmts").children("numFmt"))
        codes.insert(n.attribute("numFmtId").as_int(), attr(n, "formatCode"));
    std::vector<pugi::xml_node> fonts, fills, borders;
    for (pugi::xml_node n : root.child("fonts").children("font"))
        fonts.push_back(n);
    for (pugi::xml_node n : root.child("fills").children("fill"))
        fills.push_back(n);
    for (pugi::xml_node n : root.child("borders").children("border"))
        borders.push_back(n);
    // The first font is what cells without a font of their own show. It must be taken before the
    // loop over the cell formats, which compares their fonts with it.
    if (!fonts.empty()) {
        const QString name = attr(fonts[0].child("name"), "val");
        if (!name.isEmpty())
            book.defaultFontName = name;
        if (const double size = fonts[0].child("sz").attribute("val").as_double(); size > 0)
            book.defaultFontSize = size;
    }
    // An index outside the list gives a null node. pugixml answers questions to such a node with
    // empty values, so a bad fontId or borderId ends in plain defaults instead of a fault.
    const auto at = [](const std::vector<pugi::xml_node>& list, int i) {
        return i >= 0 && size_t(i) < list.size() ? list[size_t(i)] : pugi::xml_node();
    };
    const auto line = [](pugi::xml_node side) {
        BorderLine l;
        l.width = borderWidth(attr(side, "style"));
        // A colour given by theme or index has no rgb attribute; the line then keeps the default
        // colour of BorderLine.
        if (const QString rgb = attr(side.child("color"), "rgb"); !rgb.isEmpty())
            l.color = fromArgb(rgb);
        return l;
    };
    for (pugi::xml_node xf : root.child("cellXfs").children("xf")) {
        CellFormat f;
        const pugi::xml_node font = at(fonts, xf.attribute("fontId").as_int());
        // The bare element <b/> means bold, hence the default of true, while <b val="0"/> switches
        // it off. Italic and strike-through follow the same rule.
        f.bold = font.child("b") && font.child("b").attribute("val").as_bool(true);
        f.italic = font.child("i") && font.child("i").attribute("val").as_bool(true);
        f.strikeThrough =
            font.child("strike") && font.child("strike").attribute("val").as_bool(true);
        const QString name = attr(font.child("name"), "val");
        // A font equal to the default is stored as none of its own, here and for the size below.
        // The cell then follows the book's default, and formats that differ in nothing else come
        // out equal.
        f.fontName = name == book.defaultFontName ? QString() : name;
        const double size = font.child("sz").attribute("val").as_double();
        f.fontSize = size == book.defaultFontSize ? 0 : size;
        if (const QString rgb = attr(font.child("color"), "rgb"); !rgb.isEmpty())
            f.color = fromArgb(rgb);
        const pugi::xml_node pattern =
            at(fills, xf.attribute("fillId").as_int()).child("patternFill");
        // In a solid pattern the foreground colour is the one that shows. Other patterns are read
        // as no fill, and so is a solid one whose colour is not given as rgb, because fromArgb
        // returns an invalid colour for empty text.
        if (attr(pattern, "patternType") == u"solid")
            f.fillColor = fromArgb(attr(pattern.child("fgColor"), "rgb"));
        const pugi::xml_node border = at(borders, xf.attribute("borderId").as_int());
        f.left = line(border.child("left"));
        f.right = line(border.child("right"));
        f.top = line(border.child("top"));
        f.bottom = line(border.child("bottom"));
        const pugi::xml_node a = xf.child("alignment");
        const QString h = attr(a, "horizontal");
        // The model has fewer kinds than the file: "centerContinuous" becomes plain centring and
        // "distributed" becomes justified, and they are written back as such. An absent or unknown
        // value is Standard.
        f.hAlign = h == u"left"                                 ? HAlign::Left
                   : h == u"center" || h == u"centerContinuous" ? HAlign::Center
                   : h == u"right"                              ? HAlign::Right
                   : h == u"justify" || h == u"distributed"     ? HAlign::Block
                   : h == u"fill"                               ? HAlign::Repeat
                                                                : HAlign::Standard;
        const QString v = attr(a, "vertical");
        f.vAlign = v == u"top"      ? VAlign::Top
                   : v == u"center" ? VAlign::Center
                   : v == u"bottom" ? VAlign::Bottom
                                    : VAlign::Standard;
        f.wrap = a.attribute("wrapText").as_bool();
        const int numFmtId = xf.attribute("numFmtId").as_int();
        // Empty for a built-in format, which has no code in the file. Its kind is still found by
        // momentKind through the id, and when the book is written styleOf gives such a date a code
        // of its own.
        f.numberFormat = codes.value(numFmtId);
        XfInfo info;
        info.moment = momentKind(numFmtId, f.numberFormat);
        // A plain first style is the model's format 0. If the file's first style is not plain it
        // gets an id of its own, so a cell with s="0" or no s can still have a format to set.
        info.format = out.empty() && f == CellFormat() ? 0 : book.formatId(f);
        out.push_back(info);
    }
    return out;
}

void readSheet(const Package& pkg, const QString& fileName, const QString& part, Sheet& sheet,
               const std::vector<XfInfo>& xfs, const QStringList& strings, CellCounter& cells)
{
    pugi::xml_document doc;
    pkg.parse(part, doc);
    const pugi::xml_node root = doc.child("worksheet");
    // Makes the error without throwing it; the callers below throw. It serves places beyond the
    // limits and references that cannot be read alike.
    const auto badPlace = [&] {
        return readError(fileName,
                         QStringLiteral("лист «%1» выходит за пределы %2 строк и %3 столбцов.")
                             .arg(sheet.name())
                             .arg(kMaxRows)
                             .arg(kMaxColumns));
    };
    // One element covers the columns min to max. The range is checked before the loop, which would
    // otherwise run as far as the file says. Widths not marked as custom are passed over, leaving
    // the column at the model's default.
    for (pugi::xml_node col : root.child("cols").children("col")) {
        const int min = col.attribute("min").as_int();
        const int max = col.attribute("max").as_int();
        if (min < 1 || max < min || max > kMaxColumns)
            throw badPlace();
        if (!col.attribute("customWidth").as_bool())
            continue;
        const int w = int(std::lround(col.attribute("width").as_double() * kDigitWidth));
        for (int c = min; c <= max && w > 0; ++c)
            sheet.setColumnWidth(c, w);
    }
    int r = 0;
    for (pugi::xml_node row : root.child("sheetData").children("row")) {
        // The row number is optional; a row without one follows the row before it, the first being
        // row 1.
        r = row.attribute("r") ? row.attribute("r").as_int() : r + 1;
        if (r < 1 || r > kMaxRows)
            throw badPlace();
        if (row.attribute("customHeight").as_bool())
            sheet.setRowHeight(r, int(std::lround(row.attribute("ht").as_double() * 2540 / 72)));
        // The column is kept from cell to cell because the reference is optional too: after "C5" a
        // cell without one is D5. A reference that names another row than the one it stands in is
        // refused.
        int c = 0;
        // The row's cells are made at once, up to its last cell's column.
        if (const pugi::xml_node last = row.last_child(); std::string_view(last.name()) == "c") {
            // This only makes room. A last reference that is wrong is passed over here, and the
            // loop below throws when it reaches that cell.
            int lastCol = 0, lastRow = 0;
            if (parseCellRef(last.attribute("r").value(), &lastCol, &lastRow) && lastRow == r)
                sheet.reserveRow(r, lastCol);
        }
        for (pugi::xml_node x = row.child("c"); x; x = x.next_sibling("c")) {
            int cr = r;
            if (const pugi::xml_attribute ref = x.attribute("r")) {
                if (!parseCellRef(ref.value(), &c, &cr) || cr != r)
                    throw badPlace();
            } else if (++c > kMaxColumns) {
                throw badPlace();
            }
            // Counted before anything is stored for the cell, and with one counter for the whole
            // workbook, so many small sheets are limited like one large one.
            cells.add(fileName);
            const int s = x.attribute("s").as_int();
            const XfInfo xf = s >= 0 && size_t(s) < xfs.size() ? xfs[size_t(s)] : XfInfo();
            const std::string_view type = x.attribute("t").value();
            const pugi::xml_node v = x.child("v");
            QVariant value;
            if (type == "s") {
                // A missing <v> gives -1 and is refused just like an index past the end of the
                // list.
                const int i = v.text().as_int(-1);
                if (i < 0 || i >= strings.size())
                    throw readError(
                        fileName,
                        QStringLiteral("ячейка %1 листа «%2» ссылается на строку, которой нет.")
                            .arg(cellName(c, r), sheet.name()));
                value = strings[i];
            } else if (type == "inlineStr") {
                // The text stands in the cell itself, built like an entry of the shared strings,
                // so richText reads both.
                value = richText(x.child("is"));
            } else if (type == "str" || type == "e") {
                // Error values such as "#N/A" are kept as their text. Without a <v> the value
                // stays invalid and the cell gets no content from it.
                if (v)
                    value = text(v);
            } else if (type == "b") {
                if (v)
                    value = v.text().as_bool();
            } else if (v) {
                double d = 0;
                // No type, or one not named above, means a number. Text that is not one, an empty
                // <v> included, ends the reading with an error naming the cell.
                if (!parseNumber(v.child_value(), &d))
                    throw readError(fileName,
                                    QStringLiteral("ячейка %1 листа «%2» содержит не число.")
                                        .arg(cellName(c, r), sheet.name()));
                // The number becomes a moment only through the cell's style: 45292.5 is 1 January
                // 2024, 12:00 under a date and time format and stays 45292.5 under any format
                // without a moment.
                value = xf.moment == ValueKind::Empty ? QVariant(d) : momentOf(d, xf.moment);
            }
            const pugi::xml_node f = x.child("f");
            // An <f> without text is found in the cells that follow the first one of a shared
            // formula. Such a cell keeps its stored value and gets no formula.
            if (f && *f.child_value() != 0) {
                sheet.setFormula(c, r, u'=' + text(f), value);
            } else if (value.isValid() &&
                       !(value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
                // The reader's values are normalised already (texts, doubles,
                // booleans, moments).
                Cell& cell = sheet.cellAt(c, r);
                // Clearing comes before the value is set, so that a cell given twice in the file
                // ends with its later value.
                cell.clearContent();
                cell.value = std::move(value);
            }
            // Done for cells without a value too, so that empty cells keep their fill and borders.
            if (xf.format != 0)
                sheet.setFormat(c, r, xf.format);
        }
    }
    for (pugi::xml_node m : root.child("mergeCells").children("mergeCell")) {
        // Exactly two corners are needed, as in "B2:D3"; anything else ends the reading with the
        // error for a bad place.
        const QStringList corners = attr(m, "ref").split(u':');
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        if (corners.size() != 2 || !parseCellName(corners[0], &c1, &r1) ||
            !parseCellName(corners[1], &c2, &r2))
            throw badPlace();
        sheet.merge(CellRange(c1, r1, c2, r2));
    }
    for (pugi::xml_node b : root.child("rowBreaks").children("brk")) {
        // The bounds leave room for the + 1 below: the largest id allowed, kMaxRows - 1, gives a
        // break at kMaxRows. A missing id gives -1 and is refused.
        const int id = b.attribute("id").as_int(-1);
        if (id < 0 || id >= kMaxRows)
            throw badPlace();
        sheet.setRowBreak(id + 1, true);
    }
}

} // namespace

// The order matters: the relationships tell where the parts are, strings and styles must be there
// before the first cell is read, and the sheets come last. The workbook part is found through the
// package's root relationships and not assumed to be at xl/workbook.xml, so other layouts open as
// well.
std::unique_ptr<Workbook> readXlsx(const QString& fileName, const ReadLimits& limits)
{
    Package pkg(fileName, limits);
    pugi::xml_document rootRels;
    pkg.parse(QStringLiteral("_rels/.rels"), rootRels);
    QString bookPart;
    for (pugi::xml_node rel : rootRels.child("Relationships").children("Relationship"))
        if (attr(rel, "Type").endsWith(u"/officeDocument"))
            bookPart = resolveTarget(QString(), rel);
    if (bookPart.isEmpty() || !pkg.has(bookPart))
        throw readError(fileName, QStringLiteral("это не книга Excel (.xlsx)."));
    const QString folder = bookPart.section(u'/', 0, -2);
    // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels". A workbook at the package's root
    // has an empty folder, and joining it plainly would give a path with a leading slash.
    const QString relsPart = (folder.isEmpty() ? QString() : folder + u'/') +
                             QStringLiteral("_rels/") + bookPart.section(u'/', -1) +
                             QStringLiteral(".rels");
    pugi::xml_document rels;
    pkg.parse(relsPart, rels);
    QHash<QString, QString> targets;
    QString stylesPart, stringsPart;
    for (pugi::xml_node rel : rels.child("Relationships").children("Relationship")) {
        // Targets are relative to the workbook's folder, not to the root. One outside the package
        // comes back empty, and a sheet that points to it is reported as missing below.
        const QString target = resolveTarget(folder, rel);
        const QString type = attr(rel, "Type");
        targets.insert(attr(rel, "Id"), target);
        if (type.endsWith(u"/styles"))
            stylesPart = target;
        else if (type.endsWith(u"/sharedStrings"))
            stringsPart = target;
    }

    auto book = std::make_unique<Workbook>();
    QStringList strings;
    if (!stringsPart.isEmpty() && pkg.has(stringsPart)) {
        pugi::xml_document doc;
        pkg.parse(stringsPart, doc);
        for (pugi::xml_node si : doc.child("sst").children("si"))
            strings << richText(si);
    }
    const std::vector<XfInfo> xfs = readStyles(pkg, stylesPart, *book);

    pugi::xml_document wb;
    pkg.parse(bookPart, wb);
    const pugi::xml_node wbRoot = wb.child("workbook");
    CellCounter cells{limits.maxCells};
    // The sheets follow the order of this list, which is the order of the tabs; the numbers in the
    // part names need not agree with it.
    for (pugi::xml_node s : wbRoot.child("sheets").children("sheet")) {
        const QString part = targets.value(attr(s, "r:id"));
        if (part.isEmpty() || !pkg.has(part))
            throw readError(fileName,
                            QStringLiteral("в файле нет листа «%1».").arg(attr(s, "name")));
        const int index = book->insertSheet(book->sheetCount() + 1, attr(s, "name"));
        // Remembered for writing: XlsxCarry finds the sheet's page setup and drawings by this
        // path.
        book->sheet(index).sourcePart = part;
        readSheet(pkg, fileName, part, book->sheet(index), xfs, strings, cells);
    }
    if (book->sheetCount() == 0)
        throw readError(fileName, QStringLiteral("в книге нет листов."));
    // A missing activeTab reads as 0 and so gives the first sheet. The clamp needs an upper bound
    // of at least 1, which the check for an empty book just above ensures.
    const int active =
        wbRoot.child("bookViews").child("workbookView").attribute("activeTab").as_int() + 1;
    book->activeSheet = std::clamp(active, 1, book->sheetCount());
    // The package is kept whole, so that writeXlsx can take from it what the model does not hold;
    // XlsxCarry uses it only together with this format name.
    book->sourcePackage = pkg.fileBytes();
    book->sourceFormat = QStringLiteral("xlsx");
    return book;
}

} // namespace office
