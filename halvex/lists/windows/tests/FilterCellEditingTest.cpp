// Editing the cells of the filtered list offscreen on the fixture: cells of
// the fixture's pupils handed over by a scripted filter thread, the value
// editors of the recording factory, and the values stored through the
// module's VAL_ADD, whose calls the fixture logs.

#include "halvex/lists/windows/ObjectFilterFormUnit.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/tests/WindowTestSupport.h"
#include "halvex/lists/tests/CellEditingFixture.h"
#include "halvex/lists/windows/CellValueCommands.h"
#include "halvex/base/VelmorVariants.h"
#include "testsupport/RecordingShell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr int kSurname = 55;
constexpr int kSex = 88;       // kind 6 over list 30
constexpr int kSeries = 442;   // the identity document's series
constexpr qint64 kDocumentType = 79;
const QString kVal = QStringLiteral("VAL");

// One cell as the filter run would deliver it. The tests fill it by position, so a new field
// belongs at the end, with a default. The defaults describe an editable cell that belongs to the
// row's own object and has no list. For kinds 11 and 12, open() also uses listvalId as the BLOB
// id.
struct Cell
{
    int row, col;
    qint64 obj;
    int param;
    int kind;
    QVariant val = VarNull();
    int edit = 1;
    QVariant listId = VarNull();
    QVariant listvalId = VarNull();
    QVariant childType = VarNull();
    QVariant childId = VarNull();
    int listEdit = 0;
};

// Builds windows from literal cells and reads them back from two sides: cell() returns the record
// the window keeps, shown() the value its grid displays. Tests compare both, since an edit has to
// change the two together.
struct FilterCellEditingTest : liststest::CellEditingFixture
{
    // A window in the edit regime showing the cells.
    std::unique_ptr<TObjectFilterForm> open(const std::vector<Cell>& cells)
    {
        // The list belongs to the fixture and is filled again on each call, because some tests
        // open several windows in a loop.
        canned.Clear();
        for (const Cell& c : cells) {
            TAssociativeArray* r = canned.Add();
            r->SetValue("ROW_NUM", c.row);
            r->SetValue("COL_NUM", c.col);
            r->SetValue("TYPE_ID", qlonglong(10));
            r->SetValue("OBJ_ID", c.obj);
            r->SetValue("CHILD_TYPE_ID", c.childType);
            r->SetValue("CHILD_ID", c.childId);
            r->SetValue("PARAM_CAPTION", QStringLiteral("Поле %1").arg(c.col));
            r->SetValue("PARAM_ID", c.param);
            r->SetValue("PARAM_TYPE", c.kind);
            r->SetValue("EDIT_TYPE", c.edit);
            r->SetValue("LIST_EDIT_TYPE", c.listEdit);
            r->SetValue("LIST_ID", c.listId);
            r->SetValue("LISTVAL_ID", c.listvalId);
            // Only file and picture cells carry a BLOB id. A kind 11 cell given listvalId 5 gets
            // BLOB_ID 5, while one without it gets Null.
            r->SetValue("BLOB_ID", c.kind == 11 || c.kind == 12 ? c.listvalId : VarNull());
            r->SetValue("VAL", c.val);
            r->SetValue("PARENT_CAPTION", QStringLiteral("5А"));
            r->SetValue("IS_DEL", 0);
        }
        auto w = std::make_unique<TObjectFilterForm>(nullptr, dm.get());
        w->SetWaitClock(&clock);
        // Stands in for the filter thread: the cells are handed over at once, and the completion
        // message is posted as a real run would post it, so the window handles it from the event
        // queue.
        w->SetFilterThreadStarter([this](const QVariant&, std::shared_ptr<TAssociativeArrayList> results,
                                         QObject* window) {
            results->Assign(&canned);
            PostWindowMessage(window, TWindowMessage(WM_FILTERDONE));
        });
        // The order matters. The posted message has to be delivered first, then the clock moved
        // past the shortest wait so that the wait can end, and only then is the window put into
        // the edit regime. The call log is cleared last, so that a test sees just the calls it
        // causes itself.
        w->RunFilter(qlonglong(kSchool));
        QCoreApplication::sendPostedEvents();
        clock.advance(TObjectFilterForm::kMinimumWaitMs);
        w->SetRegime(1);
        f.school.clearCalls();
        return w;
    }
    // The (only) cell record of the row and field column.
    static const TAssociativeArray& cell(const TObjectFilterForm& w, int row, int col)
    {
        const TAssociativeArray* c = w.FindCell(row, col);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    // Field columns start at kFirstFieldItem in the grid's model, so field column 0 is not model
    // column 0.
    static QVariant shown(const TObjectFilterForm& w, int row, int col)
    {
        return w.grFilteredObjectsList->Model()->Value(row, kFirstFieldItem + col);
    }
    // The editor of the kind answers OK with the value.
    void editorGives(const QString& kind, const QVariant& val)
    {
        dialogs.ScriptResult(kind, 1);
        dialogs.EditorWrites(kind).SetValue(kVal, val);
    }
};

} // namespace

// Puts one cell of each case side by side in row 0, so the column number names the case. Column 2
// is the only one with an editable list, and column 5 the only one with a stored document. The
// test then runs two of the commands and leaves the edit regime.
TEST_F(FilterCellEditingTest, TheMenuFollowsTheCellsEditTypeAndKind)
{
    auto w = open({{0, 0, kPupil1, kSurname, 8, "Иванов", -1},
                   {0, 1, kPupil1, kSurname, 8, "Иванов", 0},
                   {0, 2, kPupil1, kSex, 6, "Мужской", 1, 30, kMale, VarNull(), VarNull(), 1},
                   {0, 3, kPupil1, kContactsHeader, 14, VarNull()},
                   {0, 4, kPupil1, kContactsHeader, 15, VarNull()},
                   {0, 5, kPupil1, kPersonalFile, 11, "справка.pdf", 1, VarNull(), qlonglong(5)},
                   {0, 6, kPupil1, kPersonalFile, 11, ""}});
    struct Row
    {
        int col;
        bool edit, reset, paste, info, copy, list, doc;
    };
    const Row rows[] = {
        {0, false, false, false, false, false, false, false}, // EDIT_TYPE -1
        {1, false, false, false, true, true, false, false},   // EDIT_TYPE 0
        {2, true, true, true, true, true, true, false},       // editable, its list editable
        {3, false, false, false, false, false, false, false}, // kind 14
        {4, false, false, false, false, false, false, false}, // kind 15
        {5, true, true, true, true, true, false, true},       // a stored document
        {6, true, true, true, true, true, false, false},      // a file cell without one
    };
    const TCellValueMenu& menu = w->CellMenu();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.col);
        w->FocusCell(0, r.col);
        // The item states are worked out when the menu pops up, so this has to follow each change
        // of focus.
        w->editParamPopupMenuPopup();
        EXPECT_EQ(menu.miEditParam->isEnabled(), r.edit);
        EXPECT_EQ(menu.miDropParam->isEnabled(), r.reset);
        EXPECT_EQ(menu.miPasteParamValue->isEnabled(), r.paste);
        EXPECT_EQ(menu.miObjectParamInfo->isEnabled(), r.info);
        EXPECT_EQ(menu.miCopyParamValue->isEnabled(), r.copy);
        EXPECT_EQ(menu.miEditList->isVisible(), r.list);
        EXPECT_EQ(menu.miEditList->isEnabled(), r.list);
        EXPECT_EQ(menu.miOpenDoc->isVisible(), r.doc);
    }

    // "Открыть документ" writes the stored BLOB out and hands it to the desktop.
    dm->SaveBlob(qlonglong(5), QByteArray("document"));
    f.host->Connector().DataFolder = dir.filePath("data");
    // Must exist before the command is triggered, so that the hand-over is recorded.
    testsupport::RecordingShell shell;
    w->FocusCell(0, 5);
    w->CellMenu().miOpenDoc->trigger();
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_TRUE(shell.calls()[0].target.endsWith(QStringLiteral("/Files/справка.pdf")));
    EXPECT_TRUE(dialogs.Created.filter(QStringLiteral("Edit")).isEmpty()) << "no editor opens";

    // The list editor of the column's list, over the application.
    w->FocusCell(0, 2);
    w->CellMenu().miEditList->trigger();
    EXPECT_EQ(dialogs.LastListId.toInt(), 30);
    EXPECT_TRUE(dialogs.Created.contains(QStringLiteral("TListEditorForm")));

    // The export regime offers no value command, its shortcuts included.
    w->SetRegime(0);
    EXPECT_FALSE(menu.miCopyParamValue->isEnabled());
    EXPECT_FALSE(menu.miPasteParamValue->isEnabled());
}

// Follows one value through every way of changing it: the menu, a refused store, a cancelled
// editor, a double click and a clear. After each store the test looks at the logged call as well
// as the cell, because a cell may change only when the server has accepted the value.
TEST_F(FilterCellEditingTest, AStoredValueIsShownAndKeptAndAFailedStoreKeepsTheFormerOne)
{
    auto w = open({{0, 0, kPupil1, kSurname, 8, "Иванов"}, {1, 0, kPupil2, kSurname, 8, "Смирнова"}});
    editorGives(QStringLiteral("TEditListForm"), QStringLiteral("Петров"));
    w->FocusCell(0, 0);
    w->CellMenu().miEditParam->trigger();
    auto calls = stores();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arg("OBJ_ID").toInt64(), kPupil1);
    EXPECT_EQ(calls[0].arg("PARAM_ID").toInt64(), kSurname);
    EXPECT_EQ(calls[0].arg("VAL").toString(), QStringLiteral("Петров"));
    EXPECT_EQ(shown(*w, 0, 0).toString(), QStringLiteral("Петров"));
    EXPECT_EQ(cell(*w, 0, 0).GetValue(kVal).toString(), QStringLiteral("Петров"));

    // The value on the clipboard is the one shown.
    w->CellMenu().miCopyParamValue->trigger();
    // The copied text is the cell's kind, three bars and the value, so a surname of kind 8 gives
    // "8|||Петров".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("8|||Петров"));
    // Ctrl+C in the grid does the same.
    w->show();
    w->activateWindow();
    // Key events and shortcuts depend on the window being active and the grid holding the focus,
    // so the test waits for activation before it sends Ctrl+C.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->grFilteredObjectsList->View()->setFocus();
    w->FocusCell(1, 0);
    QTest::keyClick(w->grFilteredObjectsList->View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("8|||Смирнова"));
    w->hide();
    w->FocusCell(0, 0);

    // Refused by the server: the error is shown, the cell keeps "Петров".
    f.school.setBehaviour("VAL_ADD", "raise", "Значение занято");
    editorGives(QStringLiteral("TEditListForm"), QStringLiteral("Сидоров"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение занято"));
    w->CellMenu().miEditParam->trigger();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(shown(*w, 0, 0).toString(), QStringLiteral("Петров"));
    EXPECT_EQ(cell(*w, 0, 0).GetValue(kVal).toString(), QStringLiteral("Петров"));
    f.school.clearBehaviours();

    // Enter and a double click edit too; an editor cancelled stores nothing.
    f.school.clearCalls();
    // The result 2 stands for a cancelled editor. The key event is sent straight to the view,
    // which works although the window is hidden again.
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 2);
    w->FocusCell(1, 0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->grFilteredObjectsList->View(), &enter);
    // The record handed to the editor shows that Enter opened it, and for the focused row, even
    // though nothing gets stored.
    EXPECT_EQ(dialogs.LastHanded.GetValue("OBJ_ID").toLongLong(), kPupil2);
    editorGives(QStringLiteral("TEditListForm"), QStringLiteral("Соколова"));
    emit w->grFilteredObjectsList->View()->doubleClicked(w->grFilteredObjectsList->View()->currentIndex());
    // The log was cleared before the cancelled edit, so the single store is the one made by the
    // double click.
    ASSERT_EQ(stores().size(), 1);
    EXPECT_EQ(shown(*w, 1, 0).toString(), QStringLiteral("Соколова"));

    // A clear stores the deletion and empties the cell.
    w->DropCellValue();
    calls = stores();
    // The log still holds the double click's store at index 0, which puts the deletion at index 1.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].arg("IS_DEL").toInt(), 1);
    EXPECT_TRUE(shown(*w, 1, 0).isNull());
    w->DropCellValue();
    EXPECT_EQ(stores().size(), 2) << "an empty cell is left alone";
}

// Column 1 belongs to a child object, the identity document, and not to the pupil of the row. Row
// 0 has such a document. Row 1 names the child's type but has a Null id, and there a command has
// no object to work on.
TEST_F(FilterCellEditingTest, CommandsInAChildColumnReachTheChildAndSkipRowsWithoutOne)
{
    const QVariant doc = kDocumentType;
    auto w = open({{0, 0, kPupil1, kSurname, 8, "Иванов"},
                   {0, 1, kPupil1, kSeries, 8, "IV-АК", 1, VarNull(), VarNull(), doc, kIdentityDoc},
                   {1, 0, kPupil2, kSurname, 8, "Смирнова"},
                   {1, 1, kPupil2, kSeries, 8, VarNull(), 1, VarNull(), VarNull(), doc, VarNull()}});
    // Set before the commands run on the row without a document, so that the paste there has a
    // usable value and is skipped for the missing child alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("8|||V-МЮ"));

    // The row without the document: nothing at all.
    w->FocusCell(1, 1);
    editorGives(QStringLiteral("TEditListForm"), QStringLiteral("I-ББ"));
    w->EditCell(true);
    w->miPasteParamValueClick();
    w->DropCellValue();
    w->miObjectParamInfoClick();
    // The whole log is checked and not just the stores, so the parameter information must not have
    // been asked for either.
    EXPECT_TRUE(f.school.calls().isEmpty());
    EXPECT_TRUE(shown(*w, 1, 1).isNull());

    w->FocusCell(0, 1);
    w->miPasteParamValueClick();
    w->DropCellValue();
    const auto calls = stores();
    ASSERT_EQ(calls.size(), 2);
    // Both commands must address the document. Taking the id from the row's own object would store
    // the series on kPupil1.
    for (const auto& call : calls)
        EXPECT_EQ(call.arg("OBJ_ID").toInt64(), kIdentityDoc);
    EXPECT_EQ(calls[0].arg("VAL").toString(), QStringLiteral("V-МЮ"));
    EXPECT_EQ(calls[1].arg("IS_DEL").toInt(), 1);

    // The information arrives in a message box, so its answer is scripted before the command.
    prompts.answerMessage(os::ModalResult::OK);
    w->miObjectParamInfoClick();
    EXPECT_TRUE(prompts.allAnswered());
    const auto info = f.school.calls("OBJECT_PARAM_USER_GET");
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0].arg("OBJ_ID").toInt64(), kIdentityDoc);
    EXPECT_EQ(info[0].arg("PARAM_ID").toInt64(), kSeries);
}

// Replaces a whole child column over ten rows, of which rows 3 and 7 have no document. The
// remaining eight are expected to be stored in row order, and one failing store must not stop the
// rest.
TEST_F(FilterCellEditingTest, AutoreplaceStoresTheValueForEveryRowWhoseObjectHoldsTheColumn)
{
    const QVariant doc = kDocumentType;
    std::vector<Cell> cells;
    QList<qint64> documents;
    for (int row = 0; row < 10; ++row) {
        const qint64 pupil = f.school.addObject(kClass5A, 10);
        QVariant child = VarNull();
        // The documents are collected in row order without gaps: documents[3] belongs to row 4,
        // and documents[6] to row 8. The loop over the calls relies on this.
        if (row != 3 && row != 7) {
            documents.append(f.school.addObject(pupil, kDocumentType));
            child = documents.last();
        }
        cells.push_back({row, 0, pupil, kSurname, 8, QStringLiteral("Ученик %1").arg(row)});
        cells.push_back({row, 1, pupil, kSeries, 8, VarNull(), 1, VarNull(), VarNull(), doc, child});
    }
    auto w = open(cells);
    editorGives(QStringLiteral("TEditListForm"), QStringLiteral("XX-ЯЯ"));
    w->FocusCell(3, 1); // a row without the document gives the editor its record
    w->tblReplace->trigger();
    // The editor must warn that the whole column will be overwritten, and its record is expected
    // to arrive already marked as changed.
    EXPECT_EQ(dialogs.LastHanded.GetValue("HINT_CAPTION").toString(),
              QStringLiteral("ВНИМАНИЕ! Все значения в колонке будут заменены на указанное значение."));
    EXPECT_TRUE(dialogs.LastHanded.GetValue("CHANGED").toBool());
    auto calls = stores();
    ASSERT_EQ(calls.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(calls[i].arg("OBJ_ID").toInt64(), documents[i]);
        EXPECT_EQ(calls[i].arg("VAL").toString(), QStringLiteral("XX-ЯЯ"));
    }
    // A row without a document has to stay empty in the record and in the grid, and not just be
    // missing from the calls.
    for (int row = 0; row < 10; ++row) {
        const bool held = row != 3 && row != 7;
        EXPECT_EQ(cell(*w, row, 1).GetValue(kVal).toString(), held ? QStringLiteral("XX-ЯЯ") : QString()) << row;
        EXPECT_EQ(shown(*w, row, 1).toString(), held ? QStringLiteral("XX-ЯЯ") : QString()) << row;
    }

    // The first row's store fails: its error is shown, the others are stored.
    f.school.clearCalls();
    // The trailing 1 limits the failure to one call, so the first row is refused and the next ones
    // go through.
    f.school.setBehaviour("VAL_ADD", "raise", "Запрещено", 1);
    editorGives(QStringLiteral("TEditListForm"), QStringLiteral("YY-ЮЮ"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Запрещено"));
    w->tblReplaceClick();
    EXPECT_TRUE(prompts.allAnswered());
    // The refused call is logged too, which is why the count is eight and not seven.
    EXPECT_EQ(stores().size(), 8);
    // Row 0 keeps the value of the first replacement, while row 1 already holds the second one.
    EXPECT_EQ(cell(*w, 0, 1).GetValue(kVal).toString(), QStringLiteral("XX-ЯЯ"));
    EXPECT_EQ(cell(*w, 1, 1).GetValue(kVal).toString(), QStringLiteral("YY-ЮЮ"));
}

// A picture cell has two ways in: a double click only shows the picture, while the menu command
// may go on to the file editor. The BLOB id 77 comes from the cell's listvalId.
TEST_F(FilterCellEditingTest, ADoubleClickOnAPictureShowsItAndTheMenuEditsIt)
{
    auto w = open({{0, 0, kPupil1, kPhoto, 12, "фото.png", 1, VarNull(), qlonglong(77)}});
    w->FocusCell(0, 0);
    emit w->grFilteredObjectsList->View()->doubleClicked(w->grFilteredObjectsList->View()->currentIndex());
    ASSERT_TRUE(dialogs.Created.contains(QStringLiteral("TPictureViewForm")));
    EXPECT_EQ(dialogs.LastHanded.GetValue("BLOB_ID").toLongLong(), 77);
    EXPECT_FALSE(dialogs.Created.contains(QStringLiteral("TEditFileForm")));

    // "Ввести значение" goes through the value editing: the picture first,
    // the file editor only when there was none to show.
    dialogs.Created.clear();
    dialogs.PictureShown = false;
    w->CellMenu().miEditParam->trigger();
    EXPECT_EQ(dialogs.Created, (QStringList{"VelmorFunctions", "TPictureViewForm", "TEditFileForm"}));
}

// The clipboard codec as the filtered list uses it: the text pasted into a
// cell of a kind, the VAL the module was given (none: refused) and the
// value the cell then holds. The module's store answers without a row, so
// only the client's side shows.
TEST_F(FilterCellEditingTest, PastedTextsAreConvertedForTheCellsKindOrRefused)
{
    // A missing `sent` means the paste is refused, no store is made, and the cell keeps the "0" it
    // was opened with. For a list value `sent` and `held` differ: the id goes to the server and
    // the caption stays in the cell.
    struct Case
    {
        const char* text;
        int kind;
        QVariant listId;
        std::optional<QString> sent;
        QVariant held;
    };
    const QVariant none;
    // A real going into an integer cell is rounded down, so 3.7 gives 3 and -3.7 gives -4. After a
    // kind prefix a comma counts as the decimal sign, yet a bare "12,5" is refused. Bars after the
    // first separator belong to the value, while "8||" has one bar too few. A list value is
    // accepted only from the cell's own list, 30 and not 31, and its id 4294968297 does not fit in
    // 32 bits, so it must be carried as a 64-bit number.
    const std::vector<Case> cases = {
        {"1|||5", 2, none, "5", 5.0},
        {"2|||3.7", 1, none, "3", "3"},
        {"2|||-3.7", 1, none, "-4", "-4"},
        {"2|||3,7", 1, none, "3", "3"},
        {"12", 8, none, "12", "12"},
        {"12", 7, none, "12", "12"},
        {"12", 1, none, "12", "12"},
        {"12,5", 1, none, std::nullopt, "0"},
        {"8|||a|b|c", 8, none, "a|b|c", "a|b|c"},
        {"8||", 8, none, std::nullopt, "0"},
        {"6|31|4294968297|Мужской", 6, 30, std::nullopt, "0"},
        {"6|30|4294968297|Мужской", 6, 30, "4294968297", "Мужской"},
        {"18|||ул. Мира, 1", 18, none, std::nullopt, "0"},
    };
    f.school.setBehaviour("VAL_ADD", "empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into kind " + std::to_string(c.kind));
        // A new window for each case, so that a value left by one paste cannot pass for the result
        // of the next.
        auto w = open({{0, 0, kPupil1, kSurname, c.kind, "0", 1, c.listId}});
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.text));
        w->FocusCell(0, 0);
        // A refused paste says why.
        if (!c.sent)
            prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение не вставлено"));
        w->CellMenu().miPasteParamValue->trigger();
        EXPECT_TRUE(prompts.allAnswered());
        const auto calls = stores();
        ASSERT_EQ(calls.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(calls[0].arg("VAL").toString(), *c.sent);
        }
        const QVariant held = cell(*w, 0, 0).GetValue(kVal);
        EXPECT_EQ(VarKeyText(held), VarKeyText(c.held));
        // An accepted list value must also bring its id into the cell's record, or the caption and
        // the id would disagree.
        if (c.kind == 6 && c.sent) {
            EXPECT_EQ(cell(*w, 0, 0).GetValue("LISTVAL_ID").toLongLong(), kMale);
        }
    }

    // A real copied from a cell reads back as the same number, and as its
    // whole part in an integer cell, whatever the locale.
    const QLocale before;
    // Russian writes the decimal sign as a comma and English as a point, so a copy and a paste
    // that treated the number differently would show up in one of the two.
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::English)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        // The only filled cell is the mark of the first pupil. It is copied once and pasted twice:
        // into a real cell, which must give 4.25, and into an integer cell, which must give 4.
        auto w = open({{0, 0, kPupil1, kAverageMark, 2, "4.25"},
                       {0, 1, kPupil1, kPersonalFileNo, 1, ""},
                       {1, 0, kPupil2, kAverageMark, 2, ""},
                       {1, 1, kPupil2, kPersonalFileNo, 1, ""}});
        w->FocusCell(0, 0);
        w->miCopyParamValueClick();
        w->FocusCell(1, 0);
        w->miPasteParamValueClick();
        w->FocusCell(1, 1);
        w->miPasteParamValueClick();
        // Comparing for equality is exact here, because 4.25 has an exact binary form.
        EXPECT_EQ(cell(*w, 1, 0).GetValue(kVal), QVariant(4.25));
        EXPECT_EQ(shown(*w, 1, 0), QVariant(4.25));
        EXPECT_EQ(cell(*w, 1, 1).GetValue(kVal).toString(), QStringLiteral("4"));
    }
    QLocale::setDefault(before);
}
