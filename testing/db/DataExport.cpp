// Exports of a result table: to the office programs, to HTML and to text.

#include "Data.h"

#include "OfficeExport.h"
#include "common/mDialogs.h"
#include "platform/os/DataFiles.h"
#include "platform/os/Cp1251.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Prompts.h"
#include "platform/os/Shell.h"

#include <QDir>
#include <QSaveFile>

namespace {

// Word tables end at 63 columns.
constexpr int MaxWordColumns = 63;

// Copies the whole grid, row 0 with its column captions included, so the captions in the grid at
// the moment of the call are the ones the office program gets.
TOfficeTable officeTable(const TStringGrid& grid, const QStringList& titleLines, bool verticalHeaders)
{
    TOfficeTable table;
    table.TitleLines = titleLines;
    table.VerticalHeaders = verticalHeaders;
    for (int r = 0; r < grid.RowCount(); ++r)
        table.Rows.append(grid.Row(r));
    return table;
}

// Cell texts are data: they must not turn into markup. A character that the
// file's code page lacks goes as a character reference.
QString htmlText(const QString& text)
{
    // Works character by character, so an ampersand that is already in the text is escaped once
    // and the inserted entities are never escaped again: "a<b&c" becomes "a&lt;b&amp;c".
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'&': result += QStringLiteral("&amp;"); break;
        case u'<': result += QStringLiteral("&lt;"); break;
        case u'>': result += QStringLiteral("&gt;"); break;
        case u'"': result += QStringLiteral("&quot;"); break;
        default:
            // A negative code means that Windows-1251 has no such character. A Greek small alpha
            // (U+03B1), for example, is written as &#945;, which is plain ASCII and survives the
            // later conversion in saveLines.
            if (os::charToCp1251(ch) < 0)
                result += QStringLiteral("&#%1;").arg(ch.unicode());
            else
                result += ch;
        }
    }
    return result;
}

// The lines as the Windows programs saved them: ANSI, each line ended by CR LF.
void saveLines(const QStringList& lines, const QString& fileName)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += os::toCp1251(line) + "\r\n";
    // QSaveFile replaces the target only in commit, so a failed or short write leaves an earlier
    // file of that name as it was.
    QSaveFile file(fileName);
    if (!os::openDataFile(file, QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw os::Exception(QStringLiteral("Не удается записать файл \"%1\".\r%2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

// The callers take an empty name as "no file chosen" and end without writing or showing anything.
QString askFileName(const QString& caption, const QString& filter, const QString& suffix)
{
    os::FileRequest request;
    request.caption = caption;
    request.filter = filter;
    request.defaultSuffix = suffix;
    return os::prompts().saveFile(request);
}

} // namespace

// Puts the long captions into row 0, runs the exporter on the grid and then resets the headings.
// Without a grid nothing happens; without ColumnCaptions the headings stay untouched before and
// after.
void TdmStat::RunGridExport(TGridExporter Exporter)
{
    if (!ExportGrid)
        return;
    TStringGrid& grid = *ExportGrid;
    const QStringList captions = ColumnCaptions ? *ColumnCaptions : QStringList();
    // Column 0 keeps its heading: caption 0 goes to column 1, caption 1 to column 2.
    for (int i = 0; i < captions.size(); ++i)
        grid.SetCell(i + 1, 0, captions.at(i));
    // The grid shows the short captions again, also after a failed export.
    struct Restore
    {
        TStringGrid& grid;
        int count;
        ~Restore()
        {
            // The short captions are rebuilt from the column number, not remembered: after three
            // long captions, columns 1 to 3 read Т1, Т2 and Т3. A grid with other headings would
            // lose them here.
            for (int i = 1; i <= count; ++i)
                grid.SetCell(i, 0, QStringLiteral("Т%1").arg(i));
        }
    } restore{grid, static_cast<int>(captions.size())};
    (this->*Exporter)(grid);
}

void TdmStat::MicrosoftExcel1Click()
{
    RunGridExport(&TdmStat::ExportGridToExcel);
}

void TdmStat::MicrosoftWord1Click()
{
    RunGridExport(&TdmStat::ExportGridToWord);
}

void TdmStat::Html1Click()
{
    RunGridExport(&TdmStat::ExportGridToHtml);
}

void TdmStat::N1Click()
{
    RunGridExport(&TdmStat::ExportGridToText);
}

void TdmStat::ExportGridToExcel(TStringGrid& Grid)
{
    const auto office = CreateOfficeExport();
    if (!office->ShowSpreadsheet(officeTable(Grid, TitleLines, VerticalHeaders)))
        Err(dmstat::ExcelFailedText);
}

void TdmStat::ExportGridToWord(TStringGrid& Grid)
{
    // Checked before the office program is involved: 63 columns pass, 64 give the message and no
    // document.
    if (Grid.ColCount() > MaxWordColumns) {
        Err(dmstat::TooManyColumnsText.arg(MaxWordColumns));
        return;
    }
    const auto office = CreateOfficeExport();
    // Headers are requested vertical here whatever VerticalHeaders says; that setting reaches only
    // the spreadsheet export.
    if (!office->ShowTextTable(officeTable(Grid, TitleLines, true)))
        Err(dmstat::WordFailedText);
}

void TdmStat::ExportGridToHtml(TStringGrid& Grid)
{
    const QString fileName = askFileName(QStringLiteral("Экспорт в HTML"),
                                         QStringLiteral("HTML документы (*.htm *.html);;Все файлы (*)"),
                                         QStringLiteral("htm"));
    if (fileName.isEmpty())
        return;
    // The file keeps its Windows-1251 bytes and says so: a browser that
    // guesses the code page shows the Cyrillic garbled.
    const QString charset = QStringLiteral("<meta charset=\"windows-1251\">");
    QStringList lines{QStringLiteral("<html>")};
    // Both branches must write the charset. The first title line goes into the head, the others
    // follow as lines above the table.
    if (!TitleLines.isEmpty()) {
        lines << QStringLiteral("<head>") + charset + htmlText(TitleLines.first()) + QStringLiteral("</head>");
        for (int i = 1; i < TitleLines.size(); ++i)
            lines << QStringLiteral("<br>") + htmlText(TitleLines.at(i));
    } else {
        lines << QStringLiteral("<head>") + charset + QStringLiteral("</head>");
    }
    lines << QStringLiteral("<table border=1>");
    for (int r = 0; r < Grid.RowCount(); ++r) {
        lines << QStringLiteral("  <tr>");
        for (int c = 0; c < Grid.ColCount(); ++c) {
            const QString cell = Grid.Cell(c, r);
            // Column 0 keeps the default alignment, the others are centred. The &nbsp; for an
            // empty cell bypasses htmlText, which would turn its ampersand into visible text.
            lines << QStringLiteral("   <td") + (c > 0 ? QStringLiteral(" align=center") : QString()) + u'>'
                         + (cell.isEmpty() ? QStringLiteral("&nbsp;") : htmlText(cell)) + QStringLiteral("</td>");
        }
        lines << QStringLiteral("  </tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("</html>");
    // A failed save throws, so the document is opened only once it is completely written.
    saveLines(lines, fileName);
    os::openSavedDocument(fileName);
}

void TdmStat::ExportGridToText(TStringGrid& Grid)
{
    const QString fileName = askFileName(QStringLiteral("Экспорт в текст"),
                                         QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"), QStringLiteral("txt"));
    if (fileName.isEmpty())
        return;
    QStringList lines = TitleLines;
    for (int r = 0; r < Grid.RowCount(); ++r)
        lines << Grid.Row(r).join(u'\t');
    saveLines(lines, fileName);
    os::openSavedDocument(fileName);
}

// Column counts from 1 and must lie within 1 to 702, since at most two letters are made. Column 26
// gives n = 25 and "Z"; column 28 gives n = 27, so 27 / 26 = 1 is "A" and 27 % 26 = 1 is "B":
// "AB". Column 702 is "ZZ".
void TdmStat::ExcelColumnName(int Column, QString& Name)
{
    const int n = Column - 1;
    Name.clear();
    if (n / 26 > 0)
        Name += QChar(u'A' + n / 26 - 1);
    Name += QChar(u'A' + n % 26);
}

QString TdmStat::ExcelColumnName(int Column)
{
    QString name;
    ExcelColumnName(Column, name);
    return name;
}
