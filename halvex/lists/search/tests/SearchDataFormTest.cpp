// The search result window offscreen on the fixture's object window: the
// column rows from the fixture's canned SEARCH_COLUMNS_LIST, the cells
// handed over by a scripted search thread, the wait on a clock of the
// test's own, the go-to through the object window and the quick export
// into a recording spreadsheet.

#include "halvex/lists/search/SearchDataFormUnit.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/WindowTestSupport.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/lists/tests/FakeWaitClock.h"
#include "halvex/base/ProgressFormUnit.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/office/Workbook.h"
#include "platform/os/IniFile.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// One row of the canned column list. Its position in the vector becomes SEQ and, added to 100,
// PARAM_ID; Cell::col refers to the same position.
struct Column
{
    int band;
    const char* type;
    const char* caption;
    int kind;
    int edit;
    int order;
    // A column lists values unless a test says "count", which turns off the go-to and editing for
    // the whole result.
    const char* view = "list";
};

// One result cell as the search thread hands it over. The parent links it to the object one type
// higher and is null where there is none.
struct Cell
{
    int col, order;
    qint64 obj;
    QVariant parent;
    QString val;
};

// The school, its two classes with a room each, three pupils with their
// height: two under 5А, one under 5Б.
const std::vector<Column> kThreeTypes = {
    {1, "Образовательное учреждение", "Название", 8, 0, 0},
    {2, "Класс", "Класс", 8, 0, 1},
    {2, "Класс", "Кабинет", 1, 0, 1},
    {3, "Ученик", "Фамилия", 8, 1, 2},
    {3, "Ученик", "Рост", 2, 1, 2},
};

// Eleven cells fill three rows of five columns: the school is given once, each class once per
// column and each pupil once per column. The grid has to repeat the upper values in the rows of
// the pupils below them, which it finds through the parents.
std::vector<Cell> threeTypeCells()
{
    const QVariant none = VarNull();
    const QVariant school = kSchool, a = kClass5A, b = kClass5B;
    return {{0, 0, kSchool, none, "Школа №1"}, {1, 1, kClass5A, school, "5А"},
            {1, 1, kClass5B, school, "5Б"},    {2, 1, kClass5A, school, "12"},
            {2, 1, kClass5B, school, "21"},    {3, 2, kPupil1, a, "Иванов"},
            {3, 2, kPupil2, a, "Смирнова"},    {3, 2, kPupil3, b, "Кузнецов"},
            {4, 2, kPupil1, a, "1.5"},         {4, 2, kPupil2, a, "1.25"},
            {4, 2, kPupil3, b, "1.4"}};
}

// Holds what a scripted run delivers: the canned cells and, through fails and errorText, its
// outcome. The starter set in open() reads them when a run starts, so a test may change them
// between runs.
struct SearchResultTest : ::testing::Test
{
    browsertest::WindowOnFixture f;
    QTemporaryDir dir;
    testsupport::ScriptedPrompts prompts;
    liststest::FakeWaitClock clock;
    TMDIChildForm* window = nullptr;
    TAssociativeArrayList canned;
    bool fails = false;
    QString errorText;
    int runs = 0;

    SearchResultTest()
    {
        // The path has to be set before the window is opened, so that positions are read from and
        // written to the temporary directory.
        SetGeometryFileName(iniPath());
        window = f.open();
    }
    // The path is kept outside this fixture and would otherwise still point into the temporary
    // directory after that is removed.
    ~SearchResultTest() override { SetGeometryFileName({}); }

    QString iniPath() const { return dir.filePath("tesseran.ini"); }
    TChildDM& dm() const { return *window->Module(); }

    void columns(const std::vector<Column>& rows, int rowCount)
    {
        // The former rows go first, so a test can call this again and refresh the window with
        // other columns.
        f.school.exec("DELETE FROM FX_SEARCH_COLUMNS");
        for (size_t i = 0; i < rows.size(); ++i) {
            const Column& c = rows[i];
            // The same MAX_ROW_COUNT is written to each column row; it sets the number of rows in
            // the grid, whatever number of cells follows.
            f.school.addRow("FX_SEARCH_COLUMNS", {{"KEY_OBJ_ID", kSchool},
                                                  {"SEQ", int(i)},
                                                  {"BAND_NUM", c.band},
                                                  {"TYPE_CAPTION", c.type},
                                                  {"PARAM_CAPTION", c.caption},
                                                  {"PARAM_TYPE", c.kind},
                                                  {"EDIT_TYPE", c.edit},
                                                  {"SEARCH_ORDER", c.order},
                                                  {"SEARCH_VIEW", c.view},
                                                  {"MAX_ROW_COUNT", rowCount},
                                                  {"PARAM_ID", 100 + int(i)}});
        }
    }
    void cells(const std::vector<Cell>& list)
    {
        canned.Clear();
        for (const Cell& c : list) {
            TAssociativeArray* r = canned.Add();
            r->SetValue("COL_NUM", c.col);
            r->SetValue("SEARCH_ORDER", c.order);
            r->SetValue("OBJ_ID", c.obj);
            r->SetValue("PARENT_ID", c.parent);
            r->SetValue("VAL", c.val);
            r->SetValue("LISTVAL_ID", VarNull());
            r->SetValue("LINK_ID", linkOf(c.obj));
        }
    }

    // A window whose runs hand over the canned cells at once.
    std::unique_ptr<TSearchDataForm> open()
    {
        auto w = std::make_unique<TSearchDataForm>(nullptr, &dm());
        w->SetWaitClock(&clock);
        // Runs in the caller's thread: the list is filled at once, but the done message is posted
        // and waits until the test delivers the posted events. This gap is what lets a test look
        // at the window during a run.
        w->SetSearchThreadStarter([this](const QVariant&,
                                         std::shared_ptr<TAssociativeArrayList> results,
                                         QObject* target) {
            ++runs;
            EXPECT_EQ(results->GetCount(), 0) << "each run starts from an empty list";
            // The cells are handed over even when the run is marked as failed, so a failure and a
            // partial result can be tested together.
            for (int i = 0; i < canned.GetCount(); ++i)
                results->Add()->Assign(canned.GetItem(i));
            TWindowMessage done(WM_SEARCHDONE);
            done.Failed = fails;
            done.ErrorText = errorText;
            PostWindowMessage(target, done);
        });
        return w;
    }
    void finishRun()
    {
        // The message is delivered before the clock moves, so the search time stays zero and the
        // advance serves the shortest wait alone. The other order would count the wait as search
        // time.
        QCoreApplication::sendPostedEvents();
        clock.advance(TSearchDataForm::kMinimumWaitMs);
    }
    // Reads the texts through the model's index, so after sorting they come in the order shown and
    // not in the order of the records.
    static QStringList column(const TSearchDataForm& w, int item)
    {
        const TBandedGridModel& model = *w.grSearchData->Model();
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.index(row, item).data().toString());
        return texts;
    }
};

} // namespace

TEST_F(SearchResultTest, AThreeTypeResultInBandsAfterTheShortestWaitAndAGoToTheRowsPupil)
{
    columns(kThreeTypes, 3);
    cells(threeTypeCells());
    auto w = open();
    int doneCalls = 0;
    w->SetOnSearchDone([&] { ++doneCalls; });
    w->show();
    w->RunSearch(qlonglong(kSchool));
    EXPECT_TRUE(w->IsWaiting());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(w->ProgressForm()->isVisible());
    // Delivers the done message with the clock still at the start: the count and the time appear,
    // but the window stays locked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w->lciSearchData->text(), QStringLiteral("Найдено: 3  |  Время поиска 00:00:00"));
    EXPECT_TRUE(w->IsWaiting()) << "the server answered at once: the wait goes on";
    EXPECT_EQ(doneCalls, 0);
    // Both ways of closing are tried, since close() and reject() take different paths through a
    // dialog.
    w->close();
    w->reject();
    EXPECT_TRUE(w->isVisible()) << "closing is refused during a run";
    // Checks the limit to the millisecond: one short of the shortest wait still waits, and the
    // next one ends it.
    clock.advance(TSearchDataForm::kMinimumWaitMs - 1);
    EXPECT_TRUE(w->IsWaiting());
    clock.advance(1);
    EXPECT_FALSE(w->IsWaiting());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->ProgressForm()->isVisible());
    // The callback comes with the end of the wait, not with the message, so it has run once by
    // now.
    EXPECT_EQ(doneCalls, 1);

    const TBandedGridModel& model = *w->grSearchData->Model();
    const TGridBands bands = model.Bands();
    // Three types make four bands, because band 0 holds the running number and the hidden row
    // index.
    ASSERT_EQ(bands.Bands.size(), 4);
    EXPECT_EQ(bands.Bands[1].Caption, QStringLiteral("Образовательное учреждение"));
    EXPECT_EQ(bands.Bands[2].Caption, QStringLiteral("Класс"));
    EXPECT_EQ(bands.Bands[3].ColumnCount, 2);
    EXPECT_TRUE(w->grSearchData->View()->isColumnHidden(kSearchItemRowIndex));
    EXPECT_EQ(column(*w, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(*w, kFirstDataItem), (QStringList{"Школа №1", "Школа №1", "Школа №1"}));
    EXPECT_EQ(column(*w, kFirstDataItem + 1), (QStringList{"5А", "5А", "5Б"}));
    EXPECT_EQ(column(*w, kFirstDataItem + 3), (QStringList{"Иванов", "Смирнова", "Кузнецов"}));
    // The value arrived as the text "1.25" and is held as a number, which the footer sum and the
    // sorting can work with.
    EXPECT_EQ(model.Value(1, kFirstDataItem + 4), QVariant(1.25));
    EXPECT_EQ(model.FooterText(kFirstDataItem + 2), QStringLiteral("45")) << "12 + 12 + 21";
    // 1.5 + 1.25 + 1.4. The next check shows the contrast: a text column gets no sum.
    EXPECT_EQ(model.FooterText(kFirstDataItem + 4), QStringLiteral("4.15"));
    EXPECT_TRUE(model.FooterText(kFirstDataItem + 1).isEmpty());
    EXPECT_TRUE(w->btnGoTo->isEnabled());
    EXPECT_TRUE(w->btnExport->isEnabled());

    // A server that took a minute: the time shows, and the wait is over.
    w->btnRefreshClick();
    // The clock moves before the message is delivered, so the search itself took 61000 ms, shown
    // as 00:01:01. That is longer than the shortest wait, so the message ends the run without a
    // further advance.
    clock.advance(61000);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w->lciSearchData->text(), QStringLiteral("Найдено: 3  |  Время поиска 00:01:01"));
    EXPECT_FALSE(w->IsWaiting());
    EXPECT_EQ(doneCalls, 2);

    // The row's object is the deepest type's: Смирнова, found in the tree.
    w->grSearchData->View()->FocusRecord(1);
    // A successful go-to hides the search window and moves the focus in the object window's tree.
    w->btnGoToClick();
    EXPECT_FALSE(w->isVisible());
    ASSERT_NE(window->FocusedNode(), nullptr);
    EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(window->FocusedNode()), kPupil2);
    // One run from RunSearch and one from the refresh; the go-to must not start another.
    EXPECT_EQ(runs, 2);
}

// The second column counts the pupils of each class, so its cells carry the class as their object
// and there is no single pupil behind a row.
TEST_F(SearchResultTest, ACountColumnAllowsNeitherGoingToObjectsNorEditing)
{
    std::vector<Column> rows = {{1, "Класс", "Класс", 8, 0, 0},
                                {2, "Ученик", "Количество", 8, 0, 1, "count"}};
    columns(rows, 2);
    cells({{0, 0, kClass5A, VarNull(), "5А"},
           {0, 0, kClass5B, VarNull(), "5Б"},
           {1, 1, kClass5A, VarNull(), "3"},
           {1, 1, kClass5B, VarNull(), "0"}});
    auto w = open();
    w->RunSearch(qlonglong(kSchool));
    finishRun();
    EXPECT_FALSE(w->GoToAllowed());
    EXPECT_FALSE(w->btnGoTo->isEnabled());
    EXPECT_TRUE(w->btnExport->isEnabled());
    // 3 + 0. The column has kind 8, which gets no footer in a list, but a count is summed all the
    // same.
    EXPECT_EQ(w->grSearchData->Model()->FooterText(kFirstDataItem + 1), QStringLiteral("3"));
    w->miEditMode->trigger();
    // The mode does change; it is the counted result that keeps the two commands off.
    EXPECT_EQ(w->Mode(), 1);
    EXPECT_FALSE(w->actEdit->isEnabled());
    EXPECT_FALSE(w->actReplace->isEnabled());
    w->show();
    w->btnGoToClick();
    EXPECT_TRUE(w->isVisible()) << "no go-to from a count";

    // A list result again: editing comes back in edit mode.
    columns({{1, "Класс", "Класс", 8, 1, 0}}, 2);
    cells({{0, 0, kClass5A, VarNull(), "5А"}, {0, 0, kClass5B, VarNull(), "5Б"}});
    w->btnRefreshClick();
    finishRun();
    EXPECT_TRUE(w->actEdit->isEnabled());
    EXPECT_TRUE(w->actReplace->isEnabled());
    EXPECT_TRUE(w->btnGoTo->isEnabled());
    w->miViewMode->trigger();
    EXPECT_FALSE(w->actEdit->isEnabled());
    w->done(TSearchDataForm::mrCancel);
}

TEST_F(SearchResultTest, SortingRenumbersAndTheExportFollowsTheShownOrder)
{
    // The recording environment has to exist before the export, which then writes into it instead
    // of a real spreadsheet program.
    TRecordingOfficeEnvironment office;
    columns(kThreeTypes, 3);
    cells(threeTypeCells());
    auto w = open();
    w->RunSearch(qlonglong(kSchool));
    finishRun();
    TBandedGridView& view = *w->grSearchData->View();
    // Emits the header's click signal directly, which sorts by surname without a shown window or
    // mouse positions.
    view.BandedHeader()->sectionClicked(kFirstDataItem + 3);
    EXPECT_EQ(column(*w, kFirstDataItem + 3), (QStringList{"Иванов", "Кузнецов", "Смирнова"}));
    // The numbers belong to the places and not to the records; otherwise the sorted rows would
    // read 1, 3, 2.
    EXPECT_EQ(column(*w, 0), (QStringList{"1", "2", "3"}));
    view.BandedHeader()->sectionClicked(0);
    EXPECT_EQ(column(*w, kFirstDataItem + 3), (QStringList{"Иванов", "Кузнецов", "Смирнова"}))
        << "the running number sorts nothing";

    w->btnExportClick();
    std::shared_ptr<TOfficeDocumentTrace> doc = office.LastDocument();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->Freed);
    const office::Sheet& sheet = doc->Workbook->sheet(1);
    QStringList header, first, names;
    // The sheet is addressed by column and then by row, both from 1. Six columns are the running
    // number and the five of the result; the hidden row index is not exported.
    for (int c = 1; c <= 6; ++c)
        header.append(sheet.value(c, 1).toString());
    EXPECT_EQ(header, (QStringList{"№ п/п", "Название", "Класс", "Кабинет", "Фамилия", "Рост"}));
    for (int r = 2; r <= 4; ++r) {
        first.append(sheet.value(1, r).toString());
        names.append(sheet.value(5, r).toString());
    }
    EXPECT_EQ(first, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(names, (QStringList{"Иванов", "Кузнецов", "Смирнова"}));
    // One header row and three pupils: the footer sums are not exported.
    EXPECT_EQ(sheet.usedRows(), 4);
    EXPECT_TRUE(w->isEnabled());

    // The go-to follows the sorting too: the second row shown is Кузнецов.
    view.FocusRecord(w->grSearchData->Model()->RecordAt(1));
    w->btnGoToClick();
    EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(window->FocusedNode()), kPupil3);
}

TEST_F(SearchResultTest, ModeGeometryAndTheMaximizedStateComeBack)
{
    // The settings are written before the window exists, because it reads them when it is built.
    os::IniFile ini(iniPath());
    for (const auto& [key, value] : {std::pair{"IsEditorMode", "1"},
                                     {"X", "40"},
                                     {"Y", "30"},
                                     {"Width", "700"},
                                     {"Height", "500"},
                                     {"Maximized", "1"}})
        ini.writeString("SearchDataForm", key, value);
    {
        auto w = open();
        EXPECT_EQ(w->Mode(), 1);
        EXPECT_TRUE(w->miEditMode->isChecked());
        EXPECT_FALSE(w->miViewMode->isChecked());
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
        // Back to the normal state first, so that the resize below counts and the saved state is
        // no longer maximized.
        w->setWindowState(Qt::WindowNoState);
        w->miViewMode->trigger();
        w->show();
        w->resize(640, 480);
        // Closing through the button is what has to save the mode, the size and the state; the
        // file is read afresh after this block.
        w->btnClose->click();
        EXPECT_FALSE(w->isVisible());
    }
    const os::IniFile saved(iniPath());
    EXPECT_EQ(saved.readString("SearchDataForm", "IsEditorMode", "?"), QStringLiteral("0"));
    EXPECT_EQ(saved.readString("SearchDataForm", "Width", "?"), QStringLiteral("640"));
    EXPECT_EQ(saved.readString("SearchDataForm", "Maximized", "?"), QStringLiteral("0"));
    auto again = open();
    EXPECT_EQ(again->Mode(), 0);
    EXPECT_EQ(again->size(), QSize(640, 480));
}

TEST_F(SearchResultTest, BandsFixAndUnfixWithinTheirLimits)
{
    columns(kThreeTypes, 3);
    cells(threeTypeCells());
    auto w = open();
    // Without a result there are no bands to fix.
    EXPECT_FALSE(w->actFixBand->isEnabled());
    w->RunSearch(qlonglong(kSchool));
    finishRun();
    TBandedGridView& view = *w->grSearchData->View();
    EXPECT_EQ(view.FrozenBands(), 1) << "the running number always";
    EXPECT_TRUE(w->actFixBand->isEnabled());
    EXPECT_FALSE(w->actUnfixBand->isEnabled());
    // Four triggers for three bands: the count stops at 3, and the view has 4 frozen bands because
    // the one with the running number is added.
    for (int i = 0; i < 4; ++i)
        w->actFixBand->trigger();
    EXPECT_EQ(w->FixedBands(), 3);
    EXPECT_EQ(view.FrozenBands(), 4);
    EXPECT_FALSE(w->actFixBand->isEnabled());
    EXPECT_TRUE(w->actUnfixBand->isEnabled());
    for (int i = 0; i < 4; ++i)
        w->actUnfixBandClick();
    EXPECT_EQ(w->FixedBands(), 0);
    EXPECT_EQ(view.FrozenBands(), 1);
    EXPECT_FALSE(w->actUnfixBand->isEnabled());

    w->actFixBand->trigger();
    w->btnRefreshClick();
    finishRun();
    EXPECT_EQ(w->FixedBands(), 0) << "a new result starts unfixed";
    EXPECT_EQ(view.FrozenBands(), 1);
}

TEST_F(SearchResultTest, AFailedRunAndBadDataAreToldAfterTheLayout)
{
    // Two heights for a result of one row, and a birthday that is no date.
    columns({{1, "Ученик", "Рост", 2, 1, 0},
             {1, "Ученик", "Фамилия", 8, 1, 0},
             {1, "Ученик", "Дата рождения", 4, 1, 0}},
            1);
    // The first column has two cells for a single row. The third has a text that cannot be read as
    // a date, which has to be told without losing the surname beside it.
    cells({{0, 0, kPupil1, VarNull(), "много"},
           {0, 0, kPupil2, VarNull(), "1.5"},
           {1, 0, kPupil1, VarNull(), "Иванов"},
           {2, 0, kPupil1, VarNull(), "давно"}});
    fails = true;
    errorText = QStringLiteral("Нет доступа к таблице VALS");
    auto w = open();
    int doneCalls = 0;
    w->SetOnSearchDone([&] { ++doneCalls; });
    QString countWhenShown;
    // Takes the label's text at the moment the first message comes up, which proves that the count
    // was laid out before anything was told.
    prompts.onNext([&] { countWhenShown = w->lciSearchData->text(); })
        .answerMessage(os::ModalResult::OK,
                       QStringLiteral("Поиск вернул неправильное количество строк."))
        .answerMessage(os::ModalResult::OK, QStringLiteral("давно"))
        .answerMessage(os::ModalResult::OK, errorText);
    w->RunSearch(qlonglong(kSchool));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(prompts.shown().size(), 0u) << "nothing is told while the wait shows";
    clock.advance(TSearchDataForm::kMinimumWaitMs);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(countWhenShown.startsWith(QStringLiteral("Найдено: 1  |  Время поиска ")));
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(w->IsWaiting());
    const TBandedGridModel& model = *w->grSearchData->Model();
    // The later of the two heights holds the only row. The text "много" finds no place, so no
    // message about it is expected either.
    EXPECT_EQ(model.Value(0, kFirstDataItem), QVariant(1.5)) << "the cells placed before stay";
    EXPECT_EQ(model.Value(0, kFirstDataItem + 1).toString(), QStringLiteral("Иванов"));
    // The bad date leaves an empty cell, not the raw text.
    EXPECT_TRUE(VarIsNull(model.Value(0, kFirstDataItem + 2)));
}
