// The banded grid offscreen: typed columns that refuse other values, the
// display order with its running number, the footer's sums and the frozen
// bands.

#include "halvex/lists/grid/BandedGrid.h"

#include "halvex/base/VelmorVariants.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

using namespace velmor;

// Runs the conversion on its own over a table of cases first, then through a model cell, where a
// refusal also has to reach the caller as false.
TEST(BandedGrid, TypedColumnsTakeOnlyTheirValues)
{
    using T = TGridValueType;
    struct Case
    {
        T type;
        QVariant in;
        bool fits;
        QVariant out; // invalid: Null
    };
    // The pairs mark the limits: 3.0 is an integer but 3.5 is refused rather than rounded, "2.5"
    // is a number but "2,5" is not, and 31.02.2010 fails because February has no such day. An
    // empty text fits and gives Null, which differs from a refusal only in the returned flag.
    const std::vector<Case> cases{
        {T::Integer, QStringLiteral(" 12 "), true, qlonglong(12)},
        {T::Integer, 7, true, qlonglong(7)},
        {T::Integer, 3.0, true, qlonglong(3)},
        {T::Integer, 3.5, false, {}},
        {T::Integer, QStringLiteral("12a"), false, {}},
        {T::Integer, QString(), true, {}},
        {T::Float, QStringLiteral("2.5"), true, 2.5},
        {T::Float, QStringLiteral("2,5"), false, {}},
        {T::Float, qlonglong(4), true, 4.0},
        {T::DateTime, QStringLiteral("03.05.2010"), true, QDate(2010, 5, 3)},
        {T::DateTime, QStringLiteral("03.05.2010 10:20:30"), true,
         QDateTime(QDate(2010, 5, 3), QTime(10, 20, 30))},
        {T::DateTime, QStringLiteral("10:20:30"), true, QTime(10, 20, 30)},
        {T::DateTime, QStringLiteral("31.02.2010"), false, {}},
        {T::String, 12, true, QStringLiteral("12")},
        {T::String, VarNull(), true, {}},
    };
    for (const Case& c : cases) {
        QVariant out;
        EXPECT_EQ(ConvertGridValue(c.in, c.type, out), c.fits) << c.in.toString().toStdString();
        // The refused cases leave their expected value invalid as well, so they also require Null
        // in out: a failed conversion must not hand back a half-read value.
        if (c.out.isValid())
            EXPECT_EQ(out, c.out) << c.in.toString().toStdString();
        else
            EXPECT_TRUE(VarIsNull(out)) << c.in.toString().toStdString();
    }

    TBandedGridModel model;
    model.SetLayout({QStringLiteral("Ученик")}, {{QStringLiteral("Возраст"), T::Integer, 0, true, -1, {}}});
    const int r = model.AppendRecord();
    EXPECT_TRUE(model.SetValue(r, 0, QStringLiteral("11")));
    EXPECT_FALSE(model.SetValue(r, 0, QStringLiteral("одиннадцать")));
    // The cell held 11 before the refused text, so this also proves that a refusal clears the
    // earlier value instead of keeping it.
    EXPECT_TRUE(VarIsNull(model.Value(r, 0))) << "a refused value leaves the cell empty";
}

// The steps build on each other: each click starts from the sort column and direction the previous
// one left, so their order matters.
TEST(BandedGrid, SortingKeepsRecordsAndRenumbersFromTheTop)
{
    TBandedGrid grid;
    TBandedGridModel& model = *grid.Model();
    // The third column belongs to band -1 and is expected to be hidden further down, yet it keeps
    // its index, so the date stays column 3 and the points column 4.
    model.SetLayout({QStringLiteral("Ученик"), QStringLiteral("Документ")},
                    {{QStringLiteral("№ п/п"), TGridValueType::Integer, 0, false, 49, {}},
                     {QStringLiteral("Фамилия"), TGridValueType::String, 0, true, -1, {}},
                     {QString(), TGridValueType::Integer, -1, false, -1, {}},
                     {QStringLiteral("Дата"), TGridValueType::DateTime, 1, true, -1, {}},
                     {QStringLiteral("Баллы"), TGridValueType::Float, 1, true, -1, QStringLiteral("0.00")}});
    model.SetRowNumberColumn(0);
    // Appending in this order makes Морозов record 0, Абрамов record 1 and Лебедева record 2; the
    // record numbers below refer to it.
    const QList<std::tuple<QString, QString, double>> rows{
        {QStringLiteral("Морозов"), QStringLiteral("07.10.2013"), 4.5},
        {QStringLiteral("Абрамов"), QString(), 3.25},
        {QStringLiteral("Лебедева"), QStringLiteral("25.05.2014"), 5}};
    for (const auto& [name, date, points] : rows) {
        const int r = model.AppendRecord();
        model.SetValue(r, 1, name);
        model.SetValue(r, 3, date);
        model.SetValue(r, 4, points);
    }
    grid.SetFooterVisible(true);
    grid.resize(500, 300);
    grid.show();

    // Reads a column through model indexes from the top row down, so the result is the display
    // order and not the order of appending.
    const auto column = [&](int c) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.index(row, c).data().toString());
        return texts;
    };
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));

    // A click on the caption sorts; a second click turns the order round.
    TBandedGridView& view = *grid.View();
    // Emitting the header's signal directly stands in for a mouse click and needs no pixel
    // positions.
    view.BandedHeader()->sectionClicked(1);
    EXPECT_EQ(column(1), (QStringList{"Абрамов", "Лебедева", "Морозов"}));
    // The rows have moved but the numbers still run 1, 2, 3, since they follow the display
    // position and not the record.
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
    // By name the records stand as 1, 2, 0: the top row shows record 1, and record 0 has gone down
    // to row 2.
    EXPECT_EQ(model.RecordAt(0), 1);
    EXPECT_EQ(model.RowOf(0), 2);
    view.BandedHeader()->sectionClicked(1);
    EXPECT_EQ(column(1), (QStringList{"Морозов", "Лебедева", "Абрамов"}));
    // Dates sort as dates, the empty one first.
    view.BandedHeader()->sectionClicked(3);
    // A newly clicked column starts ascending, although the name column was left descending.
    EXPECT_EQ(column(3), (QStringList{"", "07.10.2013", "25.05.2014"}));
    // The running number is not sortable and never moves the rows.
    view.BandedHeader()->sectionClicked(0);
    EXPECT_EQ(model.SortColumn(), 3);

    // The focused record stays focused over a sort.
    view.FocusRecord(2);
    // Record 2 stands in row 2 by date and in row 1 by name, so the focus has to change rows to
    // stay on the same record.
    view.BandedHeader()->sectionClicked(1);
    EXPECT_EQ(view.FocusedRecord(), 2);

    // The sum is 4.5 + 3.25 + 5 = 12.75, written with the column's "0.00" format; the name column
    // has no format and an empty footer.
    EXPECT_EQ(model.FooterText(4), QStringLiteral("12.75"));
    EXPECT_EQ(model.FooterText(1), QString());
    EXPECT_TRUE(view.isColumnHidden(2));
    const TGridBands bands = model.Bands();
    ASSERT_EQ(bands.Bands.size(), 2);
    // The runs of 3 and 2 add up to all five columns, so band positions can be counted over model
    // columns, hidden ones included.
    EXPECT_EQ(bands.Bands[0].ColumnCount, 3) << "the hidden column sits in the first band's run";
    EXPECT_EQ(bands.Bands[1].ColumnCount, 2);
    EXPECT_EQ(grid.Footer()->ColumnRect(4).width(), view.columnWidth(4));
}

TEST(BandedGrid, FrozenBandsStayAtTheLeftWhileTheRestScrolls)
{
    TBandedGrid grid;
    TBandedGridModel& model = *grid.Model();
    QList<TBandedColumn> columns{{QStringLiteral("№ п/п"), TGridValueType::Integer, 0, false, 50, {}}};
    // The division puts four columns in each band: c = 0 to 3 gives band 1, 4 to 7 band 2, 8 to 11
    // band 3. With the number column in front, field c is column c + 1.
    for (int c = 0; c < 12; ++c)
        columns.append({QStringLiteral("Поле %1").arg(c), TGridValueType::String, 1 + c / 4, true, 120, {}});
    model.SetLayout({QString(), QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В")}, columns);
    model.SetRowNumberColumn(0);
    // The sizes force both scroll directions: the columns take 50 + 12 * 120 = 1490 pixels in a
    // 900 pixel grid, and 40 rows do not fit in 300.
    for (int r = 0; r < 40; ++r)
        model.AppendRecord();
    grid.resize(900, 300);
    grid.show();
    TBandedGridView& view = *grid.View();
    view.SetFrozenBands(2);
    ASSERT_NE(view.FrozenView(), nullptr);
    EXPECT_TRUE(view.FrozenView()->isVisible());
    EXPECT_EQ(view.FrozenWidth(), 50 + 4 * 120);
    // Column 4 is the last of band 1 and column 5 the first of band 2, so this pair pins the edge
    // of the frozen part.
    EXPECT_FALSE(view.FrozenView()->isColumnHidden(4));
    EXPECT_TRUE(view.FrozenView()->isColumnHidden(5));

    // Scrolling to the right moves the main part only; rows scroll together.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(5);
    EXPECT_EQ(view.FrozenView()->verticalScrollBar()->value(), 5);
    // Column 1 still starts at 50, right after the number column, although the main view is
    // scrolled fully to the right.
    EXPECT_EQ(view.FrozenView()->horizontalHeader()->sectionViewportPosition(1), 50);

    // Resizing a frozen column widens the frozen part.
    view.setColumnWidth(1, 150);
    // One of the four 120 pixel columns is now 150, so the width goes from 530 to 560.
    EXPECT_EQ(view.FrozenWidth(), 50 + 150 + 3 * 120);
    EXPECT_EQ(view.FrozenView()->columnWidth(1), 150);

    // Unfreezing hides the frozen view but keeps the object, which is still reachable through
    // FrozenView.
    view.SetFrozenBands(0);
    EXPECT_FALSE(view.FrozenView()->isVisible());
}
