// The import wizard as a user reaches it from the browser on a copy of the
// demo school: the simple menu ticked in the user settings, then "Импорт
// объектов из файла" on the school's loaded object with the demo's
// spreadsheet and object XML.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/import/ExcelImportEditDataFormUnit.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ExcelImportInitFormUnit.h"
#include "halvex/exchange/import/ExcelImportMatchFieldsFormUnit.h"
#include "halvex/exchange/import/ImportPreview.h"
#include "halvex/exchange/import/cxExcelColumnSpinEdit.h"
#include "halvex/exchange/objectexport/ObjectListExportUnit.h"
#include "halvex/host/HostProgram.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QSpinBox>
#include <QToolButton>

#include <array>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

// Three tests drive the wizard through its real dialogs. Each adds a database level to the
// fixture's ini, starts the host, focuses the loaded object and triggers the import command. That
// trigger returns only after the wizard has closed, so the page handling is handed to onNextModal
// beforehand, and what it sees is copied into locals that are checked afterwards. Answers for the
// file dialogs and messages are queued in ScriptedPrompts ahead of the click that needs them. The
// outcome is then read from the object tree or the database.
constexpr qint64 kLoadedObject = 4294967322; // the seed's type 121 under the school

TEST_F(HostOnDemoSchool, TheLoadedObjectImportsTheDemoFiles)
{
    // The local array hides the fixture's member of the same name, hence this->ini. The new key
    // goes straight under the [Host] header, so it belongs to that section whatever else the
    // section holds, and it is written before startHost so that the host starts with it.
    QByteArray ini = testsupport::fileBytes(this->ini);
    ini.replace("[Host]\n", "[Host]\nDatabaseLevel=1\n");
    testsupport::writeFile(this->ini, ini);
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::ScriptedPrompts prompts;

    // Without the simple menu the command stays off.
    hosttest::focusObject(*w, {kSchool, kLoadedObject}, {});
    EXPECT_FALSE(w->miImport->isEnabled());
    // Registered before the trigger below, which does not return until the dialog is closed. A
    // failed ASSERT in here leaves only the lambda, not the test; the ASSERT on SimpleMenu after
    // the trigger is what stops the test.
    onNextModal([](QWidget* modal) {
        auto* settings = dynamic_cast<velmor::TUserSettingsForm*>(modal);
        ASSERT_NE(settings, nullptr);
        settings->chbSimpleMenu->setChecked(true);
        for (QPushButton* b : settings->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    program->MainWindow().miUserSettings->trigger();
    // Read from the host's own settings rather than the check box, so this shows that OK carried
    // the tick over.
    ASSERT_TRUE(program->Host().UserSettings().SimpleMenu);
    // The focus leaves the loaded object and comes back, so that the check below sees the
    // command's state after a fresh focus with the setting on.
    hosttest::focusObject(*w, {kSchool}, {});
    hosttest::focusObject(*w, {kSchool, kLoadedObject}, {});
    ASSERT_TRUE(w->miImport->isEnabled());

    // The import files come from the demo template's folder, not from the test's temporary one.
    const QDir files(QDir(hosttest::DemoSchoolTemplate()).filePath(QStringLiteral("import")));
    QString title;
    QStringList sheets, types;
    std::array<int, 4> range{};
    int xmlObjects = 0;
    bool xmlReady = false;
    // The form is only touched while it is open. This run ends with Cancel, so it tests what the
    // first page makes of each file and imports nothing.
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TExcelImportForm*>(modal);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        auto* page = dynamic_cast<velmor::TExcelImportInitForm*>(form->Page(1));
        ASSERT_NE(page, nullptr);
        // Queued before the click, because the click itself asks for the file and waits for the
        // answer.
        prompts.answerOpenFile(files.filePath(QStringLiteral("pupils.xlsx")));
        page->bedFileNameButton->click();
        for (int i = 0; i < page->cbExcelSheets->count(); ++i)
            sheets << page->cbExcelSheets->itemText(i);
        // Only the type selected after the spreadsheet was opened is noted, so the expected list
        // has a single entry.
        types << page->cbObjectTypes->currentText();
        // The order is first column, last column, first row, last row; the expected array below
        // follows it.
        range = {page->edFirstCol->value(), page->edLastCol->value(), page->edFirstRow->value(),
                 page->edLastRow->value()};

        // The object file is chosen on the same page, after the spreadsheet. This one click needs
        // two answers, the file and a Yes to the message about the sender, so both are queued
        // first.
        prompts.answerOpenFile(files.filePath(QStringLiteral("objects.xml")));
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Отправитель: Муниципальное"));
        page->bedFileNameButton->click();
        // The total takes in nested objects too: the document counts beside the three pupils,
        // which makes 4.
        xmlObjects = page->XMLDetails().Objects.GetTotalCount();
        xmlReady = page->Ready() && form->btnNext->isEnabled();
        form->btnCancel->click();
    });
    w->miImport->trigger();
    EXPECT_EQ(title, QStringLiteral("Импорт данных"));
    EXPECT_EQ(sheets, QStringList{QStringLiteral("Учащиеся")});
    EXPECT_EQ(types, QStringList{QStringLiteral("Учащийся")});
    // Columns are numbered from 1, so B is 2 and F is 6.
    EXPECT_EQ(range, (std::array<int, 4>{2, 6, 1, 6})); // B..F x 1..6
    EXPECT_EQ(xmlObjects, 4); // three pupils, one identity document
    EXPECT_TRUE(xmlReady);
    // Three answers were queued, two files and one message; one left over would mean that a dialog
    // never came up.
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The demo files go through the three pages: the spreadsheet updates the two
// seeded pupils and adds three, the object file adds its three pupils with
// the identity document under the first.
TEST_F(HostOnDemoSchool, TheDemoFilesImportUnderTheLoadedObject)
{
    QByteArray ini = testsupport::fileBytes(this->ini);
    ini.replace("[Host]\n", "[Host]\nDatabaseLevel=1\n");
    testsupport::writeFile(this->ini, ini);
    ASSERT_NO_FATAL_FAILURE(startHost());
    // Set directly and before the object is focused, so no dialog and no second focusing are
    // needed here.
    program->Host().UserSettings().SimpleMenu = true;
    hosttest::focusObject(*w, {kSchool, kLoadedObject}, {});
    ASSERT_TRUE(w->miImport->isEnabled());
    // Walks from the tree's root to the loaded object on each call and expands it before reading
    // the captions, so every call reflects the tree as it is then. If the loaded object is not
    // found the list is empty and the size checks fail.
    const auto pupils = [&] {
        QStringList names;
        velmor::TObjectTreeNode* node = hosttest::childOf(w->Tree().Root(), kSchool);
        node = hosttest::childOf(node, kLoadedObject);
        if (node)
            w->ExpandNode(node);
        for (int i = 0; node && i < node->ChildCount(); ++i)
            names << node->Child(i)->Text;
        names.sort();
        return names;
    };
    // The starting point for the later counts: 2 seeded, 5 after the spreadsheet, 8 after the
    // object file.
    ASSERT_EQ(pupils().size(), 2);

    const QDir files(QDir(hosttest::DemoSchoolTemplate()).filePath(QStringLiteral("import")));
    testsupport::ScriptedPrompts prompts;
    bool imported = false, xmlImported = false;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TExcelImportForm*>(modal);
        ASSERT_NE(form, nullptr);
        auto* first = dynamic_cast<velmor::TExcelImportInitForm*>(form->Page(1));
        prompts.answerOpenFile(files.filePath(QStringLiteral("pupils.ods")));
        first->bedFileNameButton->click();
        // The first row holds the field names and must not be taken for a pupil.
        first->chkFirstRowFieldName->setChecked(true);
        form->btnNext->click();
        auto* data = dynamic_cast<velmor::TExcelImportEditDataForm*>(form->Page(2));
        // A button group looks its buttons up by id, so 2 is the id of the mode and not its
        // position on the page.
        data->ModeButtons->button(2)->click();
        form->btnNext->click();
        auto* match = dynamic_cast<velmor::TExcelImportMatchFieldsForm*>(form->Page(3));
        match->btnAutoAssign->click();
        imported = form->btnImport->isEnabled();
        // Both branches close the wizard. If Import stayed disabled and nothing were clicked, the
        // trigger would not return and the test would hang instead of failing on the ASSERT below.
        if (imported)
            form->btnImport->click();
        else
            form->btnCancel->click();
    });
    w->miImport->trigger();
    ASSERT_TRUE(imported);
    // The flag only says that Import could be clicked; the tree shows what it did. Two of the five
    // sheet rows match seeded pupils, so 2 + 3 gives 5; had all five been added, there would be 7.
    const QStringList afterSheet = pupils();
    EXPECT_EQ(afterSheet.size(), 5) << afterSheet.join(u',').toStdString();

    // A handler serves one modal window, so the second run of the wizard needs its own.
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TExcelImportForm*>(modal);
        ASSERT_NE(form, nullptr);
        auto* first = dynamic_cast<velmor::TExcelImportInitForm*>(form->Page(1));
        prompts.answerOpenFile(files.filePath(QStringLiteral("objects.xml")));
        prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Отправитель: Муниципальное"));
        first->bedFileNameButton->click();
        // Two steps in a row: the data page is passed without changing anything on it.
        form->btnNext->click();
        form->btnNext->click();
        auto* match = dynamic_cast<velmor::TExcelImportMatchFieldsForm*>(form->Page(3));
        // The pupil's surname and name are keys already; the document takes
        // its first parameter.
        velmor::IImportGridView& types = match->TypeView->TopView();
        // Looks through the parameter rows of each type for a tick in column 0. A type that
        // already has a key is left alone, and only one without any gets a tick.
        for (int t = 0; t < types.RowCount(); ++t) {
            bool key = false;
            for (velmor::IImportGridView* params : types.Details(t))
                for (int r = 0; r < params->RowCount(); ++r)
                    key = key || params->Value(r, 0).toBool();
            QAbstractItemModel& rows = *match->TypeView->Model();
            // The model is a tree with the types at the top. Under type t, row 0 is the header and
            // row 1 the first parameter, so the index is (1, 0) below (t, 0).
            if (!key)
                rows.setData(rows.index(1, 0, rows.index(t, 0)), Qt::Checked, Qt::CheckStateRole);
        }
        // The timer's handler is called by hand, so the state of Import can be read at once
        // instead of after a wait for the timer.
        match->TimerTimer();
        xmlImported = form->btnImport->isEnabled();
        if (xmlImported)
            form->btnImport->click();
        else
            form->btnCancel->click();
    });
    w->miImport->trigger();
    ASSERT_TRUE(xmlImported);
    EXPECT_TRUE(prompts.allAnswered());
    // The object file's three pupils are new: 5 + 3.
    EXPECT_EQ(pupils().size(), 8);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The identity document (shown on the pupil's tab) under the first
    // pupil of the file, with its number.
    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    // Started after both imports, so the query can see what they committed.
    tr.start();
    // The pupil is found by surname under the loaded object, then the document linked below. LIST
    // joins all matches into one string, so a second document would show up as an extra number,
    // and a document without a number, kept by the LEFT JOIN, cannot pass either.
    EXPECT_EQ(tr.queryValue(QStringLiteral(
                  "SELECT LIST(CAST(N.VAL AS VARCHAR(20))) FROM LINKS P JOIN VALS S ON S.OBJ_ID = P.OBJ_ID "
                  "AND S.PARAM_ID = 55 AND S.IS_DEL = 0 JOIN LINKS D ON D.PARENT_ID = P.OBJ_ID "
                  "JOIN OBJECTS O ON O.OBJ_ID = D.OBJ_ID AND O.TYPE_ID = 79 "
                  "LEFT JOIN VALS N ON N.OBJ_ID = D.OBJ_ID AND N.PARAM_ID = 559 "
                  "WHERE P.PARENT_ID = %1 AND S.VAL = 'Зайцева'")
                                  .arg(kLoadedObject))
                  .toString(),
              QStringLiteral("418203"));
}

// The demo's own export of the pupils of 5А, every parameter of a pupil and
// their identity documents, imports back whole under the loaded object: no
// value the file carries is refused, "Группа здоровья" among them.
TEST_F(HostOnDemoSchool, TheDemosOwnExportImportsBackWhole)
{
    QByteArray ini = testsupport::fileBytes(this->ini);
    ini.replace("[Host]\n", "[Host]\nDatabaseLevel=1\n");
    testsupport::writeFile(this->ini, ini);
    ASSERT_NO_FATAL_FAILURE(startHost());
    program->Host().UserSettings().SimpleMenu = true;
    velmor::TVelmorDMConnector& c = *velmor::VelmorDMConnector;

    // The export takes three lists: the objects to write, the parameters of their own type, and
    // the parameters of the objects linked under them.
    velmor::TAssociativeArrayList objects, params, linked;
    {
        fb::Transaction tr(c.dbBase);
        tr.start();
        // The pupils directly under the class whose link has no deletion date, in the order of
        // their links.
        for (const fb::Row& r : tr.queryRows(QStringLiteral("SELECT L.OBJ_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = "
                                                            "L.OBJ_ID WHERE L.PARENT_ID = ? AND O.TYPE_ID = 10 AND "
                                                            "L.DATE_DEL IS NULL ORDER BY L.LINK_ID"),
                                             fb::Params::positional({fb::Value(qlonglong(kClass5A))}))) {
            velmor::TAssociativeArray* o = objects.Add();
            o->SetValue(QStringLiteral("OBJ_ID"), r[0].toInt64());
            o->SetValue(QStringLiteral("TYPE_ID"), 10);
        }
        // One pupil serves as the sample: the parameters listed for kPupil1 are exported for all
        // of them, except those of parameter types 14 and 15.
        for (const fb::Row& r : tr.queryRows(QStringLiteral("SELECT PARAM_ID, PARAM_CAPTION FROM OBJECT_PARAMS_LIST(10, ?, 1) "
                                                            "WHERE PARAM_TYPE NOT IN (14, 15)"),
                                             fb::Params::positional({fb::Value(qlonglong(kPupil1))}))) {
            velmor::TAssociativeArray* p = params.Add();
            p->SetValue(QStringLiteral("PARAM_ID"), r[0].toInt64());
            p->SetValue(QStringLiteral("PARAM_CAPTION"), r[1].toString());
        }
        // Each row repeats the type's id and caption beside its parameter, so two rows describe
        // two parameters of the same linked type.
        for (const auto& [id, caption] : {std::pair{441, "Вид документа"}, std::pair{442, "Серия"}}) {
            velmor::TAssociativeArray* p = linked.Add();
            p->SetValue(QStringLiteral("TYPE_ID"), 79);
            p->SetValue(QStringLiteral("TYPE_CAPTION"), QStringLiteral("Документ, удостоверяющий личность"));
            p->SetValue(QStringLiteral("PARAM_ID"), id);
            p->SetValue(QStringLiteral("PARAM_CAPTION"), QString::fromUtf8(caption));
        }
        tr.commit();
    }
    // Lower bounds that keep the round trip meaningful: with hardly any pupils or parameters, an
    // import without refusals would prove little.
    ASSERT_GE(objects.GetCount(), 3);
    ASSERT_GE(params.GetCount(), 20);
    const QString file = dir.filePath(QStringLiteral("pupils.xml"));
    velmor::StartObjectXmlExport(c.dbBase, file, linked, params, objects, kBrowserLevel, QStringLiteral("Учащийся"),
                                 c.dbBlob);
    // The export goes on in a thread after the call returns, so the file is looked at only once
    // the threads have ended.
    hosttest::waitForThreads();
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_TRUE(testsupport::fileBytes(file).contains("param_id=\"3104\"")) << "the health group is in the file";

    hosttest::focusObject(*w, {kSchool, kLoadedObject}, {});
    ASSERT_TRUE(w->miImport->isEnabled());
    testsupport::ScriptedPrompts prompts;
    // The answers are queued in the order they are needed: the file, the confirmation, and the
    // closing message with its expected text.
    prompts.answerOpenFile(file);
    prompts.answerMessage(os::ModalResult::Yes);
    // Only the class teacher, a link to an object, is left out, and said so.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Импорт завершён, не загружено: 1 значение — параметры "
                                                              "«Классный руководитель» (1)"));
    bool ran = false;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TExcelImportForm*>(modal);
        ASSERT_NE(form, nullptr);
        dynamic_cast<velmor::TExcelImportInitForm*>(form->Page(1))->bedFileNameButton->click();
        form->btnNext->click();
        form->btnNext->click();
        auto* match = dynamic_cast<velmor::TExcelImportMatchFieldsForm*>(form->Page(3));
        velmor::IImportGridView& types = match->TypeView->TopView();
        // Each type's first parameter, under its header row, as a key.
        QAbstractItemModel& rows = *match->TypeView->Model();
        // Here every type gets a key without a look at what is ticked already, unlike in the test
        // before.
        for (int t = 0; t < types.RowCount(); ++t)
            rows.setData(rows.index(1, 0, rows.index(t, 0)), Qt::Checked, Qt::CheckStateRole);
        match->TimerTimer();
        ran = form->btnImport->isEnabled();
        if (ran)
            form->btnImport->click();
        else
            form->btnCancel->click();
    });
    w->miImport->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The pupils came back with their health group and their documents.
    fb::Transaction tr(c.dbBase);
    tr.start();
    // Joins the health groups of the pupils under a parent into one string. The inner query sorts
    // the values, so the order in which pupils were imported does not matter: 2, 1, 2 reads as
    // 1|2|2 on both sides. Pupils without a value are skipped.
    const auto groups = [&](qint64 parent) {
        return tr.queryValue(QStringLiteral("SELECT LIST(V.VAL, '|') FROM (SELECT F.VAL FROM LINKS L "
                                            "JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID AND O.TYPE_ID = 10 "
                                            "CROSS JOIN FX_VALUE(L.OBJ_ID, 3104, 0, 0) F "
                                            "WHERE L.PARENT_ID = ? AND L.DATE_DEL IS NULL AND F.IS_EXISTS = 1 "
                                            "ORDER BY F.VAL) V"),
                             fb::Params::positional({fb::Value(qlonglong(parent))}))
            .toString();
    };
    const QString source = groups(kClass5A);
    // Two empty strings would compare equal, so the class must have some value first.
    EXPECT_FALSE(source.isEmpty());
    // All pupils under the loaded object are counted, the seeded ones too, so a lost value and an
    // extra one both fail.
    EXPECT_EQ(groups(kLoadedObject), source);
    // The pupils of the class bring one identity document between them; importing it twice would
    // give 2.
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT COUNT(*) FROM LINKS P JOIN LINKS D ON D.PARENT_ID = P.OBJ_ID "
                                           "JOIN OBJECTS O ON O.OBJ_ID = D.OBJ_ID AND O.TYPE_ID = 79 "
                                           "WHERE P.PARENT_ID = ? AND P.DATE_DEL IS NULL"),
                            fb::Params::positional({fb::Value(qlonglong(kLoadedObject))}))
                  .toInt(),
              1);
    tr.commit();
}

} // namespace
