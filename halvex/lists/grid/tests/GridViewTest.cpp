// The grid classes offscreen: the record model, the bands over the column
// captions, and the hand-drawn cell.

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/lists/grid/GridCellPainter.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/lists/grid/tests/CellTextContrast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace velmor;

TEST(GridView, TheModelShowsOneKeyPerColumn)
{
    TAssociativeArrayList rows;
    TAssociativeArray* r = rows.Add();
    r->SetValue(QStringLiteral("OBJ_CAPTION"), QStringLiteral("Учитель математики"));
    r->SetValue(QStringLiteral("COLUMN1"), 1.5);
    rows.Add()->SetValue(QStringLiteral("OBJ_CAPTION"), QStringLiteral("Директор")); // no COLUMN1
    TRecordListModel model({{QStringLiteral("Должность"), QStringLiteral("OBJ_CAPTION")},
                            {QStringLiteral("Ставок"), QStringLiteral("column1")}});
    EXPECT_EQ(model.rowCount(), 0);
    model.Reset(&rows);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ставок"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("1.5"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QString());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(NoDataText(), QStringLiteral("Нет данных"));
}

TEST(GridView, EachBandStandsOverItsColumns)
{
    TAssociativeArrayList rows;
    TRecordListModel model({{QStringLiteral("Класс"), QStringLiteral("A")},
                            {QStringLiteral("1"), QStringLiteral("B")},
                            {QStringLiteral("2"), QStringLiteral("C")},
                            {QStringLiteral("3"), QStringLiteral("D")},
                            {QStringLiteral("4"), QStringLiteral("E")}});
    model.Reset(&rows);
    QTableView view;
    auto* header = new TBandedHeaderView(&view);
    view.setHorizontalHeader(header);
    view.setModel(&model);
    const int widths[] = {200, 35, 35, 35, 35};
    for (int c = 0; c < 5; ++c)
        header->resizeSection(c, widths[c]);
    TGridBands bands;
    bands.Bands = {{QStringLiteral("Учебный"), 1},
                   {QStringLiteral("Понедельник - 1 сентября 2008"), 4}};
    header->SetBands(bands);
    view.resize(600, 300);
    view.show();

    EXPECT_EQ(bands.BandOfColumn(0), 0);
    EXPECT_EQ(bands.BandOfColumn(4), 1);
    EXPECT_EQ(bands.BandOfColumn(5), -1);
    EXPECT_EQ(bands.FirstColumn(1), 1);
    const QRect first = header->BandRect(0);
    const QRect second = header->BandRect(1);
    EXPECT_EQ(first.left(), header->sectionViewportPosition(0));
    EXPECT_EQ(first.width(), 200);
    EXPECT_EQ(second.left(), header->sectionViewportPosition(1));
    EXPECT_EQ(second.right(), header->sectionViewportPosition(4) + 35 - 1);
    // The long caption wraps over its 140 pixels: the band row grows, and
    // the header holds it above the captions.
    EXPECT_GT(header->BandRowHeight(), header->fontMetrics().height() + 8);
    EXPECT_EQ(header->height(), header->BandRowHeight() + header->CaptionRowHeight());
    // A set band row height holds while the captions fit in it, and gives
    // way to a larger font's wrapped caption.
    bands.BandHeight = 40;
    header->SetBands(bands);
    EXPECT_EQ(header->BandRowHeight(), 40);
    EXPECT_EQ(header->height(), 40 + header->CaptionRowHeight());
    QFont larger = header->font();
    larger.setPointSize(larger.pointSize() + 4);
    header->setFont(larger);
    header->SetBands(bands);
    EXPECT_GT(header->BandRowHeight(), 40);
    EXPECT_EQ(header->height(), header->BandRowHeight() + header->CaptionRowHeight());
    header->setFont(view.font());
    header->SetBands(bands);

    // A hidden column narrows its band; a hidden band has no place.
    header->hideSection(4);
    EXPECT_EQ(header->BandRect(1).width(), 3 * 35);
    bands.Bands[0].Visible = false;
    header->SetBands(bands);
    EXPECT_TRUE(header->BandRect(0).isEmpty());
}

TEST(GridView, TheCellIsFilledShortOfItsEdgesFramedAndHatched)
{
    QImage image(20, 10, QImage::Format_RGB32);
    const QColor grid(Qt::black);
    const QColor back = ColorFromBGR(0xF0FFFF); // RGB 255, 255, 240
    const QColor frame(Qt::blue);
    const auto paint = [&](const TCellLook& look) {
        image.fill(grid);
        QPainter painter(&image);
        PaintGridCell(painter, image.rect(), QString(), look);
    };

    TCellLook plain;
    plain.Background = back;
    paint(plain);
    EXPECT_EQ(image.pixelColor(0, 0), back);
    EXPECT_EQ(image.pixelColor(18, 8), back);
    EXPECT_EQ(image.pixelColor(19, 5), grid); // the right edge stays
    EXPECT_EQ(image.pixelColor(5, 9), grid);  // and the bottom one

    TCellLook focused = plain;
    focused.FrameColor = frame;
    paint(focused);
    for (const QPoint p : {QPoint(0, 5), QPoint(10, 0), QPoint(18, 5), QPoint(10, 8)})
        EXPECT_EQ(image.pixelColor(p), frame) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixelColor(5, 4), back);

    TCellLook hatched = plain;
    hatched.Hatched = true;
    paint(hatched);
    int hatch = 0;
    int background = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 19; ++x) {
            const QColor c = image.pixelColor(x, y);
            hatch += c == HatchColor();
            background += c == back;
        }
    EXPECT_GT(hatch, 0);
    EXPECT_GT(background, 0);
    EXPECT_EQ(HatchColor(), QColor(255, 99, 71));
}

// Rows selected in a hand-drawn grid stand out in the selection's colours;
// the rows left out keep the grid's own.
TEST(GridView, SelectedRowsAreDrawnInTheSelectionsColours)
{
    QStandardItemModel model(4, 2);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            model.setItem(r, c, new QStandardItem(QString()));
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setItemDelegate(new TGridCellDelegate({}, &view));
    view.resize(300, 200);
    view.show();
    view.activateWindow();
    view.setFocus();
    for (const int row : {0, 2})
        view.selectionModel()->select(model.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The current cell on a row left out of the selection.
    view.selectionModel()->setCurrentIndex(model.index(3, 1), QItemSelectionModel::NoUpdate);
    QApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage();
    const auto middle = [&](int row) {
        const QRect cell = view.visualRect(model.index(row, 0));
        return image.pixelColor(cell.center()).name();
    };
    const QPalette::ColorGroup group = view.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QString highlight = view.palette().color(group, QPalette::Highlight).name();
    EXPECT_EQ(middle(0), highlight);
    EXPECT_EQ(middle(2), highlight);
    EXPECT_NE(middle(1), highlight);
    EXPECT_EQ(middle(1), middle(3));
}

// A window that colours its cells itself (the timetable, the teaching load)
// keeps its colour on the current cell: the cell's text is then drawn in a
// colour that reads on it, not in the selection's text colour, whatever the
// colour (light cyan, green, the grey of empty cells, a dark blue).
TEST(GridView, TheCurrentCellOfAColouredGridIsReadable)
{
    QStandardItemModel model(1, 4);
    const QColor colours[] = {QColor(0xC0, 0xFF, 0xFF), QColor(Qt::green), QColor(0xF0, 0xF0, 0xF0),
                              QColor(Qt::darkBlue)};
    for (int c = 0; c < 4; ++c)
        model.setItem(0, c, new QStandardItem(QStringLiteral("Математика")));
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectItems);
    view.setItemDelegate(new TGridCellDelegate(
        [&](const QModelIndex& index, bool, bool, TCellLook& look) { look.Background = colours[index.column()]; },
        &view));
    view.horizontalHeader()->setDefaultSectionSize(110);
    view.resize(500, 120);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(colours[c].name().toStdString());
        view.setCurrentIndex(model.index(0, c));
        ASSERT_TRUE(view.selectionModel()->isSelected(model.index(0, c)));
        QApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage();
        const gridtest::CellText cell = gridtest::CellTextOf(image, view.visualRect(model.index(0, c)));
        EXPECT_EQ(cell.background.rgb(), colours[c].rgb());
        // The common floor of readable text.
        EXPECT_GE(cell.contrast, 4.5);
    }
}
