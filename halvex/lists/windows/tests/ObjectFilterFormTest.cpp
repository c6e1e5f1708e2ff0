// The filtered object list offscreen: runs through a scripted filter thread
// and a clock of the test's own, then the real thread on the fixture with
// the object window's go-to, and the quick export into a recording
// spreadsheet.

#include "halvex/lists/windows/ObjectFilterFormUnit.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/WindowTestSupport.h"
#include "halvex/exchange/filterfiles/FilterFileUnit.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/exchange/office/tests/support/ShownSpreadsheet.h"
#include "halvex/exchange/tests/HostThreadsWait.h"
#include "halvex/lists/filters/FilterFieldsFormUnit.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/tests/FakeWaitClock.h"
#include "halvex/lists/tests/ListsDialogs.h"
#include "halvex/lists/tests/ModuleOnFixture.h"
#include "halvex/base/ProgressFormUnit.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/office/Workbook.h"
#include "platform/os/IniFile.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr int kDocumentType = 79;

using FakeClock = liststest::FakeWaitClock;

// The factory with the real filter editor, field-set window and list.
class Dialogs : public liststest::ListsDialogs
{
public:
    std::unique_ptr<QObject> CreateFilterForm(TChildDM& dm, const QVariant& filterId, const QString& path) override
    {
        Created.append(QStringLiteral("TFilterForm"));
        return CreateFilterWindow(dm, filterId, path);
    }
    std::unique_ptr<QObject> CreateFilteredListForm(TChildDM& dm) override
    {
        Created.append(QStringLiteral("TObjectFilterForm"));
        return CreateFilteredListWindow(dm);
    }
};

struct Cell
{
    int row, col;
    QVariant val;
    QVariant isDel = VarNull();
    int kind = 8;
    QVariant childType = VarNull();
    QVariant childId = VarNull();
};

// Pupils with a surname and a birthday, and their document's series and
// number; the second is marked deleted, the third has no IS_DEL.
std::vector<Cell> pupils()
{
    const QVariant doc = qlonglong(kDocumentType);
    return {{0, 0, "Морозов", 0},  {0, 1, "07.10.2013", 0, 4},    {0, 2, "IV-АК", 0, 8, doc, 1},
            {0, 3, "604211", 0, 8, doc, 1},
            {1, 0, "Абрамов", 1},  {1, 1, "14.02.2017", 1, 4},    {1, 2, VarNull(), 1, 8, doc},
            {1, 3, VarNull(), 1, 8, doc},
            {2, 0, "Лебедева"},    {2, 1, "25.05.2014", VarNull(), 4}, {2, 2, "V-МЮ", VarNull(), 8, doc, 2},
            {2, 3, "512345", VarNull(), 8, doc, 2}};
}

void fill(TAssociativeArrayList& list, const std::vector<Cell>& cells)
{
    const QStringList captions{"Фамилия", "Дата рождения", "Серия", "Номер"};
    for (const Cell& c : cells) {
        TAssociativeArray* r = list.Add();
        r->SetValue("ROW_NUM", c.row);
        r->SetValue("COL_NUM", c.col);
        r->SetValue("TYPE_ID", qlonglong(10));
        r->SetValue("CHILD_TYPE_ID", c.childType);
        r->SetValue("CHILD_ID", c.childId);
        r->SetValue("PARAM_CAPTION", captions.value(c.col));
        r->SetValue("PARAM_TYPE", c.kind);
        r->SetValue("VAL", c.val);
        r->SetValue("PARENT_CAPTION", QStringLiteral("5А"));
        r->SetValue("IS_DEL", c.isDel);
        r->SetValue("OBJ_ID", qlonglong(1000 + c.row));
    }
}

struct ListWindowTest : liststest::ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;
    std::unique_ptr<Dialogs> dialogs = std::make_unique<Dialogs>();
    FakeClock clock;
    TAssociativeArrayList canned;
    bool fails = false;
    QString errorText;
    int runs = 0;

    ListWindowTest()
    {
        dm->CurrentTypeID = 2;
        fill(canned, pupils());
    }

    // A window whose runs hand over the canned cells at once.
    std::unique_ptr<TObjectFilterForm> open()
    {
        auto w = std::make_unique<TObjectFilterForm>(nullptr, dm.get());
        w->SetWaitClock(&clock);
        w->SetFilterThreadStarter([this](const QVariant&, std::shared_ptr<TAssociativeArrayList> results,
                                         QObject* window) {
            ++runs;
            results->Assign(&canned);
            TWindowMessage done(WM_FILTERDONE);
            done.Failed = fails;
            done.ErrorText = errorText;
            PostWindowMessage(window, done);
        });
        return w;
    }
    // A run to its end: the thread's message, then the rest of the wait.
    static void finishRun(FakeClock& clock)
    {
        QCoreApplication::sendPostedEvents();
        clock.advance(TObjectFilterForm::kMinimumWaitMs);
    }
    static QStringList column(const TObjectFilterForm& w, int item)
    {
        const TBandedGridModel& model = *w.grFilteredObjectsList->Model();
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts.append(model.index(row, item).data().toString());
        return texts;
    }
};

} // namespace

TEST_F(ListWindowTest, AResultIsLaidOutInBandsAfterAWaitOfAtLeastTheShortestTime)
{
    auto w = open();
    int doneCalls = 0;
    w->SetOnFilterDone([&] { ++doneCalls; });
    w->show();
    w->RunFilter(qlonglong(kSchool));
    EXPECT_TRUE(w->IsWaiting());
    EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(w->ProgressForm()->isVisible());

    // The server answered at once: laid out, but the wait goes on.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w->lciObjectGrids->text(), QStringLiteral("Найдено: 3"));
    clock.advance(1000);
    EXPECT_TRUE(w->IsWaiting());
    w->close();
    w->reject();
    EXPECT_TRUE(w->isVisible()) << "closing is refused during a run";
    EXPECT_EQ(doneCalls, 0);
    clock.advance(TObjectFilterForm::kMinimumWaitMs - 1000);
    EXPECT_FALSE(w->IsWaiting());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->ProgressForm()->isVisible());
    EXPECT_EQ(doneCalls, 1);

    const TBandedGridModel& model = *w->grFilteredObjectsList->Model();
    const TGridBands bands = model.Bands();
    ASSERT_EQ(bands.Bands.size(), 2);
    EXPECT_EQ(bands.Bands[0].Caption, dm->GetTypeCaption(10));
    EXPECT_EQ(bands.Bands[1].Caption, dm->GetTypeCaption(kDocumentType));
    EXPECT_EQ(bands.Bands[0].ColumnCount, 6) << "№ п/п, the parent, two hidden items, two own fields";
    EXPECT_EQ(bands.Bands[1].ColumnCount, 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Родительский объект"));
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Дата рождения"));
    EXPECT_EQ(column(*w, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(*w, 4), (QStringList{"Морозов", "Абрамов", "Лебедева"}));
    EXPECT_EQ(model.Value(0, 5), QVariant(QDate(2013, 10, 7)));
    EXPECT_EQ(column(*w, 7), (QStringList{"604211", "", "512345"}));
    EXPECT_TRUE(w->grFilteredObjectsList->View()->isColumnHidden(2));
    EXPECT_TRUE(w->grFilteredObjectsList->View()->horizontalHeader()->isVisible());
    EXPECT_EQ(w->FindCell(1, 3), w->Cells().GetItem(7));
    // Each band shows its caption on one line, the child type's over its two
    // short fields too.
    const TBandedHeaderView& header = *w->grFilteredObjectsList->View()->BandedHeader();
    for (int b = 0; b < 2; ++b)
        EXPECT_GE(header.BandRect(b).width() - 8, header.fontMetrics().horizontalAdvance(bands.Bands[b].Caption))
            << bands.Bands[b].Caption.toStdString();

    // Struck out and its go-to: a deleted row disables it, a row without
    // IS_DEL leaves it, a live row enables it.
    EXPECT_FALSE(w->IsRowDeleted(0));
    EXPECT_TRUE(w->IsRowDeleted(1));
    EXPECT_FALSE(w->IsRowDeleted(2));
    TBandedGridView& view = *w->grFilteredObjectsList->View();
    EXPECT_EQ(view.FocusedRecord(), 0) << "the first row is focused";
    EXPECT_TRUE(w->lciGotoButton->isEnabled());
    view.FocusRecord(1);
    EXPECT_FALSE(w->lciGotoButton->isEnabled());
    view.FocusRecord(2);
    EXPECT_FALSE(w->lciGotoButton->isEnabled());
    view.FocusRecord(0);
    EXPECT_TRUE(w->lciGotoButton->isEnabled());
    view.FocusRecord(2);
    EXPECT_TRUE(w->lciGotoButton->isEnabled());

    // "Обновить" runs again while the window shows; the list is replaced.
    canned.Clear();
    w->btnRefresh->click();
    finishRun(clock);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(doneCalls, 2);
    EXPECT_EQ(w->lciObjectGrids->text(), QStringLiteral("Найдено: 0"));
    EXPECT_EQ(model.Bands().Bands.size(), 1);
    EXPECT_FALSE(view.horizontalHeader()->isVisible());
    EXPECT_FALSE(w->lciGotoButton->isEnabled());
    EXPECT_EQ(w->Cells().GetCount(), 0);
}

TEST_F(ListWindowTest, SortingRenumbersFromTheTopAndGapsInTheNumberingOfferNoGoTo)
{
    auto w = open();
    w->RunFilter(qlonglong(kSchool));
    finishRun(clock);
    TBandedGridView& view = *w->grFilteredObjectsList->View();
    view.BandedHeader()->sectionClicked(4);
    EXPECT_EQ(column(*w, 4), (QStringList{"Абрамов", "Лебедева", "Морозов"}));
    EXPECT_EQ(column(*w, 0), (QStringList{"1", "2", "3"}));
    view.BandedHeader()->sectionClicked(5);
    EXPECT_EQ(column(*w, 4), (QStringList{"Морозов", "Лебедева", "Абрамов"})) << "birthdays as dates";
    EXPECT_EQ(column(*w, 0), (QStringList{"1", "2", "3"}));

    // ROW_NUM 0, 1, 3: four rows, the third without an object.
    canned.Clear();
    fill(canned, {{0, 0, "А"}, {1, 0, "Б"}, {3, 0, "В"}});
    w->btnRefreshClick();
    finishRun(clock);
    EXPECT_EQ(w->lciObjectGrids->text(), QStringLiteral("Найдено: 4"));
    EXPECT_EQ(w->FirstCell(2), nullptr);
    view.FocusRecord(2);
    EXPECT_FALSE(w->lciGotoButton->isEnabled());
}

TEST_F(ListWindowTest, RegimeAndGeometryComeBackFromTheSettingsFile)
{
    os::IniFile ini(iniPath());
    ini.writeString("ObjectFilterForm", "IsEditorMode", "1");
    ini.writeString("ObjectFilterForm", "X", "40");
    ini.writeString("ObjectFilterForm", "Y", "30");
    ini.writeString("ObjectFilterForm", "Width", "700");
    ini.writeString("ObjectFilterForm", "Height", "500");
    {
        auto w = open();
        EXPECT_EQ(w->Regime(), 1);
        EXPECT_TRUE(w->miEditRegime->isChecked());
        EXPECT_FALSE(w->btnGoToFocused->isEnabledTo(w->lciGotoButton));
        EXPECT_TRUE(w->tblEdit->isEnabled());
        EXPECT_EQ(w->size(), QSize(700, 500));
        w->SetCaptionText(QStringLiteral("Школа"));
        EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" [режим редактирования]")))
            << w->windowTitle().toStdString();
        w->miExportRegime->trigger();
        EXPECT_EQ(w->Regime(), 0);
        EXPECT_TRUE(w->btnGoToFocused->isEnabledTo(w->lciGotoButton));
        EXPECT_FALSE(w->tblEdit->isEnabled());
        w->show();
        w->resize(640, 480);
        w->btnClose->click();
        EXPECT_FALSE(w->isVisible());
    }
    const os::IniFile saved(iniPath());
    EXPECT_EQ(saved.readString("ObjectFilterForm", "IsEditorMode", "?"), QStringLiteral("0"));
    EXPECT_EQ(saved.readString("ObjectFilterForm", "Width", "?"), QStringLiteral("640"));
    EXPECT_EQ(saved.readString("ObjectFilterForm", "Maximized", "?"), QStringLiteral("0"));
}

TEST_F(ListWindowTest, AFailedRunShowsItsErrorAfterLayingOutWhatCame)
{
    canned.Clear();
    fill(canned, {{0, 0, "Морозов"}});
    fails = true;
    errorText = QStringLiteral("Нет доступа к таблице VALS");
    auto w = open();
    int doneCalls = 0;
    w->SetOnFilterDone([&] { ++doneCalls; });
    QString countWhenShown;
    prompts.onNext([&] { countWhenShown = w->lciObjectGrids->text(); })
        .answerMessage(os::ModalResult::OK, errorText);
    w->RunFilter(qlonglong(kSchool));
    finishRun(clock);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(countWhenShown, QStringLiteral("Найдено: 1"));
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(w->IsWaiting());
}

TEST_F(ListWindowTest, AnImportedFieldSetAndFilterOpenWithTheirWholeIds)
{
    const qint64 filterId = (qint64(5) << 32) + 7;
    const qint64 setId = (qint64(6) << 32) + 9;
    f.school.exec("INSERT INTO FX_FILTER (FILTER_ID, USER_ID, LEVEL_ID, TYPE_ID, FILTER_NAME, IS_LAST, "
                  "LOGICAL_OPERATOR) VALUES (:F, :U, :L, 10, 'Импорт', 0, 0)",
                  {{"F", filterId}, {"U", kAdminUser}, {"L", kBrowserLevel}});
    f.school.exec("INSERT INTO FX_FIELDSET (FILTERFIELDSSET_ID, USER_ID, LEVEL_ID, TYPE_ID, "
                  "FILTERFIELDSSET_NAME, IS_LAST) VALUES (:S, :U, :L, 10, 'Импорт', 0)",
                  {{"S", setId}, {"U", kAdminUser}, {"L", kBrowserLevel}});
    auto w = open();
    (void)dm->GetFilterForm();
    (void)dm->GetFilterFieldsForm();
    f.school.clearCalls();

    bool editorShown = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* editor = dynamic_cast<TFilterForm*>(QApplication::activeModalWidget());
        if (!editor || !editor->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        editorShown = true;
        editor->btnCancel->click();
    });
    timer->start();

    SendWindowMessage(w.get(), TWindowMessage::forId(WM_EDITFILTERFIELDS, setId));
    PostWindowMessage(w.get(), TWindowMessage::forId(WM_EDITFILTER, filterId));
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(runs, 0) << "a cancelled editor runs nothing";

    int setAt = -1, filterAt = -1;
    const auto calls = f.school.calls();
    for (int i = 0; i < calls.size(); ++i) {
        if (calls[i].proc == "FILTERFIELDSSET_GET" && setAt < 0 && calls[i].arg("FILTERFIELDSSET_ID").toInt64() == setId)
            setAt = i;
        if (calls[i].proc == "FILTER_GET" && filterAt < 0 && calls[i].arg("FILTER_ID").toInt64() == filterId)
            filterAt = i;
    }
    EXPECT_GE(setAt, 0);
    EXPECT_GE(filterAt, 0);
    EXPECT_LT(setAt, filterAt) << "the field set is in place before the filter";
}

// The filter file commands: their dialogs open in the exchange folder, a
// cancelled dialog starts nothing, and a file that is no filter file gets
// the error box and stays as it was.
TEST_F(ListWindowTest, FilterFileCommandsStopAtACancelledDialogAndRefuseAWrongFile)
{
    auto w = open();
    ASSERT_TRUE(w->miFilterExport->isEnabled());
    ASSERT_TRUE(w->miFilterImport->isEnabled());
    f.host->Connector().ExchangeFolder = dir.path();
    prompts.answerSaveFile({}).answerOpenFile({});
    w->miFilterExport->trigger();
    w->miFilterImport->trigger();
    EXPECT_TRUE(f.host->MainData().RunningThreads.isEmpty());
    EXPECT_TRUE(prompts.shown().at(0).preset.startsWith(QStringLiteral("Настройка списка - ")));
    EXPECT_EQ(prompts.shown().at(0).message.text, dir.path()) << "the save dialog's folder";
    EXPECT_EQ(prompts.shown().at(1).message.text, dir.path()) << "the open dialog's folder";

    const QString wrong = dir.filePath("wrong.flr");
    testsupport::writeFile(wrong, "no archive");
    prompts.answerOpenFile(wrong).answerMessage(os::ModalResult::OK, QStringLiteral("Неправильный формат файла"));
    w->miFilterImport->trigger();
    EXPECT_TRUE(f.host->MainData().RunningThreads.isEmpty());
    EXPECT_EQ(testsupport::fileBytes(wrong), QByteArray("no archive"));
}

// A filter file of pupils imported from the list once the focus in the
// object window has moved on from the class to a pupil: the refusal names
// the type the file needs and the focused one, and nothing is stored.
TEST_F(ListWindowTest, AFilterFileOfAnotherTypeIsRefusedNamingTheTypeItNeeds)
{
    constexpr qint64 kFilter = 7101, kSet = 7102;
    f.school.exec("INSERT INTO FX_FILTER (FILTER_ID, USER_ID, LEVEL_ID, TYPE_ID, FILTER_NAME, IS_LAST, "
                  "LOGICAL_OPERATOR) VALUES (:F, :U, :L, 10, 'Ученики', 0, 1)",
                  {{"F", kFilter}, {"U", kAdminUser}, {"L", kBrowserLevel}});
    f.school.exec("INSERT INTO FX_FILTERVAL (ID, FILTER_ID, PARAM_ID, VAL, OPERATOR) VALUES (7103, :F, 55, 'Ив', 1)",
                  {{"F", kFilter}});
    f.school.exec("INSERT INTO FX_FIELDSET (FILTERFIELDSSET_ID, USER_ID, LEVEL_ID, TYPE_ID, FILTERFIELDSSET_NAME, "
                  "IS_LAST) VALUES (:S, :U, :L, 10, 'Поля', 0)",
                  {{"S", kSet}, {"U", kAdminUser}, {"L", kBrowserLevel}});
    const QString file = dir.filePath("pupils.flr");
    prompts.answerMessage(os::ModalResult::OK, "сохранён");
    StartFilterExport(f.host->Connector().dbBase, kBrowserLevel, kAdminUser, kSet, kFilter, file);
    exchangetest::WaitForHostThreads(f);
    ASSERT_TRUE(QFileInfo::exists(file));

    auto w = open();
    const auto filters = [this] { return f.school.value("SELECT COUNT(*) FROM FX_FILTER").toInt64(); };
    const qint64 before = filters();
    dm->CurrentTypeID = 10;
    prompts.answerOpenFile(file).answerMessage(
        os::ModalResult::OK, "Неприменимый тип объекта.\nФильтр из файла составлен для объектов типа \"Учащийся\", "
                             "а под объектом типа \"Учащийся\", выбранным в окне объектов, такие объекты не стоят.");
    w->miFilterImport->trigger();
    exchangetest::WaitForHostThreads(f);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(filters(), before);
}

TEST_F(ListWindowTest, QuickExportWritesTheRowsInScreenOrder)
{
    exchangetest::ShownSpreadsheets shown(f.host->Connector());
    TRecordingOfficeEnvironment& office = shown.office;
    auto w = open();
    // The filter lists pupils.
    auto* editor = dynamic_cast<TFilterForm*>(dm->GetFilterForm());
    ASSERT_NE(editor, nullptr);
    const int pupils = editor->ObjectTypes().IndexOfValue("TYPE_ID", 10);
    ASSERT_GE(pupils, 0);
    editor->cbFilterObject->setCurrentIndex(pupils);
    editor->cbFilterObjectChanged(pupils);
    w->RunFilter(qlonglong(kSchool));
    finishRun(clock);
    w->grFilteredObjectsList->View()->BandedHeader()->sectionClicked(4);
    w->btnQuickExportClick();
    std::shared_ptr<TOfficeDocumentTrace> doc = office.LastDocument();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->Freed);
    EXPECT_TRUE(doc->CallTexts().join('\n').contains("Show")) << doc->CallTexts().join('\n').toStdString();

    // The file the user gets, read back: named after the objects listed
    // and where the search started.
    EXPECT_TRUE(QFileInfo(shown.LastFile()).fileName().startsWith(QStringLiteral("Учащийся"))) << shown.LastFile().toStdString();
    const std::unique_ptr<office::Workbook> book = shown.Last();
    ASSERT_TRUE(book);
    const office::Sheet& sheet = book->sheet(1);
    QStringList header;
    for (int c = 1; c <= 6; ++c)
        header.append(sheet.value(c, 1).toString());
    EXPECT_EQ(header, (QStringList{"№ п/п", "Родительский объект", "Фамилия", "Дата рождения", "Серия", "Номер"}));
    EXPECT_TRUE(book->cellFormat(sheet, 1, 1).bold);
    QStringList numbers, names;
    for (int r = 2; r <= 4; ++r) {
        numbers.append(sheet.value(1, r).toString());
        names.append(sheet.value(3, r).toString());
    }
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(names, (QStringList{"Абрамов", "Лебедева", "Морозов"}));
    EXPECT_EQ(sheet.usedRows(), 4);
    // A birthday is a date the spreadsheet shows as one.
    EXPECT_EQ(sheet.value(4, 2), QVariant(QDate(2017, 2, 14)));
    EXPECT_EQ(book->cellFormat(sheet, 4, 2).numberFormat, QStringLiteral("DD.MM.YYYY"));
    // Every column shows its bold caption and its values whole: two
    // millimetres a character at the least.
    for (int c = 1; c <= 6; ++c) {
        qsizetype longest = sheet.value(c, 1).toString().size() + 1;
        for (int r = 2; r <= sheet.usedRows(); ++r)
            longest = std::max(longest, sheet.value(c, r).toString().size());
        EXPECT_GE(sheet.columnWidth(c), longest * 200) << "column " << c;
    }
    EXPECT_TRUE(w->isEnabled());

    // An empty result: the header row only.
    canned.Clear();
    w->btnRefreshClick();
    finishRun(clock);
    w->btnQuickExportClick();
    EXPECT_EQ(office.LastDocument()->Workbook->sheet(1).usedRows(), 1);
    EXPECT_EQ(office.LastDocument()->Workbook->sheet(1).value(1, 1).toString(), QStringLiteral("№ п/п"));

    // No spreadsheet program: the error is shown, the window enabled again
    // and the progress window gone.
    for (bool& installed : office.Installed)
        installed = false;
    const int documents = int(office.Documents().size());
    prompts.answerMessage(os::ModalResult::OK);
    w->btnQuickExportClick();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(int(office.Documents().size()), documents);
    EXPECT_TRUE(w->isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->findChildren<TProgressForm*>().size(), 1) << "only the wait display stays";
}

TEST(ListWindowOnFixture, TheFilterThreadsCellsAreLaidOutAndGoToFocusesTheRowsObject)
{
    // The whole tree: the school is a top node, collapsed as the window
    // opens, and the list starts from it.
    browsertest::WindowOnFixture f(kBrowserLevel, VarNull());
    Dialogs dialogs;
    testsupport::ScriptedPrompts prompts;
    QTemporaryDir dir;
    SetGeometryFileName(dir.filePath("tesseran.ini"));
    TMDIChildForm* window = f.open();
    ASSERT_NE(window, nullptr);
    TChildDM& dm = *window->Module();
    TObjectTreeNode* school = window->FindNode(qlonglong(kSchool));
    ASSERT_NE(school, nullptr);
    window->FocusNode(school);
    ASSERT_FALSE(school->Expanded);

    const QList<qint64> pupils{kPupil1, kPupil2, kPupil3};
    for (int r = 0; r < pupils.size(); ++r) {
        const fb::Value link = f.school.value("SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = :O AND "
                                              "PARENT_ID = :P AND DATE_DEL IS NULL",
                                              {{"O", pupils[r]}, {"P", kClass5A}});
        for (int c = 0; c < 2; ++c)
            f.school.addRow("FX_FILTER_APPLY3",
                            {{"KEY_OBJ_ID", kSchool}, {"ROW_NUM", r}, {"COL_NUM", c}, {"TYPE_ID", 10},
                             {"PARAM_CAPTION", c == 0 ? "Фамилия" : "Рост"}, {"PARAM_TYPE", c == 0 ? 8 : 2},
                             {"VAL", c == 0 ? fb::Value(QStringLiteral("Ученик %1").arg(r)) : fb::Value("1.5")},
                             {"PARENT_CAPTION", "5А"}, {"IS_DEL", 0}, {"PARENT_ID", kClass5A},
                             {"OBJ_ID", pupils[r]}, {"LINK_ID", link}});
    }

    auto* list = dynamic_cast<TObjectFilterForm*>(dm.GetFilteredListForm());
    ASSERT_NE(list, nullptr);
    FakeClock clock;
    list->SetWaitClock(&clock);
    f.school.clearCalls();
    list->RunFilter(qlonglong(kSchool));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->lciObjectGrids->text() == QStringLiteral("Найдено: 3"); }, 20000));
    clock.advance(TObjectFilterForm::kMinimumWaitMs);
    const auto calls = f.school.calls("FILTER_APPLY3");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("OBJ_ID").toInt64(), kSchool);
    EXPECT_EQ(calls[0].arg("USER_ID").toInt64(), dm.UserID.toLongLong());
    EXPECT_EQ(calls[0].arg("LEVEL_ID").toInt64(), kBrowserLevel);
    EXPECT_EQ(list->grFilteredObjectsList->Model()->Value(1, 5), QVariant(1.5));
    EXPECT_EQ(list->property("RootObjID").toLongLong(), kSchool);

    list->grFilteredObjectsList->View()->FocusRecord(1);
    list->show();
    list->btnGoToFocusedClick();
    EXPECT_FALSE(list->isVisible());
    ASSERT_NE(window->FocusedNode(), nullptr);
    EXPECT_EQ(browsertest::WindowOnFixture::objIdOf(window->FocusedNode()), kPupil2);
    SetGeometryFileName({});
}

TEST_F(ListWindowTest, ObjectExportsHandTheRowsInSelectionOrScreenOrderToTheDialog)
{
    using browsertest::RecordedWindow;
    auto w = open();
    w->RunFilter(qlonglong(kSchool));
    finishRun(clock);
    // What the export dialog was given while it showed.
    QList<qint64> objects;
    QString caption;
    dialogs->OnCreated = [&](RecordedWindow& window) {
        if (window.Kind != QLatin1String("TExportParamsSelectForm"))
            return;
        window.WhileShown = [&] {
            caption = window.Caption;
            objects.clear();
            for (int i = 0; i < window.Objects.GetCount(); ++i)
                objects.append(window.Objects.GetItem(i)->GetValue("OBJ_ID").toLongLong());
        };
    };

    // Sorted by surname: Абрамов, Лебедева, Морозов.
    TBandedGridView& view = *w->grFilteredObjectsList->View();
    view.BandedHeader()->sectionClicked(4);
    w->miExportAll->trigger();
    EXPECT_EQ(caption, QStringLiteral("Экспортировать все"));
    EXPECT_EQ(objects, (QList<qint64>{1001, 1002, 1000}));

    // Three rows picked one by one: in the order they were picked.
    const TBandedGridModel& model = *w->grFilteredObjectsList->Model();
    view.clearSelection();
    for (const int row : {1, 2, 0})
        view.selectionModel()->select(model.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->miExportSelected->trigger();
    EXPECT_EQ(caption, QStringLiteral("Экспортировать выделенное"));
    EXPECT_EQ(objects, (QList<qint64>{1002, 1000, 1001}));
    EXPECT_EQ(dialogs->Destroyed().count(QStringLiteral("TExportParamsSelectForm")), 2);

    // The edit regime offers neither.
    w->miEditRegime->trigger();
    EXPECT_FALSE(w->miExportAll->isEnabled());
    EXPECT_FALSE(w->miExportSelected->isEnabled());
}
