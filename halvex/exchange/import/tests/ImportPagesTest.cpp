// The import wizard's data and matching pages offscreen, and its import run
// on the school fixture under the seed's loaded object (type 121): sheets
// handed over with or without a row of names, automatic and manual pairs,
// the key rules of both sources, and a run that is all or nothing.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/import/ExcelImportEditDataFormUnit.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ExcelImportInitFormUnit.h"
#include "halvex/exchange/import/ExcelImportMatchFieldsFormUnit.h"
#include "halvex/exchange/import/ImportPreview.h"
#include "halvex/base/ProgressFormUnit.h"
#include "platform/office/tests/GeneratedClass.h"
#include "platform/os/Exceptions.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <csignal>
#include <cstdlib>

using namespace velmor;
using namespace testsupport::school;

namespace {

// The id is 2^32 + 26, so code that cut it to 32 bits would look for object 26 and miss it. Two
// tests below repeat the number inside their SQL, which has to change with it.
constexpr qint64 kLoaded = 4294967322; // the seed's type-121 object under the school
const QString kFixtures = QStringLiteral(OFFICE_FIXTURES);

// Stands in for the browser window and notes the refresh requests, so that a test can tell a
// finished run (one request, with a null id) from a refused one (none).
struct Recorder : browsertest::IdleObjectWindow
{
    QList<QVariant> refreshed;
    void RefreshBranch(const QVariant& objId) override { refreshed.append(objId); }
};

// Each test gets its own host, database and folder, because GoogleTest builds a new fixture object
// per test. The order of the members matters: dm holds pointers to the host's CurrentUser and to
// task, so both are declared before it and destroyed after it.
class ImportPages : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;
    Recorder window;
    QTemporaryDir dir;

    void SetUp() override
    {
        // The two rules put types 10 and 14 under type 121, the type of the focused object. These
        // are the types the sheets and XML files below bring in.
        h.school.exec(QStringLiteral("INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, EDIT_TYPE, "
                                     "IS_ADD, TAB_ID) VALUES (1, 100, 121, 10, 1, 1, NULL)"));
        h.school.exec(QStringLiteral("INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, EDIT_TYPE, "
                                     "IS_ADD, TAB_ID) VALUES (1, 101, 121, 14, 1, 1, NULL)"));
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&h.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        dm->CurrentTypeID = qlonglong(121);
        dm->FocusedObjID = qlonglong(kLoaded);
        dm->OwnerForm = &window;
    }

    // A sheet from column C on: the rows as its cells.
    static TExcelSheetDetails sheet(const std::vector<QVariantList>& rows, bool names)
    {
        TExcelSheetDetails s;
        s.View = std::make_shared<TSheetPreviewModel>();
        // The first row sets the width, so the other rows need at least as many cells: the loop
        // below reads each of them up to this count.
        const int cols = rows.empty() ? 0 : int(rows.front().size());
        // Columns and rows count from 1, column first. Two cells per row take columns 3 to 4, that
        // is C and D.
        s.View->Reset(3, 3 + cols - 1, 1, int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < cols; ++c)
                s.View->SetCell(3 + c, r + 1, rows[size_t(r)][c]);
        // The found and the chosen bounds are the same, so the whole sheet is taken, as if nobody
        // had narrowed the range on the source page.
        s.FoundFirstCol = s.FirstCol = 3;
        s.FoundLastCol = s.LastCol = 3 + cols - 1;
        s.FoundFirstRow = s.FirstRow = 1;
        s.FoundLastRow = s.LastRow = int(rows.size());
        s.FirstRowNames = names;
        s.TYPE_ID = qlonglong(10);
        return s;
    }

    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        testsupport::writeFile(path, content);
        return path;
    }

    // Hands the sheet to page 2 and goes on to page 3 in the mode.
    static void toMatching(TExcelImportForm& form, const TExcelSheetDetails& s, int mode)
    {
        form.show();
        auto* data = dynamic_cast<TExcelImportEditDataForm*>(form.Page(2));
        // Page 1 has loaded no file in this case, so the button and the page's readiness are set
        // by hand; otherwise the click could not lead on to page 2.
        form.btnNext->setEnabled(true);
        form.PassSheetDetails(s);
        form.Page(1)->SetReady(true);
        form.btnNext->click(); // page 1 has no source: it hands nothing over
        // The mode is chosen on page 2, so it has to be set between the two clicks: the second one
        // leaves that page.
        data->ModeButtons->button(mode)->setChecked(true);
        form.btnNext->click();
    }

    static TExcelImportMatchFieldsForm& matching(TExcelImportForm& form)
    {
        return *dynamic_cast<TExcelImportMatchFieldsForm*>(form.Page(3));
    }

    static QStringList items(const QListWidget& list)
    {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.item(i)->text();
        return out;
    }

    qint64 count(const QString& sql) const { return h.school.value(sql).toInt64(); }

    // Rows and a checksum of every table an import writes (generators may move).
    QStringList snapshot() const
    {
        // NULL joined to a text gives NULL, and SUM passes over NULL, so a row with an empty value
        // would drop out of the checksum. COALESCE keeps it in.
        const QString val = QStringLiteral("COALESCE(CAST(VAL AS VARCHAR(4000)), '')");
        // A table with an empty expression uses the common one built from PARAM_ID, OBJ_ID, IS_DEL
        // and VAL. The deletion marks are part of the texts, so a row that is only marked as
        // deleted changes the result too.
        const std::vector<std::pair<QString, QString>> tables = {
            {"OBJECTS", "OBJ_ID || '|' || TYPE_ID"},
            {"LINKS", "LINK_ID || '|' || PARENT_ID || '|' || OBJ_ID || '|' || COALESCE(CAST(DATE_DEL AS VARCHAR(30)), '')"},
            {"VALDT", ""}, {"VALD", ""}, {"VALF", ""}, {"VALI", ""}, {"VALR", ""}, {"VALS", ""}, {"VALT", ""},
            {"VALB", ""},
            {"VALL", "PARAM_ID || '|' || OBJ_ID || '|' || IS_DEL || '|' || COALESCE(LISTVAL_ID, '')"},
            {"VALA", "PARAM_ID || '|' || OBJ_ID || '|' || IS_DEL || '|' || COALESCE(STREET, '') || COALESCE(HOUSE, '')"},
        };
        QStringList out;
        for (const auto& [table, row] : tables) {
            const QString expr =
                row.isEmpty() ? QStringLiteral("PARAM_ID || '|' || OBJ_ID || '|' || IS_DEL || '|' || ") + val : row;
            // A sum does not depend on the order in which the rows are read, and MOD holds each
            // row's share below 1000000007 so that the total stays moderate. The row count catches
            // added or lost rows by itself.
            const auto r = h.school.rows(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(MOD(HASH(%1), 1000000007)), 0) "
                                                        "FROM %2")
                                             .arg(expr, table));
            out << table + u' ' + r.at(0)[0].toString() + u' ' + r.at(0)[1].toString();
        }
        return out;
    }
};

TEST_F(ImportPages, NamesOrLettersBecomeTheColumnsAndTheSourceFields)
{
    struct Case
    {
        bool names;
        QStringList captions;
        int rows;
    };
    // The same two-row sheet is read both ways. With names the first row becomes the captions and
    // one data row is left; without them the captions are the letters of columns 3 and 4, and both
    // rows are data.
    for (const Case& c : {Case{true, {"Фамилия", "name"}, 1}, Case{false, {"C", "D"}, 2}}) {
        SCOPED_TRACE(c.names);
        TExcelImportForm form(nullptr, *dm);
        toMatching(form, sheet({{"Фамилия", "name"}, {"Орлова", 4.5}}, c.names), 1);
        const auto& data = *dynamic_cast<TExcelImportEditDataForm*>(form.Page(2));
        TImportDataModel& model = *data.DataModel();
        EXPECT_EQ((QStringList{model.Caption(0), model.Caption(1)}), c.captions);
        ASSERT_EQ(model.rowCount(), c.rows);
        // The last row is the one with 4.5 in both cases: index 0 with names, index 1 without.
        EXPECT_EQ(model.index(c.rows - 1, 1).data().toString(), QStringLiteral("4.5")); // a number as its text
        EXPECT_EQ(items(*matching(form).lbTableFields), c.captions);
        EXPECT_EQ(data.Details().TypeParams.GetCount() > 0, true);
    }
}

TEST_F(ImportPages, AutoPairsLatinLettersOnlyAndDeletingFreesAPair)
{
    // A parameter of the pupil with a Latin caption.
    h.school.exec(QStringLiteral("INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION) VALUES (9001, 8, 'Name')"));
    // Gives type 10 the new parameter, so that the column "name" has a Latin counterpart which
    // differs from it only in case.
    h.school.exec(QStringLiteral("INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, "
                                 "IS_REQUIRED, IS_TREEVIEW, IN_GRID) VALUES (10, 9001, 3, 0, 1, 0, 0, 1)"));
    TExcelImportForm form(nullptr, *dm);
    toMatching(form, sheet({{"name", "фамилия", "Имя"}, {"a", "b", "c"}}, true), 0);
    TExcelImportMatchFieldsForm& page = matching(form);
    // Mode 0 shows neither the key column nor the hint; the second form further down runs in mode
    // 1 and must show the hint.
    EXPECT_TRUE(page.MatchView->isColumnHidden(mcKey));
    EXPECT_TRUE(page.lbHint->isHidden());
    EXPECT_TRUE(items(*page.lbObjectFields).contains(QStringLiteral("Фамилия")));

    page.btnAutoAssign->click();
    QStandardItemModel& m = *page.MatchModel();
    // Three columns give two pairs. "name" finds "Name" because case is ignored for Latin letters,
    // "Имя" matches exactly, and "фамилия" stays alone because its Cyrillic first letter differs
    // in case from "Фамилия".
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.item(0, mcSource)->text() + m.item(0, mcArrow)->text() + m.item(0, mcParam)->text(),
              QStringLiteral("name->Name"));
    EXPECT_EQ(m.item(1, mcParam)->text(), QStringLiteral("Имя"));
    EXPECT_TRUE(form.btnImport->isEnabled());

    // "Имя" is taken: no second pair, until its pair is deleted.
    page.lbTableFields->setCurrentRow(2);
    page.lbObjectFields->setCurrentRow(int(items(*page.lbObjectFields).indexOf(QStringLiteral("Имя"))));
    // The timer's handler brings the buttons up to date with the selection. Calling it directly
    // spares the test the wait, and it has to be called again after each change whose effect on a
    // button is checked.
    page.TimerTimer();
    EXPECT_FALSE(page.btnAdd->isEnabled());
    // Row 1 is the pair of "Имя". Deleting it frees both the column and the parameter, which are
    // still selected in their lists, so the button can make the same pair again.
    page.MatchView->setCurrentIndex(m.index(1, mcSource));
    page.btnDeleteMatch->click();
    EXPECT_EQ(m.rowCount(), 1);
    page.TimerTimer();
    EXPECT_TRUE(page.btnAdd->isEnabled());
    page.btnAdd->click();
    EXPECT_EQ(m.rowCount(), 2);

    // Nothing in common: the warning, and "Импорт" stays off.
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Не найдено не одного соответствия"));
    TExcelImportForm other(nullptr, *dm);
    // Without a row of names the source fields are called "C" and "D", which no parameter matches.
    toMatching(other, sheet({{"x", "y"}}, false), 1);
    EXPECT_FALSE(matching(other).lbHint->isHidden());
    matching(other).btnAutoAssign->click();
    // Shows that the warning really appeared: an answer that no message asked for would be left
    // over.
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_FALSE(other.btnImport->isEnabled());
}

TEST_F(ImportPages, AFileNeedsAKeyPerTypeAndABackTripGivesTheSheetViews)
{
    // Two types with different parameters. The surname, param_id 55, occurs in both, which lets
    // the checks below tell a key kept per type from one kept per parameter.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket packet_type=\"export\" created_by=\"x\">"
        "<object type_id=\"10\" name=\"Учащийся\"><param name=\"Фамилия\" param_id=\"55\" val=\"Орлова\"/></object>"
        "<object type_id=\"14\" name=\"Сотрудник\"><param name=\"Должность\" param_id=\"61\" val=\"Учитель\"/>"
        "<param name=\"Фамилия\" param_id=\"55\" val=\"Орлова\"/></object>"
        "</datapacket>";
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::Yes);
    TExcelImportForm form(nullptr, *dm);
    form.show();
    auto* first = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
    first->LoadFile(file(QStringLiteral("two.xml"), xml));
    form.btnNext->click();
    form.btnNext->click();
    TExcelImportMatchFieldsForm& page = matching(form);
    ASSERT_TRUE(page.TypeViewShown());
    EXPECT_TRUE(page.lbTableFields->isHidden());
    IImportGridView& types = page.TypeView->TopView();
    ASSERT_EQ(types.RowCount(), 2);
    // Column 0 of a type's detail is the key tick that FillParamsView takes from IS_TREEVIEW. The
    // pupil's surname therefore starts as a key without a click.
    EXPECT_TRUE(types.Details(0).at(0)->Value(0, 0).toBool()); // the surname is a key of the pupil
    page.TimerTimer();
    // One type with a key is not enough: the employee has none yet, so the import stays off.
    EXPECT_FALSE(form.btnImport->isEnabled());
    // The empty upper half says why, and which type lacks a key.
    EXPECT_TRUE(page.lbTypeKeys->isVisible());
    EXPECT_TRUE(page.lbTypeKeys->text().startsWith(QStringLiteral("Кнопка «Импорт» станет доступна, когда у каждого "
                                                                  "типа объектов")))
        << page.lbTypeKeys->text().toStdString();
    EXPECT_TRUE(page.lbTypeKeys->text().endsWith(QStringLiteral("Ключ не отмечен у типа «Сотрудник».")))
        << page.lbTypeKeys->text().toStdString();
    // Ticking the employee's only parameter.
    QAbstractItemModel& typeRows = *page.TypeView->Model();
    // The parent index is the second type, the employee. Row 1 under it is the first parameter,
    // param_id 61, as the keyOf checks below confirm: Params[0] becomes a key and Params[1] does
    // not.
    typeRows.setData(typeRows.index(1, 0, typeRows.index(1, 0)), Qt::Checked, Qt::CheckStateRole);
    page.TimerTimer();
    EXPECT_TRUE(form.btnImport->isEnabled());
    EXPECT_EQ(page.lbTypeKeys->text(), QStringLiteral("Ключевые поля отмечены у всех типов объектов: можно начинать "
                                                      "импорт."));
    // Keys are per type: the pupil's surname is a key, the employee's is not.
    page.ApplyStep();
    ASSERT_NE(form.ImportDetails(), nullptr);
    // The choices are read back through a second object that takes over the form's details and
    // refreshes itself, so the check covers what is handed on to a run and not just what the page
    // displays.
    TImportDetails details(dm.get());
    details.AssignImport(*form.ImportDetails());
    details.Refresh();
    // Both arguments are positions in file order: object 0 is the pupil and object 1 the employee.
    const auto keyOf = [&details](int object, int param) {
        return details.ReadObjects.GetTree(object)->Params.at(size_t(param)).UseAsKey;
    };
    EXPECT_TRUE(keyOf(0, 0));
    EXPECT_TRUE(keyOf(1, 0));
    EXPECT_FALSE(keyOf(1, 1));

    // No object ticked: no types, and "Импорт" may run (it writes nothing).
    form.btnPrev->click();
    form.btnPrev->click();
    QAbstractItemModel& preview = *first->trXmlPreview->Model();
    // Each type has a single object in this file, so clearing one row per type clears them all.
    // FillParamsView lists a type only for an object with Load set, hence the empty view expected
    // below.
    for (int t = 0; t < preview.rowCount(); ++t)
        preview.setData(preview.index(1, 1, preview.index(t, 0)), Qt::Unchecked, Qt::CheckStateRole);
    form.btnNext->click();
    form.btnNext->click();
    EXPECT_EQ(page.TypeView->TopView().RowCount(), 0);
    // With no type listed there is none that lacks a key, so the button must be on.
    page.TimerTimer();
    EXPECT_TRUE(form.btnImport->isEnabled());

    // Back to a spreadsheet: its columns and parameters.
    form.btnPrev->click();
    form.btnPrev->click();
    // The same form now gets a spreadsheet after a file, so the page has to drop the type view and
    // its key text and bring back the two field lists.
    first->LoadFile(kFixtures + QStringLiteral("/school-sheet.xlsx"));
    form.btnNext->click();
    form.btnNext->click();
    EXPECT_FALSE(page.TypeViewShown());
    EXPECT_FALSE(page.lbTableFields->isHidden());
    EXPECT_TRUE(page.lbTypeKeys->isHidden());
    EXPECT_EQ(page.lbTableFields->count(), 5);
    EXPECT_GT(page.lbObjectFields->count(), 0);
}

TEST_F(ImportPages, ASheetInUpdateAndAddModeUpdatesTheKnownAndAddsTheRest)
{
    // A pupil with the surname and name of the sheet's first data row, stored before the run, so
    // that this row has something to update.
    const qint64 known = h.school.addObject(kLoaded, 10);
    h.school.setValue(known, 55, QStringLiteral("Кузнецов"));
    h.school.setValue(known, 56, QStringLiteral("Тимофей"));
    // Preparing the pupil may have left calls in the log; the counts below are to hold the run's
    // calls alone.
    h.school.clearCalls();

    TExcelImportForm form(nullptr, *dm);
    // Five data rows for the different outcomes: one known pupil, two new ones, one without a name
    // and one wholly empty. The birthdays come both as dates and as text.
    toMatching(form,
               sheet({{"Фамилия", "Имя", "Дата рождения"},
                      {"Кузнецов", "Тимофей", QDate(2013, 3, 14)},
                      {"Зайцева", "Полина", QDate(2013, 4, 12)},
                      {"Романов", "Глеб", "05.09.2013"},
                      {"Степанова", "", QDate(2013, 12, 27)},
                      {"", "", ""}},
                     true),
               2);
    testsupport::ScriptedPrompts prompts;
    // Just one row counts as empty. The row of "Степанова" has a surname and a date, so it is left
    // out without being counted here.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Импорт завершён, пустых строк пропущено: 1 (в них нет "
                                                              "значения ни в одном сопоставленном столбце)."));
    TExcelImportMatchFieldsForm& page = matching(form);
    page.btnAutoAssign->click();
    ASSERT_EQ(page.MatchModel()->rowCount(), 3);
    ASSERT_TRUE(form.btnImport->isEnabled());
    form.btnImport->click();

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(window.refreshed.size(), 1);
    // A null id in place of the parent's id is what the run passes to the window.
    EXPECT_TRUE(window.refreshed.value(0).isNull());
    // A row with an empty key (name) is left out; the known pupil is updated.
    EXPECT_EQ(h.school.calls(QStringLiteral("OBJECT_ADD")).size(), 2);
    // The known pupil and the two added ones make 3. A second copy of the known pupil would make
    // 4.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                   "WHERE L.PARENT_ID = 4294967322 AND L.DATE_DEL IS NULL AND O.TYPE_ID = 10")),
              3);
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT CAST(VAL AS VARCHAR(20)) FROM VALD WHERE OBJ_ID = %1 AND "
                                            "PARAM_ID = 89 AND IS_DEL = 0")
                                 .arg(known))
                  .toString(),
              QStringLiteral("2013-03-14"));
    const auto stores = h.school.calls(QStringLiteral("VAL_ADD"));
    // Three stored rows with three matched parameters each make 9, so the known pupil's values go
    // through VAL_ADD as well.
    EXPECT_EQ(stores.size(), 9);
    // One transaction for the whole run.
    for (const auto& call : stores)
        EXPECT_EQ(call.transactionId, stores.front().transactionId);
}

// A list that cannot be read: the row as the check page numbers it (the
// names in the sheet's row 1, "Седов" in the page's row 2) with its pupil,
// and the parameter in words, the server's
// reason without the engine's words around it, and the wizard stays on its
// last page.
TEST_F(ImportPages, AFailedListReadNamesTheRowAndTheParameterAndKeepsTheWizard)
{
    const QStringList before = snapshot();
    // The fixture's procedure now raises an error with this text, which has to come back as the
    // reason at the end of the message.
    h.school.setBehaviour(QStringLiteral("LISTVALS_EDIT"), QStringLiteral("raise"), QStringLiteral("сбой чтения"));
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Строка 2 (Седов): не удалось прочитать значения списка "
                                                              "параметра «Пол»."));
    TExcelImportForm form(nullptr, *dm);
    // The first pupil has no value for "Пол", and the expected message names row 2: the list is
    // needed only once a row holds a value for it.
    toMatching(form, sheet({{"Фамилия", "Пол"}, {"Орлова", ""}, {"Седов", "Мужской"}}, true), 0);
    matching(form).btnAutoAssign->click();
    ASSERT_EQ(matching(form).MatchModel()->rowCount(), 2);
    form.btnImport->click();

    EXPECT_TRUE(prompts.allAnswered());
    const QString failure = prompts.messageTexts().value(0);
    EXPECT_TRUE(failure.endsWith(QStringLiteral("\nОтвет сервера: сбой чтения"))) << failure.toStdString();
    for (const char* engineWords : {"At procedure", "exception", "FX_REFUSED"})
        EXPECT_FALSE(failure.contains(QLatin1String(engineWords))) << failure.toStdString();
    // A visible wizard with the import button showing means that it stayed on its last page, and
    // no refresh means that the window was not told of a finished run.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btnImport->isVisible());
    EXPECT_EQ(window.refreshed.size(), 0);
    // The pupil in row 1 came before the failure, so equal snapshots show that nothing of that row
    // was kept either.
    EXPECT_EQ(snapshot(), before);
}

// A date the calendar has not refuses the run with the row as the check
// page numbers it, its pupil and the reason, and nothing is written; a
// row with no value in any matched column is no pupil: it is counted in the
// end message.
TEST_F(ImportPages, ARefusedRowIsNamedAsTheCheckPageShowsItAndEmptyRowsAreCounted)
{
    const QStringList before = snapshot();
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Импорт не выполнен, в базе данных ничего не изменилось.\n\nСтрока 3 (Седов "
                                         "Олег): \"31.02.2011\" не является датой для поля \"Дата рождения\": такого "
                                         "дня нет, в феврале 2011 года 28 дней. Введите дату в виде ДД.ММ.ГГГГ."));
    {
        // The block ends the first wizard before the second one opens on the same module.
        TExcelImportForm form(nullptr, *dm);
        toMatching(form,
                   sheet({{"Фамилия", "Имя", "Дата рождения"},
                          {"Орлова", "Анна", "01.09.2011"},
                          {"", "", ""},
                          {"Седов", "Олег", "31.02.2011"}},
                         true),
                   0);
        auto* data = dynamic_cast<TExcelImportEditDataForm*>(form.Page(2));
        // Model row 2 has the header 3, the number the message uses. The empty row in between
        // keeps its number, so the user finds the refused row where the message says.
        EXPECT_EQ(data->grDataForImport->model()->headerData(2, Qt::Vertical).toInt(), 3);
        matching(form).btnAutoAssign->click();
        form.btnImport->click();
        EXPECT_TRUE(form.isVisible());
    }
    EXPECT_EQ(snapshot(), before);

    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Импорт завершён, пустых строк пропущено: 1 (в них нет значения ни в одном "
                                         "сопоставленном столбце)."));
    TExcelImportForm form(nullptr, *dm);
    // The same sheet with a date that exists. It shows that the date alone stopped the first run
    // and that the module can be used again after a refusal.
    toMatching(form,
               sheet({{"Фамилия", "Имя", "Дата рождения"},
                      {"Орлова", "Анна", "01.09.2011"},
                      {"", "", ""},
                      {"Седов", "Олег", "28.02.2011"}},
                     true),
               0);
    matching(form).btnAutoAssign->click();
    form.btnImport->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(prompts.allAnswered());
    // Two pupils from three data rows; a third would mean that the empty row had been stored as an
    // object.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                   "WHERE L.PARENT_ID = 4294967322 AND L.DATE_DEL IS NULL AND O.TYPE_ID = 10")),
              2);
}

// A class of 500 made by LibreOffice, imported through the wizard's pages
// from each format a school's file comes in: every stored surname, name,
// birthday and average (a formula's result) is the generator's.
TEST_F(ImportPages, AClassOf500FromEachFormatIsStoredAsTheSheetHoldsIt)
{
    namespace tc = office::testclass;
    // The sheets are made by running LibreOffice, so a machine without it skips the test and does
    // not fail it.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    const std::vector<tc::Pupil> pupils = tc::pupils(500);
    for (const char* format : {"xls", "xlsx", "ods"}) {
        SCOPED_TRACE(format);
        QTemporaryDir folder;
        const QString file = tc::savedByLibreOffice(tc::flatSheet(pupils), folder.path(), QLatin1String(format));
        ASSERT_FALSE(file.isEmpty());
        // A new parent for each format keeps the three classes apart: the query below counts the
        // children of this parent only.
        const qint64 parent = h.school.addObject(kLoaded, 121);
        dm->FocusedObjID = parent;
        // The end message names the columns no parameter took.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("«Дата текстом»"));
        TExcelImportForm form(nullptr, *dm);
        form.show();
        auto* init = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
        init->LoadFile(file);
        ASSERT_TRUE(init->Ready());
        // A notice here would mean that the reader had something to report about the sheet, so its
        // text is printed with the failure.
        EXPECT_FALSE(init->lbSheetNotes->isVisible()) << init->lbSheetNotes->text().toStdString();
        init->chkFirstRowFieldName->setChecked(true);
        form.btnNext->click();
        form.btnNext->click();
        matching(form).btnAutoAssign->click();
        const QStandardItemModel* pairs = matching(form).MatchModel();
        // Collected just for the message of the check below, so that a wrong number of pairs shows
        // which ones were made.
        QStringList paired;
        for (int r = 0; r < pairs->rowCount(); ++r)
            paired << pairs->index(r, 2).data().toString() + u'=' + pairs->index(r, 4).data().toString();
        ASSERT_EQ(pairs->rowCount(), 4) << paired.join(u' ').toStdString();
        form.btnImport->click();
        ASSERT_FALSE(form.isVisible());
        EXPECT_TRUE(prompts.allAnswered());

        // Both sides go through the same text form. Twelve significant digits leave out the last
        // bits, in which the sheet's formula result and the average computed here may differ.
        const auto key = [](const QString& surname, const QString& name, const QString& birthday, double average) {
            return QStringList{surname, name, birthday, QString::number(average, 'g', 12)}.join(u'|');
        };
        QSet<QString> stored;
        // The inner joins give a row only for a pupil who has all four values, so one with a
        // missing value lowers the row count.
        const auto rows = h.school.rows(QStringLiteral(
            "SELECT S.VAL, N.VAL, CAST(D.VAL AS VARCHAR(10)), A.VAL FROM LINKS L "
            "JOIN VALS S ON S.OBJ_ID = L.OBJ_ID AND S.PARAM_ID = 55 JOIN VALS N ON N.OBJ_ID = L.OBJ_ID AND "
            "N.PARAM_ID = 56 JOIN VALD D ON D.OBJ_ID = L.OBJ_ID AND D.PARAM_ID = 89 JOIN VALF A ON "
            "A.OBJ_ID = L.OBJ_ID AND A.PARAM_ID = 3101 WHERE L.PARENT_ID = %1 AND L.DATE_DEL IS NULL").arg(parent));
        for (const fb::Row& r : rows)
            stored.insert(key(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toDouble()));
        // The set would swallow a pupil stored twice, so the number of rows is compared
        // separately.
        EXPECT_EQ(rows.size(), int(pupils.size()));
        int differences = 0;
        // The counter grows for each missing pupil, but only the first three are printed: a format
        // that goes wrong as a whole would otherwise fill the log with 500 lines.
        for (const tc::Pupil& p : pupils)
            if (!stored.contains(key(p.surname, p.name, p.birthday.toString(Qt::ISODate), p.average())) &&
                ++differences <= 3)
                ADD_FAILURE() << "not stored as in the sheet: " << p.fullName().toStdString();
        EXPECT_EQ(differences, 0);
    }
}

// A sheet's columns that no parameter takes are named after the run, with
// the kinds a cell cannot carry; empty ones are not.
TEST_F(ImportPages, ColumnsLeftOutOfTheRunAreListedAfterIt)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK);
    TExcelImportForm form(nullptr, *dm);
    // Five columns, of which only "Фамилия" finds a parameter. "Фотография" is not even offered
    // for pairing, and "Пусто" has a caption but no values, so the message must pass over it.
    toMatching(form,
               sheet({{"Фамилия", "Фотография", "Адрес проживания", "Заметки", "Пусто"},
                      {"Орлова", "photo.png", "г. Орёл", "тихая", ""}},
                     true),
               0);
    TExcelImportMatchFieldsForm& page = matching(form);
    EXPECT_FALSE(items(*page.lbObjectFields).contains(QStringLiteral("Фотография")));
    page.btnAutoAssign->click();
    ASSERT_EQ(page.MatchModel()->rowCount(), 1);
    form.btnImport->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(prompts.allAnswered());
    // The whole list is compared, so a second message or a differently ordered list of columns
    // fails too.
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{QStringLiteral("Импорт завершён, не загружены столбцы без сопоставленного параметра: "
                                         "«Фотография», «Адрес проживания», «Заметки» (файлы, фотографии, адреса, "
                                         "ссылки на объекты и параметры, которые нельзя изменять, из электронной "
                                         "таблицы не загружаются).")});
}

TEST_F(ImportPages, ARefusedStoreLeavesTheDatabaseAsItWas)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket packet_type=\"export\" created_by=\"x\">";
    // The third birthday is no date, so two good objects come before the failure and one after it.
    for (const char* birthday : {"01.02.2013", "03.04.2013", "45.45.2013", "05.06.2013"})
        xml += QByteArray("<object type_id=\"10\" name=\"Учащийся\"><param name=\"Фамилия\" param_id=\"55\" "
                          "val=\"Орлова\"/><param name=\"Дата рождения\" param_id=\"89\" val=\"")
            + birthday + "\"/></object>";
    xml += "</datapacket>";
    const QStringList before = snapshot();

    testsupport::ScriptedPrompts prompts;
    // The answers are used in order: first the question before the run, then the failure.
    prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать импорт"));
    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Объект «Учащийся» № 3 в файле («Орлова»): не удалось сохранить значение "
                                         "«45.45.2013» параметра «Дата рождения»."));
    TExcelImportForm form(nullptr, *dm);
    form.show();
    dynamic_cast<TExcelImportInitForm*>(form.Page(1))->LoadFile(file(QStringLiteral("bad.xml"), xml));
    form.btnNext->click();
    form.btnNext->click();
    matching(form).TimerTimer();
    // The test commits and rolls back trBase in the middle of the run.
    fb::Transaction& trBase = h.host->Connector().trBase;
    // The step hook commits trBase at step 1 and rolls it back at the later steps. If the run
    // wrote through trBase, the first object would stay in the database and the snapshots would
    // differ.
    form.OnImportStep = [&](qint64 step) {
        trBase.start();
        if (step == 1)
            trBase.commit();
        else
            trBase.rollback();
    };
    form.btnImport->click();

    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(prompts.messageTexts().size(), 2); // the question, then the failure once
    const QString failure = prompts.messageTexts().value(1);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Импорт не выполнен, в базе данных ничего не изменилось.")))
        << failure.toStdString();
    EXPECT_FALSE(failure.contains(QStringLiteral("At procedure"))) << failure.toStdString();
    // The wizard stays open on its last page, ready to run again.
    EXPECT_TRUE(form.isVisible());
    // The form has to be usable again, not merely visible: enabled, with the progress form gone.
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.btnImport->isVisible());
    EXPECT_FALSE(form.Progress()->isVisible());
    EXPECT_EQ(window.refreshed.size(), 0);
    EXPECT_EQ(snapshot(), before);
    // The third object was created before its date was refused, and the fourth was never reached.
    // The equal snapshot above shows that those three creations were undone.
    EXPECT_EQ(h.school.calls(QStringLiteral("OBJECT_ADD")).size(), 3);
}

TEST_F(ImportPages, AKilledImportLeavesTheDatabaseAsItWas)
{
    // The child runs this test again from its start; it imports into the
    // parent's database, named in the environment.
    if (qEnvironmentVariableIsEmpty("IMPORT_WIZARD_KILL_DB")) {
        // With 2000 objects the kill at step 500 falls well inside the run.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket packet_type=\"export\" created_by=\"x\">";
        for (int i = 0; i < 2000; ++i)
            xml += QStringLiteral("<object type_id=\"10\" name=\"Учащийся\"><param name=\"Фамилия\" param_id=\"55\" "
                                  "val=\"Ученик %1\"/><param name=\"Имя\" param_id=\"56\" val=\"Имя\"/></object>")
                       .arg(i)
                       .toUtf8();
        xml += "</datapacket>";
        // The variables carry the paths across the process boundary. In the child they are already
        // set, so it skips this block and keeps the parent's path, although its own SetUp has made
        // another database.
        qputenv("IMPORT_WIZARD_KILL_DB", h.school.basePath().toLocal8Bit());
        qputenv("IMPORT_WIZARD_KILL_FILE", file(QStringLiteral("many.xml"), xml).toLocal8Bit());
    }
    // Taken while this process still has the database open, before it is handed to the child.
    const QStringList before = snapshot();
    // An embedded database is open in one process at a time.
    dm.reset();
    h.host->Connector().Disconnect();
    h.school.disconnect();
    // In this style the child is a newly started program and not a bare fork, so it inherits
    // neither threads nor open connections from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SIGKILL cannot be caught: no destructor and no rollback runs in the child, and the database
    // alone has to discard the unfinished work. A run that got to the end would leave through
    // exit(0) and fail the check.
    EXPECT_EXIT(
        {
            TVelmorDMConnector& connector = h.host->Connector();
            connector.Disconnect();
            fb::ConnectParams base = h.school.baseParams();
            base.databaseName = qEnvironmentVariable("IMPORT_WIZARD_KILL_DB");
            connector.Connect(base, base, h.school.blobParams());
            TChildDM module(&connector.CurrentUser, &task, qlonglong(kSchool));
            module.CurrentTypeID = qlonglong(121);
            module.FocusedObjID = qlonglong(kLoaded);
            testsupport::ScriptedPrompts prompts;
            prompts.answerMessage(os::ModalResult::Yes);
            TExcelImportForm form(nullptr, module);
            form.show();
            dynamic_cast<TExcelImportInitForm*>(form.Page(1))->LoadFile(qEnvironmentVariable("IMPORT_WIZARD_KILL_FILE"));
            form.btnNext->click();
            form.btnNext->click();
            dynamic_cast<TExcelImportMatchFieldsForm*>(form.Page(3))->TimerTimer();
            form.OnImportStep = [](qint64 step) {
                // The hook is called in the middle of the run, with hundreds of objects already
                // sent to the database.
                if (step == 500)
                    std::raise(SIGKILL);
            };
            form.btnImport->click();
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // Cleared so that a later pass through this test in the same process does not take itself for
    // the child.
    qunsetenv("IMPORT_WIZARD_KILL_DB");
    qunsetenv("IMPORT_WIZARD_KILL_FILE");
    EXPECT_EQ(snapshot(), before);
    // Proves that the child really worked on this database: without it, a child killed before it
    // wrote anything would pass as well. The log of calls outlives the discarded transaction,
    // which is why it can be counted here.
    EXPECT_GE(h.school.calls(QStringLiteral("OBJECT_ADD")).size(), 499);
}

} // namespace
