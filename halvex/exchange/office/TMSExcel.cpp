// The "Microsoft" spreadsheet profile: Excel's rules over the workbook model.

#include "OfficeUtilsUnit.h"

#include "platform/os/Exceptions.h"

#include <cmath>

namespace velmor {

namespace {

// Excel's thin and thick lines, in hundredths of a millimetre.
constexpr int kThinLine = 26;
constexpr int kThickLine = 79;

// Two widths result and nothing between them: 49 gives 26, 50 gives 79. Zero and negative widths
// also give the thin line.
int lineOfWidth(int width)
{
    return width > 49 ? kThickLine : kThinLine;
}

} // namespace

TMSExcel::TMSExcel(const TOfficeSettings& settings) : TCustomExcel(okMSExcel, settings)
{
    if (!Environment().CanCreate(okMSExcel))
        throw os::Exception(QStringLiteral("Excel не найден"));
}

TMSExcel::~TMSExcel() = default;

bool TMSExcel::IsInstalled()
{
    return OfficeEnvironment().IsInstalled(okMSExcel);
}

// Converts points to hundredths of a millimetre: 72 points make an inch, which is 2540 units, so
// 15 points give 529.17 and are stored as 529. A negative count is taken as 0.
int TMSExcel::PointsToSize(int points)
{
    return int(std::lround(std::max(points, 0) * 2540.0 / 72.0));
}

// The margin counts even for no characters: 0 gives 132 units, 10 give 75 pixels or 1984 units.
int TMSExcel::CharactersToSize(int characters)
{
    // A character of the default font is 7 pixels, plus 5 pixels of margin,
    // at 96 pixels to the inch.
    return int(std::lround((std::max(characters, 0) * 7 + 5) * 2540.0 / 96.0));
}

void TMSExcel::SelectSheet(int sheet)
{
    TCallTrace trace(this, "SelectSheet", {sheet});
    // Checked first, so a refused number leaves both m_sheet and the book's active sheet as they
    // were.
    CheckSheetNumber(sheet);
    m_sheet = sheet;
    Book().activeSheet = sheet;
}

void TMSExcel::DeleteCurrentSheet()
{
    TCallTrace trace(this, "DeleteCurrentSheet");
    if (Book().sheetCount() == 1)
        throw os::Exception(QStringLiteral("В книге должен остаться хотя бы один лист."));
    Book().removeSheet(m_sheet);
    // m_sheet still holds the removed sheet's number, so it is set afresh.
    SelectSheet(1);
}

void TMSExcel::AddSheet(const QString& name)
{
    TCallTrace trace(this, "AddSheet", {name});
    const QString checked = CheckedSheetName(name);
    m_sheet = Book().insertSheet(m_sheet + 1, checked);
    Book().activeSheet = m_sheet;
}

void TMSExcel::CopySheet()
{
    TCallTrace trace(this, "CopySheet");
    // Excel's own naming: "<name> (2)", "<name> (3)", ...
    const QString base = CurrentSheet().name();
    QString name;
    for (int n = 2;; ++n) {
        // The base is cut so that name and suffix together stay within kLongestSheetName; the
        // suffix grows with n, so the cut is made anew in each round. indexOfSheet gives 0 for a
        // free name. An old suffix is not taken off: "A (2)" is copied as "A (2) (2)".
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(office::kLongestSheetName - suffix.size()) + suffix;
        if (Book().indexOfSheet(name) == 0)
            break;
    }
    Book().copySheet(m_sheet, Book().sheetCount() + 1, name);
}

void TMSExcel::KeepFirstSheet(const QString& name)
{
    TCallTrace trace(this, "KeepFirstSheet", {name});
    // Removed from the end, so the numbers still to be visited do not shift.
    for (int n = Book().sheetCount(); n >= 2; --n)
        Book().removeSheet(n);
    m_sheet = 1;
    Book().activeSheet = 1;
    if (!name.isEmpty())
        CurrentSheet().setName(CheckedSheetName(name, 1));
}

void TMSExcel::SetBold(int col, int row)
{
    TCallTrace trace(this, "SetBold", {col, row});
    TCustomExcel::SetBold(col, row);
    Select(col, row);
}

void TMSExcel::SelectRange(int col, int row, int sheet)
{
    TCallTrace trace(this, "SelectRange", {col, row, sheet});
    CheckSheetNumber(sheet);
    // MakeCellAddress is called for its check, as the result is dropped. Both checks stand before
    // SelectSheet, so a bad cell does not leave the sheet switched.
    MakeCellAddress(col, row);
    SelectSheet(sheet);
    Select(col, row);
}

void TMSExcel::SetSize(int col, int row, int height, int width)
{
    TCallTrace trace(this, "SetSize", {col, row, height, width});
    MakeCellAddress(col, row);
    Select(col, row);
    // Zero leaves the dimension alone. The sizes come in sixths of a point and of a character: a
    // height of 90 is 15 points, or 529 units, and a width of 60 is 10 characters, or 1984. The
    // division drops the remainder, so a height of 1 to 5 gives a row height of 0.
    if (height != 0)
        CurrentSheet().setRowHeight(row, PointsToSize(height / 6));
    if (width != 0)
        CurrentSheet().setColumnWidth(col, CharactersToSize(width / 6));
}

void TMSExcel::SetAlignment(int col, int row, int horizontal, int vertical)
{
    TCallTrace trace(this, "SetAlignment", {col, row, horizontal, vertical});
    MakeCellAddress(col, row);
    // Only left, centre and right across and centre down have Excel's
    // constants here; other codes leave the cell as it is.
    ChangeFormat(office::CellRange::single(col, row),
                 [horizontal, vertical](office::CellFormat& f) {
                     // A code without a branch assigns nothing, so the two directions can be set
                     // separately: 0 and 2 centre the cell downwards and keep its horizontal
                     // alignment.
                     if (horizontal == 1)
                         f.hAlign = office::HAlign::Left;
                     else if (horizontal == 2)
                         f.hAlign = office::HAlign::Center;
                     else if (horizontal == 3)
                         f.hAlign = office::HAlign::Right;
                     if (vertical == 2)
                         f.vAlign = office::VAlign::Center;
                 });
}

void TMSExcel::SetCellBorder(int col, int row, int width)
{
    TCallTrace trace(this, "SetCellBorder", {col, row, width});
    TCustomExcel::SetCellBorder(col, row, lineOfWidth(width));
}

void TMSExcel::SetRangeBorder(int col1, int row1, int col2, int row2, int width)
{
    TCallTrace trace(this, "SetRangeBorder", {col1, row1, col2, row2, width});
    TCustomExcel::SetRangeBorder(col1, row1, col2, row2, lineOfWidth(width));
}

void TMSExcel::SetFontSize(int col, int row, int size)
{
    TCallTrace trace(this, "SetFontSize", {col, row, size});
    TCustomExcel::SetFontSize(col, row, size);
    Select(col, row);
}

void TMSExcel::SetStrikeThrough(int col, int row, bool on)
{
    TCallTrace trace(this, "SetStrikeThrough", {col, row, on});
    TCustomExcel::SetStrikeThrough(col, row, on);
    Select(col, row);
}

QVariant TMSExcel::GetRangeValue(const QString& address)
{
    TCallTrace trace(this, "GetRangeValue", {address});
    const office::CellRange range = ParseAddress(address);
    const office::Sheet& sheet = CurrentSheet();
    // One cell gives its bare value and not a table of one row, so callers must expect both
    // shapes: "B2" gives a value, "B2:C4" three rows of two.
    if (range.width() == 1 && range.height() == 1)
        return sheet.value(range.col1, range.row1);
    QVariantList rows;
    for (int r = range.row1; r <= range.row2; ++r) {
        QVariantList cells;
        for (int c = range.col1; c <= range.col2; ++c)
            cells << sheet.value(c, r);
        // The QVariant wrapper keeps the row as one element; streaming the list itself would
        // append its cells one by one and flatten the table.
        rows << QVariant(cells);
    }
    return rows;
}

QVariant TMSExcel::GetCellValue(int col, int row)
{
    TCallTrace trace(this, "GetCellValue", {col, row});
    MakeCellAddress(col, row);
    return CellValue(col, row);
}

void TMSExcel::PutValueIntoCells(const office::CellRange& range, const QVariant& value)
{
    // A missing value and a nullptr are both written as an empty text.
    const QVariant v =
        value.isValid() && value.typeId() != QMetaType::Nullptr ? value : QVariant(QString());
    const std::optional<QDate> date = DateOfValue(v);
    office::Sheet& sheet = CurrentSheet();
    for (int r = range.row1; r <= range.row2; ++r)
        for (int c = range.col1; c <= range.col2; ++c)
            sheet.setValue(c, r, date ? QVariant(*date) : v);
}

void TMSExcel::SetCellColor(int col, int row)
{
    TCallTrace trace(this, "SetCellColor", {col, row});
    MakeCellAddress(col, row);
    ChangeFormat(office::CellRange::single(col, row),
                 [](office::CellFormat& f) { f.fillColor = QColor(255, 0, 0); });
}

void TMSExcel::PutFormulaArray(int col1, int row1, int col2, int row2, const QVariant& array)
{
    TCallTrace trace(this, "PutFormulaArray", {col1, row1, col2, row2, array});
    CheckRange(col1, row1, col2, row2);
    const office::CellRange range(col1, row1, col2, row2);
    const QVariantList rows = TableRows(array, true);
    office::Sheet& sheet = CurrentSheet();
    // The smaller of range and array decides: cells beyond the array keep their old content, and
    // values beyond the range are dropped. Two rows of values put into a range of three rows leave
    // the third untouched.
    for (int i = 0; i < range.height() && i < rows.size(); ++i) {
        const QVariantList cells = rows[i].toList();
        for (int j = 0; j < range.width() && j < cells.size(); ++j)
            sheet.setValue(range.col1 + j, range.row1 + i, cells[j]);
    }
}

bool TMSExcel::Find(const QString& text, std::optional<office::CellRef> after, int& col, int& row,
                    const office::Sheet::CellText& textOf)
{
    col = -1;
    row = -1;
    office::FindOptions options; // part of a cell, without regard to case, by rows, wrapping
    const auto hit = CurrentSheet().find(
        text, options, textOf ? textOf : [this](const office::Cell& c) { return SearchText(c); }, after);
    if (!hit)
        return false;
    col = hit->col;
    row = hit->row;
    return true;
}

bool TMSExcel::FindText(const QString& text, int& col, int& row)
{
    TCallTrace trace(this, "FindText", {text});
    // After the last addressable cell, so the search starts at A1.
    return Find(text, office::CellRef{255, 65535}, col, row);
}

bool TMSExcel::FindMarker(const QString& marker, int& col, int& row)
{
    TCallTrace trace(this, "FindMarker", {marker});
    return Find(marker, office::CellRef{255, 65535}, col, row,
                [this, &marker](const office::Cell& c) { return MarkerSearchText(c, marker); });
}

bool TMSExcel::FindNext(const QString& text, int& col, int& row)
{
    TCallTrace trace(this, "FindNext", {text});
    // The start is m_activeCell and not the last hit, which Find hands back without storing it.
    return Find(text, m_activeCell, col, row);
}

void TMSExcel::InsertCopiedRows(int col, int row, int cols, int rows)
{
    TCallTrace trace(this, "InsertCopiedRows", {col, row, cols, rows});
    CheckRange(col, row, col + cols - 1, row + rows - 1);
    if (rows >= 2) {
        // One row is there already, so rows - 1 copies are made of it: for 4 rows at row 5, three
        // copies.
        CheckShift(rows - 1, true);
        CurrentSheet().insertRowsCopying(office::CellRange(col, row, col + cols - 1, row),
                                         rows - 1);
    }
    Select(col, row);
    // The copies bring the first row's values along, so the whole block is emptied, the first row
    // included. A block of one row is emptied too; the Calc profile leaves it alone.
    CurrentSheet().clearValues(office::CellRange(col, row, col + cols - 1, row + rows - 1));
}

void TMSExcel::InsertCopiedColumns(int col, int row, int cols, int rows)
{
    TCallTrace trace(this, "InsertCopiedColumns", {col, row, cols, rows});
    CheckRange(col, row, col + cols - 1, row + rows - 1);
    if (cols >= 2) {
        CheckShift(cols - 1, false);
        CurrentSheet().insertColumnsCopying(office::CellRange(col, row, col, row + rows - 1),
                                            cols - 1);
    }
    Select(col, row);
    CurrentSheet().clearValues(office::CellRange(col, row, col + cols - 1, row + rows - 1));
}

void TMSExcel::MergeSheets(int lastColumn, int lastRow)
{
    TCallTrace trace(this, "MergeSheets", {lastColumn, lastRow});
    const int h = lastRow;
    const int count = Book().sheetCount();
    CheckRange(1, 1, lastColumn, h);
    // The stacked sheets must fit as well: three sheets of 40 rows need 120. Both checks come
    // before the first cut, so a refusal leaves the book whole.
    CheckRange(1, 1, lastColumn, h * count);
    m_sheet = 1;
    office::Sheet& first = Book().sheet(1);
    for (int k = 2; k <= count; ++k) {
        m_buffer = Book().sheet(k).cut(office::CellRange(1, 1, lastColumn, h));
        // Sheet k starts below the k - 1 blocks before it: with 40 rows, sheet 2 lands at row 41
        // and sheet 3 at row 81.
        const int at = h * (k - 1) + 1;
        first.paste(m_buffer, 1, at);
        first.setRowBreak(at, true);
        Select(1, at);
    }
    for (int k = count; k >= 2; --k)
        Book().removeSheet(k);
    Book().activeSheet = 1;
    m_buffer = {};
}

void TMSExcel::CopyMarkedRange(const QString& marker, bool deleteMarkers)
{
    TCallTrace trace(this, "CopyMarkedRange", {marker, deleteMarkers});
    int c1 = 0;
    int r1 = 0;
    int c2 = 0;
    int r2 = 0;
    if (!FindText(marker, c1, r1) || !FindNext(marker, c2, r2))
        return;
    office::Sheet& sheet = CurrentSheet();
    // Used at one of two moments: emptied before the copy, the markers are missing from the copy
    // too; emptied after the paste, they have travelled with the buffer first.
    auto emptyMarkers = [&] {
        sheet.setValue(c1, r1, QVariant());
        sheet.setValue(c2, r2, QVariant());
    };
    if (deleteMarkers)
        emptyMarkers();
    m_buffer = sheet.copy(office::CellRange(c1, r1, c2, r2));
    Select(c1, r2);
    // The paste starts in the second marker's row and not below it: a block of rows 3 to 8 is
    // repeated in rows 8 to 13, so row 8 receives the block's first row.
    sheet.paste(m_buffer, c1, r2);
    if (!deleteMarkers)
        emptyMarkers();
}

} // namespace velmor
