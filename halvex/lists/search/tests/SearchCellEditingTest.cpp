// Editing the cells of the search results offscreen on the fixture: the
// column rows from the fixture's canned SEARCH_COLUMNS_LIST, the cells
// handed over by a scripted search thread, the value editors of the
// recording factory and the values stored through VAL_ADD.

#include "halvex/lists/search/SearchDataFormUnit.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/tests/WindowTestSupport.h"
#include "halvex/lists/tests/CellEditingFixture.h"
#include "halvex/lists/windows/CellValueCommands.h"
#include "halvex/base/VelmorVariants.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

// These ids go into the column rows as PARAM_ID and come back in the stored calls, so a test can
// tell which parameter a value was stored for.
constexpr int kClassName = 48;
constexpr int kSurname = 55;
constexpr int kSex = 88;
const QString kVal = QStringLiteral("VAL");
const QString kNotNative = QStringLiteral("Объект создан в другой базе данных, редактирование запрещено.");

// The columns: the class (upper type), then the pupil's surname, average
// mark, personal file number (read only) and sex (its list editable).
enum Column { cClass, cSurname, cMark, cFileNo, cSex };

// The inherited members do much of the work here: the school database, the module, the scripted
// dialogs and prompts, the clock and the canned cells. The search thread starter set in open()
// captures this fixture, so the window it returns must not outlive the test body.
struct SearchCellEditingTest : liststest::CellEditingFixture
{
    // Pupils of 5А as the rows (none: an empty place at the top); the
    // window in edit mode.
    std::unique_ptr<TSearchDataForm> open(const QList<std::optional<qint64>>& pupils, int mode = 1)
    {
        // One row of the canned column list. The defaults stand for a column without a list, so
        // just the sex column has to spell out its list id and its list edit type.
        struct Col
        {
            const char* caption;
            int kind, edit, order, param;
            QVariant listId = VarNull();
            int listEdit = 0;
        };
        // The array order must match the enum Column, because the tests use those names both as
        // COL_NUM and as offsets into the grid. The order member is the depth of the type: 0 for
        // the class, 1 for the pupil. BAND_NUM is derived from it as order + 1, which puts the
        // class in band 1 and the four pupil columns in band 2.
        const Col cols[] = {{"Класс", 8, 1, 0, kClassName},
                            {"Фамилия", 8, 1, 1, kSurname},
                            {"Средний балл", 2, 1, 1, kAverageMark},
                            {"Номер личного дела", 1, 0, 1, kPersonalFileNo},
                            {"Пол", 6, 1, 1, kSex, 30, 1}};
        f.school.exec("DELETE FROM FX_SEARCH_COLUMNS");
        // MAX_ROW_COUNT counts the places, not the pupils. For {nullopt, pupil, foreign, pupil} it
        // is 4 while each pupil column gets three cells, and this difference is what produces an
        // empty row.
        for (int i = 0; i < 5; ++i)
            f.school.addRow("FX_SEARCH_COLUMNS",
                            {{"KEY_OBJ_ID", kSchool}, {"SEQ", i}, {"BAND_NUM", cols[i].order + 1},
                             {"TYPE_CAPTION", cols[i].order == 0 ? "Класс" : "Ученик"},
                             {"PARAM_CAPTION", cols[i].caption}, {"PARAM_TYPE", cols[i].kind},
                             {"EDIT_TYPE", cols[i].edit}, {"SEARCH_ORDER", cols[i].order}, {"SEARCH_VIEW", "list"},
                             {"MAX_ROW_COUNT", int(pupils.size())}, {"PARAM_ID", cols[i].param},
                             {"LIST_ID", fb::Value::fromVariant(cols[i].listId)},
                             {"LIST_EDIT_TYPE", cols[i].listEdit}});
        canned.Clear();
        // Builds one result cell. LISTVAL_ID stays null unless the value comes from a list, and
        // LINK_ID is looked up from the object so that it fits the fixture's data.
        const auto add = [&](int col, int order, qint64 obj, qint64 parent, const QVariant& val,
                             const QVariant& listvalId = VarNull()) {
            TAssociativeArray* r = canned.Add();
            r->SetValue("COL_NUM", col);
            r->SetValue("SEARCH_ORDER", order);
            r->SetValue("OBJ_ID", obj);
            r->SetValue("PARENT_ID", parent);
            r->SetValue("VAL", val);
            r->SetValue("LISTVAL_ID", listvalId);
            r->SetValue("LINK_ID", linkOf(obj));
        };
        // The class is handed over once, however many pupils follow. The pupils' cells point to it
        // through their PARENT_ID, and the grid shows it in their rows.
        add(cClass, 0, kClass5A, kSchool, "5А");
        // The surnames stored are the ones the search shows.
        for (int i = 0; i < pupils.size(); ++i)
            if (pupils[i])
                f.school.setValue(*pupils[i], kSurname, QStringLiteral("Ученик %1").arg(i));
        // The cells go column by column, and i counts the empty places too. With {nullopt, p1,
        // foreign, p2} the foreign object therefore gets "Ученик 2" and file number 102.
        for (int col = cSurname; col <= cSex; ++col)
            for (int i = 0; i < pupils.size(); ++i) {
                // An empty place gets no cell in the results instead of a cell with a null value.
                if (!pupils[i])
                    continue;
                // The values are handed over as text whatever the column's kind, the mark as "4.5"
                // for instance. Just the sex cell also carries the id of its list value.
                const QVariant val = col == cSurname ? QVariant(QStringLiteral("Ученик %1").arg(i))
                    : col == cMark                   ? QVariant(QStringLiteral("4.5"))
                    : col == cFileNo                 ? QVariant(QStringLiteral("%1").arg(100 + i))
                                                     : QVariant(QStringLiteral("Мужской"));
                add(col, 1, *pupils[i], kClass5A, val, col == cSex ? QVariant(kMale) : VarNull());
            }
        auto w = std::make_unique<TSearchDataForm>(nullptr, dm.get());
        w->SetWaitClock(&clock);
        // Stands in for the search thread. The done message is posted and not sent, so it arrives
        // after RunSearch has returned, as it would from a real thread.
        w->SetSearchThreadStarter([this](const QVariant&, std::shared_ptr<TAssociativeArrayList> results,
                                         QObject* target) {
            results->Assign(&canned);
            PostWindowMessage(target, TWindowMessage(WM_SEARCHDONE));
        });
        w->RunSearch(qlonglong(kSchool));
        // Two things end a run: the done message must be delivered, and the shortest wait must
        // have passed on the fake clock. Leaving out either would hand the test a window that is
        // still waiting.
        QCoreApplication::sendPostedEvents();
        clock.advance(TSearchDataForm::kMinimumWaitMs);
        w->SetMode(mode);
        // Forgets the calls logged while the window was set up, so that the counts in a test start
        // from zero and cover its own edits alone.
        f.school.clearCalls();
        return w;
    }
    static QVariant shown(const TSearchDataForm& w, int row, int col)
    {
        // The data columns follow the grid's service items, hence the offset: column cSurname is
        // item kFirstDataItem + 1.
        return w.grSearchData->Model()->Value(row, kFirstDataItem + col);
    }
    void paste(TSearchDataForm& w, int row, int col, const QString& text)
    {
        // Takes the user's way through the clipboard and the menu action. The focus has to be set
        // before the trigger, because the command works on the focused cell.
        QGuiApplication::clipboard()->setText(text);
        w.FocusCell(row, col);
        w.CellMenu().miPasteParamValue->trigger();
    }
};

} // namespace

// CellMenuPopup sets the commands for the focused cell, so it must run after each FocusCell and
// before the checks.
TEST_F(SearchCellEditingTest, TheMenuOffersValuesOnlyInTheDeepestTypesColumnsByTheirEditType)
{
    auto w = open({kPupil1, kPupil2});
    struct Row
    {
        int col;
        bool edit, reset, paste, info, copy, list;
    };
    // The file number shows the effect of EDIT_TYPE 0: the three changing commands go, while
    // information and copying stay. The list command is shown for the sex column alone, whose
    // LIST_EDIT_TYPE is 1.
    const Row rows[] = {
        {cSurname, true, true, true, true, true, false},
        {cFileNo, false, false, false, true, true, false}, // EDIT_TYPE 0
        {cSex, true, true, true, true, true, true},
    };
    const TCellValueMenu& menu = w->CellMenu();
    // The search window's menu has no document command; its pointer is null and must not be used
    // without a check.
    EXPECT_EQ(menu.miOpenDoc, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.col);
        w->FocusCell(1, r.col);
        w->CellMenuPopup();
        EXPECT_EQ(menu.miEditParam->isEnabled(), r.edit);
        EXPECT_EQ(menu.miDropParam->isEnabled(), r.reset);
        EXPECT_EQ(menu.miPasteParamValue->isEnabled(), r.paste);
        EXPECT_EQ(menu.miObjectParamInfo->isEnabled(), r.info);
        EXPECT_EQ(menu.miCopyParamValue->isEnabled(), r.copy);
        EXPECT_EQ(menu.miEditList->isVisible(), r.list);
    }
    // Leaving edit mode has to disable the command at once, without another popup.
    w->SetMode(0);
    EXPECT_FALSE(menu.miCopyParamValue->isEnabled()) << "view mode has no cell commands";

    // The upper column takes no focus: the row's pupil column keeps it, so
    // no command reaches the class.
    w->SetMode(1);
    // Starting from row 0 makes the next step meaningful: focusing the class cell of row 1 must
    // change the row and still leave the column at the surname.
    w->FocusCell(0, cSurname);
    w->FocusCell(1, cClass);
    ASSERT_TRUE(w->FocusedCell());
    EXPECT_EQ(w->FocusedCell()->Row, 1);
    EXPECT_EQ(w->FocusedCell()->Column, cSurname);
}

// The user's way into the grid: the upper type's band and the read-only
// column are captioned in grey, and a click, Enter or a double click on
// the class column of a row lands on and edits that row's pupil.
TEST_F(SearchCellEditingTest, UpperColumnsAreGreyAndHandTheFocusToTheRowsPupil)
{
    auto w = open({kPupil1, kPupil2});
    // The window is shown because the mouse clicks below need cells that are laid out and have a
    // rectangle.
    w->show();
    const TBandedGridModel& model = *w->grSearchData->Model();
    const TGridBands bands = model.Bands();
    // Band 0 holds the service columns, so the class is band 1 and the pupil is band 2.
    ASSERT_EQ(bands.Bands.size(), 3);
    EXPECT_TRUE(bands.Bands[1].Grey) << "the class band";
    EXPECT_FALSE(bands.Bands[2].Grey) << "the pupils' band";
    // A valid foreground role means a grey caption. The class column itself reports none although
    // its band is grey; the running number and the read-only file number are grey on their own.
    for (const auto& [item, grey] : {std::pair{int(kSearchItemRowNumber), true},
                                     std::pair{kFirstDataItem + int(cClass), false},
                                     std::pair{kFirstDataItem + int(cSurname), false},
                                     std::pair{kFirstDataItem + int(cFileNo), true}})
        EXPECT_EQ(model.headerData(item, Qt::Horizontal, Qt::ForegroundRole).isValid(), grey) << item;
    ASSERT_TRUE(w->FocusedCell()) << "the first row is focused in a column that edits";
    EXPECT_EQ(w->FocusedCell()->Column, cSurname);

    TBandedGridView* view = w->grSearchData->View();
    const auto classCell = [&](int row) { return view->visualRect(model.index(row, kFirstDataItem + int(cClass))).center(); };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, classCell(1));
    ASSERT_TRUE(w->FocusedCell());
    EXPECT_EQ(w->FocusedCell()->Row, 1);
    EXPECT_EQ(w->FocusedCell()->Column, cSurname);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(w->FocusedCell()->Column, cSurname) << "Left stops at the first pupil column";

    // The scripted result 1 makes the editor answer OK. It stays in force for the later openings,
    // so the second edit below changes just the value written.
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Петров"));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(stores().size(), 1) << "Enter";
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Сидоров"));
    int doubleClicks = 0;
    QObject::connect(view, &QAbstractItemView::doubleClicked, [&] { ++doubleClicks; });
    // The single click moves the focus to row 0 and the double click edits there. One
    // doubleClicked signal and two stores in total show that neither gesture stores a value of its
    // own on top.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, classCell(0));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, classCell(0));
    EXPECT_EQ(doubleClicks, 1);
    ASSERT_TRUE(w->FocusedCell());
    EXPECT_EQ(w->FocusedCell()->Row, 0);
    const auto stored = stores();
    ASSERT_EQ(stored.size(), 2);
    // Row 1 was edited first and row 0 second, so the stores name kPupil2 and then kPupil1,
    // although both clicks landed on the class column.
    EXPECT_EQ(stored[0].arg("OBJ_ID").toInt64(), kPupil2);
    EXPECT_EQ(stored[1].arg("OBJ_ID").toInt64(), kPupil1);
    EXPECT_EQ(shown(*w, 1, cSurname).toString(), QStringLiteral("Петров"));
    EXPECT_EQ(shown(*w, 0, cSurname).toString(), QStringLiteral("Сидоров"));
    EXPECT_EQ(shown(*w, 0, cClass).toString(), QStringLiteral("5А"));
}

// The clipboard text is either plain or has the form kind|list|list value|text. "1|||7" is an
// integer 7 without a list, and "6|30|id|Женский" is a value of list 30.
TEST_F(SearchCellEditingTest, PastedValuesAreStoredForTheColumnsKindOrRefused)
{
    auto w = open({kPupil1, kPupil2});
    paste(*w, 0, cSurname, QStringLiteral("12"));
    paste(*w, 0, cFileNo, QStringLiteral("12")); // read only
    // The answer has to be scripted before the paste, because the message comes up inside the
    // command.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не является числом"));
    paste(*w, 1, cMark, QStringLiteral("двенадцать")); // no number, and said
    auto calls = stores();
    // Three pastes give one store: the read-only column refuses without a message, and the word in
    // the mark column is refused with one.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("OBJ_ID").toInt64(), kPupil1);
    EXPECT_EQ(calls[0].arg("PARAM_ID").toInt64(), kSurname);
    EXPECT_EQ(calls[0].arg("VAL").toString(), QStringLiteral("12"));
    EXPECT_EQ(shown(*w, 0, cSurname).toString(), QStringLiteral("12"));

    // An integer into a real column: stored and shown as a number.
    paste(*w, 1, cMark, QStringLiteral("1|||7"));
    calls = stores();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].arg("VAL").toString(), QStringLiteral("7"));
    EXPECT_EQ(shown(*w, 1, cMark), QVariant(7.0));
    // The new value has to agree in the grid, in the matrix cell behind it and in the database.
    // The first two hold the number 7.0, while the call carried the text "7".
    EXPECT_EQ(w->MatrixCell(1, cMark)->GetValue(kVal), QVariant(7.0));
    EXPECT_EQ(f.school.value("SELECT VAL FROM VALF WHERE OBJ_ID = :O AND PARAM_ID = :P",
                             {{"O", kPupil2}, {"P", kAverageMark}})
                  .toDouble(),
              7.0);

    // A list value of another list is refused; of the same list stored by its id.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не из списка"));
    // The second field decides: list 31 is not the column's list 30, so the number of stores stays
    // at 2 although the value id itself is known.
    paste(*w, 0, cSex, QStringLiteral("6|31|%1|Женский").arg(kFemale));
    EXPECT_EQ(stores().size(), 2);
    paste(*w, 0, cSex, QStringLiteral("6|30|%1|Женский").arg(kFemale));
    calls = stores();
    ASSERT_EQ(calls.size(), 3);
    // The store carries the id of the list value, while the cell shows its text.
    EXPECT_EQ(calls[2].arg("VAL").toInt64(), kFemale);
    EXPECT_EQ(shown(*w, 0, cSex).toString(), QStringLiteral("Женский"));

    // Copying gives the value shown, with the column's kind and list.
    w->FocusCell(0, cSex);
    w->miCopyParamValueClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("6|30|%1|Женский").arg(kFemale));
    w->FocusCell(1, cMark);
    w->miCopyParamValueClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2|||7"));

    // A clear stores the deletion once; the emptied cell is left alone.
    w->FocusCell(1, cSurname);
    w->miDropParamClick();
    w->miDropParamClick();
    calls = stores();
    ASSERT_EQ(calls.size(), 4);
    // A deletion travels through the same call as a value and is told apart by IS_DEL. The count
    // of 4 after two clears, starting from 3, shows that the second one stored nothing.
    EXPECT_EQ(calls[3].arg("IS_DEL").toInt(), 1);
    EXPECT_TRUE(shown(*w, 1, cSurname).isNull());
}

TEST_F(SearchCellEditingTest, EditingStoresThroughTheEditorAndKeepsTheFormerValueOnAFailure)
{
    auto w = open({kPupil1, kPupil2});
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Петров"));
    w->FocusCell(1, cSurname);
    // The key event is sent straight to the view and handled before sendEvent returns, so the
    // store can be checked on the next line without showing the window.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->grSearchData->View(), &enter);
    ASSERT_EQ(stores().size(), 1);
    EXPECT_EQ(stores()[0].arg("OBJ_ID").toInt64(), kPupil2);
    EXPECT_EQ(shown(*w, 1, cSurname).toString(), QStringLiteral("Петров"));

    // From here on VAL_ADD fails with this text, which has to reach the user as a message while
    // the grid keeps "Петров".
    f.school.setBehaviour("VAL_ADD", "raise", "Занято");
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Сидоров"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Занято"));
    w->actEdit->trigger();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(shown(*w, 1, cSurname).toString(), QStringLiteral("Петров"));
    f.school.clearBehaviours();

    // "Информация" names who changed the value last.
    f.school.clearCalls();
    prompts.answerMessage(os::ModalResult::OK);
    w->miObjectParamInfoClick();
    EXPECT_TRUE(prompts.allAnswered());
    ASSERT_EQ(f.school.calls("OBJECT_PARAM_USER_GET").size(), 1);
    // The focus has stayed on row 1 since the edit, so the information is asked for the second
    // pupil.
    EXPECT_EQ(f.school.calls("OBJECT_PARAM_USER_GET")[0].arg("OBJ_ID").toInt64(), kPupil2);
}

TEST_F(SearchCellEditingTest, AutoreplaceSkipsEmptyPlacesAndForeignObjectsAndThenSaysSo)
{
    // An additional object under the same class, marked with IS_REPL = 1, which is what makes the
    // window treat it as created in another database.
    const qint64 foreign = f.school.addObject(kClass5A, 10);
    f.school.exec("UPDATE OBJECTS SET IS_REPL = 1 WHERE OBJ_ID = :O", {{"O", foreign}});
    // Three cells in four rows: the top row is an empty place.
    auto w = open({std::nullopt, kPupil1, foreign, kPupil2});
    EXPECT_TRUE(shown(*w, 0, cSurname).isNull());

    // The list of a foreign object's value is not edited.
    w->FocusCell(2, cSex);
    prompts.answerMessage(os::ModalResult::OK, kNotNative);
    w->CellMenu().miEditList->trigger();
    EXPECT_TRUE(prompts.allAnswered());
    // The refusal has to come before the list editor is created, not when it is closed.
    EXPECT_FALSE(dialogs.Created.contains(QStringLiteral("TListEditorForm")));
    w->FocusCell(1, cSex);
    w->CellMenu().miEditList->trigger();
    EXPECT_EQ(dialogs.LastListId.toInt(), 30);

    // A cell without object takes no value of its own.
    f.school.clearCalls();
    paste(*w, 0, cSurname, QStringLiteral("Никто"));
    EXPECT_TRUE(stores().isEmpty());

    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(kVal, QStringLiteral("Общая"));
    // The replacement starts from the empty place on purpose: the column counts, not the focused
    // cell, so a cell without an object must not stop it.
    w->FocusCell(0, cSurname);
    prompts.answerMessage(os::ModalResult::OK, kNotNative);
    w->actReplace->trigger();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(dialogs.LastHanded.GetValue("HINT_CAPTION").toString(),
              QStringLiteral("ВНИМАНИЕ! Все значения в колонке будут заменены на указанное значение."));
    const auto calls = stores();
    // Four rows give two stores: row 0 has no object and row 2 is foreign. The single message for
    // the foreign object does not keep row 3 from being replaced.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arg("OBJ_ID").toInt64(), kPupil1);
    EXPECT_EQ(calls[1].arg("OBJ_ID").toInt64(), kPupil2);
    EXPECT_EQ(shown(*w, 1, cSurname).toString(), QStringLiteral("Общая"));
    EXPECT_EQ(shown(*w, 2, cSurname).toString(), QStringLiteral("Ученик 2"));
    EXPECT_EQ(shown(*w, 3, cSurname).toString(), QStringLiteral("Общая"));
    EXPECT_TRUE(shown(*w, 0, cSurname).isNull());
}
