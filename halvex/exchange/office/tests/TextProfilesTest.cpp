// The Word and Writer profiles over the text engine: each program's search,
// marker fill, block copy and commands, their files and the fixture
// template filled and shown.
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "testsupport/RecordingShell.h"

#include "CompoundHeader.h"
#include "OfficeTestPrinters.h"
#include "PrivateTemp.h"
#include "platform/office/OfficeRunner.h"
#include "platform/office/tests/TextPackages.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <thread>

using namespace velmor;
using namespace office::testpackages;

namespace {

// The engine's text ends each paragraph with this mark, the last one and those in table cells
// included. An empty cell therefore adds one bare mark to an expected string.
const QString P = QString(office::kParagraphEnd);

// A one-row table of three cells with a marker in the first, a paragraph
// after it.
const Content kOneRowTable = {
    "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>"
    "<w:tc><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>##_3</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p><w:r><w:t>Итого</w:t></w:r></w:p>",
    "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"3\"/>"
    "<table:table-row><table:table-cell><text:p><text:span text:style-name=\"B\">##_3</text:span></text:p>"
    "</table:table-cell><table:table-cell><text:p/></table:table-cell><table:table-cell><text:p/>"
    "</table:table-cell></table:table-row></table:table><text:p>Итого</text:p>"};

// Gives a two-dimensional value whose elements name their own place: table(2, 2) is {{"1.1",
// "1.2"}, {"2.1", "2.2"}}, so a cell written in the wrong order shows in the text.
QVariantList table(int rows, int cols)
{
    QVariantList out;
    for (int i = 1; i <= rows; ++i) {
        QVariantList row;
        for (int j = 1; j <= cols; ++j)
            row << QStringLiteral("%1.%2").arg(i).arg(j);
        // The QVariant wrapper keeps the row as one nested element; streaming the bare list would
        // append its cells and flatten the value to one dimension.
        out << QVariant(row);
    }
    return out;
}

// The parameter is an office kind, okMSWord or okOOWriter. It picks the class under test, the
// package format and the markup, so one test body runs for both programs and branches on ms()
// where they are expected to differ.
class TextProfilesTest : public testing::TestWithParam<int>
{
protected:
    TextProfilesTest()
    {
        // Show puts its files in this folder. Being inside the temporary directory, it is removed
        // together with the fixture.
        settings.OutputFolder = dir.filePath(QStringLiteral("reports"));
    }
    bool ms() const { return GetParam() == okMSWord; }
    office::TextFormat format() const
    {
        return ms() ? office::TextFormat::Docx : office::TextFormat::Odt;
    }
    std::unique_ptr<TCustomTextDocument> make(int kind) const
    {
        if (kind == okMSWord)
            return std::make_unique<TMSWord>(settings);
        return std::make_unique<TOOWord>(settings);
    }
    // A document of the profile opened on the content.
    std::unique_ptr<TCustomTextDocument> open(const Content& content)
    {
        // Open chooses by the file's extension, so the name has to agree with the package written
        // into it. A test that calls this in a loop reuses the same name for each case.
        const QString file = dir.filePath(ms() ? QStringLiteral("in.docx") : QStringLiteral("in.odt"));
        writeTextPackage(file, format(), ms() ? content.docx : content.odt);
        auto doc = make(GetParam());
        doc->Open(file);
        return doc;
    }
    static QString text(const TCustomTextDocument& doc) { return doc.TextDocument()->text(); }
    size_t count(const TCustomTextDocument& doc, const char* xpath) const
    {
        // Queries the document as it stands in memory, so nothing has to be saved first. pugixml
        // does not resolve namespaces: a query must use the very prefixes of the markup. The parse
        // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
        const QByteArray bytes = doc.TextDocument()->partBytes(bodyPartOf(format()));
        pugi::xml_document xml;
        EXPECT_TRUE(xml.load_buffer(bytes.constData(), size_t(bytes.size())));
        return xml.select_nodes(xpath).size();
    }
    size_t rows(const TCustomTextDocument& doc) const
    {
        return count(doc, ms() ? "//w:tr" : "//table:table-row");
    }

    QTemporaryDir dir;
    TOfficeSettings settings;
    testsupport::RecordingShell shell;
};

TEST_P(TextProfilesTest, ATableValueFillsTheMarkersTableCellByCellInRowOrder)
{
    struct Case
    {
        int rows;
        int cols;
        std::vector<int> progress; // rounded half to even
    };
    // Progress is the share of cells written. Of 12 cells the first gives 8.33, so 8, and the
    // second 16.67, so 17. Of 8 cells the odd steps fall on a half: 12.5 goes down to 12 and 37.5
    // up to 38, which tells half to even from plain rounding.
    const Case cases[] = {
        {4, 3, {8, 17, 25, 33, 42, 50, 58, 67, 75, 83, 92, 100}},
        {2, 4, {12, 25, 38, 50, 62, 75, 88, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows * 10 + c.cols);
        auto doc = open(kOneRowTable);
        QVariantList value = table(c.rows, c.cols);
        // An empty element: Writer writes a single blank.
        QVariantList second = value[1].toList();
        // Changes a copy of the row, since toList() returns one; the next line has to put it back
        // into the value.
        second[1] = QString();
        value[1] = second;
        std::vector<int> progress;
        size_t rowsAtFirstCell = 0;
        EXPECT_TRUE(doc->PutAtMarker(
            QStringLiteral("##_3"), value, false,
            [&](TCustomOfficeDocument& sender, int percent) {
                EXPECT_EQ(&sender, doc.get());
                // The row count at the first report shows when rows are added: before the cells
                // are written or on the way.
                if (progress.empty())
                    rowsAtFirstCell = rows(*doc);
                progress.push_back(percent);
            },
            0));
        EXPECT_EQ(progress, c.progress);
        // Word adds the rows first; Writer adds each at the jump past the
        // last cell.
        EXPECT_EQ(rowsAtFirstCell, ms() ? size_t(c.rows) : 1u);
        // The elements go into the table's three cells a row.
        const int tableRows = (c.rows * c.cols + 2) / 3;
        EXPECT_EQ(rows(*doc), size_t(tableRows));
        QString expected;
        for (int i = 1; i <= c.rows; ++i)
            for (int j = 1; j <= c.cols; ++j)
                expected += (i == 2 && j == 2 ? (ms() ? QString() : QStringLiteral(" "))
                                              : QStringLiteral("%1.%2").arg(i).arg(j)) +
                            P;
        // Cells of the last row that got no element are still empty paragraphs: 3 * 3 - 8 = 1 mark
        // for the 2 by 4 value, none for the 4 by 3 one.
        expected += QString(tableRows * 3 - c.rows * c.cols, office::kParagraphEnd);
        EXPECT_EQ(text(*doc), expected + "Итого" + P);
        // Every cell keeps the marker row's formatting.
        EXPECT_EQ(count(*doc, ms() ? "//w:tc[1]/w:p/w:r[w:rPr/w:b]"
                                   : "//table:table-cell[1]/text:p/text:span[@text:style-name='B']"),
                  rows(*doc));
    }
}

// A class list whose table has a column more than the query (the parents'
// signatures): every row of the value starts in the marker's column, the
// last column stays empty.
TEST_P(TextProfilesTest, ATableWithAColumnMoreThanTheValueStartsEachRowAtTheMarker)
{
    const Content kSignatureTable = {
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>"
        "<w:tc><w:p><w:r><w:t>№</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Ученик</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>Дата</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Подпись</w:t></w:r></w:p></w:tc>"
        "</w:tr><w:tr><w:tc><w:p><w:r><w:t>##_1</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc>"
        "<w:tc><w:p/></w:tc></w:tr></w:tbl>",
        "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"4\"/>"
        "<table:table-row><table:table-cell><text:p>№</text:p></table:table-cell><table:table-cell><text:p>Ученик"
        "</text:p></table:table-cell><table:table-cell><text:p>Дата</text:p></table:table-cell><table:table-cell>"
        "<text:p>Подпись</text:p></table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>"
        "##_1</text:p></table:table-cell><table:table-cell><text:p/></table:table-cell><table:table-cell><text:p/>"
        "</table:table-cell><table:table-cell><text:p/></table:table-cell></table:table-row></table:table>"};
    auto doc = open(kSignatureTable);
    // The value is three columns wide and the table four. Filling cell after cell, as in the test
    // above, would put 2.1 under the signature heading; here the jump skips that cell.
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_1"), table(3, 3), false, {}, 0));
    // The heading row and three value rows: the marker's own row takes the first row of the value,
    // so only two are added.
    EXPECT_EQ(rows(*doc), 4u);
    QString expected = QStringLiteral("№") + P + "Ученик" + P + "Дата" + P + "Подпись" + P;
    // The second mark after the third element is the empty signature cell.
    for (int i = 1; i <= 3; ++i)
        expected += QStringLiteral("%1.1").arg(i) + P + QStringLiteral("%1.2").arg(i) + P +
                    QStringLiteral("%1.3").arg(i) + P + P;
    EXPECT_EQ(text(*doc), expected);
}

TEST_P(TextProfilesTest, AScalarReplacesTheMarkerAndAnAttentionValueIsMarked)
{
    // The suffix "[ ? ]" asks for attention. Word drops it when other text stands before it but
    // keeps a value that is nothing else, so the mark has something to show on; Writer keeps the
    // text in both cases.
    struct Case
    {
        QVariant value;
        QString word;   // Word's text
        QString writer; // Writer's text
        bool marked;
    };
    const Case cases[] = {
        {QStringLiteral("5 [ ? ]"), QStringLiteral("5 "), QStringLiteral("5 [ ? ]"), true},
        {QStringLiteral("[ ? ]"), QStringLiteral("[ ? ]"), QStringLiteral("[ ? ]"), true},
        {150, QStringLiteral("150"), QStringLiteral("150"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        auto doc = open({"<w:p><w:r><w:t xml:space=\"preserve\">Итого: ##_2 руб.</w:t></w:r></w:p>",
                         "<text:p>Итого: ##_2 руб.</text:p>"});
        std::vector<int> progress;
        EXPECT_TRUE(doc->PutAtMarker(
            QStringLiteral("##_2"), c.value, false,
            [&](TCustomOfficeDocument&, int percent) { progress.push_back(percent); }, 0));
        // A scalar counts as a single step, so progress is reported once, at 100.
        EXPECT_EQ(progress, std::vector<int>{100});
        const QString value = ms() ? c.word : c.writer;
        // For "5 [ ? ]" Word's result has two blanks before "руб.": the one left at the end of the
        // value and the one that followed the marker.
        EXPECT_EQ(text(*doc), "Итого: " + value + " руб." + P);
        // Word's mark is a highlight on the run itself, so the query can also compare the run's
        // text. Writer's is a named style: the query takes the spans whose style has the
        // background colour, whatever name the style was given.
        const std::string marked =
            ms() ? "//w:r[w:rPr/w:highlight[@w:val='red']][w:t='" + value.toStdString() + "']"
                 : "//text:span[@text:style-name=//style:style[style:text-properties/"
                   "@fo:background-color='#ff3366']/@style:name]";
        EXPECT_EQ(count(*doc, marked.c_str()), c.marked ? 1u : 0u);
        // The marker was used up by the first call. A marker that is not found gives false, not an
        // error.
        EXPECT_FALSE(doc->PutAtMarker(QStringLiteral("##_2"), 1, false, nullptr, 0));
    }
}

// "##_1" is never found inside "##_12", before or after it.
TEST_P(TextProfilesTest, AMarkerNeverFillsALongerOneItPrefixes)
{
    auto doc = open({"<w:p><w:r><w:t xml:space=\"preserve\">##_12 и ##_1, ##_12</w:t></w:r></w:p>",
                     "<text:p>##_12 и ##_1, ##_12</text:p>"});
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_1"), 7, false, nullptr, 0));
    // The short marker is the middle one of three, so the search has to pass over a longer one to
    // reach it.
    EXPECT_EQ(text(*doc), "##_12 и 7, ##_12" + P);
    // With the short marker gone only the longer ones remain, and they must not count as a match.
    EXPECT_FALSE(doc->PutAtMarker(QStringLiteral("##_1"), 8, false, nullptr, 0));
}

TEST_P(TextProfilesTest, ATableValueAtAMarkerOutsideATable)
{
    auto doc = open({"<w:p><w:r><w:t>Список: ##_5</w:t></w:r></w:p>", "<text:p>Список: ##_5</text:p>"});
    if (ms()) {
        // Nothing is written; the error names the marker.
        EXPECT_TRUE(errorOf([&] { doc->PutAtMarker(QStringLiteral("##_5"), table(2, 2), false, nullptr, 0); })
                        .contains(u"«##_5»"));
        EXPECT_EQ(text(*doc), "Список: ##_5" + P);
    } else {
        // The first element goes in, the jump fails and nothing follows.
        EXPECT_FALSE(doc->PutAtMarker(QStringLiteral("##_5"), table(2, 2), false, nullptr, 0));
        EXPECT_EQ(text(*doc), "Список: 1.1" + P);
    }
    // A one-dimensional array is no table for a text document.
    EXPECT_FALSE(errorOf([&] {
                     doc->PutAtMarker(QStringLiteral("Список"), QVariantList{1, 2}, false, nullptr, 0);
                 }).isEmpty());
}

TEST_P(TextProfilesTest, CopyMarkedRangeRepeatsTheBlockBehindIt)
{
    const Content twoMarkers = {
        "<w:p><w:r><w:t>А</w:t></w:r></w:p><w:p><w:r><w:t>#R</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>строка</w:t></w:r></w:p><w:p><w:r><w:t>#R</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Б</w:t></w:r></w:p>",
        "<text:p>А</text:p><text:p>#R</text:p><text:p>строка</text:p><text:p>#R</text:p><text:p>Б</text:p>"};
    // With a single marker there is no block to repeat. Word still removes the marker, leaving the
    // two blanks around it, while Writer leaves the text untouched.
    const Content oneMarker = {"<w:p><w:r><w:t>А #R Б</w:t></w:r></w:p>", "<text:p>А #R Б</text:p>"};
    // The first marker goes even when deleteMarkers is false; the flag decides about the second.
    // Writer's block includes the second marker, so with true the pasted copy still ends in "#R"
    // while the original's is removed. Word has removed it before copying, so its copy has none.
    struct Case
    {
        const Content* content;
        bool deleteMarkers;
        QString word;
        QString writer;
    };
    // Word deletes the second marker before the copy, Writer after the paste.
    const Case cases[] = {
        {&twoMarkers, true, "А" + P + P + "строка" + P + P + "строка" + P + P + "Б" + P,
         "А" + P + P + "строка" + P + P + P + "строка" + P + "#R" + P + "Б" + P},
        {&twoMarkers, false, "А" + P + P + "строка" + P + "#R" + P + P + "строка" + P + "#R" + P + "Б" + P,
         "А" + P + P + "строка" + P + "#R" + P + P + "строка" + P + "#R" + P + "Б" + P},
        {&oneMarker, true, "А  Б" + P, "А #R Б" + P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        auto doc = open(*c.content);
        doc->CopyMarkedRange(QStringLiteral("#R"), c.deleteMarkers);
        EXPECT_EQ(text(*doc), ms() ? c.word : c.writer);
    }
}

TEST_P(TextProfilesTest, BlankDocumentsSpreadsheetFilesAndUnknownExtensions)
{
    auto doc = make(GetParam());
    EXPECT_FALSE(doc->HasDocument());
    // An empty template name means a blank document, which holds one empty paragraph and stays
    // invisible until Show.
    doc->NewFromTemplate(QString());
    ASSERT_TRUE(doc->HasDocument());
    EXPECT_EQ(text(*doc), P);
    EXPECT_FALSE(doc->GetVisible());
    // Writer loads nothing from a spreadsheet file and says nothing; Word
    // refuses it.
    auto other = make(GetParam());
    // The two sides are equal when Writer's message is empty and Word's is not.
    EXPECT_EQ(errorOf([&] { other->Open(QStringLiteral("a.xls")); }).isEmpty(), !ms());
    EXPECT_FALSE(other->HasDocument());
    // Show without a document does nothing: it neither makes the object visible nor reaches the
    // shell.
    other->Show();
    EXPECT_FALSE(other->GetVisible());
    EXPECT_TRUE(shell.calls().isEmpty());
    EXPECT_EQ(errorOf([&] { other->Open(QStringLiteral("a.txt")); }),
              "Не поддерживаемый формат документа: .txt");
}

TEST_P(TextProfilesTest, SaveAsWritesTheFormatTheNameSaysAndShowWritesANewFile)
{
    auto doc = open({"<w:p><w:r><w:t>##_1</w:t></w:r></w:p>", "<text:p>##_1</text:p>"});
    doc->PutAtMarker(QStringLiteral("##_1"), QStringLiteral("Текст"), false, nullptr, 0);
    const QString own = dir.filePath(ms() ? QStringLiteral("out.docx") : QStringLiteral("out.odt"));
    doc->SaveAs(own);
    // Read back from disk by the engine, apart from the document that wrote it.
    EXPECT_EQ(office::TextDocument::read(own, format())->text(), "Текст" + P);
    // Binary formats cannot be written, and a name without an extension is refused too. The
    // message ends in the extension: "out.doc".mid(3) is ".doc", and for "out" nothing follows the
    // colon.
    for (const QString& name : {QStringLiteral("out.doc"), QStringLiteral("out.dot"), QStringLiteral("out")})
        EXPECT_EQ(errorOf([&] { doc->SaveAs(dir.filePath(name)); }),
                  "Не поддерживаемый формат документа: " +
                      (name.contains(u'.') ? name.mid(3) : QString()));
    // Word's document takes the name it was saved under; Writer's keeps
    // its own, the file it was opened from.
    EXPECT_EQ(errorOf([&] { doc->Save(); }), "");

    // A slash cannot stand in a file name, so the title's "/" turns into "-" in the names expected
    // below.
    doc->SetTitle(QStringLiteral("Список 5/А"));
    doc->Show();
    // A second Show does not overwrite the first file, which a viewer may still hold open; it
    // writes another with " (2)" after the title.
    doc->Show();
    EXPECT_TRUE(doc->GetVisible());
    const QString suffix = ms() ? QStringLiteral(".docx") : QStringLiteral(".odt");
    // ASSERT, because the lines below index the calls.
    ASSERT_EQ(shell.calls().size(), 2);
    EXPECT_EQ(shell.calls()[0].target, settings.OutputFolder + "/Список 5-А" + suffix);
    EXPECT_EQ(shell.calls()[1].target, settings.OutputFolder + "/Список 5-А (2)" + suffix);
    EXPECT_EQ(office::TextDocument::read(shell.calls()[1].target, format())->text(), "Текст" + P);

    // A document made without a file has no name to save under, so Save must ask for one.
    auto blank = make(GetParam());
    blank->NewFromTemplate(QString());
    EXPECT_EQ(errorOf([&] { blank->Save(); }), "Документ ещё не сохранён в файл: укажите имя файла.");
}

TEST_P(TextProfilesTest, DispatchCommandsActOnTheViewCursorOfWriterOnly)
{
    auto doc = open(kOneRowTable);
    // Property arrays are flat lists of a name followed by its value. The lambda refers to doc, so
    // it can be used again after Close.
    const auto insert = [&](const QString& text) {
        return doc->ExecuteDispatch(QStringLiteral(".uno:InsertText"),
                                    TCustomOfficeDocument::MakePropertyArray({QStringLiteral("Text"), text}));
    };
    if (ms()) {
        EXPECT_FALSE(insert(QStringLiteral("x")));
        return;
    }
    EXPECT_TRUE(doc->ExecuteDispatch(QStringLiteral(".uno:GoToStartOfDoc")));
    // The cursor stands at the start of the first cell, so the text goes in before the marker and
    // leaves it whole.
    EXPECT_TRUE(insert(QStringLiteral("№ ")));
    // The insertion after this jump lands in the second cell, which shows that the cursor keeps
    // its place from one command to the next.
    EXPECT_TRUE(doc->ExecuteDispatch(QStringLiteral(".uno:JumpToNextCell")));
    EXPECT_TRUE(insert(QStringLiteral("a")));
    EXPECT_FALSE(doc->ExecuteDispatch(QStringLiteral(".uno:NoSuchCommand")));
    EXPECT_EQ(text(*doc), "№ ##_3" + P + "a" + P + P + "Итого" + P);
    doc->Close();
    // Once the document is closed a command gives false, as an unknown command does, and raises no
    // error.
    EXPECT_FALSE(insert(QStringLiteral("x")));
}

// The template made by scripts/office-fixtures from our own content: a
// header, a footer, a picture, styles and a table.
const QString kTextTemplate = QStringLiteral(OFFICE_FIXTURES "/class-list.dot");

TEST_P(TextProfilesTest, TheBinaryTemplateIsFilledKeepingItsHeaderFooterPictureAndStyles)
{
    // The binary template has to be converted by LibreOffice before the engine can read it.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    auto doc = make(GetParam());
    doc->NewFromTemplate(kTextTemplate);
    ASSERT_TRUE(doc->HasDocument());
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_1"), QStringLiteral("5 «Б»"), false, nullptr, 0));
    // The check below stops after "И. ", since Word drops the attention suffix and Writer keeps
    // it.
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), QStringLiteral("Петрова А. И. [ ? ]"), false, nullptr, 0));
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_3"), table(3, 3), false, nullptr, 0));
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_4"), 3, false, nullptr, 0));
    const QString body = text(*doc);
    EXPECT_TRUE(body.contains("Класс: 5 «Б», классный руководитель: Петрова А. И. ")) << body.toStdString();
    EXPECT_TRUE(body.contains("1.1" + P + "1.2" + P + "1.3" + P + "2.1")) << body.toStdString();
    EXPECT_TRUE(body.contains("Всего учеников: 3")) << body.toStdString();

    const QString file = dir.filePath(ms() ? QStringLiteral("filled.docx") : QStringLiteral("filled.odt"));
    doc->SaveAs(file);
    // The names are joined so that one search finds a picture whatever its file name is.
    const QString parts = partNamesOf(file).join(u' ');
    QByteArray styles;
    if (ms()) {
        EXPECT_TRUE(parts.contains(u"word/media/")) << parts.toStdString();
        // Word keeps headers and footers in parts of their own, whose number depends on the
        // conversion, so they are gathered before the search. Writer keeps them in styles.xml,
        // along with the styles.
        QByteArray headers;
        for (const QString& part : partNamesOf(file))
            if (part.startsWith(u"word/header") || part.startsWith(u"word/footer"))
                headers += partOf(file, part);
        EXPECT_TRUE(headers.contains("Школа № 12 — списки классов"));
        EXPECT_TRUE(headers.contains("Отчёт составлен программой учёта"));
        styles = partOf(file, QStringLiteral("word/styles.xml"));
    } else {
        EXPECT_TRUE(parts.contains(u"Pictures/")) << parts.toStdString();
        styles = partOf(file, QStringLiteral("styles.xml"));
        EXPECT_TRUE(styles.contains("Школа № 12 — списки классов"));
        EXPECT_TRUE(styles.contains("Отчёт составлен программой учёта"));
    }
    EXPECT_TRUE(styles.contains("Report")) << styles.left(2000).toStdString();

    // LibreOffice reads what was written.
    QTemporaryDir out;
    // A second reader checks the package: one the engine can read back itself could still be
    // unacceptable to an office program.
    const office::OfficeRunner runner;
    const QString pdf = runner.convert(file, QStringLiteral("pdf"), out.path());
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

TEST_P(TextProfilesTest, ADamagedFileOrTemplateGivesAClearErrorAndLeavesNoTemporaryFile)
{
    // Set up before the first file is opened, so that left() covers the failed attempts below as
    // well.
    PrivateTemp temp;
    const QString damaged = dir.filePath(ms() ? QStringLiteral("испорчен.docx") : QStringLiteral("испорчен.odt"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts like a ZIP package but has no archive behind the signature, so the extension and
    // first bytes pass for the format and the reading itself fails.
    f.write("PK\x03\x04 испорчен");
    // Closing writes out the buffered bytes; Open would otherwise find an empty or partial file.
    f.close();
    auto doc = make(GetParam());
    EXPECT_TRUE(errorOf([&] { doc->Open(damaged); }).startsWith("Не удалось прочитать файл «" + damaged + "»"));
    EXPECT_TRUE(errorOf([&] { doc->NewFromTemplate(damaged); }).contains(u'«' + damaged + u'»'));
    EXPECT_FALSE(doc->HasDocument());
    EXPECT_EQ(temp.left(), QStringList());

    // The signature of a binary file, then no header a reader can follow:
    // refused before the office program is started.
    const QString corrupt = dir.filePath(QStringLiteral("испорчен.dot"));
    QFile g(corrupt);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, 'x'));
    g.close();
    EXPECT_EQ(errorOf([&] { doc->NewFromTemplate(corrupt); }),
              "Не удалось преобразовать шаблон «" + QDir::toNativeSeparators(corrupt) +
                  "»: файл повреждён: это не документ формата .dot.");
    // A document of another format under the template's extension is said
    // to be one, not damaged.
    const QString renamed = dir.filePath(QStringLiteral("переименован.dot"));
    // The package is a .docx one for both profiles: what counts is that the content contradicts
    // the .dot extension.
    writeTextPackage(renamed, office::TextFormat::Docx, kOneRowTable.docx);
    EXPECT_EQ(errorOf([&] { doc->NewFromTemplate(renamed); }),
              "Не удалось преобразовать шаблон «" + QDir::toNativeSeparators(renamed) +
                  "»: это не документ формата .dot, а документ формата .docx с другим расширением. Дайте файлу его "
                  "расширение или сохраните его в формате .dot.");

    // Placed after the checks that need no office program, so those still run on a machine without
    // it.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    // A compound file's header, then nothing readable.
    ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This header passes the check that refused the file above, so the failure now comes from the
    // office program. Two blocks of 512 bytes follow it, filled with junk.
    g.write(officetest::compoundHeader() + QByteArray(2 * 512, 'x'));
    g.close();
    const QString error = errorOf([&] { doc->NewFromTemplate(corrupt); });
    // Only the start and the end of the message are compared; the part between them is left open.
    EXPECT_TRUE(error.startsWith("Не удалось преобразовать шаблон «" + QDir::toNativeSeparators(corrupt) + "»: "))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("не смогла открыть файл: он повреждён или это документ не того формата.")))
        << error.toStdString();
    // A conversion that fails after the office program was started must clean up as well.
    EXPECT_EQ(temp.left(), QStringList());
}

// The generator replaces the index in the test names, which then end in /Word or /Writer. Such
// names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Profiles, TextProfilesTest, testing::Values(okMSWord, okOOWriter),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == okMSWord ? "Word" : "Writer";
                         });

// Word's search ignores case, goes on from the selection and starts again
// at the end; Writer's heeds case and always starts at the beginning.
TEST(TextSearchTest, WordFindsSuccessiveOccurrencesWithoutCaseAndWrapsWriterHeedsCase)
{
    QTemporaryDir dir;
    TOfficeSettings settings;
    const QByteArray word = "<w:p><w:r><w:t xml:space=\"preserve\">а ##м б ##М в ##м</w:t></w:r></w:p>";
    writeTextPackage(dir.filePath(QStringLiteral("a.docx")), office::TextFormat::Docx, word);
    writeTextPackage(dir.filePath(QStringLiteral("a.odt")), office::TextFormat::Odt,
                     "<text:p>а ##м б ##М в ##м</text:p>");
    TMSWord ms(settings);
    ms.Open(dir.filePath(QStringLiteral("a.docx")));
    std::vector<int> starts;
    for (int i = 0; i < 4; ++i) {
        // Replacing the marker with text of the same length keeps the positions steady. The
        // matches start at 2, 8 and 14, the one at 8 differing in case, and the fourth search
        // wraps to 2.
        EXPECT_TRUE(ms.FindAndReplace(QStringLiteral("##м"), QStringLiteral("##м")));
        starts.push_back(ms.Selection().start);
    }
    EXPECT_EQ(starts, (std::vector<int>{2, 8, 14, 2}));
    // The last search left the selection at 2, so this one goes on to the match at 8.
    EXPECT_TRUE(ms.PutAtMarker(QStringLiteral("##М"), QStringLiteral("X"), false, nullptr, 0));
    EXPECT_EQ(ms.TextDocument()->text(), "а ##м б X в ##м" + P);

    TOOWord oo(settings);
    oo.Open(dir.filePath(QStringLiteral("a.odt")));
    // Heeding case, the search passes over the marker at 2 and takes the one at 8. The next call
    // starts from the beginning again and takes the one at 2.
    EXPECT_TRUE(oo.PutAtMarker(QStringLiteral("##М"), QStringLiteral("X"), false, nullptr, 0));
    EXPECT_TRUE(oo.PutAtMarker(QStringLiteral("##м"), QStringLiteral("Y"), false, nullptr, 0));
    EXPECT_EQ(oo.TextDocument()->text(), "а Y б X в ##м" + P);
    // The marker still left at the end differs in case, so it is no match for Writer.
    EXPECT_FALSE(oo.PutAtMarker(QStringLiteral("##М"), QStringLiteral("Z"), false, nullptr, 0));
}

} // namespace
