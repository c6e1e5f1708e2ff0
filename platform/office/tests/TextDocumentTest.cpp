// The text engine on small packages written here and on the fixture saved
// by LibreOffice: finding and replacing across runs, marks, tables, block
// copies, what a written package keeps, and damaged files.
#include "TextPackages.h"
#include "platform/office/TextDocument.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace office;
using namespace office::testpackages;

// googletest finds this overload by argument-dependent lookup, so it has to stand in the global
// namespace next to QString and not in the unnamed namespace below. A failed comparison then shows
// the text in quotes as UTF-8.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A paragraph end takes one position in the document's text, so the offsets in these tests count
// it like a letter.
const QString P = QString(kParagraphEnd);

// The marker ##_1 lies in three pieces, bold, italic and underlined, between plain text. "Класс: "
// is 7 characters long, so the marker covers positions 7 to 11, with the end not included.
const Content kSplitMarker = {
    "<w:p><w:r><w:t xml:space=\"preserve\">Класс: </w:t></w:r>"
    "<w:r><w:rPr><w:b/></w:rPr><w:t>##</w:t></w:r>"
    "<w:r><w:rPr><w:i/></w:rPr><w:t>_</w:t></w:r>"
    "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>1</w:t></w:r>"
    "<w:r><w:t xml:space=\"preserve\"> конец</w:t></w:r></w:p>",
    "<text:p>Класс: <text:span text:style-name=\"B\">##</text:span>"
    "<text:span text:style-name=\"I\">_</text:span>"
    "<text:span text:style-name=\"U\">1</text:span> конец</text:p>"};

// A heading row and a row with a marker, a paragraph after the table.
const Content kTable = {
    "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
    "<w:tr><w:tc><w:p><w:r><w:t>№</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Фамилия</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p><w:r><w:t>Имя</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr w14:paraId=\"1A2B3C4D\" xmlns:w14=\"urn:w14\"><w:tc><w:tcPr><w:shd w:fill=\"DDEEFF\"/></w:tcPr>"
    "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"m\"/>"
    "<w:r><w:rPr><w:b/></w:rPr><w:t>##_3</w:t></w:r><w:bookmarkEnd w:id=\"0\"/></w:p></w:tc>"
    "<w:tc><w:tcPr><w:shd w:fill=\"DDEEFF\"/></w:tcPr><w:p/></w:tc>"
    "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p><w:p><w:r><w:t>y</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
    "<w:p><w:r><w:t>После</w:t></w:r></w:p>",
    "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"3\"/>"
    "<table:table-row><table:table-cell><text:p>№</text:p></table:table-cell>"
    "<table:table-cell><text:p>Фамилия</text:p></table:table-cell>"
    "<table:table-cell><text:p>Имя</text:p></table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell table:style-name=\"C\" office:value-type=\"string\">"
    "<text:p text:style-name=\"P\"><text:bookmark text:name=\"m\"/><text:span text:style-name=\"B\">##_3</text:span></text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"C\"><text:p text:style-name=\"P\"/></table:table-cell>"
    "<table:table-cell><text:p>x</text:p><text:p>y</text:p></table:table-cell></table:table-row>"
    "</table:table><text:p>После</text:p>"};

// The parameter is the package format, and each test body runs once for it. Texts and positions
// are expected to be the same in both formats; where the XML differs, a test branches on docx().
class TextDocumentTest : public testing::TestWithParam<TextFormat>
{
protected:
    bool docx() const { return GetParam() == TextFormat::Docx; }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A package of the format with the body given.
    QString package(const Content& content, const QString& name = QString())
    {
        const QString file = path(name.isEmpty() ? (docx() ? QStringLiteral("in.docx")
                                                           : QStringLiteral("in.odt"))
                                                 : name);
        // The length is given because the data isn't plain text: two control bytes, a blank, four
        // bytes of Cyrillic in UTF-8, a blank, "XML" and the literal's closing zero make 12.
        writeTextPackage(file, GetParam(), docx() ? content.docx : content.odt,
                         {{QStringLiteral("extra/kept.bin"), QByteArray("\x01\x02 не XML", 12)}});
        return file;
    }
    std::unique_ptr<TextDocument> load(const Content& content)
    {
        // No name is passed on, so a second load in the same test writes to the same path as the
        // first.
        return TextDocument::read(package(content), GetParam());
    }
    // The body as written, for XPath.
    void body(const TextDocument& doc, pugi::xml_document& xml) const
    {
        // The bytes are asked from the document in memory, so a test sees the XML after its
        // changes without saving a file.
        const QByteArray bytes = doc.partBytes(bodyPartOf(GetParam()));
        // ASSERT_TRUE leaves the function with a plain return, so it must return void; that's why
        // the parsed tree goes out through a parameter. After a failed parse the caller goes on
        // with whatever the tree holds, but the test is already marked as failed.
        ASSERT_TRUE(xml.load_buffer(bytes.constData(), size_t(bytes.size())));
    }
    size_t count(const TextDocument& doc, const char* xpath) const
    {
        // pugixml knows nothing of namespaces and compares names as written. The XPath expressions
        // therefore rely on the usual prefixes, such as w: and text:, being the ones in the body.
        pugi::xml_document xml;
        body(doc, xml);
        return xml.select_nodes(xpath).size();
    }
    // The document written and read again.
    std::unique_ptr<TextDocument> reread(const TextDocument& doc)
    {
        // The output name differs from the input name, so the package the document was loaded from
        // stays as it was.
        const QString file = path(docx() ? QStringLiteral("out.docx") : QStringLiteral("out.odt"));
        doc.write(file);
        return TextDocument::read(file, GetParam());
    }

    // googletest builds a new fixture object for each test, and the directory is deleted with it,
    // so fixed file names such as in.docx don't clash between tests.
    QTemporaryDir dir;
};

// The pieces of the marker carry different formatting, which shows whose formatting the new text
// takes: it must be bold, like the piece with ##.
TEST_P(TextDocumentTest, AMarkerSplitOverRunsIsReplacedInTheFirstRunsFormatting)
{
    auto doc = load(kSplitMarker);
    EXPECT_EQ(doc->text(), "Класс: ##_1 конец" + P);
    const auto found = doc->find(QStringLiteral("##_1"), 0, Qt::CaseSensitive);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (TextDocument::Range{7, 11}));
    // The returned range covers the new text, not the old one: 5 characters from position 7 end at
    // 12, where the marker ended at 11.
    EXPECT_EQ(doc->replace(*found, QStringLiteral("5 «Б»")), (TextDocument::Range{7, 12}));
    EXPECT_EQ(doc->text(), "Класс: 5 «Б» конец" + P);
    if (docx()) {
        EXPECT_EQ(count(*doc, "//w:r[w:rPr/w:b][w:t='5 «Б»']"), 1u);
        // With the whole marker replaced, the italic and underlined runs have no text left and
        // must be gone from the body.
        EXPECT_EQ(count(*doc, "//w:r[w:rPr/w:i or w:rPr/w:u]"), 0u);
    } else {
        EXPECT_EQ(count(*doc, "//text:span[@text:style-name='B'][.='5 «Б»']"), 1u);
        // Here emptied spans may stay in the XML, so the condition [.!=''] counts just those that
        // still hold text.
        EXPECT_EQ(count(*doc, "//text:span[@text:style-name='I' or @text:style-name='U'][.!='']"), 0u);
    }
    EXPECT_EQ(reread(*doc)->text(), "Класс: 5 «Б» конец" + P);
}

// The word occurs twice, with a capital at position 0 and in small letters at 11, so each call
// shows by its result which occurrence it took.
TEST_P(TextDocumentTest, FindTakesTheCaseAndTheStartAndStaysInOneParagraph)
{
    auto doc = load({"<w:p><w:r><w:t>Метка x1</w:t></w:r></w:p><w:p><w:r><w:t>##метка</w:t></w:r></w:p>",
                     "<text:p>Метка x1</text:p><text:p>##метка</text:p>"});
    const QString label = QStringLiteral("метка");
    // "Метка x1" has 8 characters and its paragraph end is one more, so the second paragraph
    // starts at 9 and the word after ## at 11.
    EXPECT_EQ(doc->find(label, 0, Qt::CaseSensitive)->start, 11);
    EXPECT_EQ(doc->find(label, 0, Qt::CaseInsensitive)->start, 0);
    EXPECT_EQ(doc->find(label, 1, Qt::CaseInsensitive)->start, 11);
    // A match has to begin at or after the start position, so from 12 the word at 11 no longer
    // counts.
    EXPECT_FALSE(doc->find(label, 12, Qt::CaseInsensitive));
    // 1 ends the first paragraph and ## begins the second; the paragraph end between them keeps
    // them from matching as one string.
    EXPECT_FALSE(doc->find(QStringLiteral("1##"), 0, Qt::CaseSensitive));
    // An empty search text gives no result instead of an empty match at the start, so a loop over
    // matches can't stall on it.
    EXPECT_FALSE(doc->find(QString(), 0, Qt::CaseSensitive));
}

TEST_P(TextDocumentTest, BlanksTabsAndLineBreaksComeBackAsWritten)
{
    // In the OpenDocument text the three blanks between a and b shrink to one, while the blank
    // after b and the two of text:s add up to three before c.
    auto doc = load({"<w:p><w:r><w:t> a  b </w:t></w:r></w:p>",
                     "<text:p>  a   b <text:s text:c=\"2\"/>c</text:p>"});
    // Word drops the outer blanks of a text without preserved space;
    // OpenDocument collapses white space and drops it at a paragraph's start.
    EXPECT_EQ(doc->text(), (docx() ? QStringLiteral("a  b") : QStringLiteral("a b   c")) + P);
    // The text gathers the hard cases: blanks at both ends, two in a row, a tab, and a \r\n pair
    // that must become one line break and not two.
    const QString text = QStringLiteral("  два  пробела\tи\r\nстрока ");
    // The range stops before the last position, so the paragraph's own end stays and one paragraph
    // remains.
    doc->replace({0, doc->length() - 1}, text);
    const QString expected = QStringLiteral("  два  пробела\tи") + kLineBreak + "строка " + P;
    EXPECT_EQ(doc->text(), expected);
    // Reading the file back applies the white space rules from above again, so the outer and
    // double blanks survive only if they were written in a protected form.
    EXPECT_EQ(reread(*doc)->text(), expected);
}

// Both marks fall inside longer text, so runs have to be split. The checks count the marked pieces
// as well as the pieces that must stay unmarked.
TEST_P(TextDocumentTest, MarksCoverTheRangeOnly)
{
    auto doc = load({"<w:p><w:r><w:rPr><w:b/><w:u w:val=\"single\"/></w:rPr><w:t>до 5 после</w:t></w:r></w:p>",
                     "<text:p>до <text:span text:style-name=\"B\">5</text:span> после</text:p>"});
    // In "до 5 после" the 5 stands at position 3, so {3, 4} is that one character, and {0, 2}
    // below is "до" without the blank after it.
    doc->highlight({3, 4});
    doc->setBackground({0, 2}, qRgb(0xFF, 0x33, 0x66));
    EXPECT_EQ(doc->text(), "до 5 после" + P);
    if (docx()) {
        // The highlight's place among the run's properties is the schema's.
        EXPECT_EQ(count(*doc, "//w:r[w:rPr/w:highlight[@w:val='red']/following-sibling::w:u][w:t='5']"), 1u);
        EXPECT_EQ(count(*doc, "//w:r[w:rPr/w:shd[@w:fill='FF3366']][w:t='до']"), 1u);
        EXPECT_EQ(count(*doc, "//w:r[w:rPr/w:highlight or w:rPr/w:shd]"), 2u);
        // The single run is cut into four, "до", a blank, "5" and " после", and each piece must
        // keep the bold and underline of the whole.
        EXPECT_EQ(count(*doc, "//w:r[w:rPr/w:b][w:rPr/w:u]"), 4u);
    } else {
        // OpenDocument keeps the colour in a style and not on the text, so each mark needs a text
        // style of its own: red from highlight and the given colour from setBackground.
        EXPECT_EQ(count(*doc, "//style:style[@style:family='text']/style:text-properties[@fo:background-color='#ff0000']"), 1u);
        EXPECT_EQ(count(*doc, "//style:style[@style:family='text']/style:text-properties[@fo:background-color='#ff3366']"), 1u);
        // The mark goes in a new span inside the one with style B, so the character's earlier
        // formatting stays in force.
        EXPECT_EQ(count(*doc, "//text:span[@text:style-name='B']/text:span[.='5']"), 1u);
        EXPECT_EQ(count(*doc, "//text:p/text:span[.='до']"), 1u);
        // The text after the 5 had no span and got no mark, so wrapping it would be a change
        // outside the range.
        EXPECT_EQ(count(*doc, "//text:span[.=' после' or .='после']"), 0u);
    }
}

TEST_P(TextDocumentTest, RowsAreAddedWithTheFormattingOfTheMarkersRow)
{
    auto doc = load(kTable);
    // The heading row takes 2 + 8 + 4 positions with its paragraph ends, so the marker is found at
    // 14.
    const int marker = doc->find(QStringLiteral("##_3"), 0, Qt::CaseSensitive)->start;
    EXPECT_TRUE(doc->inTable(marker));
    // The last position is the end of the paragraph after the table, which makes it a position
    // outside any cell.
    EXPECT_FALSE(doc->inTable(doc->length() - 1));
    doc->insertRowsBelow(marker, 2);
    // Two new rows of three cells, each with one empty paragraph, add six paragraph ends between
    // the marker's row and "После".
    EXPECT_EQ(doc->text(), "№" + P + "Фамилия" + P + "Имя" + P + "##_3" + P + P + "x" + P + "y" + P +
                               P + P + P + P + P + P + "После" + P);
    if (docx()) {
        EXPECT_EQ(count(*doc, "//w:tr"), 4u);
        // The marker's row and both new rows match. The new cells have no text, yet they must hold
        // a run with the bold setting so that text typed there later looks like the marker.
        EXPECT_EQ(count(*doc, "//w:tr/w:tc[1][w:tcPr/w:shd][w:p/w:pPr/w:jc][w:p/w:r/w:rPr/w:b]"), 3u);
        // The marker's row has two paragraphs in its third cell and doesn't match; the heading row
        // and the two new rows do. A new cell thus gets one paragraph however many its model has.
        EXPECT_EQ(count(*doc, "//w:tr/w:tc[3][count(w:p)=1]"), 3u);
        // Bookmark names and paragraph ids identify one place in a document, so the new rows must
        // not repeat them.
        EXPECT_EQ(count(*doc, "//w:bookmarkStart"), 1u);
        EXPECT_EQ(count(*doc, "//w:tr[@w14:paraId]"), 1u);
    } else {
        EXPECT_EQ(count(*doc, "//table:table-row"), 4u);
        EXPECT_EQ(count(*doc, "//table:table-row/table:table-cell[1][@table:style-name='C']"
                              "/text:p[@text:style-name='P']/text:span[@text:style-name='B']"),
                  3u);
        // The value type describes the content of the marker's cell, so the empty cells made from
        // it go without.
        EXPECT_EQ(count(*doc, "//table:table-cell[@office:value-type]"), 1u);
        EXPECT_EQ(count(*doc, "//text:bookmark"), 1u);
    }
    EXPECT_THROW(doc->insertRowsBelow(doc->length() - 1, 1), os::Exception);
}

TEST_P(TextDocumentTest, TheNextCellGoesInRowOrderAndPastTheLastCellAddsARow)
{
    auto doc = load(kTable);
    const auto marker = doc->find(QStringLiteral("##_3"), 0, Qt::CaseSensitive);
    // The marker covers 14 to 18 and its paragraph end is at 18, so the next cell is the empty one
    // at 19 and its range has length 0.
    auto cell = doc->nextCell(marker->start);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->length(), 0);
    // Replacing shifts everything behind the cell, so the walk goes on from the range that replace
    // returns and not from older positions.
    cell = doc->replace(*cell, QStringLiteral("Иванов"));
    cell = doc->nextCell(cell->start);
    // The cell's two paragraphs are its content; its text joins them.
    EXPECT_EQ(doc->text().mid(cell->start, cell->length()), "x" + P + "y");
    cell = doc->replace(*cell, QStringLiteral("Пётр"));
    // The marker's row is the table's last, so this step has to append a row and return its first
    // cell.
    cell = doc->nextCell(cell->start);
    ASSERT_TRUE(cell);
    cell = doc->replace(*cell, QStringLiteral("2"));
    // "Пётр" replaced both paragraphs of its cell, which leaves one paragraph end there. The new
    // row shows as "2" and two empty cells.
    EXPECT_EQ(doc->text(), "№" + P + "Фамилия" + P + "Имя" + P + "##_3" + P + "Иванов" + P + "Пётр" +
                               P + "2" + P + P + P + "После" + P);
    if (docx())
        EXPECT_EQ(count(*doc, "//w:tr[3]/w:tc[1][w:tcPr/w:shd]/w:p/w:r[w:rPr/w:b][w:t='2']"), 1u);
    else
        EXPECT_EQ(count(*doc, "//table:table-row[3]/table:table-cell[1][@table:style-name='C']"
                              "/text:p/text:span[@text:style-name='B'][.='2']"),
                  1u);
    // Outside a table there is no next cell, and the result is empty; insertRowsBelow throws in
    // the same place.
    EXPECT_FALSE(doc->nextCell(doc->length() - 1));
}

TEST_P(TextDocumentTest, BlocksAreCopiedWholeAfterTheBlockThatHoldsThePosition)
{
    auto doc = load({"<w:p><w:r><w:t>А</w:t></w:r></w:p><w:p><w:r><w:t>#R начало</w:t></w:r></w:p>"
                     "<w:p><w:r><w:t>строка</w:t></w:r></w:p><w:p><w:r><w:t>конец #R</w:t></w:r></w:p>"
                     "<w:p><w:r><w:t>Б</w:t></w:r></w:p>",
                     "<text:p>А</text:p><text:p>#R начало</text:p><text:p>строка</text:p>"
                     "<text:p>конец #R</text:p><text:p>Б</text:p>"});
    const auto first = doc->find(QStringLiteral("#R"), 0, Qt::CaseSensitive);
    // The search goes on from the end of the first hit, since starting at its beginning would find
    // the same marker again.
    const auto second = doc->find(QStringLiteral("#R"), first->end, Qt::CaseSensitive);
    const TextDocument::Blocks blocks = doc->copyBlocks({first->start, second->end});
    // The range starts and ends at the markers, but whole paragraphs are copied. second->end is
    // the position of the last paragraph's end, still inside that paragraph, so the copy goes
    // between it and "Б".
    ASSERT_TRUE(doc->pasteBlocks(blocks, second->end));
    const QString block = "#R начало" + P + "строка" + P + "конец #R" + P;
    EXPECT_EQ(doc->text(), "А" + P + block + block + "Б" + P);

    // Within one paragraph the paragraph is the block; in a table, rows.
    auto table = load(kTable);
    const int marker = table->find(QStringLiteral("##_3"), 0, Qt::CaseSensitive)->start;
    // Both ends lie in the marker's paragraph, so the copy is a second paragraph in the same cell:
    // two markers, still two rows.
    ASSERT_TRUE(table->pasteBlocks(table->copyBlocks({marker, marker + 2}), marker));
    // This range runs from the heading row to the marker's row, so both rows are copied. The
    // copied row already holds two markers, which makes four markers and four rows in all.
    ASSERT_TRUE(table->pasteBlocks(table->copyBlocks({0, marker + 4}), marker));
    EXPECT_EQ(table->text().count(QStringLiteral("##_3")), 4);
    EXPECT_EQ(count(*table, docx() ? "//w:tr" : "//table:table-row"), 4u);
}

TEST_P(TextDocumentTest, AWrittenPackageCarriesEveryOtherPartAndATemplateBecomesADocument)
{
    const QString name = docx() ? QStringLiteral("class-list.docx") : QStringLiteral("class-list.odt");
    // OFFICE_FIXTURES must be defined for the build as a string literal, because it's joined with
    // "/" at compile time.
    const QString fixture = QStringLiteral(OFFICE_FIXTURES "/") + name;
    auto doc = TextDocument::read(fixture, GetParam());
    EXPECT_TRUE(doc->text().contains(QStringLiteral("Класс: ##_1, классный руководитель: ##_2")));
    doc->replace(*doc->find(QStringLiteral("##_1"), 0, Qt::CaseSensitive), QStringLiteral("5 «Б»"));
    const QString out = path(name);
    doc->write(out);
    const zipfile::Reader original(fixture);
    const zipfile::Reader written(out);
    const QString bodyPart = bodyPartOf(GetParam());
    // An index in this list is used below as an entry number of the written package, so the names
    // must come in the package's own order. Parts are matched by name, as the two packages may
    // order them differently.
    const QStringList names = partNamesOf(out);
    for (int i = 0; i < original.count(); ++i) {
        const QString part = original.name(i);
        if (part.endsWith(u'/'))
            continue; // a folder's own entry holds nothing
        SCOPED_TRACE(part.toStdString());
        ASSERT_TRUE(names.contains(part));
        if (part != bodyPart) {
            // Parts other than the body must come through byte for byte, not just with the same
            // meaning.
            EXPECT_EQ(written.read(int(names.indexOf(part))), original.read(i));
        }
    }
    EXPECT_TRUE(TextDocument::read(out, GetParam())->text().contains(QStringLiteral("Класс: 5 «Б»,")));

    // A template's type says "template"; the written package is a document.
    const QString templ = path(docx() ? QStringLiteral("t.dotx") : QStringLiteral("t.ott"));
    {
        zipfile::Writer zip(templ);
        if (docx()) {
            zip.addPart(QStringLiteral("[Content_Types].xml"),
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></Types>");
            zip.addPart(QStringLiteral("word/document.xml"),
                        QByteArray("<w:document ") + kWordNs + "><w:body><w:p/></w:body></w:document>");
        } else {
            // OpenDocument expects mimetype as the package's first entry, so it's added before the
            // other parts; the written package is held to the same at the end of the test.
            zip.addPart(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text-template", true);
            zip.addPart(QStringLiteral("META-INF/manifest.xml"),
                        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                        "<manifest:file-entry manifest:full-path=\"/\" "
                        "manifest:media-type=\"application/vnd.oasis.opendocument.text-template\"/>"
                        "</manifest:manifest>");
            zip.addPart(QStringLiteral("content.xml"),
                        QByteArray("<office:document-content ") + kOdfNs +
                            "><office:body><office:text><text:p/></office:text></office:body>"
                            "</office:document-content>");
        }
        zip.save();
    }
    const QString written2 = path(docx() ? QStringLiteral("t.docx") : QStringLiteral("t.odt"));
    TextDocument::read(templ, GetParam())->write(written2);
    const zipfile::Reader fromTemplate(written2);
    // The unpacked parts are joined into one buffer, so a leftover "template" shows up whichever
    // part it's in.
    QByteArray all;
    for (int i = 0; i < fromTemplate.count(); ++i)
        all += fromTemplate.read(i);
    EXPECT_FALSE(all.contains("template"));
    // The closing quote in the OpenDocument string ties the match to the manifest's attribute, as
    // the mimetype part holds the bare type without quotes.
    EXPECT_TRUE(all.contains(docx() ? "document.main+xml" : "opendocument.text\""));
    if (!docx()) {
        EXPECT_EQ(fromTemplate.name(0), "mimetype");
    }
}

TEST_P(TextDocumentTest, ABlankDocumentIsOneEmptyParagraphThatTakesText)
{
    auto doc = TextDocument::blank(GetParam());
    EXPECT_EQ(doc->text(), P);
    EXPECT_FALSE(doc->inTable(0));
    // The empty range at 0 inserts before the paragraph end, so the text goes into the existing
    // paragraph and no second one appears.
    doc->replace({0, 0}, QStringLiteral("Текст"));
    EXPECT_EQ(reread(*doc)->text(), "Текст" + P);
}

TEST_P(TextDocumentTest, ADamagedPackageIsRefusedWithItsName)
{
    const QString bodyPart = bodyPartOf(GetParam());
    struct Case
    {
        const char* what;
        QList<QPair<QString, QByteArray>> parts; // none: not a zip
        // The limit is far above what the small bodies need, so they fail for their own reason and
        // not for their size.
        qint64 maxNodes = 1000;
    };
    const QByteArray wordDoc = bodyXml(TextFormat::Docx, "<w:p/>");
    const QByteArray odfDoc = bodyXml(TextFormat::Odt, "<text:p/>");
    QByteArray paragraphs;
    // 1200 paragraph elements go over the limit of 1000 nodes before any other element is counted.
    for (int i = 0; i < 1200; ++i)
        paragraphs += docx() ? "<w:p/>" : "<text:p/>";
    const QByteArray many = bodyXml(GetParam(), paragraphs);
    const QList<Case> cases = {
        {"not a zip", {}},
        {"no body part", {{QStringLiteral("other.xml"), "<a/>"}}},
        {"body not XML", {{bodyPart, "<w:document><w:body>"}}},
        {"no text", {{bodyPart, docx() ? QByteArray("<w:document ") + kWordNs + "/>" : QByteArray("<office:document-content/>")}}},
        {"too many nodes", {{bodyPart, many}}, 1000},
        {"entity", {{bodyPart, QByteArray("<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>") +
                                   QByteArray(docx() ? wordDoc : odfDoc).replace("<w:p/>", "<w:p><w:r><w:t>&e;</w:t></w:r></w:p>")
                                       .replace("<text:p/>", "<text:p>&e;</text:p>")}}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("damaged.") + (docx() ? "docx" : "odt"));
        // The cases share one file name, so the package of the case before is removed first.
        QFile::remove(file);
        if (c.parts.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The bytes begin with the signature of a zip entry, so a look at the first four bytes
            // alone wouldn't be enough to refuse the file. It's closed at the end of this block,
            // before it's read.
            f.write("PK\x03\x04 broken");
        } else {
            zipfile::Writer zip(file);
            for (const auto& [name, bytes] : c.parts)
                zip.addPart(name, bytes);
            zip.save();
        }
        TextReadLimits limits;
        limits.maxNodes = c.maxNodes;
        // Wrapping one side in QByteArray makes this a comparison of text and not of pointers. The
        // case is handled apart because the reader is expected to accept this package.
        if (QByteArray(c.what) == "entity") {
            // The entity is never expanded: its reference stays as text.
            const auto doc = TextDocument::read(file, GetParam(), limits);
            // On Unix systems the file named by the entity normally begins with "root:", so that
            // text in the document would show that the file had been pulled in.
            EXPECT_FALSE(doc->text().contains(QStringLiteral("root:")));
            continue;
        }
        try {
            TextDocument::read(file, GetParam(), limits);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            // EXPECT_THROW couldn't look at the message, hence the try block: the error has to
            // name the file with its full path in « ». An exception of a type other than FileError
            // isn't caught here and fails the test.
            EXPECT_TRUE(e.message().contains(u'«' + file + u'»')) << e.message().toStdString();
        }
    }
    if (!docx()) {
        // A spreadsheet with a text document's name.
        zipfile::Writer zip(path(QStringLiteral("sheet.odt")));
        zip.addPart(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true);
        // The body is a valid text document, so the refusal has to come from the type in mimetype.
        zip.addPart(QStringLiteral("content.xml"), odfDoc);
        zip.save();
        EXPECT_THROW(TextDocument::read(path(QStringLiteral("sheet.odt")), GetParam()), FileError);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TextDocumentTest,
                         testing::Values(TextFormat::Docx, TextFormat::Odt),
                         [](const testing::TestParamInfo<TextFormat>& info) {
                             // The returned word becomes the end of the test's name, as in
                             // Formats/TextDocumentTest.MarksCoverTheRangeOnly/Docx. googletest
                             // needs such names to be unique and made of letters, digits and
                             // underscores.
                             return info.param == TextFormat::Docx ? "Docx" : "Odt";
                         });

} // namespace
