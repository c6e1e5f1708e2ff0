// Files saved by LibreOffice from our own content (tests/fixtures, made by
// scripts/office-fixtures): what the readers take from them, and what a
// workbook read from one carries into the file written from it.
#include "platform/office/SpreadsheetFiles.h"
#include "platform/office/tests/GeneratedClass.h"
#include "platform/zip/ZipArchive.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace office;

namespace {

// OFFICE_FIXTURES has to be defined by the build as a string literal, since it is joined to "/"
// inside QStringLiteral at compile time. The name goes through QLatin1String, so a fixture's own
// name must stay within Latin-1.
QString fixture(const char* name)
{
    return QStringLiteral(OFFICE_FIXTURES "/") + QLatin1String(name);
}

// Chooses the reader by the extension alone. Old .xls files go to readXls, .ods to readWorkbook
// with Ods, and a name with another ending is read as Xlsx.
std::unique_ptr<Workbook> readFixture(const char* name)
{
    const QString file = fixture(name);
    if (file.endsWith(u".xls"))
        return readXls(file);
    return readWorkbook(file, file.endsWith(u".ods") ? FileFormat::Ods : FileFormat::Xlsx);
}

// Walks the archive's entries and gives the bytes of the first one whose name matches exactly. A
// part that is not there comes back as an empty array, not an error, and the archive is opened
// anew on each call.
QByteArray part(const QString& file, const QString& name)
{
    const zipfile::Reader zip(file);
    for (int i = 0; i < zip.count(); ++i)
        if (zip.name(i) == name)
            return zip.read(i);
    return {};
}

// Keeps the names in archive order and does not drop repeats: the tests below count duplicates in
// this list to catch a part written twice.
QStringList partNames(const QString& file)
{
    const zipfile::Reader zip(file);
    QStringList out;
    for (int i = 0; i < zip.count(); ++i)
        out << zip.name(i);
    return out;
}

// One set of expectations runs over the same workbook saved in three formats, so a reader that
// differs from the others shows up under the file name in the trace. The .xls pass stops halfway,
// after values, types and sheet names.
TEST(SourceFiles, FilesSavedByLibreOfficeReadWithTheirValuesAndTypes)
{
    for (const char* name : {"school-sheet.xlsx", "school-sheet.ods", "school-sheet.xls"}) {
        SCOPED_TRACE(name);
        const auto book = readFixture(name);
        // Fatal on purpose: the lines below take sheet 2, which must exist first.
        ASSERT_EQ(book->sheetCount(), 2);
        EXPECT_EQ(book->sheet(1).name(), "Ведомость");
        EXPECT_EQ(book->sheet(2).name(), "Итоги");
        const Sheet& s = book->sheet(1);
        // Cells are addressed column first and counted from 1, so value(1, 3) is A3 and value(2,
        // 5) is B5.
        EXPECT_EQ(s.value(1, 1), QVariant(QStringLiteral("Успеваемость 5 «А»")));
        EXPECT_EQ(s.value(1, 3), QVariant(QStringLiteral("Иванов Пётр")));
        EXPECT_EQ(s.value(2, 3).toDouble(), 4.5);
        // Compared as a QVariant holding a QDate, so a bare day number from the file would not
        // pass for a date.
        EXPECT_EQ(s.value(3, 3), QVariant(QDate(2024, 9, 2)));
        EXPECT_DOUBLE_EQ(s.value(4, 4).toDouble(), 0.8);
        EXPECT_EQ(book->sheet(2).value(2, 1).toDouble(), 2);
        // A formula's result as the file keeps it.
        EXPECT_EQ(s.value(2, 5).toDouble(), 4.125);
        // An empty list means that each formula in the sheet came with a result the reader could
        // take.
        EXPECT_TRUE(s.formulasWithoutResult().empty());
        if (QByteArray(name).endsWith(".xls"))
            continue; // values, types and sheet names only
        EXPECT_EQ(s.value(5, 3), QVariant(true));
        // LibreOffice writes formulas differently in the two formats, yet one text is expected
        // from both: a leading "=" and plain A1 references. With 4.5 in B3, the 4.125 checked
        // above means 3.75 in B4: (4.5 + 3.75) / 2.
        EXPECT_EQ(s.cell(2, 5)->formula, "=AVERAGE(B3:B4)");
        // Fatal, because the next line indexes the first merge.
        ASSERT_EQ(s.merges().size(), 1u);
        // The range is given as column, row, column, row: A1 to D1.
        EXPECT_EQ(s.merges()[0], CellRange(1, 1, 4, 1));
        const CellFormat& title = book->cellFormat(s, 1, 1);
        EXPECT_TRUE(title.bold);
        EXPECT_EQ(title.fontSize, 14);
        EXPECT_EQ(title.hAlign, HAlign::Center);
        EXPECT_TRUE(book->cellFormat(s, 1, 2).bold);
        EXPECT_EQ(book->cellFormat(s, 2, 3).numberFormat, "0.00");
        // A width in characters depends on the digit width taken for it.
        EXPECT_NEAR(s.columnWidth(1), 5000, 400);
        // Allows 970 to 1030, a much tighter band than the 4600 to 5400 given to the column width,
        // as a row height does not hang on a font's digits.
        EXPECT_NEAR(s.rowHeight(1), 1000, 30);
    }
}

TEST(SourceFiles, OdsKeepsTheTextsLibreOfficeShowed)
{
    const auto book = readFixture("school-sheet.ods");
    const Sheet& s = book->sheet(1);
    // Dereferences the cell without a check, so it may be asked only for cells the fixture really
    // has.
    const auto shown = [&](int col, int row) { return s.cell(col, row)->shownText; };
    // The value of this cell is 4.5; the second decimal comes from its 0.00 format and exists only
    // in the shown text.
    EXPECT_EQ(shown(2, 3), "4.50");
    EXPECT_EQ(shown(3, 3), "02.09.2024");
    EXPECT_EQ(shown(4, 3), "95%");
    EXPECT_EQ(shown(5, 3), "TRUE");
}

// Each test gets its own temporary folder, removed with the fixture object, so files written by
// one test cannot be picked up by another.
class CarriedParts : public testing::Test
{
protected:
    QString out(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

// The page setup, header, print area and picture of the sheet survive
// writes of cells and a copy of the sheet; the copy takes the page setup
// but not the picture.
TEST_F(CarriedParts, XlsxKeepsPageSetupNamesAndDrawings)
{
    auto book = readFixture("school-sheet.xlsx");
    book->sheet(1).setValue(1, 6, QStringLiteral("Петров Иван"));
    book->copySheet(1, 3, QStringLiteral("Копия"));
    // The copy was inserted as sheet 3. With sheet 2 gone it moves up to second place, which is
    // why it is looked for in sheet2.xml below.
    book->removeSheet(2); // the names of the removed sheet go
    const QString file = out("carried.xlsx");
    writeXlsx(*book, file);

    const QStringList parts = partNames(file);
    EXPECT_TRUE(parts.contains(QStringLiteral("xl/media/image1.png")));
    EXPECT_TRUE(parts.contains(QStringLiteral("xl/drawings/drawing1.xml")));
    // A sheet reaches its drawing through its relationships part, so the first sheet must have
    // one, and the copy, which has no picture, must not.
    EXPECT_TRUE(parts.contains(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels")));
    EXPECT_FALSE(parts.contains(QStringLiteral("xl/worksheets/_rels/sheet2.xml.rels")));
    // removeDuplicates changes the list and returns how many entries it dropped, so it works on a
    // temporary copy; parts itself is walked again below.
    EXPECT_EQ(QStringList(parts).removeDuplicates(), 0);

    pugi::xml_document sheet1, sheet2, wb, types;
    const QByteArray s1 = part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QByteArray s2 = part(file, QStringLiteral("xl/worksheets/sheet2.xml"));
    ASSERT_TRUE(sheet1.load_buffer(s1.constData(), size_t(s1.size())));
    ASSERT_TRUE(sheet2.load_buffer(s2.constData(), size_t(s2.size())));
    for (const pugi::xml_document* d : {&sheet1, &sheet2}) {
        const pugi::xml_node root = d->child("worksheet");
        // In pugixml a missing node or attribute gives an empty string instead of a null pointer,
        // so a lost pageSetup fails here as a mismatch and does not crash the test.
        EXPECT_STREQ(root.child("pageSetup").attribute("orientation").value(), "landscape");
        EXPECT_STREQ(root.child("headerFooter").child_value("oddHeader"), "&CШкола № 7: ведомость");
        EXPECT_TRUE(root.child("pageMargins"));
    }
    EXPECT_TRUE(sheet1.child("worksheet").child("drawing"));
    EXPECT_FALSE(sheet2.child("worksheet").child("drawing"));
    const QByteArray w = part(file, QStringLiteral("xl/workbook.xml"));
    ASSERT_TRUE(wb.load_buffer(w.constData(), size_t(w.size())));
    // Takes the first defined name in the file. Its localSheetId counts sheets from 0, so "0" ties
    // the print area to the first sheet.
    const pugi::xml_node area = wb.child("workbook").child("definedNames").child("definedName");
    EXPECT_STREQ(area.attribute("name").value(), "_xlnm.Print_Area");
    EXPECT_STREQ(area.attribute("localSheetId").value(), "0");
    EXPECT_TRUE(part(file, QStringLiteral("[Content_Types].xml")).contains("/xl/drawings/drawing1.xml"));
    // Every XML part is one document, the package's relationships with the
    // carried properties too: a declaration inside one makes the file
    // unreadable to a spreadsheet program.
    for (const QString& name : parts) {
        if (!name.endsWith(u".xml") && !name.endsWith(u".rels"))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QByteArray xml = part(file, name);
        // A part that starts with a declaration must hold exactly that one, and a part without it
        // must hold none. Carried XML pasted in with its own declaration gives 2 against 1, or 1
        // against 0.
        EXPECT_EQ(xml.count("<?xml"), xml.startsWith("<?xml") ? 1 : 0);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    }
    EXPECT_TRUE(part(file, QStringLiteral("_rels/.rels")).contains("docProps/core.xml"));

    // What was written reads back with the cells and writes again.
    const auto back = readWorkbook(file, FileFormat::Xlsx);
    EXPECT_EQ(back->sheet(1).value(1, 6), QVariant(QStringLiteral("Петров Иван")));
    EXPECT_EQ(back->sheet(2).name(), "Копия");
    // The second write starts from a workbook read from our own output, which shows that the
    // picture is picked up from a file of ours as well as from one of LibreOffice's.
    writeXlsx(*back, out("again.xlsx"));
    EXPECT_TRUE(partNames(out("again.xlsx")).contains(QStringLiteral("xl/media/image1.png")));
}

// The counterpart of the .xlsx test for OpenDocument. Here sheet 2 is left in place, so the tables
// are found by name and not by position.
TEST_F(CarriedParts, OdsKeepsPageLayoutPrintRangesAndShapes)
{
    auto book = readFixture("school-sheet.ods");
    book->sheet(1).setValue(1, 6, QStringLiteral("Петров Иван"));
    book->copySheet(1, 3, QStringLiteral("Копия"));
    const QString file = out("carried.ods");
    writeOds(*book, file);

    const QStringList parts = partNames(file);
    EXPECT_TRUE(parts.contains(QStringLiteral("Pictures/10000000000000080000000851F6F6A3950D382A.png")));
    // The thumbnail is a preview of the document as it was saved before A6 was changed, so it is
    // not to be carried along.
    EXPECT_FALSE(parts.contains(QStringLiteral("Thumbnails/thumbnail.png")));
    EXPECT_EQ(QStringList(parts).removeDuplicates(), 0);
    // The manifest is one XML document that lists the carried picture
    // (an office program refuses a package whose manifest does not parse).
    pugi::xml_document manifest;
    const QByteArray m = part(file, QStringLiteral("META-INF/manifest.xml"));
    ASSERT_TRUE(manifest.load_buffer(m.constData(), size_t(m.size())));
    EXPECT_EQ(m.count("<?xml"), 1) << m.toStdString();
    // pugixml does not resolve namespaces: the prefix is simply part of the name, here and in the
    // lookups in content.xml.
    EXPECT_TRUE(manifest.child("manifest:manifest").find_child_by_attribute(
        "manifest:file-entry", "manifest:full-path", "Pictures/10000000000000080000000851F6F6A3950D382A.png"));
    EXPECT_TRUE(part(file, QStringLiteral("styles.xml")).contains("Школа № 7: ведомость"));

    pugi::xml_document content;
    const QByteArray c = part(file, QStringLiteral("content.xml"));
    ASSERT_TRUE(content.load_buffer(c.constData(), size_t(c.size())));
    const pugi::xml_node root = content.child("office:document-content");
    const pugi::xml_node body = root.child("office:body").child("office:spreadsheet");
    const pugi::xml_node first = body.find_child_by_attribute("table:table", "table:name", "Ведомость");
    const pugi::xml_node copy = body.find_child_by_attribute("table:table", "table:name", "Копия");
    ASSERT_TRUE(first);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(first.attribute("table:print-ranges").value(), "Ведомость.A1:Ведомость.E6");
    EXPECT_TRUE(first.child("table:shapes"));
    EXPECT_FALSE(copy.child("table:shapes"));
    // In OpenDocument a table gets its page setup indirectly: the table names an automatic style,
    // and that style names a master page. The chain is followed from the first table to
    // "Landscape"; the copy must name the same style and so ends at the same page.
    const pugi::xml_node style = root.child("office:automatic-styles")
                                     .find_child_by_attribute("style:style", "style:name",
                                                              first.attribute("table:style-name").value());
    EXPECT_STREQ(style.attribute("style:master-page-name").value(), "Landscape");
    EXPECT_STREQ(copy.attribute("table:style-name").value(),
                 first.attribute("table:style-name").value());

    const auto back = readWorkbook(file, FileFormat::Ods);
    EXPECT_EQ(back->sheet(1).value(1, 6), QVariant(QStringLiteral("Петров Иван")));
    EXPECT_EQ(back->sheet(1).value(2, 3).toDouble(), 4.5);
    EXPECT_EQ(back->defaultFontName, book->defaultFontName);
}

// A workbook read from one format and written in the other carries nothing.
TEST_F(CarriedParts, NothingIsCarriedAcrossFormats)
{
    const auto book = readFixture("school-sheet.ods");
    writeXlsx(*book, out("other.xlsx"));
    // The names are joined into one string so that a single search finds "Pictures" at any place
    // in any path.
    EXPECT_FALSE(partNames(out("other.xlsx")).join(u' ').contains(u"Pictures"));
    EXPECT_FALSE(part(out("other.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml")).contains("pageSetup"));
}

} // namespace

// A class of 500 saved by LibreOffice in each format a school's file comes
// in: every cell read as the generator wrote it, formula results of every
// kind included.
TEST(SourceFiles, AClassOf500SavedByLibreOfficeReadsWhole)
{
    namespace tc = office::testclass;
    const std::vector<tc::Pupil> pupils = tc::pupils(500);
    QTemporaryDir dir;
    for (const char* format : {"xls", "xlsx", "ods"}) {
        SCOPED_TRACE(format);
        QString error;
        const QString file = tc::savedByLibreOffice(tc::flatSheet(pupils), dir.path(), QLatin1String(format), &error);
        // Has to stand before the assertion on the file: without LibreOffice there is nothing to
        // convert with, and the test should be skipped, not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
        ASSERT_FALSE(file.isEmpty()) << error.toStdString();
        const auto book = file.endsWith(u".xls") ? readXls(file)
                                                 : readWorkbook(file, file.endsWith(u".ods") ? FileFormat::Ods
                                                                                            : FileFormat::Xlsx);
        const Sheet& s = book->sheet(1);
        EXPECT_TRUE(s.formulasWithoutResult().empty());
        for (int c = 0; c < tc::kCaptions.size(); ++c)
            EXPECT_EQ(s.value(c + 1, 1).toString(), tc::kCaptions[c]);
        // Counts the mismatches of the whole sheet, while only the first five are printed. The
        // counter grows only for a cell that differs, because && stops before the increment when
        // the cell is the same.
        int differences = 0;
        for (size_t i = 0; i < pupils.size(); ++i) {
            const QVariantList expected = pupils[i].values();
            for (int c = 0; c < expected.size(); ++c) {
                // Row 1 holds the captions, so pupil 0 is in row 2 and pupil 499 in row 501.
                QVariant got = s.value(c + 1, int(i) + 2);
                // Booleans are brought to 1.0 or 0.0 before the comparison, so the expected list
                // has to give them as doubles; a reader may return either form.
                if (got.typeId() == QMetaType::Bool)
                    got = got.toBool() ? 1.0 : 0.0;
                const QVariant& want = expected[c];
                // Numbers must be doubles on both sides and agree within 1e-9. Other values must
                // match in type as well as in content, since QVariant can call values of different
                // numeric types equal.
                const bool same = want.typeId() == QMetaType::Double
                                      ? got.typeId() == QMetaType::Double &&
                                            std::abs(got.toDouble() - want.toDouble()) < 1e-9
                                      : got == want && got.typeId() == want.typeId();
                if (!same && ++differences <= 5)
                    ADD_FAILURE() << "row " << i + 2 << " column " << c + 1 << ": "
                                  << got.toString().toStdString() << " in place of "
                                  << want.toString().toStdString();
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

// A formula whose text result the file lacks (no STRING record after it): no
// value, and the cell is named as a formula without a result.
TEST(SourceFiles, AnXlsFormulaWithoutItsResultIsNamed)
{
    QFile source(fixture("school-sheet.xls"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // The FORMULA record of B5 (its header, row 4 and column 1 from 0).
    const qsizetype at = bytes.indexOf(QByteArray::fromHex("0600230004000100"));
    // indexOf gives -1 when the record is not found; going on would overwrite bytes near the start
    // of the file.
    ASSERT_GT(at, 0);
    // The record's header takes 4 bytes, then row, column and format index take 2 each, so the
    // result starts at offset 10. Eight bytes replace eight, so nothing after them shifts and the
    // rest of the file stays readable.
    bytes.replace(at + 10, 8, QByteArray::fromHex("000000000000ffff")); // a text result follows
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("без результата.xls"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to disk before readXls opens the file by its path.
    out.close();
    const auto book = readXls(file);
    EXPECT_FALSE(book->sheet(1).value(2, 5).isValid());
    EXPECT_EQ(book->sheet(1).formulasWithoutResult(), (std::vector<CellRef>{{2, 5}}));
    // A neighbouring number still reads: one missing result does not cost the rest of the sheet.
    EXPECT_EQ(book->sheet(1).value(2, 3).toDouble(), 4.5);
}
