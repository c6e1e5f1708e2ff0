/*
 * Runs the same calls through the Excel and the Calc profile and pins down where they agree and
 * where they differ. A test makes a document per profile, acts on it through the TCustomExcel
 * interface, then looks either at what that interface reads back or directly at the cells and
 * formats of the workbook model behind it. Expected differences are picked by profile kind inside
 * the loop. Calls that must fail go through errorOf, whose empty result means that no error came.
 */
#include "OfficeTestPrinters.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"

#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Both profiles side by side on a new workbook each.
class ProfilesTest : public testing::Test
{
protected:
    // Each call gives a document of its own, so nothing a test writes for one profile can show up
    // in the other. Any kind other than okMSExcel yields the Calc profile.
    std::unique_ptr<TCustomExcel> make(int kind, const TOfficeSettings& settings = {})
    {
        std::unique_ptr<TCustomExcel> doc;
        if (kind == okMSExcel)
            doc = std::make_unique<TMSExcel>(settings);
        else
            doc = std::make_unique<TOOExcel>(settings);
        // A document that was merely constructed has no workbook, and sheetOf and formatOf
        // dereference Workbook(), so this must come before they are used.
        doc->NewFromTemplate(QString());
        return doc;
    }
    // Goes past GetCellValue to the stored data, which matters because the two profiles can read
    // one stored value back differently. Sheets count from 1. The reference points into the
    // document's workbook, so the document must outlive it.
    static const office::Sheet& sheetOf(const TCustomExcel& doc, int n = 1)
    {
        return doc.Workbook()->sheet(n);
    }
    // Reads from the currently selected sheet, whereas sheetOf takes sheet 1 unless told
    // otherwise. After AddSheet or SelectSheet the two can look at different sheets.
    static const office::CellFormat& formatOf(const TCustomExcel& doc, int col, int row)
    {
        return doc.Workbook()->cellFormat(doc.Workbook()->sheet(doc.GetSheetIndex()), col, row);
    }

    // The fixed day supplies the year for dates typed without one: "5.3" becomes 5 March 2010.
    TRecordingOfficeEnvironment env; // today is 1 September 2010
};

const int kBoth[] = {okMSExcel, okOOCalc};

} // namespace

TEST_F(ProfilesTest, TheDateRuleAndWhatEachProfileReadsBack)
{
    struct Case
    {
        QVariant in;
        QVariant stored;   // the model's value in both profiles
        QString ooFormula; // Calc's formula
        QVariant msRead;   // Excel's GetCellValue
        QString ooRead;    // Calc's GetCellValue
    };
    const QDate march12(2010, 3, 12);
    // Text that reads as day and month becomes a date, so the text "2.5" turns into 2 May. An
    // impossible day such as 31.02.2010, or text with four parts, stays text. A null of either
    // sort empties the cell. A value with a time of day keeps its time and gets no DATE formula in
    // Calc.
    const QList<Case> cases{
        {QStringLiteral("12.03.2010"), march12, "=DATE(2010;3;12)", march12, "12.03.2010"},
        {QStringLiteral("12.03.10"), march12, "=DATE(2010;3;12)", march12, "12.03.2010"},
        {QStringLiteral("5.3"), QDate(2010, 3, 5), "=DATE(2010;3;5)", QDate(2010, 3, 5),
         "05.03.2010"},
        {march12, march12, "=DATE(2010;3;12)", march12, "12.03.2010"},
        {QStringLiteral("5"), QStringLiteral("5"), "", QStringLiteral("5"), "5"},
        {5, 5.0, "", 5.0, "5"},
        {2.5, 2.5, "", 2.5, "2.5"}, // a number stays a number
        {QStringLiteral("2.5"), QDate(2010, 5, 2), "=DATE(2010;5;2)", QDate(2010, 5, 2),
         "02.05.2010"},
        {QStringLiteral("31.02.2010"), QStringLiteral("31.02.2010"), "",
         QStringLiteral("31.02.2010"), "31.02.2010"},
        {QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3.4"), "", QStringLiteral("1.2.3.4"),
         "1.2.3.4"},
        {QVariant(), QVariant(), "", QVariant(), ""},
        {QVariant::fromValue(nullptr), QVariant(), "", QVariant(), ""},
        {true, true, "", true, "ИСТИНА"},
        {QDateTime(march12, QTime(8, 30)), QDateTime(march12, QTime(8, 30)), "",
         QDateTime(march12, QTime(8, 30)), "12.03.2010 08:30:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        auto ms = make(okMSExcel);
        auto oo = make(okOOCalc);
        for (TCustomExcel* doc : {ms.get(), oo.get()}) {
            // Filling the cell first proves that a null input really clears it; on an untouched
            // cell those cases would pass even if the write did nothing.
            doc->PutCellValue(2, 3, QStringLiteral("old"));
            doc->PutCellValue(2, 3, c.in);
            EXPECT_EQ(sheetOf(*doc).value(2, 3), c.stored) << doc->Kind();
        }
        // An emptied cell may have no Cell object at all, which counts here as having no formula.
        const office::Cell* cell = sheetOf(*oo).cell(2, 3);
        EXPECT_EQ(cell ? cell->formula : QString(), c.ooFormula);
        EXPECT_EQ(ms->GetCellValue(2, 3), c.msRead);
        // Calc reads back display text where Excel keeps the type: the stored 5.0 comes back as
        // "5" and true as "ИСТИНА".
        EXPECT_EQ(oo->GetCellValue(2, 3), QVariant(c.ooRead));
    }
}

TEST_F(ProfilesTest, DatesFollowTheConnectorsFormat)
{
    TOfficeSettings us;
    // With the month first, "03/12/2010" is 12 March. The dotted "12.03.2010" no longer fits the
    // format and stays text in both profiles.
    us.Formats.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    us.Formats.DecimalSeparator = u',';
    for (int kind : kBoth) {
        auto doc = make(kind, us);
        doc->PutCellValue(1, 1, QStringLiteral("03/12/2010"));
        doc->PutCellValue(1, 2, QStringLiteral("12.03.2010"));
        // An absolute address names the same cell as column 1, row 3. The text also shows that a
        // one-digit month and a missing year are accepted under this format.
        doc->PutRangeValue(QStringLiteral("$A$3"), QStringLiteral("3/12"));
        doc->PutCellValue(1, 4, 2.5);
        EXPECT_EQ(sheetOf(*doc).value(1, 1), QDate(2010, 3, 12)) << kind;
        EXPECT_EQ(sheetOf(*doc).value(1, 2), QStringLiteral("12.03.2010")) << kind;
        EXPECT_EQ(sheetOf(*doc).value(1, 3), QDate(2010, 3, 12)) << kind;
        // Excel returns the number itself, and QVariant prints it with a point whatever the
        // settings say. Calc returns text already formatted with the connector's decimal comma.
        EXPECT_EQ(doc->GetRangeValue(QStringLiteral("A4")).toString(),
                  kind == okMSExcel ? "2.5" : "2,5");
    }
}

TEST_F(ProfilesTest, SearchInEachProfile)
{
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        auto doc = make(kind);
        // One cell holds just the marker and D7 holds it inside longer text, so the order of the
        // hits shows the search direction: Excel finds B2 first, Calc starts from the end and
        // finds D7.
        doc->PutCellValue(2, 2, QStringLiteral("##_1"));
        doc->PutCellValue(4, 7, QStringLiteral("Итого: ##_1"));
        doc->PutCellValue(3, 9, QStringLiteral("ABC"));
        doc->PutCellValue(1, 10, QStringLiteral("всего"));
        int col = 0;
        int row = 0;
        ASSERT_TRUE(doc->FindText(QStringLiteral("##_1"), col, row));
        const bool ms = kind == okMSExcel;
        EXPECT_EQ(std::pair(col, row), ms ? std::pair(2, 2) : std::pair(4, 7));
        // Excel goes on after its active cell (A1), Calc backwards from what it found.
        ASSERT_TRUE(doc->FindNext(QString(), col, row) || ms);
        // The empty text makes Calc go on with its last search, from D7 back to B2. Excel's answer
        // to that call is not checked; given the text again it returns B2 once more, since
        // FindText did not move the active cell.
        if (ms) {
            ASSERT_TRUE(doc->FindNext(QStringLiteral("##_1"), col, row));
            EXPECT_EQ(std::pair(col, row), std::pair(2, 2));
        } else {
            EXPECT_EQ(std::pair(col, row), std::pair(2, 2));
            // Nothing matches before B2 and the search does not wrap round to D7. A failed search
            // also overwrites both coordinates with -1, so callers must not count on keeping the
            // previous hit.
            EXPECT_FALSE(doc->FindNext(QString(), col, row));
            EXPECT_EQ(std::pair(col, row), std::pair(-1, -1));
        }
        // Excel ignores letter case, for Cyrillic as well as Latin, while Calc needs an exact
        // match.
        EXPECT_EQ(doc->FindText(QStringLiteral("abc"), col, row), ms);
        EXPECT_EQ(doc->FindText(QStringLiteral("ВСЕГО"), col, row), ms);
        EXPECT_FALSE(doc->FindText(QStringLiteral("нет"), col, row));
        EXPECT_EQ(std::pair(col, row), std::pair(-1, -1));
    }
    // FindNext with no FindText before it must simply return false.
    TOOExcel fresh{TOfficeSettings{}};
    fresh.NewFromTemplate(QString());
    int col = 0;
    int row = 0;
    EXPECT_FALSE(fresh.FindNext(QStringLiteral("x"), col, row));
}

TEST_F(ProfilesTest, InsertCopiedRowsAndColumnsClearTheirBlockPerProfile)
{
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        const bool ms = kind == okMSExcel;
        auto doc = make(kind);
        for (int c = 2; c <= 4; ++c) {
            doc->PutCellValue(c, 5, QStringLiteral("t%1").arg(c));
            doc->SetBold(c, 5);
            doc->SetCellBorder(c, 5, 60);
        }
        doc->PutCellValue(1, 5, QStringLiteral("left"));
        doc->PutCellValue(2, 6, QStringLiteral("below"));
        doc->PutCellValue(5, 6, QStringLiteral("aside"));
        // The last two arguments give the size of the finished block, source row included: 3
        // columns by 4 rows from B5 is B5:D8. Three rows are added, so "below" moves from row 6 to
        // 9. Cells outside columns B to D, such as "aside", do not move.
        doc->InsertCopiedRows(2, 5, 3, 4);
        const office::Sheet& s = sheetOf(*doc);
        // Excel empties the source row along with the copies; Calc leaves the source values in
        // place.
        EXPECT_EQ(s.value(2, 5).isValid(), !ms);
        EXPECT_EQ(s.value(4, 5).isValid(), !ms);
        // The new rows take over the formatting of the source but none of its values.
        for (int r = 6; r <= 8; ++r)
            for (int c = 2; c <= 4; ++c) {
                EXPECT_FALSE(s.value(c, r).isValid()) << c << "," << r;
                EXPECT_TRUE(formatOf(*doc, c, r).bold) << c << "," << r;
                EXPECT_GT(formatOf(*doc, c, r).bottom.width, 0) << c << "," << r;
            }
        EXPECT_EQ(s.value(2, 9).toString(), "below");
        EXPECT_EQ(s.value(5, 6).toString(), "aside");
        EXPECT_EQ(s.value(1, 5).toString(), "left");

        auto cols = make(kind);
        cols->PutCellValue(1, 5, QStringLiteral("##_1"));
        cols->PutCellValue(1, 6, QStringLiteral("x"));
        cols->PutCellValue(2, 5, QStringLiteral("right"));
        cols->SetFontSize(1, 6, 14);
        // Again the size is that of the finished block: 3 columns by 2 rows from A5 is A5:C6, so
        // "right" moves two columns, from B to D. Here both profiles empty the source column too,
        // unlike Calc with rows.
        cols->InsertCopiedColumns(1, 5, 3, 2);
        const office::Sheet& t = sheetOf(*cols);
        for (int c = 1; c <= 3; ++c)
            EXPECT_FALSE(t.value(c, 5).isValid() || t.value(c, 6).isValid()) << c;
        EXPECT_EQ(formatOf(*cols, 3, 6).fontSize, 14);
        EXPECT_EQ(t.value(4, 5).toString(), "right");
    }
}

TEST_F(ProfilesTest, MergeSheetsStacksTheBlocksOnTheFirst)
{
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        auto doc = make(kind);
        doc->AddSheet(QStringLiteral("Второй"));
        doc->AddSheet(QStringLiteral("Третий"));
        for (int sheet = 1; sheet <= 3; ++sheet) {
            doc->SelectSheet(sheet);
            // Each value names its sheet and row, so a merged cell tells where it came from. One
            // row more than the 20 to be merged is filled, to show where the block is cut.
            for (int r = 1; r <= 21; ++r)
                doc->PutCellValue(5, r, QStringLiteral("%1:%2").arg(sheet).arg(r));
        }
        // Starting from a sheet that is about to vanish makes the later check meaningful: the
        // merge itself must move the selection to sheet 1.
        doc->SelectSheet(2);
        doc->MergeSheets(5, 20);
        EXPECT_EQ(doc->GetSheetCount(), 1);
        EXPECT_EQ(doc->GetSheetIndex(), 1);
        const office::Sheet& s = sheetOf(*doc);
        // Sheet n starts at row (n - 1) * 20 + 1, so sheet 2 starts at 21 and sheet 3 at 41. The
        // first sheet's own row 21 is overwritten by "2:1".
        EXPECT_EQ(s.value(5, 20).toString(), "1:20");
        EXPECT_EQ(s.value(5, 21).toString(), "2:1");
        EXPECT_EQ(s.value(5, 40).toString(), "2:20");
        EXPECT_EQ(s.value(5, 41).toString(), "3:1");
        EXPECT_EQ(s.value(5, 60).toString(), "3:20");
        EXPECT_FALSE(s.value(5, 61).isValid()); // row 21 of a sheet is not in its block
        // Excel puts a page break at the first row of each appended block; Calc sets none.
        EXPECT_EQ(s.rowBreaks(),
                  (kind == okMSExcel ? std::vector<int>{21, 41} : std::vector<int>{}));
    }
}

TEST_F(ProfilesTest, SheetsNamesNumbersAndCopies)
{
    // Padding to 40 characters takes the name past the 31 that a sheet name may have.
    const QString forty =
        QStringLiteral("Ведомость успеваемости 5 А класса 2010").leftJustified(40, u'!');
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        const bool ms = kind == okMSExcel;
        auto doc = make(kind);
        EXPECT_EQ(doc->GetSheetIndex(), 1);
        EXPECT_EQ(doc->GetSheetName(), "Лист1");
        doc->AddSheet(forty);
        EXPECT_EQ(doc->GetSheetIndex(), 2);
        // Calc cleans the name before cutting it. The other order could give a different result,
        // because removed characters would already have used up part of the 31.
        const QString cut = ms ? forty.left(31) : TOOExcel::CleanSheetName(forty).left(31);
        EXPECT_EQ(doc->GetSheetName(), cut);
        // A second long name that the cut makes equal to the first is told
        // apart as the programs name copies; an equal name given whole is refused.
        doc->AddSheet(QString(forty).replace(39, 1, u'?'));
        // The two long names differ at index 39 alone, which the cut removes. The suffix takes 4
        // characters, so the base shrinks to 27 and the whole still fits in 31.
        EXPECT_EQ(doc->GetSheetName(), cut.left(27) + " (2)");
        EXPECT_FALSE(errorOf([&] { doc->AddSheet(cut); }).isEmpty());
        doc->DeleteCurrentSheet();
        doc->SelectSheet(2);
        doc->AddSheet(QStringLiteral("Итоги, 2010."));
        // Calc's cleaning drops the comma and the full stop, while Excel keeps the name as given.
        EXPECT_EQ(doc->GetSheetName(), ms ? "Итоги, 2010." : "Итоги 2010");
        doc->PutCellValue(1, 1, 7);
        // The copy becomes sheet 4 with its cell values, but the selection stays on the source,
        // sheet 3. The profiles name copies differently, so code should not look a copy up by a
        // fixed name.
        doc->CopySheet();
        EXPECT_EQ(doc->GetSheetCount(), 4);
        EXPECT_EQ(doc->GetSheetIndex(), 3);
        EXPECT_EQ(doc->GetSheetNameByNumber(4), ms ? "Итоги, 2010. (2)" : "Итоги 2010_4");
        EXPECT_EQ(sheetOf(*doc, 4).value(1, 1).toInt(), 7);
        // Just outside the valid range of 1 to 4 on either side.
        for (int bad : {0, 5})
            EXPECT_EQ(errorOf([&] { doc->GetSheetNameByNumber(bad); }), "Неверный номер листа.");
        EXPECT_EQ(errorOf([&] { doc->SelectSheet(5); }), "Неверный номер листа.");
        // Names are compared without regard to case, so "лист1" clashes with "Лист1". The refusal
        // leaves no extra sheet behind.
        EXPECT_FALSE(errorOf([&] { doc->AddSheet(QStringLiteral("лист1")); }).isEmpty());
        EXPECT_EQ(doc->GetSheetCount(), 4);

        doc->SelectSheet(3);
        // After the deletion sheet 1 is selected, not a neighbour of the deleted one, so callers
        // have to select again before they go on.
        doc->DeleteCurrentSheet();
        EXPECT_EQ(doc->GetSheetCount(), 3);
        EXPECT_EQ(doc->GetSheetIndex(), 1);
        // The third argument is a sheet number, and selecting a range there also makes that sheet
        // current.
        doc->SelectRange(2, 2, 3);
        EXPECT_EQ(doc->GetSheetIndex(), 3);
        doc->KeepFirstSheet(QStringLiteral("Отчёт"));
        EXPECT_EQ(doc->GetSheetCount(), 1);
        EXPECT_EQ(doc->GetSheetName(), "Отчёт");
        // A workbook must keep at least one sheet, so deleting the last one is refused.
        EXPECT_FALSE(errorOf([&] { doc->DeleteCurrentSheet(); }).isEmpty());
        doc->SetSheetName(QStringLiteral("Итог"));
        EXPECT_EQ(doc->GetSheetNameByNumber(1), "Итог");
    }
}

TEST_F(ProfilesTest, SizesAlignmentBordersAndMarks)
{
    struct Align
    {
        int h, v;
        office::HAlign ms;
        office::VAlign msV;
        office::HAlign oo;
        office::VAlign ooV;
    };
    using H = office::HAlign;
    using V = office::VAlign;
    // Excel acts on the horizontal codes 1 to 3 and on vertical code 2, and falls back to Standard
    // for the others listed. Calc also knows horizontal 4 and 5 and vertical 1 and 3; the vertical
    // codes 0 and 9 give Standard there as well.
    const Align aligns[] = {
        {2, 2, H::Center, V::Center, H::Center, V::Center},
        {1, 3, H::Left, V::Standard, H::Left, V::Bottom},
        {3, 1, H::Right, V::Standard, H::Right, V::Top},
        {4, 0, H::Standard, V::Standard, H::Block, V::Standard},
        {5, 9, H::Standard, V::Standard, H::Repeat, V::Standard},
    };
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        const bool ms = kind == okMSExcel;
        auto doc = make(kind);
        // The order is column, row, width, height, so 90 goes to column 2 and 60 to row 3. Each
        // profile converts them to model units by its own scale.
        doc->SetSize(2, 3, 90, 60);
        // Zero must stay zero in both profiles instead of being replaced by a default size.
        doc->SetSize(4, 5, 0, 0);
        EXPECT_EQ(sheetOf(*doc).rowHeight(3), ms ? TMSExcel::PointsToSize(15) : 3600);
        EXPECT_EQ(sheetOf(*doc).columnWidth(2), ms ? TMSExcel::CharactersToSize(10) : 2400);
        EXPECT_EQ(sheetOf(*doc).rowHeight(5), 0);
        EXPECT_EQ(sheetOf(*doc).columnWidth(4), 0);
        for (const Align& a : aligns) {
            // The horizontal code doubles as the column, which gives each case an untouched cell
            // of its own.
            doc->SetAlignment(a.h, 1, a.h, a.v);
            EXPECT_EQ(formatOf(*doc, a.h, 1).hAlign, ms ? a.ms : a.oo) << a.h;
            EXPECT_EQ(formatOf(*doc, a.h, 1).vAlign, ms ? a.msV : a.ooV) << a.h;
        }
        // Excel maps the requested width to steps: 49 gives 26 but 50 already gives 79. Calc
        // stores the width as it was asked for.
        doc->SetCellBorder(1, 2, 49);
        doc->SetRangeBorder(2, 2, 3, 3, 50);
        EXPECT_EQ(formatOf(*doc, 1, 2).left.width, ms ? 26 : 49);
        // The top of C3 and the right side of B2 lie inside the range B2:C3, so a range border
        // draws the inner lines as well as the outline.
        EXPECT_EQ(formatOf(*doc, 3, 3).top.width, ms ? 79 : 50);
        EXPECT_EQ(formatOf(*doc, 2, 2).right.width, ms ? 79 : 50);
        // No colour is passed, so this checks the default mark, which differs between the
        // profiles.
        doc->SetCellColor(1, 3);
        EXPECT_EQ(formatOf(*doc, 1, 3).fillColor, ms ? QColor(255, 0, 0) : QColor(0xFF3366));
        doc->SetStrikeThrough(1, 4, true);
        EXPECT_TRUE(formatOf(*doc, 1, 4).strikeThrough);
        doc->MergeCells(1, 6, 3, 7);
        EXPECT_EQ(sheetOf(*doc).merges(),
                  std::vector<office::CellRange>{office::CellRange(1, 6, 3, 7)});
        doc->PutCellValue(1, 9, QStringLiteral("gone"));
        doc->PutCellValue(1, 10, QStringLiteral("up"));
        doc->DeleteRows(9);
        EXPECT_EQ(doc->GetCellValue(1, 9).toString(), "up");
    }
}

TEST_F(ProfilesTest, FormulaArraysLandRowByRowInBothProfiles)
{
    const QVariantList table{QVariantList{11, 12}, QVariantList{21, QStringLiteral("12.03.2010")},
                             QVariantList{31, 32}};
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        auto doc = make(kind);
        // The block A5:B7 takes one inner list per row, so the outer list needs three entries of
        // two values each.
        doc->PutFormulaArray(1, 5, 2, 7, table);
        const office::Sheet& s = sheetOf(*doc);
        EXPECT_EQ(s.value(1, 5).toInt(), 11);
        EXPECT_EQ(s.value(2, 5).toInt(), 12);
        EXPECT_EQ(s.value(1, 6).toInt(), 21);
        EXPECT_EQ(s.value(2, 6), QStringLiteral("12.03.2010")); // an array is written as it is
        EXPECT_EQ(s.value(2, 7).toInt(), 32);
        EXPECT_FALSE(s.value(3, 5).isValid());
    }
    auto ms = make(okMSExcel);
    // Excel accepts a flat list as a single row. Calc insists on a list of rows and reports an
    // error for the same data.
    ms->PutFormulaArray(1, 1, 3, 1, QVariantList{1, 2, 3});
    EXPECT_EQ(sheetOf(*ms).value(3, 1).toInt(), 3);
    auto oo = make(okOOCalc);
    EXPECT_FALSE(errorOf([&] {
                     oo->PutFormulaArray(1, 1, 3, 1, QVariantList{1, 2, 3});
                 }).isEmpty());
}

TEST_F(ProfilesTest, AddressesBeyondTheSheetFailBeforeAnythingChanges)
{
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        auto doc = make(kind);
        // The last usable row is 65535. This value serves as a witness: any call below that shifts
        // rows before checking its bounds would move or lose it.
        doc->PutCellValue(1, 65535, QStringLiteral("last"));
        // Columns run from 1 to 255 and rows from 1 to 65535, and these calls step just outside.
        // IV is column 256. A block 3 columns wide from column 254 ends at 256, and one 3 rows
        // high from row 65534 ends at 65536, though both start inside the sheet.
        const std::function<void()> calls[] = {
            [&] { doc->PutCellValue(256, 1, 1); },
            [&] { doc->GetCellValue(1, 0); },
            [&] { doc->SetBold(0, 1); },
            [&] { doc->SetSize(1, 65536, 10, 10); },
            [&] { doc->MergeCells(1, 1, 256, 2); },
            [&] { doc->SetRangeBorder(1, 1, 2, 65536, 1); },
            [&] { doc->PutRangeValue(QStringLiteral("IV1"), 1); },
            [&] {
                doc->PutFormulaArray(254, 1, 256, 1, QVariantList{QVariantList{1, 2, 3}});
            },
            [&] { doc->InsertCopiedRows(1, 65534, 1, 3); },
            [&] { doc->InsertCopiedColumns(254, 1, 3, 1); },
            [&] { doc->InsertCopiedRows(1, 2, 1, 2); }, // would push "last" off the sheet
            [&] {
                doc->PutArrayByCells(254, 2, 256, 2, QVariantList{QVariantList{1, 2, 3}});
            },
        };
        for (size_t i = 0; i < std::size(calls); ++i)
            EXPECT_EQ(errorOf(calls[i]), "Недопустимые размеры листа !") << i;
        EXPECT_EQ(sheetOf(*doc).value(1, 65535).toString(), "last");
        // Column 254 is valid by itself, so a write that checked cell by cell would have left a
        // value here before failing at column 256.
        EXPECT_FALSE(sheetOf(*doc).value(254, 2).isValid());
        // An array smaller than its block writes nothing either.
        EXPECT_FALSE(errorOf([&] {
                         // The block A2:B3 needs two rows and the array has one. The size is
                         // checked up front, so even the row that is present is not written.
                         doc->PutArrayByCells(1, 2, 2, 3, QVariantList{QVariantList{1, 2}});
                     }).isEmpty());
        EXPECT_FALSE(sheetOf(*doc).value(1, 2).isValid());
        EXPECT_EQ(sheetOf(*doc).usedRows(), 65535);
        EXPECT_TRUE(sheetOf(*doc).merges().empty());
        EXPECT_EQ(errorOf([&] { doc->GetRangeValue(QStringLiteral("B")); }),
                  "Недопустимый адрес ячейки: B");
        doc->AddSheet(QStringLiteral("2"));
        // Two blocks of 40000 rows would need 80000. The check comes before any copying or
        // deleting, so both sheets survive.
        EXPECT_EQ(errorOf([&] { doc->MergeSheets(5, 40000); }), "Недопустимые размеры листа !");
        EXPECT_EQ(doc->GetSheetCount(), 2);
    }
}

TEST_F(ProfilesTest, CopyMarkedRangeRepeatsTheBlockBetweenTwoMarkers)
{
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        auto doc = make(kind);
        doc->PutCellValue(1, 2, QStringLiteral("#b"));
        doc->PutCellValue(2, 3, QStringLiteral("body"));
        doc->PutCellValue(2, 4, QStringLiteral("#b"));
        doc->SetBold(2, 3);
        doc->SelectRange(1, 2, 1); // Excel's next search starts after its active cell
        // The two hits mark opposite corners of the block, A2:B4, and both markers are gone
        // afterwards. Where the copy lands depends on the order in which the profile finds them.
        doc->CopyMarkedRange(QStringLiteral("#b"), true);
        const office::Sheet& s = sheetOf(*doc);
        EXPECT_FALSE(s.value(1, 2).isValid());
        EXPECT_FALSE(s.value(2, 4).isValid());
        if (kind == okMSExcel) {
            // A2:B4 pasted at A4.
            EXPECT_EQ(s.value(2, 3).toString(), "body");
            // Pasting at A4 moves the block down two rows, so the body goes from B3 to B5 and the
            // original in row 3 stays untouched.
            EXPECT_EQ(s.value(2, 5).toString(), "body");
            EXPECT_TRUE(formatOf(*doc, 2, 5).bold);
        } else {
            // Calc searches backwards: B4 first, then A2; A2:B4 pasted at B2.
            EXPECT_FALSE(s.value(2, 3).isValid());
            // Pasting at B2 moves the block one column right, over its own source: B3 receives the
            // empty A3, while the body and its bold format arrive in C3.
            EXPECT_EQ(s.value(3, 3).toString(), "body");
            EXPECT_TRUE(formatOf(*doc, 3, 3).bold);
        }
    }
}

namespace {

// Files as the file layer would give them: a workbook per name read, the
// names written.
class FileEnvironment : public TRecordingOfficeEnvironment
{
public:
    // No file is touched. The name that was asked for goes into A1 of the first sheet, so a
    // workbook carries its origin through later saves.
    std::shared_ptr<office::Workbook> ReadWorkbook(const QString& fileName) override
    {
        auto wb = std::make_shared<office::Workbook>();
        wb->insertSheet(1, QStringLiteral("Данные"));
        wb->insertSheet(2, QStringLiteral("Итоги"));
        wb->sheet(1).setValue(1, 1, fileName);
        return wb;
    }
    // Logs target and origin: "/data/copy.xls=/data/list.ods" means that the workbook read from
    // list.ods was written to copy.xls.
    void WriteWorkbook(const office::Workbook& workbook, const QString& fileName) override
    {
        written << fileName + u'=' + workbook.sheet(1).value(1, 1).toString();
    }
    QStringList written;
};

} // namespace

TEST(OfficeFiles, OpenSaveAndShowInEachProfile)
{
    // Declared ahead of the loop so that it outlives the documents of both passes. Its log is
    // therefore shared and has to be cleared for each profile.
    FileEnvironment env;
    const TOfficeSettings settings;
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        env.written.clear();
        std::unique_ptr<TCustomExcel> doc;
        if (kind == okMSExcel)
            doc = std::make_unique<TMSExcel>(settings);
        else
            doc = std::make_unique<TOOExcel>(settings);
        // The document is built directly here because the fixture's make would already have given
        // it a workbook.
        EXPECT_FALSE(doc->HasDocument());
        doc->Show(); // nothing to show
        EXPECT_FALSE(doc->GetVisible());
        // The extension is refused and the document stays closed, so a failed Open leaves nothing
        // half loaded.
        EXPECT_EQ(errorOf([&] { doc->Open(QStringLiteral("list.txt")); }),
                  "Не поддерживаемый формат документа: .txt");
        EXPECT_FALSE(doc->HasDocument());

        doc->Open(QStringLiteral("/data/list.ods"));
        EXPECT_EQ(doc->GetSheetIndex(), 1);
        EXPECT_EQ(doc->GetSheetCount(), 2);
        EXPECT_EQ(doc->GetSheetNameByNumber(2), "Итоги");
        // Excel's Open makes a new workbook from the file: Save has no file
        // to write until SaveAs names one. Calc opens the file itself.
        const QString saved = errorOf([&] { doc->Save(); });
        EXPECT_EQ(saved.isEmpty(), kind == okOOCalc) << saved.toStdString();
        // SaveAs writes at once and also becomes the target of later saves, so the plain Save
        // after it adds a second identical entry to the log.
        doc->SaveAs(QStringLiteral("/data/copy.xls"));
        doc->Save();
        const QStringList expected =
            kind == okOOCalc
                ? QStringList{"/data/list.ods=/data/list.ods", "/data/copy.xls=/data/list.ods",
                              "/data/copy.xls=/data/list.ods"}
                : QStringList{"/data/copy.xls=/data/list.ods", "/data/copy.xls=/data/list.ods"};
        EXPECT_EQ(env.written, expected);

        // Starting from a template replaces the open workbook and forgets the file name set by
        // SaveAs. Save then fails in both profiles instead of overwriting copy.xls.
        doc->NewFromTemplate(QStringLiteral("/templates/report.xlt"));
        EXPECT_EQ(doc->GetCellValue(1, 1).toString(), "/templates/report.xlt");
        EXPECT_FALSE(errorOf([&] { doc->Save(); }).isEmpty());
        doc->Show();
        EXPECT_TRUE(doc->GetVisible());
        // Close also resets visibility, and from then on sheet calls report that no document is
        // open.
        doc->Close();
        EXPECT_FALSE(doc->HasDocument());
        EXPECT_FALSE(doc->GetVisible());
        EXPECT_EQ(errorOf([&] { doc->GetSheetCount(); }), "Документ не открыт.");
    }
}
