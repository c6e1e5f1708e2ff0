#include "OfficeTestPrinters.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <functional>
#include <map>

using namespace velmor;

namespace {

class MarkerFillTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() == okMSExcel)
            doc = std::make_unique<TMSExcel>(TOfficeSettings{});
        else
            doc = std::make_unique<TOOExcel>(TOfficeSettings{});
        doc->NewFromTemplate(QString());
    }
    bool ms() const { return GetParam() == okMSExcel; }
    const office::Sheet& sheet(int n = 1) const { return doc->Workbook()->sheet(n); }
    QString text(int col, int row, int n = 1) const { return sheet(n).value(col, row).toString(); }
    TOfficeProgressEvent recorder()
    {
        return [this](TCustomOfficeDocument& sender, int percent) {
            EXPECT_EQ(&sender, doc.get());
            progress.push_back(percent);
        };
    }

    TRecordingOfficeEnvironment env;
    std::unique_ptr<TCustomExcel> doc;
    std::vector<int> progress;
};

QVariantList table(int rows, int cols)
{
    QVariantList out;
    for (int i = 1; i <= rows; ++i) {
        QVariantList row;
        for (int j = 1; j <= cols; ++j)
            row << QStringLiteral("r%1c%2").arg(i).arg(j);
        out << QVariant(row);
    }
    return out;
}

} // namespace

TEST_P(MarkerFillTest, AScalarReplacesTheMarkerInsideTheText)
{
    doc->PutCellValue(2, 3, QStringLiteral("Итого: ##_2 руб."));
    doc->PutCellValue(2, 4, QStringLiteral("Итого: ##_2 руб."));
    // Excel fills the upper cell first, Calc the lower one.
    const int first = ms() ? 3 : 4;
    const int second = ms() ? 4 : 3;
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), 150, false, recorder(), 0));
    EXPECT_EQ(text(2, first), "Итого: 150 руб.");
    EXPECT_FALSE(doc->Workbook()->cellFormat(sheet(), 2, first).fillColor.isValid());
    EXPECT_EQ(progress, std::vector<int>{100});

    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), QStringLiteral("[ ? ]"), false, {}, 0));
    EXPECT_EQ(text(2, second), "Итого: [ ? ] руб.");
    EXPECT_EQ(doc->Workbook()->cellFormat(sheet(), 2, second).fillColor,
              ms() ? QColor(255, 0, 0) : QColor(0xFF3366));
    EXPECT_FALSE(doc->PutAtMarker(QStringLiteral("##_2"), 1, false, {}, 0));
}

TEST_P(MarkerFillTest, ATableCopiesTheTemplateRowOrColumnByMode)
{
    struct Case
    {
        quint8 mode;
        QString footerAt; // where "footer" (A6) ends up
        QString c5, d5;   // what stands right of the table in row 5
    };
    // Excel's row copy empties the marker row too; Calc's keeps it, so
    // "side" (B5) survives into mode 2's column shift only in Calc.
    const QList<Case> cases{
        {0, "A8", "right", ""},
        {1, "", "side", "right"},
        {2, "A8", ms() ? "" : "side", "right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        SetUp();
        progress.clear();
        doc->PutCellValue(1, 5, QStringLiteral("##_1"));
        doc->SetBold(1, 5);
        doc->PutCellValue(2, 5, QStringLiteral("side"));
        doc->PutCellValue(3, 5, QStringLiteral("right"));
        doc->PutCellValue(1, 6, QStringLiteral("footer"));
        ASSERT_TRUE(
            doc->PutAtMarker(QStringLiteral("##_1"), table(3, 2), false, recorder(), c.mode));
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j)
                EXPECT_EQ(text(j, 4 + i), QStringLiteral("r%1c%2").arg(i).arg(j));
        EXPECT_EQ(text(3, 5), c.c5);
        EXPECT_EQ(text(4, 5), c.d5);
        if (!c.footerAt.isEmpty()) {
            EXPECT_EQ(text(1, c.footerAt.mid(1).toInt()), "footer");
        }
        // The marker's format went with the copies.
        EXPECT_TRUE(doc->Workbook()->cellFormat(sheet(), 1, 7).bold || c.mode == 1);
        EXPECT_TRUE(doc->Workbook()->cellFormat(sheet(), 2, 5).bold || c.mode == 0);
        EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    }
}

TEST_P(MarkerFillTest, AOneRowTableInsertsColumnsOnly)
{
    for (quint8 mode : {0, 1}) {
        SCOPED_TRACE(int(mode));
        SetUp();
        doc->PutCellValue(1, 5, QStringLiteral("##_1"));
        doc->PutCellValue(2, 5, QStringLiteral("next"));
        doc->PutCellValue(1, 6, QStringLiteral("below"));
        ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_1"), table(1, 4), false, {}, mode));
        EXPECT_EQ(text(4, 5), "r1c4");
        EXPECT_EQ(text(1, 6), "below");
        EXPECT_EQ(text(5, 5), mode == 1 ? "next" : "");
    }
}

TEST_P(MarkerFillTest, ByCellsWritesThroughTheDateRule)
{
    doc->PutCellValue(1, 1, QStringLiteral("##_1"));
    const QVariantList value{QVariantList{QStringLiteral("12.03.2010"), 5},
                             QVariantList{QStringLiteral("x"), 2.5}};
    ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_1"), value, true, {}, 0));
    EXPECT_EQ(sheet().value(1, 1), QDate(2010, 3, 12));
    EXPECT_EQ(sheet().value(2, 1).toInt(), 5);
    EXPECT_EQ(text(1, 2), "x");
    EXPECT_EQ(sheet().value(2, 2).toDouble(), 2.5);

    // A one-dimensional array has no cells to address one by one.
    doc->PutCellValue(1, 5, QStringLiteral("##_2"));
    EXPECT_THROW(doc->PutAtMarker(QStringLiteral("##_2"), QVariantList{1, 2}, true, {}, 0),
                 os::Exception);
}

// A marker is whole only where no digit follows it: "##_1" never fills
// "##_12", in whichever order either profile searches.
TEST_P(MarkerFillTest, AMarkerNeverFillsALongerOneItPrefixes)
{
    doc->PutCellValue(1, 1, QStringLiteral("##_12"));
    doc->PutCellValue(1, 3, QStringLiteral("##_12 и ##_1 руб."));
    doc->PutCellValue(1, 5, QStringLiteral("##_12"));
    ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_1"), 150, false, {}, 0));
    EXPECT_EQ(text(1, 1), "##_12");
    EXPECT_EQ(text(1, 3), "##_12 и 150 руб.");
    EXPECT_EQ(text(1, 5), "##_12");
    EXPECT_FALSE(doc->PutAtMarker(QStringLiteral("##_1"), 7, false, {}, 0));
}

// A fixed table fills the rows the template prepared under its marker; when
// it has more rows, copies of the marker's row make room, so that the
// signature line below moves down whole instead of being written over. Blank
// rows under a marker without lines are spacers, not prepared rows.
TEST_P(MarkerFillTest, AFixedTableLongerThanItsPreparedRowsMovesWhatFollows)
{
    struct Case
    {
        int rows;
        int signatureRow;
    };
    for (const Case& c : {Case{1, 7}, Case{3, 9}, Case{5, 11}}) {
        SCOPED_TRACE(c.rows);
        doc->NewFromTemplate(QString());
        doc->PutCellValue(1, 4, QStringLiteral("##_2"));
        doc->PutCellValue(3, 4, QStringLiteral("подпись"));
        doc->PutCellValue(1, 7, QStringLiteral("Составил: ##_3"));
        doc->MergeCells(1, 7, 2, 7);
        ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), table(c.rows, 2), true, {}, 3));
        for (int r = 1; r <= c.rows; ++r) {
            EXPECT_EQ(text(1, 3 + r), QStringLiteral("r%1c1").arg(r));
            EXPECT_EQ(text(2, 3 + r), QStringLiteral("r%1c2").arg(r));
        }
        EXPECT_EQ(text(1, c.signatureRow), "Составил: ##_3");
        EXPECT_TRUE(sheet().mergeAt(1, c.signatureRow).has_value());
        EXPECT_EQ(text(3, 4), "подпись");
        EXPECT_EQ(text(3, 5), "");
    }
}

// Rows that repeat the block's layout are prepared too: a dash placeholder,
// pre-printed numbers, merges of one shape. Rows are inserted only for the
// data beyond them, after the last of them, and the first other row ends
// them: the blank spacer row above the signature is not one.
TEST_P(MarkerFillTest, PlaceholdersNumbersAndMergedRowsArePreparedRows)
{
    struct Case
    {
        const char* name;
        std::function<void(TCustomExcel&)> layout;
        int rows;
        int signatureRow;
        QString row7; // B7 and C7 after three rows: the template's own
    };
    const auto dashes = [](TCustomExcel& d) {
        for (int r = 5; r <= 9; ++r)
            d.PutCellValue(2, r, QStringLiteral("—"));
    };
    const auto numbers = [](TCustomExcel& d) {
        for (int r = 5; r <= 9; ++r)
            d.PutCellValue(3, r, r - 3);
    };
    const auto merged = [](TCustomExcel& d) {
        for (int r = 4; r <= 9; ++r)
            d.MergeCells(2, r, 3, r);
    };
    const Case cases[] = {
        {"dashes", dashes, 3, 11, QStringLiteral("—")},
        {"dashes, not the spacer", dashes, 7, 12, {}},
        {"dashes, two rows more", dashes, 8, 13, {}},
        {"numbers", numbers, 3, 11, QStringLiteral("4")},
        {"numbers, two rows more", numbers, 8, 13, {}},
        {"merged", merged, 3, 11, {}},
        {"merged, two rows more", merged, 8, 13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->NewFromTemplate(QString());
        doc->PutCellValue(1, 4, QStringLiteral("##_2"));
        c.layout(*doc);
        doc->PutCellValue(1, 11, QStringLiteral("Составил"));
        ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), table(c.rows, 3), true, {}, 3));
        EXPECT_EQ(text(1, c.signatureRow), "Составил");
        EXPECT_EQ(text(1, c.signatureRow - 1) + text(2, c.signatureRow - 1), "");
        for (int r = 1; r <= c.rows; ++r)
            EXPECT_EQ(text(1, 3 + r), QStringLiteral("r%1c1").arg(r));
        if (c.rows == 3) {
            EXPECT_EQ(text(1, 7), "");
            EXPECT_EQ(text(2, 7) + text(3, 7), c.row7);
        }
    }
}

// A framed table: the rows its data needs beyond the prepared ones go in
// after the last of them with its frame, height and placeholders; the
// unframed blank row above the signature stays its spacer.
TEST_P(MarkerFillTest, AFramedTableGrowsAtItsEndAboveItsSpacer)
{
    doc->PutCellValue(1, 4, QStringLiteral("##_2"));
    doc->SetRangeBorder(1, 4, 3, 6, 1);
    for (int r = 4; r <= 6; ++r)
        doc->PutCellValue(3, r, QStringLiteral("—"));
    doc->Workbook()->sheet(1).setRowHeight(6, 600);
    doc->PutCellValue(1, 8, QStringLiteral("Составил"));
    ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), table(5, 2), true, {}, 3));
    const auto framed = [&](int col, int row) { return doc->Workbook()->cellFormat(sheet(), col, row).left.width > 0; };
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(text(1, 3 + r), QStringLiteral("r%1c1").arg(r));
        EXPECT_EQ(text(3, 3 + r), "—");
        EXPECT_TRUE(framed(1, 3 + r) && framed(3, 3 + r));
    }
    EXPECT_EQ(sheet().rowHeight(8), 600);
    EXPECT_EQ(text(1, 9) + text(3, 9), "");
    EXPECT_FALSE(framed(1, 9));
    EXPECT_EQ(text(1, 10), "Составил");
}

// Marks sheets on templates of other shapes: twelve rows prepared under the
// marker (B4, rows 4 to 15, columns A to C), a blank spacer (16) and
// "Составил" (17). The prepared rows fill first; more pupils add rows like an
// inner one before the table's last row, so the table keeps its look (its
// last row's bottom line included) and the spacer and the signature move
// down whole; pre-printed numbers go on.
TEST_P(MarkerFillTest, TemplatesOfOtherShapesKeepTheirTableSpacerAndSignature)
{
    using Lines = std::function<void(office::CellFormat&)>;
    const auto lines = [this](int col1, int row1, int col2, int row2, const Lines& change) {
        doc->Workbook()->changeFormat(doc->Workbook()->sheet(1), office::CellRange(col1, row1, col2, row2), change);
    };
    const auto thin = office::BorderLine{1, Qt::black};
    const auto thick = office::BorderLine{3, Qt::black};
    const auto grid = [&] {
        lines(1, 4, 3, 15, [&](office::CellFormat& f) { f.left = f.top = f.right = f.bottom = thin; });
    };
    struct Case
    {
        const char* name;
        std::function<void()> layout;
        bool numbered = false; // A4:A15 hold 1 to 12
    };
    const Case cases[] = {
        {"a grid", grid},
        {"framed outside only",
         [&] {
             lines(1, 4, 1, 15, [&](office::CellFormat& f) { f.left = thin; });
             lines(3, 4, 3, 15, [&](office::CellFormat& f) { f.right = thin; });
             lines(1, 4, 3, 4, [&](office::CellFormat& f) { f.top = thin; });
             lines(1, 15, 3, 15, [&](office::CellFormat& f) { f.bottom = thin; });
         }},
        {"a lined form, its header line on the marker's row",
         [&] {
             lines(1, 4, 3, 4, [&](office::CellFormat& f) { f.top = thick; });
             lines(1, 4, 3, 15, [&](office::CellFormat& f) { f.bottom = thin; });
         }},
        {"a lined form drawn with top lines, the spacer carrying the last",
         [&] { lines(1, 4, 3, 16, [&](office::CellFormat& f) { f.top = thin; }); }},
        {"a grid whose bottom line the spacer carries",
         [&] {
             lines(1, 4, 3, 15, [&](office::CellFormat& f) { f.left = f.top = f.right = thin; });
             lines(1, 16, 3, 16, [&](office::CellFormat& f) { f.top = thin; });
         }},
        {"a grid with a thick bottom line",
         [&] {
             grid();
             lines(1, 15, 3, 15, [&](office::CellFormat& f) { f.bottom = thick; });
         }},
        {"no lines, dashes for the marks",
         [&] {
             for (int r = 4; r <= 15; ++r)
                 doc->PutCellValue(3, r, QStringLiteral("—"));
         }},
        {"no lines, pre-printed numbers", [] {}, true},
        {"a grid with pre-printed numbers", grid, true},
    };
    for (const Case& c : cases)
        for (const int pupils : {5, 12, 13, 30}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << pupils << " pupils");
            doc->NewFromTemplate(QString());
            doc->PutCellValue(2, 4, QStringLiteral("##_2"));
            c.layout();
            if (c.numbered)
                for (int r = 4; r <= 15; ++r)
                    doc->PutCellValue(1, r, r - 3);
            doc->PutCellValue(1, 17, QStringLiteral("Составил"));
            const office::Workbook before = *doc->Workbook();
            QVariantList rows;
            for (int i = 1; i <= pupils; ++i)
                rows << QVariant(QVariantList{QStringLiteral("Ученик %1").arg(i), 5});
            ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), rows, true, {}, 3));

            const int tableEnd = 3 + std::max(pupils, 12);
            // The template's row each row of the filled sheet is made like.
            const auto made = [&](int r) {
                if (r <= 14)
                    return r;
                return r < tableEnd ? 14 : r - (tableEnd - 15);
            };
            // A row's lines, cell by cell: the widths left, top, right, bottom.
            const auto linesOf = [](const office::Workbook& book, int r) {
                QStringList cells;
                for (int col = 1; col <= 3; ++col) {
                    const office::CellFormat& f = book.cellFormat(book.sheet(1), col, r);
                    cells << QStringLiteral("%1%2%3%4").arg(f.left.width).arg(f.top.width).arg(f.right.width).arg(f.bottom.width);
                }
                return cells.join(u' ');
            };
            for (int r = 4; r <= tableEnd + 2; ++r) {
                SCOPED_TRACE(r);
                EXPECT_EQ(linesOf(*doc->Workbook(), r), linesOf(before, made(r)));
                if (r <= 3 + pupils)
                    EXPECT_EQ(text(2, r), QStringLiteral("Ученик %1").arg(r - 3));
                if (c.numbered && r <= tableEnd)
                    EXPECT_EQ(sheet().value(1, r).toInt(), r - 3);
            }
            EXPECT_EQ(text(1, tableEnd + 1) + text(2, tableEnd + 1) + text(3, tableEnd + 1), "");
            EXPECT_EQ(text(1, tableEnd + 2), "Составил");
        }
}

// Templates of one or two prepared rows: the added rows take the line
// between rows (a grid's side line when no row shows it), never a header
// line over the marker's row, and the bottom line stays under the last row.
TEST_P(MarkerFillTest, OneOrTwoPreparedRowsGrowWithTheLineBetweenRows)
{
    struct Case
    {
        const char* name;
        int prepared;
        int topOfMarker;    // its header line
        int bottomOfLast;   // the table's bottom line
        int pupils;
        QStringList lines;  // rows 4 on: left, top, right, bottom widths of A to C
    };
    const Case cases[] = {
        {"one row, a thick bottom line", 1, 1, 3, 3, {"1111", "1111", "1113", "0000"}},
        {"two rows, a header line", 2, 3, 1, 4, {"1311", "1111", "1111", "1111", "0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->NewFromTemplate(QString());
        office::Workbook& book = *doc->Workbook();
        const int last = 3 + c.prepared;
        book.changeFormat(book.sheet(1), office::CellRange(1, 4, 3, last), [](office::CellFormat& f) {
            f.left = f.top = f.right = f.bottom = office::BorderLine{1, Qt::black};
        });
        book.changeFormat(book.sheet(1), office::CellRange(1, 4, 3, 4),
                          [&](office::CellFormat& f) { f.top.width = c.topOfMarker; });
        book.changeFormat(book.sheet(1), office::CellRange(1, last, 3, last),
                          [&](office::CellFormat& f) { f.bottom.width = c.bottomOfLast; });
        doc->PutCellValue(2, 4, QStringLiteral("##_2"));
        doc->PutCellValue(1, last + 2, QStringLiteral("Составил"));
        ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), table(c.pupils, 2), true, {}, 3));
        for (int i = 0; i < c.lines.size(); ++i) {
            const int r = 4 + i;
            for (int col = 1; col <= 3; ++col) {
                const office::CellFormat& f = book.cellFormat(sheet(), col, r);
                EXPECT_EQ(QStringLiteral("%1%2%3%4").arg(f.left.width).arg(f.top.width).arg(f.right.width).arg(f.bottom.width),
                          c.lines[i])
                    << "row " << r << ", column " << col;
            }
        }
        EXPECT_EQ(text(1, 4 + c.pupils + 1), "Составил");
    }
}

TEST_P(MarkerFillTest, SheetsBeforeTheCurrentOneAreNotSearched)
{
    doc->AddSheet(QStringLiteral("Второй"));
    doc->AddSheet(QStringLiteral("Третий"));
    doc->SelectSheet(1);
    doc->PutCellValue(1, 1, QStringLiteral("##_1"));
    doc->SelectSheet(2);
    EXPECT_FALSE(doc->PutAtMarker(QStringLiteral("##_1"), 5, false, {}, 0));
    EXPECT_EQ(doc->GetSheetIndex(), 3);
    EXPECT_EQ(text(1, 1, 1), "##_1");

    // A marker on a later sheet is filled there, and that sheet stays current.
    doc->SelectSheet(3);
    doc->PutCellValue(2, 2, QStringLiteral("##_3"));
    doc->SelectSheet(1);
    EXPECT_TRUE(doc->PutAtMarker(QStringLiteral("##_3"), QStringLiteral("три"), false, {}, 0));
    EXPECT_EQ(doc->GetSheetIndex(), 3);
    EXPECT_EQ(text(2, 2, 3), "три");
}

INSTANTIATE_TEST_SUITE_P(Profiles, MarkerFillTest, testing::Values(okMSExcel, okOOCalc),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == okMSExcel ? "Excel" : "Calc");
                         });

namespace {

// The demo school's own marks sheet template, converted by the office
// program as the report does it (once a profile), filled like the report's
// pupils query: a number and a name a row, no rows inserted by the query.
class TemplateOffice : public TRecordingOfficeEnvironment
{
public:
    std::shared_ptr<office::Workbook> ReadTemplate(const QString& fileName,
                                                   const TCustomOfficeDocument& document) override
    {
        auto& converted = m_converted[document.Kind()];
        if (!converted)
            converted = TOfficeEnvironment::ReadTemplate(fileName, document);
        return std::make_shared<office::Workbook>(*converted);
    }

private:
    std::map<int, std::shared_ptr<office::Workbook>> m_converted;
};

class DemoMarksSheet : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    }
    TemplateOffice office;
};

} // namespace

// The template prepares twelve framed rows under the marker (row 4), then a
// blank unframed spacer (row 16) and "Составил" (row 17).
TEST_P(DemoMarksSheet, EveryPupilStandsInsideTheFrameAboveTheSpacerAndTheSignature)
{
    for (const int pupils : {5, 12, 13, 30}) {
        SCOPED_TRACE(pupils);
        std::unique_ptr<TCustomExcel> doc;
        if (GetParam() == okMSExcel)
            doc = std::make_unique<TMSExcel>(TOfficeSettings{});
        else
            doc = std::make_unique<TOOExcel>(TOfficeSettings{});
        doc->NewFromTemplate(QDir(QStringLiteral(SCHOOL_TEMPLATES)).filePath(QStringLiteral("class-marks.xlt")));
        QVariantList rows;
        for (int i = 1; i <= pupils; ++i)
            rows << QVariant(QVariantList{QString::number(i), QStringLiteral("Ученик %1").arg(i)});
        ASSERT_TRUE(doc->PutAtMarker(QStringLiteral("##_2"), rows, false, {}, 3));

        const office::Workbook& book = *doc->Workbook();
        const office::Sheet& s = book.sheet(doc->GetSheetIndex());
        const auto framed = [&](int row) {
            for (int col = 1; col <= 4; ++col) {
                const office::CellFormat& f = book.cellFormat(s, col, row);
                if (f.left.width == 0 || f.right.width == 0 || f.top.width == 0 || f.bottom.width == 0)
                    return false;
            }
            return true;
        };
        const int tableEnd = 3 + std::max(pupils, 12);
        for (int row = 4; row <= tableEnd; ++row) {
            SCOPED_TRACE(row);
            const int pupil = row - 3;
            EXPECT_EQ(s.value(1, row).toString(), pupil <= pupils ? QString::number(pupil) : QString());
            EXPECT_EQ(s.value(2, row).toString(), pupil <= pupils ? QStringLiteral("Ученик %1").arg(pupil) : QString());
            EXPECT_TRUE(framed(row));
            EXPECT_EQ(s.rowHeight(row), s.rowHeight(5));
        }
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(s.value(col, tableEnd + 1).toString(), QString()) << col;
        EXPECT_EQ(book.cellFormat(s, 1, tableEnd + 1).left.width, 0);
        EXPECT_EQ(s.value(1, tableEnd + 2).toString(), QStringLiteral("Составил: ##_3"));
        EXPECT_TRUE(s.mergeAt(1, tableEnd + 2).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, DemoMarksSheet, testing::Values(okMSExcel, okOOCalc),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == okMSExcel ? "Excel" : "Calc");
                         });
