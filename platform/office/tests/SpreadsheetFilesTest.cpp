/*
 * Checks the spreadsheet readers and writers from both sides: what is written must read back, and
 * what cannot be read must end in a FileError with a useful message. A workbook built in memory is
 * written, read and compared in .xlsx and .ods through one parametrised suite, with LibreOffice as
 * an outside judge where it is installed. The later tests put together small packages by hand to
 * reach repeats, limits and damage that the writers would not produce. The rest covers the texts
 * and number formats of .ods, broken .xls files, long sheet names and the choice of format by
 * extension.
 */
#include "platform/office/SpreadsheetFiles.h"
#include "platform/office/TextDocument.h"
#include "platform/zip/ZipArchive.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

using namespace office;

namespace {

// A workbook that uses every attribute the model has.
Workbook everything()
{
    Workbook wb;
    wb.defaultFontName = QStringLiteral("Liberation Sans");
    wb.defaultFontSize = 11;
    wb.insertSheet(1, QStringLiteral("Ведомость"));
    wb.insertSheet(2, QStringLiteral("Итоги 2026"));
    // Not the first sheet, so the number itself has to travel through the file.
    wb.activeSheet = 2;
    Sheet& s = wb.sheet(1);
    s.setValue(1, 1, QStringLiteral("Класс 5 «А»"));
    s.setValue(2, 1, 42.5);
    s.setValue(3, 1, -7);
    s.setValue(4, 1, true);
    // Leading, trailing and doubled spaces and a line break are what XML programs tend to trim or
    // fold, so the text carries them all.
    s.setValue(5, 1, QStringLiteral("  две\nстроки "));
    s.setValue(1, 2, QDate(2026, 9, 1));
    // The seconds are not zero, so a writer that rounds to minutes would be caught.
    s.setValue(2, 2, QDateTime(QDate(2026, 12, 14), QTime(8, 30, 15)));
    s.setValue(3, 2, QTime(13, 45, 0));
    // The results are handed over by the caller. This one is the true sum of B1 and C1: 42.5 +
    // (-7) = 35.5.
    s.setFormula(1, 3, QStringLiteral("=SUM(B1:C1)"), 35.5);
    // The comma inside the quoted text and the space in the quoted sheet name are traps for code
    // that rewrites separators and references between the two file formats.
    s.setFormula(2, 3, QStringLiteral("=IF(D1,\"да, верно\",'Итоги 2026'!A1)"),
                 QStringLiteral("да, верно"));
    // LOG10 also reads as a cell address, column LOG and row 10, so a translator of references has
    // to tell a function name from a cell. $A$1 adds an absolute reference.
    s.setFormula(3, 3, QStringLiteral("=LOG10(B1)*$A$1"), 1.5);
    // H40 lies far from the other values and leaves a long run of empty rows and cells, which the
    // file has to keep without moving this one.
    s.setValue(8, 40, QStringLiteral("далеко"));
    s.merge(CellRange(1, 5, 3, 6));
    s.setValue(1, 5, QStringLiteral("Заголовок"));
    // One merge spans columns and rows, A5 to C6, and this one only rows, E8 to E9, so swapped
    // coordinates would show.
    s.merge(CellRange(5, 8, 5, 9));
    s.setRowHeight(1, 1200);
    s.setRowHeight(40, 555);
    s.setColumnWidth(1, 4000);
    // Column 12 is to the right of the last cell with content, H40, so its width has no cell to
    // hang on. The comparison below walks 20 columns to reach it.
    s.setColumnWidth(12, 2500);
    s.setRowBreak(20, true);
    s.setRowBreak(35, true);

    wb.changeFormat(s, CellRange(1, 1, 1, 1), [](CellFormat& f) {
        f.fontName = QStringLiteral("DejaVu Serif");
        f.fontSize = 14;
        f.bold = true;
        f.italic = true;
        f.strikeThrough = true;
        f.color = QColor(0x1F, 0x4E, 0x79);
        f.fillColor = QColor(0xFF, 0xF2, 0xCC);
        f.hAlign = HAlign::Center;
        f.vAlign = VAlign::Center;
        f.wrap = true;
        // No two sides share both width and colour, so a border that lands on the wrong side is
        // noticed.
        f.left = {26, QColor(0xFF, 0, 0)};
        f.top = {53, Qt::black};
        f.right = {79, QColor(0, 0x80, 0)};
        f.bottom = {26, Qt::blue};
    });
    wb.changeFormat(s, CellRange(2, 1, 2, 1),
                    [](CellFormat& f) { f.numberFormat = QStringLiteral("#,##0.00"); });
    wb.changeFormat(s, CellRange(1, 2, 1, 2),
                    [](CellFormat& f) { f.numberFormat = QStringLiteral("DD.MM.YYYY"); });
    wb.changeFormat(s, CellRange(2, 2, 2, 2),
                    [](CellFormat& f) { f.numberFormat = QStringLiteral("DD.MM.YYYY HH:MM:SS"); });
    wb.changeFormat(s, CellRange(3, 2, 3, 2),
                    [](CellFormat& f) { f.numberFormat = QStringLiteral("HH:MM"); });
    // A cell holds one horizontal and one vertical alignment, so the remaining values of both are
    // spread over several cells.
    wb.changeFormat(s, CellRange(4, 1, 4, 1), [](CellFormat& f) { f.hAlign = HAlign::Right; });
    wb.changeFormat(s, CellRange(5, 1, 5, 1), [](CellFormat& f) {
        f.hAlign = HAlign::Block;
        f.vAlign = VAlign::Top;
    });
    wb.changeFormat(s, CellRange(1, 3, 1, 3), [](CellFormat& f) {
        f.hAlign = HAlign::Left;
        f.vAlign = VAlign::Bottom;
    });
    wb.changeFormat(s, CellRange(2, 3, 2, 3), [](CellFormat& f) { f.hAlign = HAlign::Repeat; });
    // Formatted cells without content are kept too.
    wb.changeFormat(s, CellRange(2, 10, 4, 11), [](CellFormat& f) { f.bottom = {26, Qt::black}; });

    Sheet& t = wb.sheet(2);
    t.setValue(1, 1, QStringLiteral("Всего"));
    // A very small and a twelve-digit number: text with too few digits, or a lost exponent, would
    // change them, and the comparison is exact.
    t.setValue(2, 1, 1e-9);
    t.setValue(3, 1, 123456789012.0);
    return wb;
}

// Works on a copy and orders it by row, then by column of the top left corner, because a file need
// not list merges in the order in which they were made.
std::vector<CellRange> sortedMerges(const Sheet& s)
{
    std::vector<CellRange> m = s.merges();
    std::sort(m.begin(), m.end(), [](const CellRange& a, const CellRange& b) {
        return std::tie(a.row1, a.col1) < std::tie(b.row1, b.col1);
    });
    return m;
}

// The sides are not interchangeable: a is the workbook that was written and b the one read back. A
// formula in a must arrive in b without a result, whatever result a had.
void expectSame(const Workbook& a, const Workbook& b)
{
    EXPECT_EQ(a.defaultFontName, b.defaultFontName);
    EXPECT_EQ(a.defaultFontSize, b.defaultFontSize);
    EXPECT_EQ(a.activeSheet, b.activeSheet);
    // Stops the comparison here when the counts differ, since the loop takes the same sheet number
    // from both. It leaves only this function; the calling test goes on.
    ASSERT_EQ(a.sheetCount(), b.sheetCount());
    for (int i = 1; i <= a.sheetCount(); ++i) {
        const Sheet& x = a.sheet(i);
        const Sheet& y = b.sheet(i);
        SCOPED_TRACE(x.name().toStdString());
        EXPECT_EQ(x.name(), y.name());
        EXPECT_EQ(x.usedRows(), y.usedRows());
        EXPECT_EQ(x.usedColumns(), y.usedColumns());
        for (int r = 1; r <= x.usedRows(); ++r) {
            EXPECT_EQ(x.rowHeight(r), y.rowHeight(r)) << "row " << r;
            EXPECT_EQ(x.hasRowBreak(r), y.hasRowBreak(r)) << "row " << r;
            for (int c = 1; c <= x.usedColumns(); ++c) {
                SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
                const Cell* p = x.cell(c, r);
                const Cell* q = y.cell(c, r);
                // A cell that is absent stands for an empty one with default formatting, so it
                // does not matter whether one side stores such a cell and the other leaves it out.
                const Cell none;
                const Cell& u = p ? *p : none;
                const Cell& v = q ? *q : none;
                EXPECT_EQ(u.formula, v.formula);
                if (!u.formula.isEmpty()) {
                    // A formula goes without its result, to be computed
                    // when the file is opened.
                    EXPECT_FALSE(v.value.isValid()) << v.value.toString().toStdString();
                    continue;
                }
                EXPECT_EQ(u.value, v.value) << u.value.toString().toStdString() << " / "
                                            << v.value.toString().toStdString();
                // Checked apart from the value, because QVariant treats equal numbers of different
                // types as equal.
                EXPECT_EQ(u.value.typeId(), v.value.typeId());
                EXPECT_EQ(u.shownText, v.shownText);
                // A cell holds only a key to its format, and each workbook numbers formats by
                // itself. Both keys are therefore resolved in their own workbook and the formats
                // themselves compared.
                EXPECT_TRUE(a.format(u.format) == b.format(v.format));
            }
        }
        // A fixed range in place of usedColumns, as a width can be set on a column without cells.
        for (int c = 1; c <= 20; ++c)
            EXPECT_EQ(x.columnWidth(c), y.columnWidth(c)) << "column " << c;
        EXPECT_EQ(sortedMerges(x), sortedMerges(y));
    }
}

// The parameter of the suite: name becomes part of the test's name, so it must be made of
// characters googletest accepts there, suffix is the file extension without the dot, and format is
// what the reader and writer are told.
struct Format
{
    const char* name;
    const char* suffix;
    FileFormat format;
};

class SpreadsheetFile : public testing::TestWithParam<Format>
{
protected:
    // Adds the extension of the format under test, so one test body serves both formats.
    QString path(const QString& base) const
    {
        return dir.filePath(base + QStringLiteral(".") + QString::fromLatin1(GetParam().suffix));
    }
    QTemporaryDir dir;
};

// A first round trip shows that the reader understands the writer. The second, made from the
// workbook that was read, shows that nothing is lost only on the way back out.
TEST_P(SpreadsheetFile, EveryModelAttributeSurvivesWritingAndReading)
{
    const Workbook wb = everything();
    const QString file = path(QStringLiteral("книга"));
    writeWorkbook(wb, file, GetParam().format);
    // Nothing but the file itself stays in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    const std::unique_ptr<Workbook> back = readWorkbook(file, GetParam().format);
    expectSame(wb, *back);
    // And once more: what was read writes the same workbook.
    writeWorkbook(*back, file, GetParam().format);
    // Still compared with the original workbook and not with the first copy, so small losses
    // cannot add up unnoticed over two passes.
    expectSame(wb, *readWorkbook(file, GetParam().format));
}

// The test of the written file against a program that is not ours: our reader and writer could
// share one mistake and still agree with each other.
TEST_P(SpreadsheetFile, LibreOfficeConvertsTheWrittenFileToPdf)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    const QString file = path(QStringLiteral("book"));
    writeWorkbook(everything(), file, GetParam().format);
    // A profile folder of its own keeps the run apart from the user's settings and from a
    // LibreOffice that is already open.
    QTemporaryDir profile;
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), file});
    // The limit is in milliseconds: two minutes, which leaves room for a first start with an empty
    // profile.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // QFileInfo gives size 0 for a file that does not exist, so this catches both a missing and an
    // empty PDF.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("book.pdf"))).size(), 0);
}

// A formula whose result went stale when the cells around it were filled (a
// template's count under its list) is computed when LibreOffice opens the
// written file; a reader of ours names it as a formula without a result. A
// formula of constants keeps its result.
TEST_P(SpreadsheetFile, FormulasAreComputedWhenTheWrittenFileIsOpened)
{
    Workbook wb;
    // insertSheet returns the number of the new sheet, which goes straight into sheet().
    Sheet& s = wb.sheet(wb.insertSheet(1, QStringLiteral("Список")));
    for (int r = 1; r <= 8; ++r)
        s.setValue(1, r, double(r));
    // The stale case: the stored result is 0, while A1:A8 holds eight numbers.
    s.setFormula(1, 10, QStringLiteral("=COUNT(A1:A8)"), 0.0);
    s.setFormula(2, 10, QStringLiteral("=\"Всего: \"&COUNT(A1:A8)"), QStringLiteral("Всего: 0"));
    // The only "A1" stands inside quotes, so the formula depends on no cell. A check that looked
    // for references without regard to quotes would throw away a result that is still right.
    s.setFormula(3, 10, QStringLiteral("=\"A1 \"&ABS(-3)"), QStringLiteral("A1 3"));
    const QString file = path(QStringLiteral("count"));
    writeWorkbook(wb, file, GetParam().format);
    const std::unique_ptr<Workbook> back = readWorkbook(file, GetParam().format);
    // Column first again: A10 and B10 come back without results, and C10 is not listed.
    EXPECT_EQ(back->sheet(1).formulasWithoutResult(), (std::vector<CellRef>{{1, 10}, {2, 10}}));
    EXPECT_EQ(back->sheet(1).value(3, 10), QVariant(QStringLiteral("A1 3")));

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    QTemporaryDir profile;
    QProcess p;
    // 44 and 34 are the character codes of the comma that parts the fields and of the quote around
    // texts. The output is decoded as UTF-8 below, which the Cyrillic text needs.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                      dir.path(), file});
    ASSERT_TRUE(p.waitForFinished(120000));
    QFile csv(dir.filePath(QStringLiteral("count.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
    ASSERT_GE(lines.size(), 10);
    // All three fields come from LibreOffice's own reading: the count is now 8 and not the 0 that
    // was stored. Trimming drops a carriage return if the line ends with one.
    EXPECT_EQ(lines[9].trimmed(), QStringLiteral("8,Всего: 8,A1 3"));
}

TEST_P(SpreadsheetFile, AFailedWriteLeavesNoFile)
{
    // The folder «нет» does not exist, so the file cannot be created. path() is called only to get
    // a file name with the right extension.
    const QString file =
        dir.filePath(QStringLiteral("нет/") + QFileInfo(path(QStringLiteral("x"))).fileName());
    EXPECT_THROW(writeWorkbook(everything(), file, GetParam().format), FileError);
    // Hidden entries are listed too, so a temporary file left behind, or a folder created on the
    // way, fails the test.
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_P(SpreadsheetFile, BadFilesGiveAnErrorNamingTheFile)
{
    const QString file = path(QStringLiteral("плохой"));
    writeWorkbook(everything(), file, GetParam().format);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // Overwrites the same path with the given bytes and reads it. Reaching the line after the read
    // counts as a failure; otherwise the message must name the full path in «» and contain the
    // fragment.
    const auto expectError = [&](const QByteArray& bytes, const char* fragment) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        try {
            readWorkbook(file, GetParam().format);
            ADD_FAILURE() << "no error for " << fragment;
        } catch (const FileError& e) {
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.contains(QStringLiteral("«") + file + QStringLiteral("»")))
                << e.what();
            EXPECT_TRUE(what.contains(QString::fromUtf8(fragment))) << e.what();
        }
    };
    // A zip archive keeps its directory at the end, so the first half of a good file has entries
    // but no list of them.
    expectError(good.left(good.size() / 2), "");
    expectError("not a zip at all", "");
}

// Runs each TEST_P above once for .xlsx and once for .ods, and names the runs after the format
// instead of by number.
INSTANTIATE_TEST_SUITE_P(Formats, SpreadsheetFile,
                         testing::Values(Format{"xlsx", "xlsx", FileFormat::Xlsx},
                                         Format{"ods", "ods", FileFormat::Ods}),
                         [](const auto& info) { return std::string(info.param.name); });

// A package of the given parts, for files no writer of ours would make.
QString package(const QTemporaryDir& dir, const QString& name,
                const std::vector<std::pair<QString, QByteArray>>& parts)
{
    // The bytes are packed as they are given, with no look at their content, so a part may hold
    // broken XML or leave out what a real file has.
    const QString file = dir.filePath(name);
    zipfile::Writer w(file);
    for (const auto& [part, data] : parts)
        w.addPart(part, data);
    w.save();
    return file;
}

// Wraps the given rows in the least content.xml that has one sheet. Only the office, table and
// text prefixes are declared, so a case that needs styles has to spell out its whole document.
QByteArray odsContent(const QByteArray& table)
{
    return "<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:body><office:spreadsheet><table:table table:name=\"Лист1\">" +
           table + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// The first link of the chain a reader follows in an .xlsx package: from the root relationships to
// xl/workbook.xml.
const QByteArray kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
// The second link: rId1 is the id by which kBook refers to its only sheet, so the two must be
// changed together. The target is relative to the xl folder.
const QByteArray kBookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
// The r prefix is bound to a stand-alone short name and not to the standard namespace, so the
// sheet is found only by a reader that goes by the written attribute r:id.
const QByteArray kBook =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Лист1\" r:id=\"rId1\"/></sheets></workbook>";

// The static counter gives each package a new name, t1.xlsx, t2.xlsx and so on, so several can
// live in one folder. There is no part with shared strings, so a cell that points to one has
// nothing to find.
QString xlsx(const QTemporaryDir& dir, const QByteArray& sheet)
{
    static int n = 0;
    return package(dir, QStringLiteral("t%1.xlsx").arg(++n),
                   {{QStringLiteral("_rels/.rels"), kRootRels},
                    {QStringLiteral("xl/workbook.xml"), kBook},
                    {QStringLiteral("xl/_rels/workbook.xml.rels"), kBookRels},
                    {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

// Each case is a tiny file that claims a lot. Emptiness, however long, must be skipped and leave a
// sheet of one cell; values past a limit or an edge must be refused with a message that names the
// file.
TEST(SpreadsheetFileLimits, HostileContentIsRefusedOrSkippedWithBoundedMemory)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* what;
        QString file;
        const char* error; // empty: reads
    };
    // One element that stands for 100000 rows of 1000 cells, 100 million values, against the cap
    // of one million set in the loop below.
    const QByteArray manyCells =
        "<table:table-row table:number-rows-repeated=\"100000\"><table:table-cell "
        "table:number-columns-repeated=\"1000\" office:value-type=\"float\" "
        "office:value=\"1\"/></table:table-row>";
    // The numbers sit right at the sheet's edges. In e.ods the rows add up to 1 + 1048574 + 1 =
    // 1048576, exactly the last row. In d.ods 16384 empty columns push the value into column
    // 16385, one too far, and row 1048577 of the .xlsx case is likewise one past the end. The runs
    // of two billion in b.ods would exhaust memory if they were stored, and their sum goes beyond
    // a 32-bit int.
    const Case cases[] = {
        {"ods: a sheet part that is not XML",
         package(dir, QStringLiteral("a.ods"),
                 {{QStringLiteral("content.xml"), "<office:document-content><"}}),
         "не является документом XML"},
        {"ods: a huge run of empty rows and cells is skipped",
         package(
             dir, QStringLiteral("b.ods"),
             {{QStringLiteral("content.xml"),
               odsContent(
                   "<table:table-row><table:table-cell "
                   "office:value-type=\"string\"><text:p>x</text:p>"
                   "</table:table-cell><table:table-cell "
                   "table:number-columns-repeated=\"2000000000\"/>"
                   "</table:table-row><table:table-row table:number-rows-repeated=\"2000000000\">"
                   "<table:table-cell "
                   "table:number-columns-repeated=\"16384\"/></table:table-row>")}}),
         ""},
        {"ods: rows with a height and nothing in them down to the sheet's end are skipped",
         package(dir, QStringLiteral("e.ods"),
                 {{QStringLiteral("content.xml"),
                   "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                   "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                   "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:automatic-styles>"
                   "<style:style style:name=\"ro3\" style:family=\"table-row\"><style:table-row-properties "
                   "style:row-height=\"0.178in\"/></style:style></office:automatic-styles><office:body>"
                   "<office:spreadsheet><table:table table:name=\"Лист1\"><table:table-row><table:table-cell "
                   "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>"
                   "<table:table-row table:style-name=\"ro3\" table:number-rows-repeated=\"1048574\">"
                   "<table:table-cell/></table:table-row><table:table-row table:style-name=\"ro3\">"
                   "<table:table-cell/></table:table-row></table:table></office:spreadsheet></office:body>"
                   "</office:document-content>"}}),
         ""},
        {"ods: a repeated value past the cell cap",
         package(dir, QStringLiteral("c.ods"),
                 {{QStringLiteral("content.xml"), odsContent(manyCells)}}),
         "ячеек"},
        {"ods: a value past the last column",
         package(
             dir, QStringLiteral("d.ods"),
             {{QStringLiteral("content.xml"),
               odsContent(
                   "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>"
                   "<table:table-cell office:value-type=\"float\" "
                   "office:value=\"1\"/></table:table-row>")}}),
         "выходит за пределы"},
        {"xlsx: a cell past the last row",
         xlsx(dir, "<worksheet><sheetData><row r=\"1048577\"><c "
                   "r=\"A1048577\"><v>1</v></c></row></sheetData></worksheet>"),
         "выходит за пределы"},
        {"xlsx: an entity of the file's own is not expanded",
         xlsx(dir, "<!DOCTYPE w [<!ENTITY e \"expanded\">]><worksheet><sheetData><row r=\"1\"><c "
                   "r=\"A1\" "
                   "t=\"inlineStr\"><is><t>&e;</t></is></c></row></sheetData></worksheet>"),
         ""},
        {"xlsx: a shared string that is not there",
         xlsx(dir, "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
                   "t=\"s\"><v>5</v></c></row></sheetData></worksheet>"),
         "строку, которой нет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadLimits limits;
        // A cap well below the default use keeps the refusal quick: the reader has to stop at a
        // million cells and not after the whole run.
        limits.maxCells = 1'000'000;
        const FileFormat format = c.file.endsWith(u".ods") ? FileFormat::Ods : FileFormat::Xlsx;
        // An empty fragment marks a case that must read without an error.
        if (*c.error == 0) {
            std::unique_ptr<Workbook> wb;
            ASSERT_NO_THROW(wb = readWorkbook(c.file, format, limits));
            // Only A1 may count as used. A skipped run that still stretched the used range would
            // make later loops over the sheet walk millions of rows.
            EXPECT_LE(wb->sheet(1).usedRows(), 1);
            EXPECT_LE(wb->sheet(1).usedColumns(), 1);
            // Matters for the entity case: its text may come out in another form, but not replaced
            // by what the file's own declaration says.
            EXPECT_NE(wb->sheet(1).value(1, 1).toString(), QStringLiteral("expanded"));
            continue;
        }
        try {
            readWorkbook(c.file, format, limits);
            // Records the failure without throwing, so the handler below sees only errors of the
            // reader.
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.error)))
                << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.file)) << e.what();
        }
    }
}

// The cap applies to the unpacked size: 100000 spaces shrink to very little in the archive but
// exceed the 10000 allowed.
TEST(SpreadsheetFileLimits, APartLargerThanTheCapIsRefused)
{
    QTemporaryDir dir;
    const QString file =
        xlsx(dir, "<worksheet><sheetData>" + QByteArray(100000, ' ') + "</sheetData></worksheet>");
    ReadLimits limits;
    limits.maxPartSize = 10000;
    EXPECT_THROW(readXlsx(file, limits), FileError);
    // The same file under the default limits reads, which shows that the cap and not the content
    // caused the refusal.
    EXPECT_NO_THROW(readXlsx(file));
}

// Packages past the bounds, crafted to unpack to hundreds of megabytes from a
// few hundred kilobytes: refused in words before a part is unpacked, a
// workbook and a text document alike.
TEST(SpreadsheetFileLimits, APackagePastItsBoundsIsRefusedInWords)
{
    QTemporaryDir dir;
    // The third member of an entry is the size the part claims when unpacked, in megabytes: 300
    // here is the «300 МБ» of the message expected below.
    const auto write = [&](const char* name, const QList<testsupport::CraftedEntry>& entries) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        testsupport::writeFile(file, testsupport::craftedZip(entries));
        return file;
    };
    const QByteArray types("<Types/>");
    const QString big = write("big.xlsx", {{"[Content_Types].xml", types}, {"xl/worksheets/sheet1.xml", {}, 300}});
    // 100 MB is below the 256 MB allowed for a part of a spreadsheet, so this package has to be
    // refused by the other bound, how many times over it is compressed.
    const QString tight = write("tight.ods", {{"mimetype", "x"}, {"content.xml", {}, 100}});
    const QString text = write("big.docx", {{"[Content_Types].xml", types}, {"word/document.xml", {}, 100}});
    // Turns a refusal into its text. A read that passes gives an empty string, which matches none
    // of the expectations below.
    const auto refusal = [](auto&& read) {
        try {
            read();
        } catch (const FileError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal([&] { readXlsx(big); }),
              QStringLiteral("Файл «%1» не похож на электронную таблицу: файл «xl/worksheets/sheet1.xml» в нём занимает "
                             "300 МБ в распакованном виде, а бывает не больше 256 МБ.")
                  .arg(big));
    EXPECT_TRUE(refusal([&] { readOds(tight); }).contains(QStringLiteral("файл «content.xml» в нём сжат в 1011 раз")));
    // Text documents have a lower bound, 64 MB, so a part of 100 MB is refused here by its size,
    // while the same size in tight.ods was not.
    EXPECT_EQ(refusal([&] { office::TextDocument::read(text, office::TextFormat::Docx); }),
              QStringLiteral("Файл «%1» не похож на текстовый документ: файл «word/document.xml» в нём занимает 100 МБ "
                             "в распакованном виде, а бывает не больше 64 МБ.")
                  .arg(text));
}

// A pipe no one writes and a link to a device without end, named as a
// workbook or a text document: refused by what they are, at once, by every
// reader.
TEST(SpreadsheetFileLimits, WhatIsNoFileIsRefusedByWhatItIs)
{
    // Opening a pipe that no one writes to blocks, and reading the device has no end. A reader
    // that opened the path before looking at its type would hang the test instead of failing it.
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    const QString zero = dir.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    // Each reader is paired with the words its message uses for the kind of file it wanted; they
    // are put into the expected text below.
    const std::pair<const char*, std::function<void(const QString&)>> readers[] = {
        {"электронную таблицу", [](const QString& f) { readXlsx(f); }},
        {"электронную таблицу", [](const QString& f) { readOds(f); }},
        {"книгу Excel 97–2003", [](const QString& f) { readXls(f); }},
        {"текстовый документ", [](const QString& f) { office::TextDocument::read(f, office::TextFormat::Odt); }},
    };
    // Each of the four readers meets both paths, eight reads in all.
    for (const auto& [kind, read] : readers)
        for (const auto& [file, what] : {std::pair{pipe, "именованный канал"}, std::pair{zero, "устройство"}}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromUtf8(kind), file).toStdString());
            try {
                read(file);
                ADD_FAILURE() << "read";
            } catch (const FileError& e) {
                // The whole message is compared, so the path, the wanted kind and what was found
                // there must each be in its place.
                EXPECT_EQ(e.message(), QStringLiteral("Файл «%1» не похож на %2: это не файл, а %3.")
                                           .arg(file, QString::fromUtf8(kind), QString::fromUtf8(what)));
            }
        }
}

// A number or a date keeps two things: the value for calculation and the text the file displays.
// For a text cell the two would be the same, so the shown text stays empty.
TEST(SpreadsheetFileOds, DisplayedTextsAreKeptBesideTheValues)
{
    QTemporaryDir dir;
    const QString file = package(
        dir, QStringLiteral("shown.ods"),
        {{QStringLiteral("content.xml"),
          odsContent(
              "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"0.5\">"
              "<text:p>50%</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"date\" office:date-value=\"2026-09-01\">"
              "<text:p>1 <text:span>сен</text:span>тября<text:s "
              "text:c=\"2\"/>!</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"string\"><text:p>а</text:p><text:p>б</text:p>"
              "</table:table-cell></table:table-row>")}});
    const std::unique_ptr<Workbook> wb = readOds(file);
    const Sheet& s = wb->sheet(1);
    EXPECT_EQ(s.value(1, 1), QVariant(0.5));
    EXPECT_EQ(s.cell(1, 1)->shownText, QStringLiteral("50%"));
    EXPECT_EQ(s.value(2, 1), QVariant(QDate(2026, 9, 1)));
    // The text is put together from pieces: the part inside the span joins its neighbours without
    // a gap, and text:s with a count of 2 gives two spaces.
    EXPECT_EQ(s.cell(2, 1)->shownText, QStringLiteral("1 сентября  !"));
    // Two paragraphs in one cell become one value with a line break between them.
    EXPECT_EQ(s.value(3, 1), QVariant(QStringLiteral("а\nб")));
    EXPECT_TRUE(s.cell(3, 1)->shownText.isEmpty());
}

// Number formats become data styles that other programs show; read without
// our own copy of the code, the data styles give the same codes back.
TEST(SpreadsheetFileOds, NumberFormatsBecomeDataStyles)
{
    const QStringList codes = {"0.00",        "#,##0",      "0%",         "0.0%",
                               "dd.mm.yyyy",  "d mmmm yyyy", "hh:mm:ss",  "dd.mm.yyyy hh:mm",
                               "@",           "0.00E+00",   "\"№ \"0"};
    Workbook wb;
    wb.insertSheet(1, QStringLiteral("Лист1"));
    // Code number i goes to row i + 1 of column A, and the check at the end relies on the same
    // order. The value is the same throughout, as only the formats matter here.
    for (int i = 0; i < codes.size(); ++i) {
        wb.sheet(1).setValue(1, i + 1, 1234.5);
        wb.changeFormat(wb.sheet(1), CellRange(1, i + 1, 1, i + 1),
                        [&](CellFormat& f) { f.numberFormat = codes[i]; });
    }
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("formats.ods"));
    writeOds(wb, written);
    QByteArray content;
    std::vector<std::pair<QString, QByteArray>> parts;
    {
        // The block closes the archive once its parts are copied out; from here on only the bytes
        // in parts are used.
        const zipfile::Reader zip(written);
        for (int i = 0; i < zip.count(); ++i)
            parts.emplace_back(zip.name(i), zip.read(i));
    }
    for (auto& [name, data] : parts)
        if (name == u"content.xml") {
            EXPECT_TRUE(data.contains("style:data-style-name"));
            // Renaming the attribute hides our own copy of the code and leaves the XML well
            // formed, so the reader has to rebuild each code from the data style, as it must for a
            // file from another program.
            data.replace("om:format-code", "om:ignored");
        }
    const std::unique_ptr<Workbook> back =
        readOds(package(dir, QStringLiteral("styles-only.ods"), parts));
    // The codes must come back letter for letter, with the same case, the quoted prefix and the
    // number of zeros.
    for (int i = 0; i < codes.size(); ++i)
        EXPECT_EQ(back->cellFormat(back->sheet(1), 1, i + 1).numberFormat, codes[i]);
}

TEST(SpreadsheetFileXls, AFileLibfreexlRefusesGivesAnErrorNamingIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("список.xls"));
    // The last: a file on which libfreexl reads outside its buffers (found
    // by the fuzzer); it runs in a child process, which it may bring down.
    QFile overread(QStringLiteral(OFFICE_FIXTURES "/overread.xls"));
    ASSERT_TRUE(overread.open(QIODevice::ReadOnly));
    // Three depths of damage: bytes that are no workbook at all, the signature of a compound file
    // with nothing but zeros after it, and the stored fixture, which gets as far as libfreexl's
    // parsing.
    for (const QByteArray& bytes :
         {QByteArray("not a workbook"),
          QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(600, '\0'),
          overread.readAll()}) {
        // The same path is rewritten for each input. Truncating matters, as a shorter input would
        // otherwise keep the tail of the one before it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        try {
            readXls(file);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("«") + file +
                                                             QStringLiteral("»")))
                << e.what();
        }
    }
    // A path with no file behind it ends in the same exception type, so a caller needs only one
    // handler.
    EXPECT_THROW(readXls(dir.filePath(QStringLiteral("нет.xls"))), FileError);
}

// Spreadsheet programs refuse an .xlsx whose sheet names pass 31
// characters: the writer cuts them and keeps them apart, short names stay.
TEST(SpreadsheetFileXlsx, LongSheetNamesAreCutAndStayUnique)
{
    // The two names differ only in the year, which comes after character 31, so a plain cut would
    // make them equal.
    const QString long1 = QStringLiteral("Ведомость успеваемости 5 А класса за 2026 год");
    const QString long2 = QStringLiteral("Ведомость успеваемости 5 А класса за 2025 год");
    Workbook wb;
    wb.insertSheet(1, long1);
    wb.insertSheet(2, long2);
    // Takes in advance the name the second sheet would get: 27 characters and " (2)" make exactly
    // 31. It stands later in the book, so the writer must know of it before it names sheet 2.
    wb.insertSheet(3, long1.left(27) + QStringLiteral(" (2)"));
    wb.insertSheet(4, QStringLiteral("Итоги"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("names.xlsx"));
    writeXlsx(wb, file);
    const auto back = readXlsx(file);
    QStringList names;
    for (int i = 1; i <= back->sheetCount(); ++i)
        names << back->sheet(i).name();
    // The first sheet gets the plain cut. The second finds that taken, and " (2)" as well, and
    // becomes " (3)"; the third and fourth keep their names, being within the limit.
    EXPECT_EQ(names, (QStringList{long1.left(31), long1.left(27) + QStringLiteral(" (3)"),
                                  long1.left(27) + QStringLiteral(" (2)"), QStringLiteral("Итоги")}));
}

TEST(SpreadsheetFileNames, TheExtensionChoosesTheFormat)
{
    // Starts as Ods, so the Xlsx expected after the first call can only have been set by it. That
    // call also shows that the case of the extension does not matter.
    FileFormat f = FileFormat::Ods;
    EXPECT_TRUE(formatOfFileName(QStringLiteral("/a/b.XLSX"), &f));
    EXPECT_EQ(f, FileFormat::Xlsx);
    EXPECT_TRUE(formatOfFileName(QStringLiteral("b.ods"), &f));
    EXPECT_EQ(f, FileFormat::Ods);
    // An .xls name is turned down, though such files can be read: they go through readXls, and
    // FileFormat is used here only for the two formats that are also written.
    EXPECT_FALSE(formatOfFileName(QStringLiteral("b.xls"), &f));
    EXPECT_FALSE(formatOfFileName(QStringLiteral("b"), &f));
}

} // namespace
