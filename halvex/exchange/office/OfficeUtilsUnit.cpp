/*
 * Picks and builds an office document object for a document class or kind, and carries the
 * spreadsheet work that both spreadsheet kinds share. Reading, writing, showing and printing are
 * handed to the environment that the document took when it was constructed. A workbook has to be
 * attached, by Open or NewFromTemplate, before cells are touched: Book() throws otherwise, and the
 * current sheet number counts from 1. A template is filled through PutAtMarker, which finds the
 * marker, makes room for the table, then writes the values cell by cell or as one block. Public
 * calls are logged through a guard object that records just the outermost one.
 */
#include "OfficeUtilsUnit.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <map>

namespace velmor {

namespace {

const QString kSheetSizeError = QStringLiteral("Недопустимые размеры листа !");
const QString kSheetNumberError = QStringLiteral("Неверный номер листа.");
const QString kFormatError = QStringLiteral("Не поддерживаемый формат документа: ");
// Ends in a blank because the refused extension, with its dot, is appended to it.
const QString kNotTableError = QStringLiteral("Значение не является двумерным массивом.");

// An unknown kind counts as not installed, so callers fall through to their own failure instead of
// getting an exception here.
bool installed(int kind)
{
    switch (kind) {
    case okMSWord:
        return TMSWord::IsInstalled();
    case okMSExcel:
        return TMSExcel::IsInstalled();
    case okOOWriter:
        return TOOWord::IsInstalled();
    case okOOCalc:
        return TOOExcel::IsInstalled();
    default:
        return false;
    }
}

// The caller owns the result. An unknown kind gives nullptr, so callers check the kind or
// installed() first.
std::unique_ptr<TCustomOfficeDocument> make(int kind, const TOfficeSettings& settings)
{
    switch (kind) {
    case okMSWord:
        return std::make_unique<TMSWord>(settings);
    case okMSExcel:
        return std::make_unique<TMSExcel>(settings);
    case okOOWriter:
        return std::make_unique<TOOWord>(settings);
    case okOOCalc:
        return std::make_unique<TOOExcel>(settings);
    default:
        return nullptr;
    }
}

// The extension from the last dot of the name (not of a folder), lower-cased.
QString extensionOf(const QString& fileName)
{
    // The dot stays in the result: "Report.XLSX" gives ".xlsx". Both kinds of slash are looked
    // for, so in "C:\a.b\file" the last dot (4) lies before the last separator (6) and the name
    // has no extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype sep = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    if (dot < 0 || dot < sep)
        return QString();
    return fileName.mid(dot).toLower();
}

// Base 26 with digits 1 to 26 instead of 0 to 25: "A" is 1, "Z" is 26, "AA" is 27, "IU" is 9 * 26
// + 21 = 255. The argument must hold Latin letters alone, which the pattern in ParseAddress
// ensures.
int columnOfLetters(const QString& letters)
{
    int col = 0;
    for (const QChar c : letters)
        col = col * 26 + (c.toUpper().unicode() - 'A' + 1);
    return col;
}

} // namespace

TOfficeSettings TOfficeSettings::FromHost()
{
    // The form and the connector read below belong to the main thread, so a worker has to be given
    // ready settings. Without an application object there is no thread to compare with and the
    // check is skipped.
    if (QCoreApplication::instance() &&
        QThread::currentThread() != QCoreApplication::instance()->thread())
        throw os::Exception(
            QStringLiteral("Настройки офисных документов читаются только в главном потоке."));
    // Either global object may be absent; what it would have supplied then keeps the default of
    // TOfficeSettings.
    TOfficeSettings settings;
    if (UserSettingsForm)
        settings.OpenOfficePreferred = UserSettingsForm->IsOpenOfficePreferred();
    if (VelmorDMConnector) {
        settings.Formats = VelmorDMConnector->FormatSettings;
        if (!VelmorDMConnector->DataFolder.isEmpty())
            settings.OutputFolder = VelmorDMConnector->DataFolder + QStringLiteral("/reports");
        const QString program =
            VelmorDMConnector->Settings.GetValue(QStringLiteral("OFFICE_PROGRAM")).toString();
        // A blank setting must not replace the default program with an empty name.
        if (!program.trimmed().isEmpty())
            settings.OfficeProgram = program.trimmed();
    }
    return settings;
}

// Looks at the outer type alone, so a flat list passes as well as a list of rows; TableRows tells
// them apart. A QStringList has another type id and does not count.
bool IsTableValue(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList;
}

std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocument(int documentClass)
{
    // Tested before the settings are read, so an unknown class gives nullptr even in a thread
    // where FromHost would throw.
    if (documentClass != ocTextDocument && documentClass != ocSpreadsheet)
        return nullptr;
    return CreateOfficeDocument(documentClass, TOfficeSettings::FromHost());
}

// Unknown classes give nullptr, while a known class with neither program available throws. With
// OpenOfficePreferred set, a spreadsheet tries okOOCalc first and falls back to okMSExcel; without
// it the order is reversed.
std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocument(int documentClass,
                                                            const TOfficeSettings& settings)
{
    int oo = 0;
    int ms = 0;
    QString failure;
    if (documentClass == ocTextDocument) {
        oo = okOOWriter;
        ms = okMSWord;
        failure = QStringLiteral("Пожалуйста установите MS Word или OpenOffice writer.");
    } else if (documentClass == ocSpreadsheet) {
        oo = okOOCalc;
        ms = okMSExcel;
        failure = QStringLiteral("Пожалуйста установите MS Excel или OpenOffice calc.");
    } else {
        return nullptr;
    }
    const int first = settings.OpenOfficePreferred ? oo : ms;
    const int second = settings.OpenOfficePreferred ? ms : oo;
    if (installed(first))
        return make(first, settings);
    if (installed(second))
        return make(second, settings);
    throw os::Exception(failure);
}

std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocumentOfKind(int kind)
{
    // Relies on the four kinds being consecutive from okMSWord to okOOCalc; a kind added outside
    // that span would be refused here.
    if (kind < okMSWord || kind > okOOCalc)
        return nullptr;
    return CreateOfficeDocumentOfKind(kind, TOfficeSettings::FromHost());
}

std::unique_ptr<TCustomOfficeDocument> CreateOfficeDocumentOfKind(int kind,
                                                                  const TOfficeSettings& settings)
{
    // Indexed by the kind itself, so the texts must stand in the order of the kind constants,
    // starting at 0.
    static const char* const failures[] = {
        "Пожалуйста установите MS Word", "Пожалуйста установите MS Excel",
        "Пожалуйста установите OpenOffice writer", "Пожалуйста установите OpenOffice calc"};
    if (kind < okMSWord || kind > okOOCalc)
        return nullptr;
    if (!installed(kind))
        throw os::Exception(QString::fromUtf8(failures[kind]));
    return make(kind, settings);
}

// Maps an extension to the profile that owns it, ignoring case. Open and SaveAs call it just for
// the exception it throws on an unknown or missing extension.
int DocumentKindOfFile(const QString& fileName)
{
    const QString ext = extensionOf(fileName);
    static const QHash<QString, int> kinds{
        {QStringLiteral(".dot"), okMSWord},   {QStringLiteral(".doc"), okMSWord},
        {QStringLiteral(".dotx"), okMSWord},  {QStringLiteral(".docx"), okMSWord},
        {QStringLiteral(".xlt"), okMSExcel},  {QStringLiteral(".xls"), okMSExcel},
        {QStringLiteral(".xltx"), okMSExcel}, {QStringLiteral(".xlsx"), okMSExcel},
        {QStringLiteral(".odt"), okOOWriter}, {QStringLiteral(".ott"), okOOWriter},
        {QStringLiteral(".ods"), okOOCalc},   {QStringLiteral(".ots"), okOOCalc}};
    const auto it = kinds.constFind(ext);
    if (it == kinds.constEnd())
        throw os::Exception(kFormatError + ext);
    return it.value();
}

// Returns a document class (oc...), not a kind (ok...). Just the two binary template extensions
// are accepted; ".xltx" or ".ott" throws.
int TemplateKindOfFile(const QString& fileName)
{
    const QString ext = extensionOf(fileName);
    if (ext == QLatin1String(".dot"))
        return ocTextDocument;
    if (ext == QLatin1String(".xlt"))
        return ocSpreadsheet;
    throw os::Exception(kFormatError + ext);
}

// Takes the extension without its dot, unlike the helpers above: "DOT" gives "doc", and "ODT"
// comes back as "odt".
QString DocumentExtOfTemplateExt(const QString& ext)
{
    const QString lower = ext.toLower();
    if (lower == QLatin1String("dot"))
        return QStringLiteral("doc");
    if (lower == QLatin1String("xlt"))
        return QStringLiteral("xls");
    return lower;
}

// Columns count from 1. Column 28 gives n = 27, so the first letter is 64 + 1 = "A" and the second
// 65 + 1 = "B". Two letters suffice up to column 702 ("ZZ"); MakeCellAddress stops at 255.
QString ColumnToLetters(quint16 column)
{
    const int n = int(column) - 1;
    if (n < 26)
        return QString(QChar(65 + n));
    return QString(QChar(64 + n / 26)) + QChar(65 + n % 26);
}

// Rows may differ in length: the longest sets the number of result rows, and gaps become invalid
// values. [[1, 2], [3]] turns into [[1, 3], [2, null]], and an empty array stays empty.
QVariantList TransposeArray(const QVariantList& array)
{
    qsizetype width = 0;
    for (const QVariant& row : array) {
        // The first pass checks the type of every row, so the second may unpack them without
        // asking again.
        if (!IsTableValue(row))
            throw os::Exception(kNotTableError);
        width = std::max(width, row.toList().size());
    }
    QVariantList out;
    out.reserve(width);
    for (qsizetype j = 0; j < width; ++j) {
        QVariantList column;
        column.reserve(array.size());
        for (const QVariant& row : array) {
            const QVariantList cells = row.toList();
            column << (j < cells.size() ? cells[j] : QVariant());
        }
        // The explicit QVariant keeps the column as one element; streaming the bare list would
        // append its cells one by one.
        out << QVariant(column);
    }
    return out;
}

// ---- TCustomOfficeDocument ----

TCustomOfficeDocument::TCustomOfficeDocument(int kind, const TOfficeSettings& settings)
    : m_kind(kind), m_settings(settings), m_environment(&OfficeEnvironment()),
      m_trace(m_environment->Attach(kind))
{
}

// The trace is shared with the environment and may outlive the document, so the end of the
// document is noted in it. It is null when the environment records nothing.
TCustomOfficeDocument::~TCustomOfficeDocument()
{
    if (m_trace)
        m_trace->Freed = true;
}

// The base answers no to this and the next two questions, so ExecuteDispatch does nothing until a
// derived class overrides them.
bool TCustomOfficeDocument::HasApplication() const
{
    return false;
}

bool TCustomOfficeDocument::HasDocument() const
{
    return false;
}

bool TCustomOfficeDocument::GetVisible() const
{
    return false;
}

void TCustomOfficeDocument::MergeSheets(int, int)
{
    throw os::Exception(QStringLiteral("Документ не поддерживает объединение листов."));
}

QString TCustomOfficeDocument::FileNameToURL(const QString& fileName)
{
    QString url = fileName;
    url.replace(u'\\', u'/');
    if (fileName.left(8).toLower() != QLatin1String("file:///"))
        url.prepend(QStringLiteral("file:///"));
    return url;
}

TPropertyValue TCustomOfficeDocument::MakePropertyValue(const QString& name, const QVariant& value)
{
    return TPropertyValue{name, value};
}

// The list alternates names and values: [n1, v1, n2, v2] gives two properties.
TPropertyArray TCustomOfficeDocument::MakePropertyArray(const QVariantList& pairs)
{
    // An odd count means the last name has no value. It also means the list is not empty, so
    // last() is valid in the message, and the loop below may read i + 1 without a check of its
    // own.
    if (pairs.size() % 2 != 0)
        throw os::Exception(QStringLiteral("Свойству не хватает значения: ") +
                            pairs.last().toString());
    TPropertyArray out;
    for (qsizetype i = 0; i < pairs.size(); i += 2)
        out << MakePropertyValue(pairs[i].toString(), pairs[i + 1]);
    return out;
}

// Reports failure by false alone: no application, no document, a command the profile does not know
// and a standard exception thrown while it runs all look the same to the caller.
bool TCustomOfficeDocument::ExecuteDispatch(const QString& command,
                                            const TPropertyArray& properties)
{
    if (!HasApplication() || !HasDocument())
        return false;
    try {
        return Dispatch(command, properties);
    } catch (const std::exception&) {
        return false;
    }
}

bool TCustomOfficeDocument::Dispatch(const QString&, const TPropertyArray&)
{
    return false;
}

// Lives for the length of one public call. Just the call made at depth 0 is logged:
// PutArrayByCells calls PutCellValue for its cells, yet the trace shows the one outer call. The
// depth sits in the document, so nested guards on the same document see each other.
TCustomOfficeDocument::TCallTrace::TCallTrace(const TCustomOfficeDocument* doc,
                                              const char* operation, QVariantList args)
    : m_doc(doc)
{
    if (m_doc->m_trace && m_doc->m_callDepth == 0)
        m_doc->m_trace->Calls.push_back(
            TOfficeCall{QString::fromLatin1(operation), std::move(args)});
    // Counted even when there is no trace, because the destructor counts down without asking.
    ++m_doc->m_callDepth;
}

// Runs on an exception as well, so a failed call does not leave the depth raised and silence the
// calls after it.
TCustomOfficeDocument::TCallTrace::~TCallTrace()
{
    --m_doc->m_callDepth;
}

// The trace shares ownership, which keeps the workbook readable after the document closes or is
// freed. A null pointer is ignored, so the last attached workbook stays.
void TCustomOfficeDocument::TraceWorkbook(const std::shared_ptr<office::Workbook>& workbook) const
{
    if (m_trace && workbook)
        m_trace->Workbook = workbook;
}

void TCustomOfficeDocument::TraceText(const std::shared_ptr<office::TextDocument>& document) const
{
    if (m_trace && document)
        m_trace->TextDocument = document;
}

void TCustomOfficeDocument::ThrowNotSaved()
{
    throw os::Exception(QStringLiteral("Документ ещё не сохранён в файл: укажите имя файла."));
}

// ---- TCustomExcel ----

TCustomExcel::TCustomExcel(int kind, const TOfficeSettings& settings)
    : TCustomOfficeDocument(kind, settings)
{
}

TCustomExcel::~TCustomExcel()
{
    // A shown workbook is the user's; any other goes unsaved.
    m_workbook.reset();
}

bool TCustomExcel::HasDocument() const
{
    return m_workbook != nullptr;
}

// Needs a workbook besides the flag, so a document closed after it was shown is not reported as
// visible.
bool TCustomExcel::GetVisible() const
{
    return HasDocument() && m_shown;
}

// Takes over a workbook that must not be null and resets everything that referred to the former
// one. Opening and making from a template both end here.
void TCustomExcel::Attach(std::shared_ptr<office::Workbook> workbook)
{
    // The current sheet is set to 1 below, so a workbook without sheets gets one first; otherwise
    // CurrentSheet would ask for a sheet that does not exist.
    if (workbook->sheetCount() == 0)
        workbook->insertSheet(1, QStringLiteral("Лист1"));
    m_workbook = std::move(workbook);
    m_sheet = 1;
    m_buffer = {};
    TraceWorkbook(m_workbook);
}

void TCustomExcel::Open(const QString& fileName)
{
    TCallTrace trace(this, "Open", {fileName});
    // Checked before Close, so an unsupported extension leaves the open document untouched.
    DocumentKindOfFile(fileName);
    if (HasDocument())
        Close();
    // The former document is already closed at this point: if the read throws, the object is left
    // without a workbook.
    Attach(Environment().ReadWorkbook(fileName));
    // Excel makes a new workbook from the file; Calc opens the file itself.
    m_fileName = Kind() == okOOCalc ? fileName : QString();
}

// An empty name starts from a blank workbook, to which Attach adds its first sheet.
void TCustomExcel::NewFromTemplate(const QString& fileName)
{
    TCallTrace trace(this, "NewFromTemplate", {fileName});
    if (HasDocument())
        Close();
    Attach(fileName.isEmpty() ? std::make_shared<office::Workbook>()
                              : Environment().ReadTemplate(fileName, *this));
    // Without a file name Save throws until SaveAs gives one, so a save does not land on the
    // template.
    m_fileName.clear();
}

// Changes not yet saved are dropped without a question. Sheet number 0 stands for no sheet, as
// sheets count from 1.
void TCustomExcel::Close()
{
    TCallTrace trace(this, "Close");
    m_workbook.reset();
    m_sheet = 0;
    m_buffer = {};
    m_fileName.clear();
}

void TCustomExcel::Show()
{
    TCallTrace trace(this, "Show");
    // Showing without a document is quietly ignored, unlike saving or printing, which throw.
    if (!HasDocument())
        return;
    Environment().ShowDocument(*this);
    // Set after the environment has returned, so a failed show does not mark the document as
    // shown.
    m_shown = true;
}

// Writes to the remembered name. Open remembers it just for okOOCalc, so a workbook opened as
// okMSExcel needs SaveAs before Save works.
void TCustomExcel::Save()
{
    TCallTrace trace(this, "Save");
    if (m_fileName.isEmpty())
        ThrowNotSaved();
    Environment().WriteWorkbook(Book(), m_fileName);
}

void TCustomExcel::SaveAs(const QString& fileName)
{
    TCallTrace trace(this, "SaveAs", {fileName});
    // Refuses extensions unknown to the table of kinds before anything is written. Whether a known
    // one can be written is decided by the environment, which in production takes .xlsx and .ods
    // for spreadsheets.
    DocumentKindOfFile(fileName);
    Environment().WriteWorkbook(Book(), fileName);
    // Remembered after the write, so a failed SaveAs leaves Save pointing at the former file.
    m_fileName = fileName;
}

void TCustomExcel::PrintOut()
{
    TCallTrace trace(this, "PrintOut");
    // Called for its exception alone: printing without an open workbook stops here, before the
    // environment is asked.
    Book();
    Environment().PrintDocument(*this);
}

int TCustomExcel::GetSheetIndex() const
{
    TCallTrace trace(this, "GetSheetIndex");
    Book();
    return m_sheet;
}

QString TCustomExcel::GetSheetName() const
{
    TCallTrace trace(this, "GetSheetName");
    return CurrentSheet().name();
}

void TCustomExcel::SetSheetName(const QString& name)
{
    TCallTrace trace(this, "SetSheetName", {name});
    // The sheet's own number goes along, so giving a sheet the name it already has is not taken
    // for a clash.
    CurrentSheet().setName(CheckedSheetName(name, m_sheet));
}

QString TCustomExcel::GetSheetNameByNumber(int sheet) const
{
    TCallTrace trace(this, "GetSheetNameByNumber", {sheet});
    CheckSheetNumber(sheet);
    return Book().sheet(sheet).name();
}

int TCustomExcel::GetSheetCount() const
{
    TCallTrace trace(this, "GetSheetCount");
    return Book().sheetCount();
}

void TCustomExcel::SetBold(int col, int row)
{
    TCallTrace trace(this, "SetBold", {col, row});
    // The address is thrown away; the call is there for its range check. The other cell methods
    // use it the same way.
    MakeCellAddress(col, row);
    ChangeFormat(office::CellRange::single(col, row), [](office::CellFormat& f) { f.bold = true; });
}

void TCustomExcel::MergeCells(int col1, int row1, int col2, int row2)
{
    TCallTrace trace(this, "MergeCells", {col1, row1, col2, row2});
    CheckRange(col1, row1, col2, row2);
    CurrentSheet().merge(office::CellRange(col1, row1, col2, row2));
}

void TCustomExcel::SetCellBorder(int col, int row, int width)
{
    TCallTrace trace(this, "SetCellBorder", {col, row, width});
    MakeCellAddress(col, row);
    ChangeFormat(office::CellRange::single(col, row), [width](office::CellFormat& f) {
        // A negative width counts as 0, which means no line.
        f.left.width = f.top.width = f.right.width = f.bottom.width = std::max(width, 0);
    });
}

void TCustomExcel::SetRangeBorder(int col1, int row1, int col2, int row2, int width)
{
    TCallTrace trace(this, "SetRangeBorder", {col1, row1, col2, row2, width});
    CheckRange(col1, row1, col2, row2);
    // The change sets all four sides alike and makes no difference between the outer edge of the
    // range and its inside, so this draws a grid rather than a frame.
    ChangeFormat(office::CellRange(col1, row1, col2, row2), [width](office::CellFormat& f) {
        f.left.width = f.top.width = f.right.width = f.bottom.width = std::max(width, 0);
    });
}

void TCustomExcel::SetFontSize(int col, int row, int size)
{
    TCallTrace trace(this, "SetFontSize", {col, row, size});
    MakeCellAddress(col, row);
    ChangeFormat(office::CellRange::single(col, row),
                 [size](office::CellFormat& f) { f.fontSize = size; });
}

void TCustomExcel::SetStrikeThrough(int col, int row, bool on)
{
    TCallTrace trace(this, "SetStrikeThrough", {col, row, on});
    MakeCellAddress(col, row);
    ChangeFormat(office::CellRange::single(col, row),
                 [on](office::CellFormat& f) { f.strikeThrough = on; });
}

// Depends on the value already in the cell, so the value has to be put first. A cell that holds
// anything but a date or a date with time keeps its format.
void TCustomExcel::SetMomentFormat(int col, int row)
{
    TCallTrace trace(this, "SetMomentFormat", {col, row});
    MakeCellAddress(col, row);
    const office::ValueKind kind = office::valueKind(CurrentSheet().value(col, row));
    if (kind != office::ValueKind::Date && kind != office::ValueKind::DateTime)
        return;
    // Qt's letters of a date or a time read the same upper-cased in a
    // spreadsheet's number format: "dd.MM.yyyy" is "DD.MM.YYYY".
    QString code = Settings().Formats.ShortDateFormat.toUpper();
    // With "dd.MM.yyyy" and "hh:mm:ss" a date with time gets "DD.MM.YYYY HH:MM:SS".
    if (kind == office::ValueKind::DateTime)
        code += u' ' + Settings().Formats.LongTimeFormat.toUpper();
    ChangeFormat(office::CellRange::single(col, row),
                 [&code](office::CellFormat& f) { f.numberFormat = code; });
}

void TCustomExcel::DeleteRows(int row)
{
    TCallTrace trace(this, "DeleteRows", {row});
    // Column 1 merely fills the argument; it is the row that gets checked.
    MakeCellAddress(1, row);
    CurrentSheet().removeRows(row, 1);
}

// Both the address builder and the single place where the sheet limits are enforced: columns 1 to
// 255 and rows 1 to 65535, otherwise an exception. Column 28, row 5 gives "AB5". The narrowing to
// quint16 relies on the check above it.
QString TCustomExcel::MakeCellAddress(int col, int row)
{
    if (col < 1 || col > 255 || row < 1 || row > 65535)
        throw os::Exception(kSheetSizeError);
    return ColumnToLetters(quint16(col)) + QString::number(row);
}

// Checks that both corners lie on the sheet, but not that the second lies below or to the right of
// the first.
void TCustomExcel::CheckRange(int col1, int row1, int col2, int row2)
{
    MakeCellAddress(col1, row1);
    MakeCellAddress(col2, row2);
}

void TCustomExcel::PutRangeValue(const QString& address, const QVariant& value)
{
    TCallTrace trace(this, "PutRangeValue", {address, value});
    PutValueIntoCells(ParseAddress(address), value);
}

void TCustomExcel::PutCellValue(int col, int row, const QVariant& value)
{
    TCallTrace trace(this, "PutCellValue", {col, row, value});
    MakeCellAddress(col, row);
    PutValueIntoCells(office::CellRange::single(col, row), value);
}

void TCustomExcel::PutArrayByCells(int col1, int row1, int col2, int row2, const QVariant& array)
{
    TCallTrace trace(this, "PutArrayByCells", {col1, row1, col2, row2, array});
    // The whole block and the array's shape are checked before the first
    // cell is written.
    if (col2 >= col1 && row2 >= row1)
        CheckRange(col1, row1, col2, row2);
    // With false a flat list is refused: the array has to be a list of rows.
    const QVariantList rows = TableRows(array, false);
    QList<QVariantList> cells;
    for (int r = row1; r <= row2; ++r) {
        const qsizetype i = r - row1;
        cells << (i < rows.size() ? rows[i].toList() : QVariantList());
        // A missing row counts as an empty one, so too few rows and too short a row both end here.
        // Surplus rows and cells are ignored. A block of 2 by 3 needs at least 2 rows with at
        // least 3 cells.
        if (cells.last().size() < col2 - col1 + 1)
            throw os::Exception(kNotTableError);
    }
    // Writes column by column, and the indexes are offsets from the block's corner. A block whose
    // second corner comes before the first writes nothing.
    for (int c = col1; c <= col2; ++c)
        for (int r = row1; r <= row2; ++r)
            PutCellValue(c, r, cells[r - row1][c - col1]);
}

// The gate to the workbook: methods that need one go through here, so a closed document gives this
// exception instead of a null access. The reference can be written through although the method is
// const.
office::Workbook& TCustomExcel::Book() const
{
    if (!m_workbook)
        throw os::Exception(QStringLiteral("Документ не открыт."));
    return *m_workbook;
}

office::Sheet& TCustomExcel::CurrentSheet() const
{
    return Book().sheet(m_sheet);
}

// This reader and the three after it set no trace guard, so they leave nothing in the log.
QVariant TCustomExcel::CellValue(int col, int row) const
{
    return CurrentSheet().value(col, row);
}

int TCustomExcel::UsedColumns(int row) const
{
    return CurrentSheet().usedColumns(row);
}

int TCustomExcel::UsedRows() const
{
    return CurrentSheet().usedRows();
}

std::vector<office::CellRef> TCustomExcel::FormulasWithoutResult() const
{
    return CurrentSheet().formulasWithoutResult();
}

void TCustomExcel::CheckSheetNumber(int sheet) const
{
    if (sheet < 1 || sheet > Book().sheetCount())
        throw os::Exception(kSheetNumberError);
}

// Accepts a cell or a range of two cells, with or without dollar signs. "$B$3:D10" gives columns 2
// to 4 and rows 3 to 10, while "B3" gives a range of one cell because the second half defaults to
// the first.
office::CellRange TCustomExcel::ParseAddress(const QString& address) const
{
    static const QRegularExpression re(QStringLiteral(
        "^\\$?([A-Za-z]{1,2})\\$?(\\d{1,7})(?::\\$?([A-Za-z]{1,2})\\$?(\\d{1,7}))?$"));
    const QRegularExpressionMatch m = re.match(address.trimmed());
    if (!m.hasMatch())
        throw os::Exception(QStringLiteral("Недопустимый адрес ячейки: ") + address);
    const int col1 = columnOfLetters(m.captured(1));
    const int row1 = m.captured(2).toInt();
    const int col2 = m.captured(3).isEmpty() ? col1 : columnOfLetters(m.captured(3));
    const int row2 = m.captured(4).isEmpty() ? row1 : m.captured(4).toInt();
    // The pattern lets through more than a sheet holds, such as "IV1" (column 256) or a row of
    // seven digits; the limits are applied here.
    CheckRange(col1, row1, col2, row2);
    return office::CellRange(col1, row1, col2, row2);
}

void TCustomExcel::ChangeFormat(const office::CellRange& range,
                                const std::function<void(office::CellFormat&)>& change)
{
    Book().changeFormat(CurrentSheet(), range, change);
}

// Renders a value in the formats of the document's settings. PutAtMarker, the column widths and
// the date reading all rest on this text.
QString TCustomOfficeDocument::ValueText(const QVariant& value) const
{
    const TFormatSettings& fs = Settings().Formats;
    switch (office::valueKind(value)) {
    case office::ValueKind::Empty:
        return QString();
    case office::ValueKind::Number:
        return FloatToText(value.toDouble(), fs);
    case office::ValueKind::Date:
        return value.toDate().toString(fs.ShortDateFormat);
    case office::ValueKind::DateTime: {
        const QDateTime dt = value.toDateTime();
        const QString date = dt.date().toString(fs.ShortDateFormat);
        // Midnight is taken as no time given, so such a value shows its date alone.
        return dt.time() == QTime(0, 0) ? date
                                        : date + u' ' + dt.time().toString(fs.LongTimeFormat);
    }
    case office::ValueKind::Time:
        return value.toTime().toString(fs.LongTimeFormat);
    case office::ValueKind::Boolean:
        // Fixed words that do not follow the format settings.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case office::ValueKind::Text:
        break;
    }
    return value.toString();
}

// Reads a text as a date in the short date format, strictly: two or three groups of digits split
// by the format's separator. Two groups are day and month in the format's order, and the year is
// the current one. Anything else gives nullopt, not an exception.
std::optional<QDate> TCustomExcel::ReadsAsDate(const QString& text) const
{
    const QString format = Settings().Formats.ShortDateFormat;
    QChar separator;
    QString order; // the letters d, M, y in the format's order
    // Repeated letters count once and the first other character is the separator: "dd.MM.yyyy"
    // gives the order "dMy" and a dot.
    for (const QChar c : format) {
        if (c == u'd' || c == u'M' || c == u'y') {
            if (!order.contains(c))
                order += c;
        } else if (separator.isNull()) {
            separator = c;
        }
    }
    // A format without a separator, or one lacking day, month or year, cannot be used to read
    // anything.
    if (separator.isNull() || order.size() != 3)
        return std::nullopt;
    const QStringList parts = text.trimmed().split(separator);
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    QList<int> numbers;
    for (const QString& p : parts) {
        // Groups of one to four plain digits, so toInt below can neither fail nor overflow.
        if (p.isEmpty() || p.size() > 4)
            return std::nullopt;
        for (const QChar c : p)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        numbers << p.toInt();
    }
    // Taken from the environment rather than the clock, so a replaced environment decides the
    // default year and century.
    const QDate today = Environment().Today();
    int day = 0;
    int month = 0;
    int year = today.year();
    // With two groups the year letter is dropped from the order: "dMy" becomes "dM", and "5.3" is
    // day 5 of month 3.
    const QString used = parts.size() == 3 ? order : QString(order).remove(u'y');
    // Each letter left in the order names the group at the same position. A year below 100 written
    // in at most two digits joins the current century: 24 becomes 2000 + 24 when today lies in the
    // 2000s. Written as "0024" it stays year 24.
    for (qsizetype i = 0; i < used.size(); ++i) {
        if (used[i] == u'd')
            day = numbers[i];
        else if (used[i] == u'M')
            month = numbers[i];
        else
            year = numbers[i] < 100 && parts[i].size() <= 2 ? today.year() / 100 * 100 + numbers[i]
                                                            : numbers[i];
    }
    const QDate date(year, month, day);
    // Catches numbers that fit the pattern but not the calendar, such as day 31 of month 4 or
    // month 0.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Dates take the way through their text too, so they obey the same rules as typed ones. A date
// with a time other than midnight gives nullopt, because the time makes the last group longer than
// four characters or not all digits.
std::optional<QDate> TCustomExcel::DateOfValue(const QVariant& value) const
{
    switch (office::valueKind(value)) {
    case office::ValueKind::Text:
    case office::ValueKind::Date:
    case office::ValueKind::DateTime:
        return ReadsAsDate(ValueText(value));
    default:
        return std::nullopt;
    }
}

QString TCustomExcel::DisplayText(const office::Cell& cell) const
{
    return ValueText(cell.value);
}

// The first of three texts that is not empty: the formula, the shown text, then the formatted
// value. A marker inside a formula is therefore looked for in the formula, not in its result.
QString TCustomExcel::SearchText(const office::Cell& cell) const
{
    if (!cell.formula.isEmpty())
        return cell.formula;
    if (!cell.shownText.isEmpty())
        return cell.shownText;
    return DisplayText(cell);
}

namespace {

// Where the marker stands whole in the text from `from` on: no digit follows.
qsizetype wholeMarkerAt(const QString& text, const QString& marker, qsizetype from)
{
    // A hit followed by a digit is the start of a longer marker and is passed over. Looking for
    // "#1" in "#12 #1", the hit at 0 is followed by 2, so the search goes on and returns 4. Case
    // does not matter.
    for (qsizetype at = text.indexOf(marker, from, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(marker, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + marker.size();
        if (end >= text.size() || !text[end].isDigit())
            return at;
    }
    return -1;
}

} // namespace

// Gives the whole text of the cell when the marker stands in it, and an empty string otherwise.
QString TCustomExcel::MarkerSearchText(const office::Cell& cell, const QString& marker) const
{
    const QString text = SearchText(cell);
    return wholeMarkerAt(text, marker, 0) >= 0 ? text : QString();
}

QString TCustomExcel::ReplaceMarker(const QString& text, const QString& marker, const QString& value)
{
    QString out;
    qsizetype from = 0;
    // The search runs on the original text and continues behind the marker just replaced, so a
    // value that itself contains the marker is not expanded again. "#1-#12-#1" with "x" gives
    // "x-#12-x".
    for (qsizetype at = wholeMarkerAt(text, marker, 0); at >= 0; at = wholeMarkerAt(text, marker, from)) {
        out += text.mid(from, at - from) + value;
        from = at + marker.size();
    }
    return out + text.mid(from);
}

QString TCustomExcel::CheckedSheetName(const QString& name, int sheet) const
{
    // indexOfSheet gives 0 for an unknown name. The sheet being named is left out of the
    // comparison; with sheet 0 any existing name counts as taken.
    const auto taken = [&](const QString& candidate) {
        const int other = Book().indexOfSheet(candidate);
        return other != 0 && other != sheet;
    };
    const QString cut = office::cutSheetName(name, taken);
    // Shortening the name may still end in one that is in use, so the result is tested once more
    // before it is accepted.
    if (taken(cut))
        throw os::Exception(QStringLiteral("Лист с именем \"%1\" уже есть в книге.").arg(cut));
    return cut;
}

namespace {

// A cell a template fills in ahead of the data: a placeholder such as a
// dash (a text without letters or digits) or a pre-printed row number.
std::optional<QString> placeholderText(const office::Cell* cell)
{
    if (!cell || office::valueKind(cell->value) != office::ValueKind::Text)
        return std::nullopt;
    const QString text = cell->value.toString().trimmed();
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return std::nullopt;
    // A text of blanks comes back as an empty string, not as nullopt, so callers test isEmpty
    // where a visible placeholder is wanted.
    return text;
}

// Reads a cell as a row number, whether it is stored as a number or as text.
std::optional<qint64> rowNumber(const office::Cell* cell)
{
    if (!cell)
        return std::nullopt;
    if (office::valueKind(cell->value) == office::ValueKind::Number) {
        const double n = cell->value.toDouble();
        // A fraction is no row number: 3.0 gives 3, 3.5 gives nothing.
        if (n == double(qint64(n)))
            return qint64(n);
        return std::nullopt;
    }
    if (office::valueKind(cell->value) != office::ValueKind::Text)
        return std::nullopt;
    // One closing dot is allowed, so "7." gives 7. Signed texts are refused although toLongLong
    // would read them.
    QString text = cell->value.toString().trimmed();
    if (text.endsWith(u'.'))
        text.chop(1);
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && !text.startsWith(u'+') && !text.startsWith(u'-') ? std::optional<qint64>(n) : std::nullopt;
}

// The cell repeats the layout of its column in the row above or below: the
// same placeholder, or the next or the previous row number.
bool repeatsColumn(const office::Sheet& sheet, int col, int row)
{
    const office::Cell* cell = sheet.cell(col, row);
    // A blank text fits any column; a visible placeholder needs its twin directly above or below.
    if (const auto text = placeholderText(cell))
        return text->isEmpty() || placeholderText(sheet.cell(col, row - 1)) == text || placeholderText(sheet.cell(col, row + 1)) == text;
    // One fitting neighbour is enough, so the first and the last number of a column pass too: 3
    // fits with 2 above it or with 4 below it.
    if (const auto n = rowNumber(cell))
        return rowNumber(sheet.cell(col, row - 1)) == *n - 1 || rowNumber(sheet.cell(col, row + 1)) == *n + 1;
    return false;
}

// A merged range one row high whose columns a merge of the row above or
// below spans as well.
bool repeatsMerge(const office::Sheet& sheet, const office::CellRange& merge)
{
    // Just merges within a single row can be repeated row by row. The neighbour must begin and end
    // in exactly the same columns.
    if (merge.height() != 1)
        return false;
    for (const int other : {merge.row1 - 1, merge.row1 + 1})
        if (const auto there = sheet.mergeAt(merge.col1, other))
            if (there->col1 == merge.col1 && there->col2 == merge.col2 && there->height() == 1)
                return true;
    return false;
}

} // namespace

namespace {

// The lines a table row shows under a block: on each cell's left and right
// side and below it, whichever of the two cells beside a line holds it.
// The sides are what the rows of one table share; the line below differs
// only where the table closes (its bottom line) or where a form draws its
// header line over the first row, which is not looked at.
struct TRowLines
{
    // Filled in column order, so the entries at the same index in two rows describe the same place
    // and the vectors can be compared directly.
    std::vector<bool> Sides; // two a cell: left, right
    std::vector<bool> Below;

    bool Any() const
    {
        return std::find(Sides.begin(), Sides.end(), true) != Sides.end()
            || std::find(Below.begin(), Below.end(), true) != Below.end();
    }
};

// Collects the lines of one row over the block's columns. A line between two cells may be stored
// with either of them, so both are asked: a right border on column 1 is also the left side of
// column 2.
TRowLines rowLines(const office::Workbook& book, const office::Sheet& sheet, int col, int cols, int row)
{
    const auto f = [&](int c, int r) -> const office::CellFormat& { return book.cellFormat(sheet, c, r); };
    TRowLines lines;
    for (int c = col; c < col + cols; ++c) {
        // Column 1 has no neighbour on its left, hence the test before c - 1 is used.
        lines.Sides.push_back(f(c, row).left.width > 0 || (c > 1 && f(c - 1, row).right.width > 0));
        lines.Sides.push_back(f(c, row).right.width > 0 || f(c + 1, row).left.width > 0);
        lines.Below.push_back(f(c, row).bottom.width > 0 || f(c, row + 1).top.width > 0);
    }
    return lines;
}

// A row a template prepared for a table without lines shows it by what it
// holds: a placeholder or a row number that goes on from the row above, or
// a merge of the row's shape, in any column.
bool showsTableLayout(const office::Sheet& sheet, int row, int col, int cols, int lastCol)
{
    // Contents are looked at from column 1 to the last used one, as a row number may stand beside
    // the block. Merges count just within the block's own columns.
    for (int c = 1; c <= lastCol; ++c) {
        const office::Cell* cell = sheet.cell(c, row);
        if (cell && cell->hasContent() && repeatsColumn(sheet, c, row))
            return true;
        if (c >= col && c < col + cols)
            if (const auto merge = sheet.mergeAt(c, row); merge && repeatsMerge(sheet, *merge))
                return true;
    }
    return false;
}

// The column's row numbers, when the rows from `row` to `last` number
// themselves one after the other: the first of them.
std::optional<qint64> numbering(const office::Sheet& sheet, int c, int row, int last)
{
    const auto first = rowNumber(sheet.cell(c, row));
    // A single row proves no sequence: a lone number must not be taken for numbering and
    // continued.
    if (!first || last <= row)
        return std::nullopt;
    // Any gap ends it: 1, 2, 3 gives 1, while 1, 2, 4 gives nothing.
    for (int r = row + 1; r <= last; ++r)
        if (rowNumber(sheet.cell(c, r)) != *first + (r - row))
            return std::nullopt;
    return first;
}

} // namespace

// Counts how many rows, from the marker's row down, the template already holds for the table, at
// most the number asked for. It walks down and stops at the first row that no longer looks like
// the table. If three rows match and five are asked for, the result is 3.
int TCustomExcel::PreparedRows(int col, int row, int cols, int rows) const
{
    const office::Sheet& sheet = CurrentSheet();
    const office::Workbook& book = Book();
    const auto filled = [&](int c, int r) {
        const office::Cell* cell = sheet.cell(c, r);
        return cell && cell->hasContent();
    };
    const int lastCol = std::max(col + cols - 1, sheet.usedColumns());
    const TRowLines marker = rowLines(book, sheet, col, cols, row);
    // The marker's row counts without being tested, so the result is at least 1. Inside the loop
    // this is the number of rows accepted before r.
    int prepared = 1;
    for (int r = row + 1; r < row + rows; ++r, ++prepared) {
        const TRowLines lines = rowLines(book, sheet, col, cols, r);
        // The table's rows keep the side lines of the marker's row: a row
        // without them (a spacer, even one that carries the table's bottom
        // line on its top) is no table row.
        if (lines.Sides != marker.Sides)
            return prepared;
        // A table without lines shows its rows by what they hold; a blank
        // row there is the spacer.
        if (!marker.Any() && !showsTableLayout(sheet, r, col, cols, lastCol))
            return prepared;
        // A line below where the marker's row has none closes the table
        // with this row; no line where the marker's row has one ends it
        // before.
        bool closes = false;
        for (size_t k = 0; k < lines.Below.size(); ++k)
            if (lines.Below[k] != marker.Below[k]) {
                // Missing line under this row where the marker's row has one: the row is not
                // counted.
                if (!lines.Below[k])
                    return prepared;
                closes = true;
            }
        for (int c = col; c < col + cols; ++c) {
            // Content that does not continue its column, such as a signature or a total, must not
            // be overwritten, so the table ends before it.
            if (filled(c, r)) {
                if (!repeatsColumn(sheet, c, r))
                    return prepared;
            } else if (r - 1 > row && filled(c, r - 1)) {
                // The placeholders or numbers of the rows above end here.
                return prepared;
            }
            // Merges have to go on as well: a merge unlike its neighbours, or a row without the
            // merge the row above has, ends the table.
            const auto merge = sheet.mergeAt(c, r);
            if (merge && !repeatsMerge(sheet, *merge))
                return prepared;
            if (const auto above = sheet.mergeAt(c, r - 1); !merge && above && above->height() == 1)
                return prepared;
        }
        // The closing row belongs to the table, hence the one added. This comes after the cell
        // checks, so a closing row with foreign content is still refused.
        if (closes)
            return prepared + 1;
    }
    return prepared;
}

// Makes the table exactly large enough for its rows by adding what the template lacks. Nothing
// changes when enough rows are prepared: 7 rows with 3 prepared means 4 to add.
void TCustomExcel::MakeRoomForFixedTable(int col, int row, int cols, int rows)
{
    const int prepared = PreparedRows(col, row, cols, rows);
    const int extra = rows - prepared;
    if (extra <= 0)
        return;
    // Checked before the first change, so a table that would push the sheet past its limits leaves
    // it as it was.
    CheckShift(extra, true);
    office::Sheet& sheet = CurrentSheet();
    office::Workbook& book = Book();
    const int last = row + prepared - 1;
    const int lastCol = std::max(col + cols - 1, sheet.usedColumns());
    // The numbering has to be read now, while the prepared rows still follow one another; after
    // the insertion the sequence is broken.
    std::map<int, qint64> numbers;
    for (int c = 1; c <= lastCol; ++c)
        if (const auto first = numbering(sheet, c, row, last))
            numbers[c] = *first;

    // Whole rows made like an inner row of the table go in before its last
    // row: the frame, heights and merges go on, the last row keeps the
    // table's bottom line under the added ones, and what stands below the
    // table (the spacer, the signature) moves down with it. With two rows
    // the marker's row is the inner one; with one it is the table itself.
    const int source = prepared >= 3 ? last - 1 : row;
    // With the marker in row 10, 3 rows prepared and 7 wanted, last is 12 and source is 11. The
    // added rows are 12 to 15, and the former last row moves to 16, which is row + rows - 1.
    const office::CellRange segment(1, source, lastCol, source);
    sheet.insertRowsCopying(segment, extra);
    if (prepared == 2) {
        // The marker's row may carry a header line on its top: the added
        // rows take the line between the rows instead.
        for (int c = 1; c <= lastCol; ++c) {
            // Copied as a value for each column, since the lines may differ from column to column.
            const office::BorderLine between = book.cellFormat(sheet, c, row).bottom;
            book.changeFormat(sheet, office::CellRange(c, source + 1, c, source + extra),
                              [&](office::CellFormat& f) { f.top = between; });
        }
    } else if (prepared == 1) {
        // No row tells the line between rows: it is the table's side line
        // (none in a table framed outside only or without lines), and the
        // marker's line below goes under the last row.
        for (int c = 1; c <= lastCol; ++c) {
            // Just a reference, so the two lines needed are copied out of it before the formats
            // are changed. For 5 rows from row 10, the line between goes below rows 10 to 13 and
            // above rows 11 to 14, and the closing line goes below row 14.
            const office::CellFormat& f = book.cellFormat(sheet, c, row);
            const office::BorderLine closing = f.bottom;
            const office::BorderLine between = f.left.width > 0 && f.right.width > 0 ? f.left : office::BorderLine{};
            book.changeFormat(sheet, office::CellRange(c, row, c, row + extra - 1),
                              [&](office::CellFormat& g) { g.bottom = between; });
            book.changeFormat(sheet, office::CellRange(c, row + 1, c, row + extra),
                              [&](office::CellFormat& g) { g.top = between; });
            book.changeFormat(sheet, office::CellRange(c, row + extra, c, row + extra),
                              [&](office::CellFormat& g) { g.bottom = closing; });
        }
    }
    // Of the values only the template's placeholders repeat, and its row
    // numbers go on to the table's last row.
    for (int c = 1; c <= lastCol; ++c)
        if (const auto placeholder = placeholderText(sheet.cell(c, source)); placeholder && !placeholder->isEmpty())
            for (int r = source + 1; r <= source + extra; ++r)
                sheet.setValue(c, r, sheet.value(c, source));
    // The whole column is numbered afresh, not just the added rows, because the row moved to the
    // end still has its old number: 1, 2, 3 grown to 7 rows would otherwise end in 3.
    for (const auto& [c, first] : numbers) {
        const QVariant model = sheet.value(c, row);
        // Keeps the template's way of writing: "1." goes on as "2.", a stored number stays a
        // number and a plain text stays a text.
        const bool dotted = office::valueKind(model) == office::ValueKind::Text && model.toString().trimmed().endsWith(u'.');
        for (int r = row; r < row + rows; ++r) {
            const qint64 n = first + (r - row);
            if (office::valueKind(model) == office::ValueKind::Number)
                sheet.setValue(c, r, double(n));
            else
                sheet.setValue(c, r, QString::number(n) + (dotted ? QStringLiteral(".") : QString()));
        }
    }
}

// Tests whether the used area still fits after count rows or columns are added. Reaching the limit
// exactly is allowed: 65500 used rows take 35 more, but not 36.
void TCustomExcel::CheckShift(int count, bool rows) const
{
    const office::Sheet& sheet = CurrentSheet();
    if (rows ? sheet.usedRows() + count > 65535 : sheet.usedColumns() + count > 255)
        throw os::Exception(kSheetSizeError);
}

// Brings an array to a list of rows. An empty list gives no rows. A list in which some element is
// no row is refused, or with oneRowAllowed becomes one row: [1, 2, 3] gives [[1, 2, 3]].
QVariantList TCustomOfficeDocument::TableRows(const QVariant& array, bool oneRowAllowed)
{
    if (!IsTableValue(array))
        throw os::Exception(kNotTableError);
    const QVariantList list = array.toList();
    bool twoDimensional = !list.isEmpty();
    for (const QVariant& row : list)
        twoDimensional = twoDimensional && IsTableValue(row);
    if (twoDimensional)
        return list;
    if (!oneRowAllowed && !list.isEmpty())
        throw os::Exception(kNotTableError);
    // The inner QVariant makes the list a single element, which is the one row.
    return list.isEmpty() ? QVariantList() : QVariantList{QVariant(list)};
}

// The one marker fill of both spreadsheet profiles: the current sheet and
// those after it are searched in order; the first that holds the marker
// gets the value and stays current.
bool TCustomExcel::PutAtMarker(const QString& marker, const QVariant& value, bool byCells,
                               const TOfficeProgressEvent& progress, quint8 insertMode)
{
    TCallTrace trace(this, "PutAtMarker", {marker, value, byCells, int(insertMode)});
    bool found = false;
    const int start = GetSheetIndex();
    int i = start;
    while (!found) {
        // The sheet the search starts on is already current and is not selected again.
        if (i != start)
            SelectSheet(i);
        int col = 0;
        int row = 0;
        if (FindMarker(marker, col, row)) {
            if (IsTableValue(value)) {
                const QVariantList list = value.toList();
                // The shape comes from the first element: a flat list of n values is 1 row by n
                // columns, a list of lists takes its width from the first row. An empty list gives
                // 0 columns, so nothing is written, yet the marker counts as found.
                int rows = 1;
                int cols = int(list.size());
                if (!list.isEmpty() && IsTableValue(list.first())) {
                    rows = int(list.size());
                    cols = int(list.first().toList().size());
                }
                // Room is made before the values go in, as they would otherwise cover what stands
                // below or beside the marker. Mode 0 adds rows, 1 adds columns, 2 adds both and 3
                // extends a prepared table; any other value writes over the cells as they are.
                if ((insertMode == 0 || insertMode == 2) && rows >= 2)
                    InsertCopiedRows(col, row, cols, rows);
                if ((insertMode == 1 || insertMode == 2) && cols > 1)
                    InsertCopiedColumns(col, row, cols, rows);
                if (insertMode == 3 && rows >= 2)
                    MakeRoomForFixedTable(col, row, cols, rows);
                // The callback is optional. For a table it is called with 50 once room is made and
                // with 100 at the end; a single value reports 100 alone.
                if (progress)
                    progress(*this, 50);
                if (rows > 0 && cols > 0) {
                    // PutArrayByCells refuses a flat list, so byCells needs a list of rows.
                    if (byCells)
                        PutArrayByCells(col, row, col + cols - 1, row + rows - 1, value);
                    else
                        PutFormulaArray(col, row, col + cols - 1, row + rows - 1, value);
                }
            } else {
                // A single value replaces just the marker, and the text around it in the cell
                // stays. The result goes in as text, even when the value is a number.
                const QString cellText = ValueText(GetCellValue(col, row));
                const QString valueText = ValueText(value);
                if (valueText.contains(QLatin1String("[ ? ]")))
                    SetCellColor(col, row);
                PutCellValue(col, row, ReplaceMarker(cellText, marker, valueText));
            }
            if (progress)
                progress(*this, 100);
            found = true;
        }
        // Sheets before the starting one are not searched. When no sheet holds the marker, the
        // last one is left selected and the result is false.
        ++i;
        if (i > GetSheetCount())
            break;
    }
    return found;
}

// ---- column widths ----

void TSheetColumnWidths::Note(const TCustomExcel& sheet, int col, const QVariant& value, bool bold)
{
    Note(col, sheet.ValueText(value), bold);
}

void TSheetColumnWidths::Note(int col, const QString& text, bool bold)
{
    // Columns count from 1, so slot 0 of the vector stays unused and smaller numbers are dropped.
    if (col < 1)
        return;
    // Bold letters are about a tenth wider; two characters of margin.
    int chars = int(text.size()) + 2;
    // The tenth is rounded up: 25 bold letters give 25 + 2 + 3 = 30 characters.
    if (bold)
        chars += (int(text.size()) + 9) / 10;
    // One long text must not stretch its column without end, so the count stops at 60.
    chars = std::min(chars, 60);
    if (col >= int(m_characters.size()))
        m_characters.resize(size_t(col) + 1, 0);
    // The widest text noted so far decides, so the order of the notes does not matter.
    m_characters[size_t(col)] = std::max(m_characters[size_t(col)], chars);
}

// Six units a character, the documents' own scale.
void TSheetColumnWidths::Apply(TCustomExcel& sheet) const
{
    // Columns without a note hold 0 and keep their width. The others get at least 10 characters,
    // which makes 60 units at the least and 60 * 6 = 360 at the most; 30 characters give 180.
    for (int col = 1; col < int(m_characters.size()); ++col)
        if (m_characters[size_t(col)] > 0)
            sheet.SetSize(col, 1, 0, std::max(m_characters[size_t(col)], 10) * 6);
}

} // namespace velmor
