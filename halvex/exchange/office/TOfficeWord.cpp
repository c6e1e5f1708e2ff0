// The text document profiles: Word (TMSWord) and Writer (TOOWord) over
// the text engine, with each program's search, marker fill and block copy.

#include "OfficeUtilsUnit.h"

#include "platform/os/Exceptions.h"

#include <QFileInfo>

#include <algorithm>

namespace velmor {

namespace {

const QString kAttention = QStringLiteral("[ ? ]");
// Writer's background of a value that needs the reader's attention.
constexpr int kAttentionBackColor = 16724838;

QVariant propertyValue(const TPropertyArray& properties, const QString& name)
{
    for (const TPropertyValue& p : properties)
        if (p.Name == name)
            return p.Value;
    return QVariant();
}

// The first place from `from` on where the marker stands whole: no digit
// follows it ("##_1" is not found in "##_12").
std::optional<office::TextDocument::Range> findMarker(const office::TextDocument& doc, const QString& marker, int from,
                                                      Qt::CaseSensitivity cs)
{
    const QString text = doc.text();
    // A match followed by a digit is passed over and the search resumes one character further: in
    // "##_12 ##_1" the match at 0 fails and the one at 6 counts. The end is tested before the
    // character is read, since a marker may close the text.
    for (auto found = doc.find(marker, from, cs); found; found = doc.find(marker, found->start + 1, cs))
        if (found->end >= text.size() || !text[found->end].isDigit())
            return found;
    return std::nullopt;
}

// The element [row][col] of a table value; a short row gives nothing.
QVariant element(const QVariantList& rows, int row, int col)
{
    const QVariantList cells = rows[row].toList();
    return col < cells.size() ? cells[col] : QVariant();
}

// The first row sets the width: rows of 3, 2 and 4 values count as 3 columns, so the second row is
// filled up with an empty value and the fourth value of the last one is dropped.
int columnCount(const QVariantList& rows)
{
    return rows.isEmpty() ? 0 : int(rows.first().toList().size());
}

} // namespace

// ---- TCustomTextDocument ----

TCustomTextDocument::TCustomTextDocument(int kind, const TOfficeSettings& settings)
    : TCustomOfficeDocument(kind, settings)
{
}

TCustomTextDocument::~TCustomTextDocument() = default;

bool TCustomTextDocument::HasDocument() const
{
    return m_document != nullptr;
}

bool TCustomTextDocument::GetVisible() const
{
    return HasDocument() && m_shown;
}

office::TextFormat TCustomTextDocument::Format() const
{
    return Kind() == okMSWord ? office::TextFormat::Docx : office::TextFormat::Odt;
}

office::TextDocument& TCustomTextDocument::Doc() const
{
    if (!m_document)
        throw os::Exception(QStringLiteral("Документ не открыт."));
    return *m_document;
}

void TCustomTextDocument::Attach(std::shared_ptr<office::TextDocument> document)
{
    m_document = std::move(document);
    m_selection = {};
    m_buffer = {};
    TraceText(m_document);
}

void TCustomTextDocument::Load(const QString& fileName, bool asTemplate)
{
    // Read first, closed after: if reading throws, the open document stays. Close also clears
    // m_fileName, so Open has to set the name after this call.
    auto document = Environment().ReadTextDocument(fileName, *this, asTemplate);
    Close();
    Attach(std::move(document));
}

void TCustomTextDocument::NewFromTemplate(const QString& fileName)
{
    TCallTrace trace(this, "NewFromTemplate", {fileName});
    if (fileName.isEmpty()) {
        Close();
        Attach(office::TextDocument::blank(Format()));
    } else {
        Load(fileName, true);
    }
    // The new document has no file yet; while the name is empty, Save ends in ThrowNotSaved.
    m_fileName.clear();
}

void TCustomTextDocument::Close()
{
    TCallTrace trace(this, "Close");
    m_document.reset();
    m_selection = {};
    m_buffer = {};
    m_fileName.clear();
}

void TCustomTextDocument::Show()
{
    TCallTrace trace(this, "Show");
    if (!HasDocument())
        return;
    Environment().ShowDocument(*this);
    m_shown = true;
}

void TCustomTextDocument::Save()
{
    TCallTrace trace(this, "Save");
    // Called for its exception alone, so a missing document is reported before a missing name.
    Doc();
    if (m_fileName.isEmpty())
        ThrowNotSaved();
    SaveAs(m_fileName);
}

// The format follows the name: .docx or .odt.
void TCustomTextDocument::SaveAs(const QString& fileName)
{
    TCallTrace trace(this, "SaveAs", {fileName});
    // The suffix alone decides, in upper or lower case and whatever the profile: TMSWord can write
    // .odt as well. A name without a suffix is refused.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    office::TextFormat format = office::TextFormat::Docx;
    if (suffix == u"docx")
        format = office::TextFormat::Docx;
    else if (suffix == u"odt")
        format = office::TextFormat::Odt;
    else
        throw os::Exception(QStringLiteral("Не поддерживаемый формат документа: ") +
                            (suffix.isEmpty() ? QString() : u'.' + suffix));
    // The name changes after the write, so a write that throws leaves the old one.
    Environment().WriteTextDocument(Doc(), fileName, format, *this);
    // Word's document takes the new name; Writer's keeps its own.
    if (Kind() == okMSWord)
        m_fileName = fileName;
}

// Rounds half to even: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. Doubling the
// remainder avoids fractions, and the 64-bit product cannot overflow for int counts. With nothing
// to count the answer is 100.
int TCustomTextDocument::RoundedPercent(int count, int total)
{
    if (total <= 0)
        return 100;
    const qint64 n = qint64(count) * 100;
    qint64 q = n / total;
    const qint64 twice = 2 * (n % total);
    if (twice > total || (twice == total && q % 2 != 0))
        ++q;
    return int(q);
}

// ---- TMSWord ----

TMSWord::TMSWord(const TOfficeSettings& settings) : TCustomTextDocument(okMSWord, settings)
{
    if (!Environment().CanCreate(okMSWord))
        throw os::Exception(QStringLiteral("Word не найден"));
}

TMSWord::~TMSWord() = default;

bool TMSWord::IsInstalled()
{
    return OfficeEnvironment().IsInstalled(okMSWord);
}

void TMSWord::Open(const QString& fileName)
{
    TCallTrace trace(this, "Open", {fileName});
    const int kind = DocumentKindOfFile(fileName);
    if (kind == okMSExcel || kind == okOOCalc)
        throw os::Exception(QStringLiteral("Файл «%1» не является текстовым документом.")
                                .arg(QFileInfo(fileName).fileName()));
    Load(fileName, false);
    m_fileName = fileName;
}

bool TMSWord::FindAndReplace(const QString& search, const QString& replacement)
{
    TCallTrace trace(this, "FindAndReplace", {search, replacement});
    office::TextDocument& doc = Doc();
    // The search goes on behind the selection and then once more from the start, so repeated calls
    // walk through the matches. A replacement containing the search text would be found again, and
    // a loop waiting for false would not end.
    auto found = doc.find(search, m_selection.end, Qt::CaseInsensitive);
    if (!found)
        found = doc.find(search, 0, Qt::CaseInsensitive);
    if (!found)
        return false;
    ReplaceFound(*found, replacement);
    return true;
}

bool TMSWord::FindMarkerAndReplace(const QString& marker, const QString& replacement)
{
    const office::TextDocument& doc = Doc();
    auto found = findMarker(doc, marker, m_selection.end, Qt::CaseInsensitive);
    if (!found)
        found = findMarker(doc, marker, 0, Qt::CaseInsensitive);
    if (!found)
        return false;
    ReplaceFound(*found, replacement);
    return true;
}

void TMSWord::ReplaceFound(const office::TextDocument::Range& found, const QString& replacement)
{
    office::TextDocument& doc = Doc();
    m_selection = found;
    QString text = replacement;
    const bool mark = text.contains(kAttention);
    // The mark is turned into a highlight and taken out of the text: "12 [ ? ]" is written as "12
    // ". A text of nothing but the mark keeps it, as there would be nothing left to highlight.
    if (mark) {
        text.remove(kAttention);
        if (text.isEmpty())
            text = kAttention;
    }
    // Equal text is left as it stands; PutAtMarker uses that to select the marker by replacing it
    // with itself. After a replacement the selection must be the returned range, since the
    // highlight is laid over it and the next search starts at its end.
    if (text != doc.text().mid(found.start, found.length()))
        m_selection = doc.replace(found, text);
    if (mark)
        doc.highlight(m_selection);
}

bool TMSWord::PutAtMarker(const QString& marker, const QVariant& value, bool byCells,
                          const TOfficeProgressEvent& progress, quint8 insertMode)
{
    TCallTrace trace(this, "PutAtMarker", {marker, value, byCells, int(insertMode)});
    if (!IsTableValue(value)) {
        const bool found = FindMarkerAndReplace(marker, ValueText(value));
        if (progress)
            progress(*this, 100);
        return found;
    }
    const QVariantList rows = TableRows(value, false);
    if (!FindMarkerAndReplace(marker, marker))
        return false;
    office::TextDocument& doc = Doc();
    const int rowCount = int(rows.size());
    const int colCount = columnCount(rows);
    // An empty table gives 0: the loops below do not run, the marker stays and the result is true.
    const int total = rowCount * colCount;
    // Word cannot add rows to, or move to the next cell of, a table that
    // is not there; nothing is written then.
    if (total > 1 && !doc.inTable(m_selection.start))
        throw os::Exception(
            QStringLiteral("Метка «%1» стоит не в таблице: значения таблицы некуда поместить.")
                .arg(marker));
    // The rows are made before the first value is written, since the results of cellBelow and
    // nextCell are dereferenced below without a test. They go in under the marker, so its offsets
    // still hold.
    if (rowCount > 1) {
        const office::TextDocument::Range at = m_selection;
        doc.insertRowsBelow(m_selection.start, rowCount - 1);
        m_selection = at;
    }
    // Each row of the value that fits in the marker's row starts below the
    // marker's cell: a table with more columns than the value (a column for
    // signatures) keeps them; a wider value goes on cell by cell.
    const int markerColumn = doc.cellColumn(m_selection.start) + colCount <= doc.rowCells(m_selection.start)
                                 ? doc.cellColumn(m_selection.start)
                                 : -1;
    int count = 0;
    // A marker in the second of four cells takes a value of three columns, as 1 + 3 <= 4, and each
    // further row starts below the marker. Four columns would not fit; nextCell then runs on from
    // cell to cell.
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < colCount; ++c) {
            m_selection = doc.replace(m_selection, ValueText(element(rows, r, c)));
            ++count;
            if (count < total)
                m_selection = c + 1 == colCount && markerColumn >= 0 ? *doc.cellBelow(m_selection.start, markerColumn)
                                                                     : *doc.nextCell(m_selection.start);
            if (progress)
                progress(*this, RoundedPercent(count, total));
        }
    }
    return true;
}

// The block from the first marker through the second is repeated behind
// it; the markers go before the copy is made when asked to.
void TMSWord::CopyMarkedRange(const QString& marker, bool deleteMarkers)
{
    TCallTrace trace(this, "CopyMarkedRange", {marker, deleteMarkers});
    // The first marker goes whatever deleteMarkers says, and is gone even if no second one is
    // found. The next search starts behind it and may wrap to the top, hence the min and max
    // below.
    if (!FindAndReplace(marker, QString()))
        return;
    const int start = m_selection.start;
    // With the markers kept, the second is replaced by itself, so it lies in the copied range and
    // is repeated with the block.
    if (!FindAndReplace(marker, deleteMarkers ? QString() : marker))
        return;
    m_selection = {std::min(start, m_selection.start), std::max(start, m_selection.end)};
    m_buffer = Doc().copyBlocks(m_selection);
    Doc().pasteBlocks(m_buffer, m_selection.end);
    m_selection = {start, start};
}

// ---- TOOWord ----

TOOWord::TOOWord(const TOfficeSettings& settings) : TCustomTextDocument(okOOWriter, settings)
{
    if (!Environment().CanCreate(okOOWriter))
        throw os::Exception(QStringLiteral("Excel не найден"));
}

TOOWord::~TOOWord() = default;

bool TOOWord::IsInstalled()
{
    return OfficeEnvironment().IsInstalled(okOOWriter);
}

// Spreadsheet files load nothing, silently.
void TOOWord::Open(const QString& fileName)
{
    TCallTrace trace(this, "Open", {fileName});
    const int kind = DocumentKindOfFile(fileName);
    if (kind == okMSExcel || kind == okOOCalc)
        return;
    Load(fileName, false);
    m_fileName = fileName;
}

// The commands act on m_selection, which serves as the cursor, and answer false when they cannot
// be carried out. Their order matters to callers: BackColor needs the selection that InsertText
// then collapses.
bool TOOWord::Dispatch(const QString& command, const TPropertyArray& properties)
{
    office::TextDocument& doc = Doc();
    if (command == u".uno:GoToStartOfDoc") {
        m_selection = {};
        return true;
    }
    if (command == u".uno:InsertText") {
        // Typing replaces the selection and leaves the cursor behind the text.
        const office::TextDocument::Range inserted =
            doc.replace(m_selection, propertyValue(properties, QStringLiteral("Text")).toString());
        m_selection = {inserted.end, inserted.end};
        return true;
    }
    if (command == u".uno:JumpToNextCell") {
        const auto next = doc.nextCell(m_selection.start);
        // The selection stays put when there is no further cell. Otherwise it takes the range
        // nextCell gives, which a following InsertText replaces.
        if (!next)
            return false;
        m_selection = *next;
        return true;
    }
    if (command == u".uno:BackColor") {
        bool ok = false;
        const uint color = propertyValue(properties, QStringLiteral("BackColor")).toUInt(&ok);
        if (!ok)
            return false;
        doc.setBackground(m_selection, QRgb(color));
        return true;
    }
    if (command == u".uno:Copy") {
        if (m_selection.length() == 0)
            return false;
        m_buffer = doc.copyBlocks(m_selection);
        return true;
    }
    if (command == u".uno:Paste")
        return doc.pasteBlocks(m_buffer, m_selection.start);
    return false;
}

bool TOOWord::PutAtMarker(const QString& marker, const QVariant& value, bool byCells,
                          const TOfficeProgressEvent& progress, quint8 insertMode)
{
    TCallTrace trace(this, "PutAtMarker", {marker, value, byCells, int(insertMode)});
    const QVariantList rows = IsTableValue(value) ? TableRows(value, false) : QVariantList();
    // Searches from the top and minds the case, where Word goes on behind the selection and
    // ignores case. A missing marker returns without a progress call.
    const auto found = findMarker(Doc(), marker, 0, Qt::CaseSensitive);
    if (!found)
        return false;
    m_selection = *found;
    const QString insertText = QStringLiteral(".uno:InsertText");
    if (IsTableValue(value)) {
        const int total = int(rows.size()) * columnCount(rows);
        // Each row of the value that fits in the marker's row starts below
        // the marker's cell: a table with more columns than the value keeps
        // the others empty; a wider value goes on cell by cell.
        const int markerColumn =
            Doc().cellColumn(m_selection.start) + columnCount(rows) <= Doc().rowCells(m_selection.start)
                ? Doc().cellColumn(m_selection.start)
                : -1;
        // After the first refused command ok stays false and nothing more is written, but the loop
        // runs on so that progress still reaches 100.
        bool ok = true;
        int count = 0;
        for (int r = 0; r < int(rows.size()); ++r) {
            for (int c = 0; c < columnCount(rows); ++c) {
                QString text = ValueText(element(rows, r, c));
                if (text.isEmpty())
                    text = QStringLiteral(" ");
                if (ok)
                    ok = ExecuteDispatch(insertText, MakePropertyArray({QStringLiteral("Text"), text}));
                ++count;
                if (progress)
                    progress(*this, RoundedPercent(count, total));
                if (count < total && ok && c + 1 == columnCount(rows) && markerColumn >= 0)
                    m_selection = *Doc().cellBelow(m_selection.start, markerColumn);
                else if (count < total && ok)
                    ok = ExecuteDispatch(QStringLiteral(".uno:JumpToNextCell"));
            }
        }
        return ok;
    }
    const QString text = ValueText(value);
    bool ok = true;
    // The background is laid on first, while the marker is still selected; InsertText leaves an
    // empty selection behind the text. The colour equals 0xFF3366, the Calc profile's, and the
    // mark stays in the text, unlike in Word. If the command fails, the marker is left unreplaced.
    if (text.contains(kAttention))
        ok = ExecuteDispatch(QStringLiteral(".uno:BackColor"),
                             MakePropertyArray({QStringLiteral("BackColor"), kAttentionBackColor}));
    if (ok)
        ok = ExecuteDispatch(insertText, MakePropertyArray({QStringLiteral("Text"), text}));
    if (progress)
        progress(*this, 100);
    return ok;
}

// The block from the first marker through the second is repeated behind
// it; the first marker goes before the copy, the second after the paste.
void TOOWord::CopyMarkedRange(const QString& marker, bool deleteMarkers)
{
    TCallTrace trace(this, "CopyMarkedRange", {marker, deleteMarkers});
    ExecuteDispatch(QStringLiteral(".uno:GoToStartOfDoc"));
    office::TextDocument& doc = Doc();
    const auto first = doc.find(marker, 0, Qt::CaseSensitive);
    if (!first)
        return;
    // Both markers are found before anything changes, so a lone marker leaves the document as it
    // was.
    auto second = doc.find(marker, first->end, Qt::CaseSensitive);
    if (!second)
        return;
    doc.replace(*first, QString());
    // Taking out the first marker moves the second forward by its length: with 4 characters at 10
    // and at 50, the second now stands at 46 to 50, and the block runs from 10 to 50.
    second = office::TextDocument::Range{second->start - first->length(),
                                         second->end - first->length()};
    m_selection = {first->start, second->end};
    ExecuteDispatch(QStringLiteral(".uno:Copy"));
    // Paste uses the start of the selection, so the cursor is set behind the block; otherwise the
    // copy would land before it.
    m_selection = {second->end, second->end};
    ExecuteDispatch(QStringLiteral(".uno:Paste"));
    // The paste lies behind the second marker, so its offsets still hold. The copy was taken
    // earlier, with that marker inside its range.
    if (deleteMarkers)
        doc.replace(*second, QString());
}

} // namespace velmor
