#pragma once

// The framework's office documents: one abstract document over text
// documents and spreadsheets in two behaviour profiles, "Microsoft"
// (TMSWord, TMSExcel) and "OpenOffice" (TOOWord, TOOExcel). The profiles are
// our own, over the neutral workbook model of platform/office; the rules by
// which each profile writes, reads, searches and sizes cells are in its
// class. The factory picks the profile by the user's setting.
//
// A document object belongs to the thread that made it. Only the GUI thread
// may read the host's settings (TOfficeSettings::FromHost); a worker thread
// takes them when it is made and hands them to the factory.

#include "OfficeEnvironment.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/office/TextDocument.h"
#include "platform/office/Workbook.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace velmor {

// Document kinds.
enum : int
{
    okMSWord = 0,
    okMSExcel = 1,
    okOOWriter = 2,
    okOOCalc = 3
};
// Document classes.
enum : int
{
    ocTextDocument = 0,
    ocSpreadsheet = 1
};

// What a document takes from the host: the preferred profile and the
// connector's number and date formats.
struct TOfficeSettings
{
    bool OpenOfficePreferred = true;
    TFormatSettings Formats;
    // Where shown documents are written: the connector's data folder's
    // "reports"; empty: the system's temporary folder's.
    QString OutputFolder;
    // The office program that converts binary templates and prints (the
    // host's setting "OFFICE_PROGRAM"), and how long one of its calls may take.
    QString OfficeProgram = QStringLiteral("soffice");
    int OfficeTimeoutMs = 120'000;

    // The user settings window's choice and the connector's formats (the
    // defaults where the host has none). GUI thread only.
    static TOfficeSettings FromHost();
};

class TCustomOfficeDocument;
using TOfficeProgressEvent = std::function<void(TCustomOfficeDocument& sender, int percent)>;

// A name-value pair of the dispatch and load calls.
struct TPropertyValue
{
    QString Name;
    QVariant Value;
    friend bool operator==(const TPropertyValue&, const TPropertyValue&) = default;
};
using TPropertyArray = QList<TPropertyValue>;

// Table values are QVariantLists of rows, each row a QVariantList; element
// [i][j] counted from 1 is row i, column j. A QVariantList of scalars is a
// one-dimensional array (one row).
bool IsTableValue(const QVariant& value);

// The free functions of the unit.
std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocument(int documentClass); // GUI thread
std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocument(int documentClass,
                                                            const TOfficeSettings& settings);
std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocumentOfKind(int kind); // GUI thread
std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocumentOfKind(int kind,
                                                                  const TOfficeSettings& settings);
int DocumentKindOfFile(const QString& fileName);
int TemplateKindOfFile(const QString& fileName);
QString DocumentExtOfTemplateExt(const QString& ext);
QString ColumnToLetters(quint16 column);
// From a two-dimensional array [l1..h1][l2..h2] the array [l2..h2][l1..h1].
QVariantList TransposeArray(const QVariantList& array);

class TCustomOfficeDocument
{
public:
    virtual ~TCustomOfficeDocument();
    TCustomOfficeDocument(const TCustomOfficeDocument&) = delete;
    TCustomOfficeDocument& operator=(const TCustomOfficeDocument&) = delete;

    int Kind() const { return m_kind; }
    const TOfficeSettings& Settings() const { return m_settings; }
    // The name a shown document's file takes.
    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

    virtual bool HasApplication() const;
    virtual bool HasDocument() const;
    virtual bool GetVisible() const;
    virtual void Open(const QString& fileName) = 0;
    virtual void NewFromTemplate(const QString& fileName) = 0;
    virtual void Close() = 0;
    virtual void CopyMarkedRange(const QString& marker, bool deleteMarkers) = 0;
    virtual void MergeSheets(int lastColumn, int lastRow);
    virtual void Show() = 0;
    virtual void Save() = 0;
    virtual void SaveAs(const QString& fileName) = 0;
    virtual bool PutAtMarker(const QString& marker, const QVariant& value, bool byCells,
                             const TOfficeProgressEvent& progress, quint8 insertMode) = 0;

    static QString FileNameToURL(const QString& fileName);
    static TPropertyValue MakePropertyValue(const QString& name, const QVariant& value);
    // name1, value1, name2, value2, ... ; an odd count is an error.
    static TPropertyArray MakePropertyArray(const QVariantList& pairs);
    // False without application and document, and for a command the
    // document does not carry out.
    bool ExecuteDispatch(const QString& command, const TPropertyArray& properties = {});
    // The connector's formats applied to a value: the text a cell or a
    // text document shows.
    QString ValueText(const QVariant& value) const;

protected:
    TCustomOfficeDocument(int kind, const TOfficeSettings& settings);

    // The commands of ExecuteDispatch; the base knows none.
    virtual bool Dispatch(const QString& command, const TPropertyArray& properties);

    // One entry of the call log, for the outermost call only: operations
    // that call others are logged once.
    class TCallTrace
    {
    public:
        TCallTrace(const TCustomOfficeDocument* doc, const char* operation, QVariantList args = {});
        ~TCallTrace();
        TCallTrace(const TCallTrace&) = delete;
        TCallTrace& operator=(const TCallTrace&) = delete;

    private:
        const TCustomOfficeDocument* m_doc;
    };
    void TraceWorkbook(const std::shared_ptr<office::Workbook>& workbook) const;
    void TraceText(const std::shared_ptr<office::TextDocument>& document) const;
    IOfficeEnvironment& Environment() const { return *m_environment; }

    // The rows of a table value; a one-dimensional array is one row only
    // where `oneRowAllowed`, else an error.
    static QVariantList TableRows(const QVariant& array, bool oneRowAllowed);
    [[noreturn]] static void ThrowNotSaved();

private:
    int m_kind;
    TOfficeSettings m_settings;
    IOfficeEnvironment* m_environment;
    std::shared_ptr<TOfficeDocumentTrace> m_trace;
    QString m_title = QStringLiteral("Документ");
    mutable int m_callDepth = 0;
};

// The spreadsheet: the workbook model, its current sheet and the
// document's own copy buffer (the desktop clipboard is never used).
class TCustomExcel : public TCustomOfficeDocument
{
public:
    ~TCustomExcel() override;

    bool HasApplication() const override { return true; }
    bool HasDocument() const override;
    bool GetVisible() const override;
    void Open(const QString& fileName) override;
    void NewFromTemplate(const QString& fileName) override;
    void Close() override;
    void Show() override;
    void Save() override;
    void SaveAs(const QString& fileName) override;
    bool PutAtMarker(const QString& marker, const QVariant& value, bool byCells,
                     const TOfficeProgressEvent& progress, quint8 insertMode) override;

    virtual void PrintOut();
    virtual void DeleteCurrentSheet() = 0;
    virtual void SelectSheet(int sheet) = 0;
    virtual int GetSheetIndex() const;
    virtual void AddSheet(const QString& name) = 0;
    virtual void CopySheet() = 0;
    virtual void KeepFirstSheet(const QString& name) = 0;
    virtual void SetBold(int col, int row);
    virtual void SelectRange(int col, int row, int sheet) = 0;
    virtual void SetSize(int col, int row, int height, int width) = 0;
    virtual void MergeCells(int col1, int row1, int col2, int row2);
    virtual void SetAlignment(int col, int row, int horizontal, int vertical) = 0;
    virtual void SetCellBorder(int col, int row, int width);
    virtual void SetRangeBorder(int col1, int row1, int col2, int row2, int width);
    virtual void SetFontSize(int col, int row, int size);
    virtual void SetStrikeThrough(int col, int row, bool on);
    // A cell that holds a date shows it in the connector's short date
    // format, one that holds a date and time with the long time format
    // after it; a spreadsheet program would otherwise show the day's number.
    // Other cells stay as they are.
    void SetMomentFormat(int col, int row);
    virtual void DeleteRows(int row);
    virtual QVariant GetRangeValue(const QString& address) = 0;
    virtual QVariant GetCellValue(int col, int row) = 0;
    // The value GetCellValue gives for a cell of the current sheet (1 to
    // 255, 1 to 65535), without the call trace and the address: for reading
    // a whole sheet cell by cell.
    virtual QVariant CellValue(int col, int row) const;
    // The columns of the current sheet's row that hold cells: CellValue
    // gives an empty value right of them.
    int UsedColumns(int row) const;
    // The last row of the current sheet that holds a cell.
    int UsedRows() const;
    // The current sheet's cells of a formula the file keeps no result for.
    std::vector<office::CellRef> FormulasWithoutResult() const;
    virtual void PutRangeValue(const QString& address, const QVariant& value);
    virtual void PutCellValue(int col, int row, const QVariant& value);
    virtual void SetCellColor(int col, int row) = 0;
    virtual void PutFormulaArray(int col1, int row1, int col2, int row2, const QVariant& array) = 0;
    virtual bool FindText(const QString& text, int& col, int& row) = 0;
    virtual bool FindNext(const QString& text, int& col, int& row) = 0;
    // Like FindText, for a marker ("##_1"): a cell counts only where the
    // marker stands whole, with no further digit after it ("##_12" holds no
    // "##_1").
    virtual bool FindMarker(const QString& marker, int& col, int& row) = 0;
    virtual void InsertCopiedRows(int col, int row, int cols, int rows) = 0;
    virtual void InsertCopiedColumns(int col, int row, int cols, int rows) = 0;
    virtual QString GetSheetName() const;
    virtual void SetSheetName(const QString& name);
    virtual QString GetSheetNameByNumber(int sheet) const;
    virtual int GetSheetCount() const;

    static QString MakeCellAddress(int col, int row);
    void PutArrayByCells(int col1, int row1, int col2, int row2, const QVariant& array);

    // The workbook, for the file layer and for tests; none without a document.
    std::shared_ptr<office::Workbook> Workbook() const { return m_workbook; }

protected:
    TCustomExcel(int kind, const TOfficeSettings& settings);

    office::Workbook& Book() const;
    office::Sheet& CurrentSheet() const;
    void Attach(std::shared_ptr<office::Workbook> workbook);
    void CheckSheetNumber(int sheet) const;
    // "B3" or "$B$3", also "A1:C4": the range, checked like MakeCellAddress.
    office::CellRange ParseAddress(const QString& address) const;
    static void CheckRange(int col1, int row1, int col2, int row2);
    void ChangeFormat(const office::CellRange& range,
                      const std::function<void(office::CellFormat&)>& change);

    // Writes the value into every cell of the range by the profile's rules.
    virtual void PutValueIntoCells(const office::CellRange& range, const QVariant& value) = 0;

    // The date a text reads as under the short date format, if any.
    std::optional<QDate> ReadsAsDate(const QString& text) const;
    // The date a cell write makes of a value: a text that reads as one, or
    // a date (also a date-time at midnight). Numbers stay numbers.
    std::optional<QDate> DateOfValue(const QVariant& value) const;
    // The text a cell shows, and the one a search looks at.
    virtual QString DisplayText(const office::Cell& cell) const;
    QString SearchText(const office::Cell& cell) const;
    // The search text of a cell that holds the marker whole; empty otherwise.
    QString MarkerSearchText(const office::Cell& cell, const QString& marker) const;
    // The text with every whole occurrence of the marker replaced.
    static QString ReplaceMarker(const QString& text, const QString& marker, const QString& value);
    // A sheet name cut to the 31 characters a spreadsheet program takes. A
    // name another sheet has is an error, unless the cut made it so: the cut
    // name then ends in " (2)", " (3)", ... as the programs name copies.
    QString CheckedSheetName(const QString& name, int sheet = 0) const;
    // Inserting `count` rows (columns) must not push cells off the sheet.
    void CheckShift(int count, bool rows) const;
    // The rows a fixed table (insert mode 3) finds ready from its marker's
    // row down, at most `rows`: the marker's row and each following row that
    // repeats the block's layout. Under the block such a row has the side
    // lines of the marker's row and its line below (a row with a line below
    // where the marker's row has none closes the table: it is the last);
    // in a table without lines it holds a placeholder, a row number or a
    // merge that goes on from the row above. It holds nothing but empty
    // cells, placeholders (a dash repeated in the next or the previous row),
    // pre-printed row numbers, and merges of the shape the next or the
    // previous row has; placeholders, numbers and merges that stop end the
    // rows. The first other row (a spacer, even one carrying the table's
    // bottom line, a signature line) ends them.
    int PreparedRows(int col, int row, int cols, int rows) const;
    // Inserts, before the last prepared row, copies of an inner row (its
    // formats, height, merges and placeholders) for the table's rows the
    // template did not prepare, so that the prepared rows fill first, the
    // last row keeps the table's bottom line, and what follows (a spacer, a
    // signature line) moves down instead of being written over. Pre-printed
    // row numbers go on to the table's last row.
    void MakeRoomForFixedTable(int col, int row, int cols, int rows);

    int m_sheet = 0;    // the current sheet, from 1; 0: no workbook
    QString m_fileName; // where Save writes; empty: not yet saved
    office::CellBlock m_buffer;
    bool m_shown = false;

private:
    std::shared_ptr<office::Workbook> m_workbook;
};

// The widths a written sheet's columns need for the spreadsheet program to
// show their texts whole: each column as wide as its longest caption (bold,
// about a tenth wider) or value, with two characters of margin, up to about
// sixty characters and never narrower than the default's ten.
class TSheetColumnWidths
{
public:
    // The text the sheet shows for the value, in the column from 1.
    void Note(const TCustomExcel& sheet, int col, const QVariant& value, bool bold = false);
    void Note(int col, const QString& text, bool bold = false);
    // Sets every noted column's width on the current sheet.
    void Apply(TCustomExcel& sheet) const;

private:
    std::vector<int> m_characters; // by column
};

class TMSExcel : public TCustomExcel
{
public:
    explicit TMSExcel(const TOfficeSettings& settings);
    ~TMSExcel() override;
    static bool IsInstalled();

    void CopyMarkedRange(const QString& marker, bool deleteMarkers) override;
    void MergeSheets(int lastColumn, int lastRow) override;
    void DeleteCurrentSheet() override;
    void SelectSheet(int sheet) override;
    void AddSheet(const QString& name) override;
    void CopySheet() override;
    void KeepFirstSheet(const QString& name) override;
    void SetBold(int col, int row) override;
    void SelectRange(int col, int row, int sheet) override;
    void SetSize(int col, int row, int height, int width) override;
    void SetAlignment(int col, int row, int horizontal, int vertical) override;
    void SetCellBorder(int col, int row, int width) override;
    void SetRangeBorder(int col1, int row1, int col2, int row2, int width) override;
    void SetFontSize(int col, int row, int size) override;
    void SetStrikeThrough(int col, int row, bool on) override;
    QVariant GetRangeValue(const QString& address) override;
    QVariant GetCellValue(int col, int row) override;
    void SetCellColor(int col, int row) override;
    void PutFormulaArray(int col1, int row1, int col2, int row2, const QVariant& array) override;
    bool FindText(const QString& text, int& col, int& row) override;
    bool FindNext(const QString& text, int& col, int& row) override;
    bool FindMarker(const QString& marker, int& col, int& row) override;
    void InsertCopiedRows(int col, int row, int cols, int rows) override;
    void InsertCopiedColumns(int col, int row, int cols, int rows) override;

    // Excel's units: a row height in points, a column width in characters
    // of the default font; the model's in hundredths of a millimetre.
    static int PointsToSize(int points);
    static int CharactersToSize(int characters);

protected:
    void PutValueIntoCells(const office::CellRange& range, const QVariant& value) override;

private:
    void Select(int col, int row) { m_activeCell = {col, row}; }
    bool Find(const QString& text, std::optional<office::CellRef> after, int& col, int& row,
              const office::Sheet::CellText& textOf = {});

    office::CellRef m_activeCell; // the cell Excel's selection starts at
};

class TOOExcel : public TCustomExcel
{
public:
    explicit TOOExcel(const TOfficeSettings& settings);
    ~TOOExcel() override;
    static bool IsInstalled();

    void CopyMarkedRange(const QString& marker, bool deleteMarkers) override;
    void MergeSheets(int lastColumn, int lastRow) override;
    void DeleteCurrentSheet() override;
    void SelectSheet(int sheet) override;
    void AddSheet(const QString& name) override;
    void CopySheet() override;
    void KeepFirstSheet(const QString& name) override;
    void SelectRange(int col, int row, int sheet) override;
    void SetSize(int col, int row, int height, int width) override;
    void SetAlignment(int col, int row, int horizontal, int vertical) override;
    QVariant GetRangeValue(const QString& address) override;
    QVariant GetCellValue(int col, int row) override;
    void SetCellColor(int col, int row) override;
    void PutFormulaArray(int col1, int row1, int col2, int row2, const QVariant& array) override;
    bool FindText(const QString& text, int& col, int& row) override;
    bool FindNext(const QString& text, int& col, int& row) override;
    bool FindMarker(const QString& marker, int& col, int& row) override;
    void InsertCopiedRows(int col, int row, int cols, int rows) override;
    void InsertCopiedColumns(int col, int row, int cols, int rows) override;
    QString DisplayText(const office::Cell& cell) const override;
    QVariant CellValue(int col, int row) const override;

    // Calc's sheet names go without , . ! ? / and backslash.
    static QString CleanSheetName(const QString& name);
    // A struct of the named kind (n < 0) or a list of n + 1 of them.
    static QVariant CreateStruct(const QString& name, int n = -1);

protected:
    bool Dispatch(const QString& command, const TPropertyArray& properties) override;
    void PutValueIntoCells(const office::CellRange& range, const QVariant& value) override;

private:
    // Calc's search from the end of the sheet backwards, cells read by textOf.
    bool FindBackward(const QString& text, const office::Sheet::CellText& textOf, int& col, int& row);

    // The last search: the text and the cell found, for FindNext.
    QString m_searchText;
    std::optional<office::CellRef> m_foundCell;
    // The view's selection, which the dispatch commands act on.
    int m_viewSheet = 1;
    office::CellRange m_viewSelection;
};

// The text documents: a .docx (Microsoft) or .odt (OpenOffice) package
// edited in place by the text engine of platform/office, a selection in
// its text (Word's selection, Writer's view cursor) and the document's own
// copy buffer (the desktop clipboard is never used). A file in the other
// profile's format or a binary one (.doc, .dot) is converted by the office
// program when it is read.
class TCustomTextDocument : public TCustomOfficeDocument
{
public:
    ~TCustomTextDocument() override;

    bool HasApplication() const override { return true; }
    bool HasDocument() const override;
    bool GetVisible() const override;
    void NewFromTemplate(const QString& fileName) override;
    void Close() override;
    void Show() override;
    void Save() override;
    void SaveAs(const QString& fileName) override;

    // The profile's own format: .docx for Word, .odt for Writer.
    office::TextFormat Format() const;
    // The document, for the file layer and for tests; none without one.
    std::shared_ptr<office::TextDocument> TextDocument() const { return m_document; }
    office::TextDocument::Range Selection() const { return m_selection; }

protected:
    TCustomTextDocument(int kind, const TOfficeSettings& settings);

    office::TextDocument& Doc() const;
    // Reads the file into a new document that replaces the current one.
    void Load(const QString& fileName, bool asTemplate);
    // The percentage of a fill, rounded half to even.
    static int RoundedPercent(int count, int total);

    office::TextDocument::Range m_selection;
    office::TextDocument::Blocks m_buffer;
    QString m_fileName; // where Save writes; empty: not yet saved
    bool m_shown = false;

private:
    void Attach(std::shared_ptr<office::TextDocument> document);

    std::shared_ptr<office::TextDocument> m_document;
};

class TMSWord : public TCustomTextDocument
{
public:
    explicit TMSWord(const TOfficeSettings& settings);
    ~TMSWord() override;
    static bool IsInstalled();

    void Open(const QString& fileName) override;
    void CopyMarkedRange(const QString& marker, bool deleteMarkers) override;
    bool PutAtMarker(const QString& marker, const QVariant& value, bool byCells,
                     const TOfficeProgressEvent& progress, quint8 insertMode) override;

    // Word's search from the selection on, without regard to case and
    // from the start again at the end; the text found is replaced and
    // stays selected. A replacement with "[ ? ]" is marked red.
    bool FindAndReplace(const QString& search, const QString& replacement);

private:
    // The same for a marker, found only where no digit follows it.
    bool FindMarkerAndReplace(const QString& marker, const QString& replacement);
    void ReplaceFound(const office::TextDocument::Range& found, const QString& replacement);
};

class TOOWord : public TCustomTextDocument
{
public:
    explicit TOOWord(const TOfficeSettings& settings);
    ~TOOWord() override;
    static bool IsInstalled();

    void Open(const QString& fileName) override;
    void CopyMarkedRange(const QString& marker, bool deleteMarkers) override;
    bool PutAtMarker(const QString& marker, const QVariant& value, bool byCells,
                     const TOfficeProgressEvent& progress, quint8 insertMode) override;

protected:
    // Writer's commands on the view cursor: ".uno:GoToStartOfDoc",
    // ".uno:InsertText" (Text), ".uno:JumpToNextCell", ".uno:BackColor"
    // (BackColor), ".uno:Copy" and ".uno:Paste".
    bool Dispatch(const QString& command, const TPropertyArray& properties) override;
};

} // namespace velmor
