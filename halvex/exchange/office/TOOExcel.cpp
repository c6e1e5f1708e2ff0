// The "OpenOffice" spreadsheet profile: Calc's rules over the workbook model.

#include "OfficeUtilsUnit.h"

#include "platform/os/Exceptions.h"

namespace velmor {

namespace {

const QColor kAttentionColor(0xFF3366);

QVariant propertyOf(const TPropertyArray& properties, const QString& name)
{
    // The first property of that name counts. A missing one gives an invalid QVariant, which later
    // reads as 0 or as an empty text: Dispatch takes a missing MoveMode for 0.
    for (const TPropertyValue& p : properties)
        if (p.Name == name)
            return p.Value;
    return QVariant();
}

} // namespace

TOOExcel::TOOExcel(const TOfficeSettings& settings) : TCustomExcel(okOOCalc, settings)
{
    if (!Environment().CanCreate(okOOCalc))
        throw os::Exception(QStringLiteral("Excel не найден"));
}

TOOExcel::~TOOExcel() = default;

bool TOOExcel::IsInstalled()
{
    return OfficeEnvironment().IsInstalled(okOOCalc);
}

// "Q1. North/South" becomes "Q1 NorthSouth". A name made up of such characters alone comes out
// empty.
QString TOOExcel::CleanSheetName(const QString& name)
{
    QString out;
    for (const QChar c : name)
        if (!QStringView(u",.!?/\\").contains(c))
            out += c;
    return out;
}

// n is the last index and not a count: 2 gives a list of three structures, 0 a list of one, and a
// negative n a single map outside a list. The name must match the table below exactly, case
// included. The fields are present from the start, with invalid values.
QVariant TOOExcel::CreateStruct(const QString& name, int n)
{
    static const QHash<QString, QStringList> structs{
        {QStringLiteral("com.sun.star.beans.PropertyValue"),
         {QStringLiteral("Name"), QStringLiteral("Value")}},
        {QStringLiteral("com.sun.star.table.BorderLine"),
         {QStringLiteral("Color"), QStringLiteral("InnerLineWidth"),
          QStringLiteral("OuterLineWidth"), QStringLiteral("LineDistance")}},
        {QStringLiteral("com.sun.star.table.CellAddress"),
         {QStringLiteral("Sheet"), QStringLiteral("Column"), QStringLiteral("Row")}},
        {QStringLiteral("com.sun.star.table.CellRangeAddress"),
         {QStringLiteral("Sheet"), QStringLiteral("StartColumn"), QStringLiteral("StartRow"),
          QStringLiteral("EndColumn"), QStringLiteral("EndRow")}},
    };
    const auto it = structs.constFind(name);
    if (it == structs.constEnd())
        throw os::Exception(QStringLiteral("Unknown structure name: %1").arg(name));
    QVariantMap fields;
    for (const QString& field : it.value())
        fields.insert(field, QVariant());
    if (n < 0)
        return fields;
    QVariantList list;
    for (int i = 0; i <= n; ++i)
        list << QVariant(fields);
    return list;
}

void TOOExcel::SelectSheet(int sheet)
{
    TCallTrace trace(this, "SelectSheet", {sheet});
    CheckSheetNumber(sheet);
    // m_sheet names the sheet the cell methods work on, m_viewSheet the one Dispatch works on. The
    // two can differ.
    m_sheet = sheet; // the view stays where it is
}

void TOOExcel::DeleteCurrentSheet()
{
    TCallTrace trace(this, "DeleteCurrentSheet");
    if (Book().sheetCount() == 1)
        throw os::Exception(QStringLiteral("В книге должен остаться хотя бы один лист."));
    const int removed = m_sheet;
    Book().removeSheet(removed);
    // The view follows its sheet: on sheet 4 with sheet 2 removed it moves to 3. If its own sheet
    // goes, it falls back to the first.
    if (m_viewSheet == removed)
        m_viewSheet = 1;
    else if (m_viewSheet > removed)
        --m_viewSheet;
    Book().activeSheet = m_viewSheet;
    SelectSheet(1);
}

void TOOExcel::AddSheet(const QString& name)
{
    TCallTrace trace(this, "AddSheet", {name});
    const QString checked = CheckedSheetName(CleanSheetName(name));
    Book().insertSheet(Book().sheetCount() + 1, checked);
    SelectSheet(Book().sheetCount());
}

void TOOExcel::CopySheet()
{
    TCallTrace trace(this, "CopySheet");
    const int count = Book().sheetCount();
    const QString name =
        CheckedSheetName(CleanSheetName(CurrentSheet().name() + u'_' + QString::number(count + 1)));
    Book().copySheet(m_sheet, count + 1, name);
}

void TOOExcel::KeepFirstSheet(const QString& name)
{
    TCallTrace trace(this, "KeepFirstSheet", {name});
    for (int n = Book().sheetCount(); n >= 2; --n)
        Book().removeSheet(n);
    m_sheet = 1;
    m_viewSheet = 1;
    Book().activeSheet = 1;
    if (!name.isEmpty())
        CurrentSheet().setName(CheckedSheetName(name, 1));
}

void TOOExcel::SelectRange(int col, int row, int sheet)
{
    TCallTrace trace(this, "SelectRange", {col, row, sheet});
    CheckSheetNumber(sheet);
    MakeCellAddress(col, row);
    m_sheet = sheet;
}

void TOOExcel::SetSize(int col, int row, int height, int width)
{
    TCallTrace trace(this, "SetSize", {col, row, height, width});
    MakeCellAddress(col, row);
    // Zero leaves the dimension alone, a negative number gives 0. One unit is 40 hundredths of a
    // millimetre, so 12 gives 480.
    if (height != 0)
        CurrentSheet().setRowHeight(row, std::max(height, 0) * 40);
    if (width != 0)
        CurrentSheet().setColumnWidth(col, std::max(width, 0) * 40);
}

void TOOExcel::SetAlignment(int col, int row, int horizontal, int vertical)
{
    TCallTrace trace(this, "SetAlignment", {col, row, horizontal, vertical});
    MakeCellAddress(col, row);
    static const office::HAlign across[] = {office::HAlign::Standard, office::HAlign::Left,
                                            office::HAlign::Center,   office::HAlign::Right,
                                            office::HAlign::Block,    office::HAlign::Repeat};
    static const office::VAlign down[] = {office::VAlign::Standard, office::VAlign::Top,
                                          office::VAlign::Center, office::VAlign::Bottom};
    ChangeFormat(office::CellRange::single(col, row), [&](office::CellFormat& f) {
        // Both alignments are set on each call, so 0 or an unknown code resets to Standard, where
        // the Excel profile would leave the cell alone. The bounds keep the index inside the two
        // arrays and must change along with them.
        f.hAlign =
            horizontal >= 0 && horizontal <= 5 ? across[horizontal] : office::HAlign::Standard;
        f.vAlign = vertical >= 0 && vertical <= 3 ? down[vertical] : office::VAlign::Standard;
    });
}

QString TOOExcel::DisplayText(const office::Cell& cell) const
{
    // The order matters: a text stored as shown wins over the value, and truth values get their
    // Russian words before ValueText sees them.
    if (!cell.shownText.isEmpty())
        return cell.shownText;
    if (office::valueKind(cell.value) == office::ValueKind::Boolean)
        return cell.value.toBool() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    return ValueText(cell.value);
}

QVariant TOOExcel::GetRangeValue(const QString& address)
{
    TCallTrace trace(this, "GetRangeValue", {address});
    const office::CellRange range = ParseAddress(address);
    if (range.width() != 1 || range.height() != 1)
        throw os::Exception(QStringLiteral("Недопустимый адрес ячейки: ") + address);
    const office::Cell* cell = CurrentSheet().cell(range.col1, range.row1);
    return cell ? DisplayText(*cell) : QString();
}

QVariant TOOExcel::GetCellValue(int col, int row)
{
    TCallTrace trace(this, "GetCellValue", {col, row});
    MakeCellAddress(col, row);
    return CellValue(col, row);
}

QVariant TOOExcel::CellValue(int col, int row) const
{
    // A null pointer stands for a cell the sheet does not hold and reads as an empty text. Callers
    // get the displayed text here, so a stored true comes back as a word and not as a bool.
    const office::Cell* cell = CurrentSheet().cell(col, row);
    return cell ? DisplayText(*cell) : QString();
}

void TOOExcel::PutValueIntoCells(const office::CellRange& range, const QVariant& value)
{
    QVariant v =
        value.isValid() && value.typeId() != QMetaType::Nullptr ? value : QVariant(QString());
    QString formula;
    if (const std::optional<QDate> date = DateOfValue(v))
        v = *date;
    switch (office::valueKind(v)) {
    case office::ValueKind::Date:
        // A date goes in as a formula with its value beside it: 5 March 2024 gives
        // =DATE(2024;3;5).
        formula = QStringLiteral("=DATE(%1;%2;%3)")
                      .arg(v.toDate().year())
                      .arg(v.toDate().month())
                      .arg(v.toDate().day());
        break;
    case office::ValueKind::DateTime:
        // A date-time keeps its time; at midnight it is a date.
        if (v.toDateTime().time() == QTime(0, 0)) {
            // v changes together with the formula, so that the cell's value is a date as well.
            // With a time of 08:30 the formula stays empty and the date-time goes in as a plain
            // value.
            const QDate d = v.toDateTime().date();
            v = d;
            formula = QStringLiteral("=DATE(%1;%2;%3)").arg(d.year()).arg(d.month()).arg(d.day());
        }
        break;
    default:
        break;
    }
    office::Sheet& sheet = CurrentSheet();
    for (int r = range.row1; r <= range.row2; ++r)
        for (int c = range.col1; c <= range.col2; ++c)
            if (formula.isEmpty())
                sheet.setValue(c, r, v);
            else
                sheet.setFormula(c, r, formula, v);
}

void TOOExcel::SetCellColor(int col, int row)
{
    TCallTrace trace(this, "SetCellColor", {col, row});
    MakeCellAddress(col, row);
    ChangeFormat(office::CellRange::single(col, row),
                 [](office::CellFormat& f) { f.fillColor = kAttentionColor; });
}

void TOOExcel::PutFormulaArray(int col1, int row1, int col2, int row2, const QVariant& array)
{
    TCallTrace trace(this, "PutFormulaArray", {col1, row1, col2, row2, array});
    CheckRange(col1, row1, col2, row2);
    const office::CellRange range(col1, row1, col2, row2);
    // Calc takes the array column by column.
    const QVariantList columns = TransposeArray(TableRows(array, false));
    office::Sheet& sheet = CurrentSheet();
    // columns[j][i] is the array's row i, column j. Values beyond the range are dropped, and cells
    // the array does not reach keep their content.
    for (int j = 0; j < range.width() && j < columns.size(); ++j) {
        const QVariantList cells = columns[j].toList();
        for (int i = 0; i < range.height() && i < cells.size(); ++i)
            sheet.setValue(range.col1 + j, range.row1 + i, cells[i]);
    }
}

bool TOOExcel::FindBackward(const QString& text, const office::Sheet::CellText& textOf, int& col, int& row)
{
    col = -1;
    row = -1;
    // The text and the hit are remembered for FindNext. The search has no start cell and does not
    // wrap, so running backwards it meets the last match in the sheet first. A miss empties
    // m_foundCell and thereby stops FindNext as well.
    m_searchText = text;
    office::FindOptions options;
    options.caseSensitive = true;
    options.backward = true;
    options.wrap = false;
    m_foundCell = CurrentSheet().find(text, options, textOf);
    if (!m_foundCell)
        return false;
    col = m_foundCell->col;
    row = m_foundCell->row;
    return true;
}

bool TOOExcel::FindText(const QString& text, int& col, int& row)
{
    TCallTrace trace(this, "FindText", {text});
    return FindBackward(text, [this](const office::Cell& c) { return SearchText(c); }, col, row);
}

bool TOOExcel::FindMarker(const QString& marker, int& col, int& row)
{
    TCallTrace trace(this, "FindMarker", {marker});
    return FindBackward(marker, [this, &marker](const office::Cell& c) { return MarkerSearchText(c, marker); }, col,
                        row);
}

// The text passed in is ignored: the search repeats m_searchText from the last hit upwards. With
// matches in rows 4 and 9, FindText gives 9, the first call here 4 and the next one false. After
// that miss m_foundCell is empty, and further calls fail until FindText or FindMarker has found
// something again.
bool TOOExcel::FindNext(const QString&, int& col, int& row)
{
    TCallTrace trace(this, "FindNext");
    col = -1;
    row = -1;
    if (m_searchText.isEmpty() || !m_foundCell)
        return false;
    office::FindOptions options;
    options.caseSensitive = true;
    options.backward = true;
    options.wrap = false;
    m_foundCell = CurrentSheet().find(
        m_searchText, options, [this](const office::Cell& c) { return SearchText(c); },
        m_foundCell);
    if (!m_foundCell)
        return false;
    col = m_foundCell->col;
    row = m_foundCell->row;
    return true;
}

void TOOExcel::InsertCopiedRows(int col, int row, int cols, int rows)
{
    TCallTrace trace(this, "InsertCopiedRows", {col, row, cols, rows});
    CheckRange(col, row, col + cols - 1, row + rows - 1);
    if (rows < 2)
        return;
    CheckShift(rows - 1, true);
    // For 4 rows at row 5, three copies go in, and rows 6 to 8 are then emptied. A single row has
    // returned above with its content untouched.
    CurrentSheet().insertRowsCopying(office::CellRange(col, row, col + cols - 1, row), rows - 1);
    // The marker row keeps its content.
    CurrentSheet().clearValues(office::CellRange(col, row + 1, col + cols - 1, row + rows - 1));
}

void TOOExcel::InsertCopiedColumns(int col, int row, int cols, int rows)
{
    TCallTrace trace(this, "InsertCopiedColumns", {col, row, cols, rows});
    CheckRange(col, row, col + cols - 1, row + rows - 1);
    if (cols < 2)
        return;
    CheckShift(cols - 1, false);
    CurrentSheet().insertColumnsCopying(office::CellRange(col, row, col, row + rows - 1), cols - 1);
    // Here the first column is emptied too, unlike the first row in InsertCopiedRows.
    CurrentSheet().clearValues(office::CellRange(col, row, col + cols - 1, row + rows - 1));
}

void TOOExcel::MergeSheets(int lastColumn, int lastRow)
{
    TCallTrace trace(this, "MergeSheets", {lastColumn, lastRow});
    const int h = lastRow;
    const int count = Book().sheetCount();
    CheckRange(1, 1, lastColumn, h);
    CheckRange(1, 1, lastColumn, h * count);
    m_sheet = 1;
    for (int i = 1; i < count; ++i) {
        // Sheet i + 1 lands at row h * i + 1: with 40 rows the second sheet starts at 41, the
        // third at 81. Copying without cutting is enough, as KeepFirstSheet removes the sources
        // afterwards.
        m_buffer = Book().sheet(i + 1).copy(office::CellRange(1, 1, lastColumn, h));
        m_viewSheet = 1;
        m_viewSelection = office::CellRange::single(1, h * i + 1);
        Book().sheet(1).paste(m_buffer, 1, h * i + 1);
    }
    // The empty name keeps the first sheet's own name, and the call also resets m_sheet and the
    // view. m_buffer keeps the last block copied.
    KeepFirstSheet(QString());
}

void TOOExcel::CopyMarkedRange(const QString& marker, bool deleteMarkers)
{
    TCallTrace trace(this, "CopyMarkedRange", {marker, deleteMarkers});
    // The searches run backwards: the first marker found is the lower one,
    // and the copy lands at the upper one's row.
    int c1 = 0;
    int r1 = 0;
    int c2 = 0;
    int r2 = 0;
    if (!FindText(marker, c1, r1) || !FindNext(marker, c2, r2))
        return;
    // Emptied before the copy, the markers are missing from the buffer too. In the other case
    // below they are emptied once the buffer holds them, so the paste brings them back with the
    // block.
    if (deleteMarkers) {
        PutCellValue(c1, r1, QString());
        PutCellValue(c2, r2, QString());
    }
    m_viewSheet = m_sheet;
    Book().activeSheet = m_sheet;
    m_buffer = CurrentSheet().copy(office::CellRange(c1, r1, c2, r2));
    if (!deleteMarkers) {
        PutCellValue(c1, r1, QString());
        PutCellValue(c2, r2, QString());
    }
    m_viewSelection = office::CellRange::single(c1, r2);
    CurrentSheet().paste(m_buffer, c1, r2);
}

// The view's commands: selection, copy and paste through the document's
// own buffer, and inserting the buffer with the cells moved aside.
bool TOOExcel::Dispatch(const QString& command, const TPropertyArray& properties)
{
    // The view's number is capped at the last sheet, so a stale one cannot address a sheet that is
    // gone.
    office::Sheet& view = Book().sheet(std::min(m_viewSheet, Book().sheetCount()));
    if (command == QLatin1String(".uno:GoToCell")) {
        m_viewSelection =
            ParseAddress(propertyOf(properties, QStringLiteral("ToPoint")).toString());
        return true;
    }
    if (command == QLatin1String(".uno:Copy")) {
        m_buffer = view.copy(m_viewSelection);
        return true;
    }
    if (command == QLatin1String(".uno:Paste")) {
        view.paste(m_buffer, m_viewSelection.col1, m_viewSelection.row1);
        return true;
    }
    if (command == QLatin1String(".uno:InsertContents")) {
        // An empty buffer must stop here: without rows or columns the filling loops below would
        // not advance.
        if (m_buffer.isEmpty())
            return false;
        // The loops below repeat the buffer over this range: rows 5 to 10 with a buffer of 3 rows
        // are pasted at 5 and 8, rows 5 to 9 at 5 alone. The first paste is made even when the
        // buffer is larger than the selection.
        const office::CellRange& sel = m_viewSelection;
        const int mode = propertyOf(properties, QStringLiteral("MoveMode")).toInt();
        if (mode == 0) {
            // The row above the selection is the pattern for the inserted ones, so row 1 has
            // nothing to copy from. For rows 5 to 6, row 4 is copied twice and the old rows move
            // down by two. Mode 1 does the same with the column to the left; other modes insert
            // nothing and overwrite in place.
            if (sel.row1 < 2)
                return false;
            view.insertRowsCopying(
                office::CellRange(sel.col1, sel.row1 - 1, sel.col2, sel.row1 - 1), sel.height());
        } else if (mode == 1) {
            if (sel.col1 < 2)
                return false;
            view.insertColumnsCopying(
                office::CellRange(sel.col1 - 1, sel.row1, sel.col1 - 1, sel.row2), sel.width());
        }
        // The buffer fills the selection as often as it fits whole, at least once.
        for (int r = sel.row1; r == sel.row1 || r + m_buffer.rows - 1 <= sel.row2;
             r += m_buffer.rows)
            for (int c = sel.col1; c == sel.col1 || c + m_buffer.cols - 1 <= sel.col2;
                 c += m_buffer.cols)
                view.paste(m_buffer, c, r);
        return true;
    }
    return false;
}

} // namespace velmor
