// The value editors that the production factory makes, reached the way the
// windows reach them: through EditObjectParam on the school fixture, and
// from the browser on a copy of the demo school.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/EditFileFormUnit.h"
#include "halvex/exchange/editors/EditIntFormUnit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/host/ProductionDialogs.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;
using hosttest::pressEnter;
using hosttest::focusParam;

namespace {

// The production factory installed over a framework host on the fixture.
struct ProductionEditors : ::testing::Test
{
    // Members are destroyed in reverse order, so the host declared first goes last: dm holds the
    // address of the connector's CurrentUser and needs it for as long as it exists.
    browsertest::HostOnFixture f;
    // Only the address of this object is handed to the framework. The destructor's body takes it
    // back before members are destroyed, so the framework never keeps a pointer to a dead factory.
    halvexhost::ProductionDialogs dialogs;
    // Passed to TChildDM by address, hence declared above dm: it is built before the module and
    // destroyed after it.
    velmor::TAssociativeArray task;
    std::unique_ptr<velmor::TChildDM> dm;
    QTemporaryDir iniDir;

    // The order matters: the factory and the geometry file are in place, and LEVEL_ID is in the
    // task, before the data module is constructed from them. The temporary directory gives each
    // test its own ini file, so window positions from one run do not reach another.
    ProductionEditors()
    {
        velmor::SetFrameworkDialogs(&dialogs);
        velmor::SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini")));
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<velmor::TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
    }
    // This body runs while the members still exist, so both global settings are withdrawn before
    // dialogs and iniDir go away. A new framework-wide setting made in the constructor belongs
    // here too.
    ~ProductionEditors() override
    {
        velmor::SetGeometryFileName({});
        velmor::SetFrameworkDialogs(nullptr);
    }

    // Builds a parameter record as the editors read it, of the given value kind. PARAM_ID is
    // derived from the kind, so kind 12 gives 9012 and records of different kinds never share an
    // id. The caller owns the record; the tests lend it to EditObjectParam as a raw pointer and
    // read VAL from it afterwards.
    std::unique_ptr<velmor::TAssociativeArray> record(int kind, const QString& caption, const QVariant& val)
    {
        auto r = std::make_unique<velmor::TAssociativeArray>();
        r->SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil1));
        r->SetValue(QStringLiteral("PARAM_ID"), 9000 + kind);
        r->SetValue(QStringLiteral("EDIT_TYPE"), 1);
        r->SetValue(QStringLiteral("PARAM_TYPE"), kind);
        r->SetValue(QStringLiteral("PARAM_CAPTION"), caption);
        r->SetValue(QStringLiteral("VAL"), val);
        return r;
    }
};

} // namespace

// For each kind, opens the editor through EditObjectParam, notes what the modal shows and cancels
// it; the checks run after the modal has closed. Cancelling must leave VAL empty. The second half
// of the loop makes the same editor straight from the factory, without a record.
TEST_F(ProductionEditors, EachKindOpensItsEditorWithItsCaptionLine)
{
    struct Case
    {
        int kind;
        const char* editor;
        QString captionLine;
    };
    // One class serves several kinds, so the class name alone cannot tell them apart: kinds 3, 4
    // and 5 share the date editor and differ here in the bracketed suffix. The suffix and colon
    // are added to the plain caption given to the record.
    const Case cases[] = {
        {1, "velmor::TEditIntForm", "Номер учреждения (целое число):"},
        {2, "velmor::TEditIntForm", "Номер учреждения (дробное число):"},
        {3, "velmor::TEditDateTimeFormEdit", "Номер учреждения (дата и время):"},
        {4, "velmor::TEditDateTimeFormEdit", "Номер учреждения (дата):"},
        {5, "velmor::TEditDateTimeFormEdit", "Номер учреждения (время):"},
        {11, "velmor::TEditFileForm", "Номер учреждения (файл):"},
        {12, "velmor::TEditFileForm", "Номер учреждения (картинка):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto r = record(c.kind, QStringLiteral("Номер учреждения"), QString());
        r->SetValue(QStringLiteral("HINT_CAPTION"), QString());
        QString shownClass, shownCaption;
        // Starts as the failing value, like the false below it: if no modal ever opens, the checks
        // after the call fail instead of passing on untouched defaults.
        bool hintShown = true;
        bool keysOnTheValue = false;
        // Registered before EditObjectParam, because that call blocks until the modal is closed
        // and the closing click is made in here.
        onNextModal([&](QWidget* modal) {
            shownClass = QString::fromLatin1(modal->metaObject()->className());
            const QWidget* focused = QApplication::focusWidget();
            // Focus may sit on the input itself or on a child deep inside it, so the test asks
            // whether the group contains the focused widget rather than naming one. With no focus
            // at all the result is false.
            keysOnTheValue = focused && modal->findChild<QWidget*>(QStringLiteral("ControlsGroup"))->isAncestorOf(focused);
            shownCaption = modal->findChild<QLabel*>(QStringLiteral("lblCaption"))->text();
            hintShown = !modal->findChild<QWidget*>(QStringLiteral("HintGroup"))->isHidden();
            modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        EXPECT_EQ(velmor::EditObjectParam(dm.get(), r.get(), true), 2);
        EXPECT_EQ(shownClass, QString::fromLatin1(c.editor));
        EXPECT_EQ(shownCaption, c.captionLine);
        EXPECT_FALSE(hintShown);
        EXPECT_TRUE(keysOnTheValue);
        EXPECT_TRUE(r->GetValue(QStringLiteral("VAL")).toString().isEmpty());

        // Made by the factory and handed no record, an editor keeps its
        // designed captions and loads nothing.
        const auto editor = dialogs.CreateParamEditor(velmor::DecideParamEdit(r.get(), true).Editor, {});
        // A cast to a reference throws std::bad_cast when the factory returns some other type, so
        // the lines below always work on a real parameter editor.
        auto& form = dynamic_cast<velmor::TObjectParamEditorForm&>(*editor);
        form.SetParameter(nullptr);
        EXPECT_EQ(form.btnOk->text(), QStringLiteral("ОК"));
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Отмена"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Введите значение"));
        EXPECT_TRUE(form.GetCaptionText().isEmpty());
    }
}

// Runs each case through the real modal: clear the field, type, paste, then press OK if it is
// enabled and Cancel otherwise. An empty stored value in a case means that OK must stay off, the
// call returns 2 and the record keeps its old value.
TEST_F(ProductionEditors, TheNumericEditorWritesTheTypedNumberOnOk)
{
    // A comma typed or pasted into a fraction is its decimal point; what
    // else the mask refuses is refused. In a whole number the comma stands
    // where it was typed and keeps OK off: the digits never join up.
    struct Case
    {
        int kind;
        QString typed;
        QString pasted;
        QString stored;
    };
    // Worked through: in "4,7,5" the first comma becomes the point and the second is refused,
    // leaving 4.75. In "-4x,5" the minus and the letter are refused, leaving 4.5. Typing 3 and
    // pasting ",25" gives 3.25, while a paste with a word in it leaves nothing that OK accepts.
    const Case cases[] = {
        {2, QStringLiteral("4,75"), {}, QStringLiteral("4.75")},
        {2, {}, QStringLiteral("12,5"), QStringLiteral("12.5")},
        {2, QStringLiteral("3"), QStringLiteral(",25"), QStringLiteral("3.25")},
        {2, QStringLiteral("4,7,5"), {}, QStringLiteral("4.75")},
        {2, QStringLiteral("-4x,5"), {}, QStringLiteral("4.5")},
        {2, {}, QStringLiteral("4,75 балла"), {}},
        {1, QStringLiteral("4,75"), {}, {}},
        {1, {}, QStringLiteral("12.3"), {}},
        {1, QStringLiteral("475"), {}, QStringLiteral("475")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.typed + u'|' + c.pasted).toStdString());
        // The fraction starts with a comma on purpose: the editor must show it as 4.5, yet after
        // Cancel the record must still hold "4,5", so showing a value does not rewrite it.
        const QString before = c.kind == 2 ? QStringLiteral("4,5") : QStringLiteral("9");
        auto r = record(c.kind, QStringLiteral("Средний балл"), before);
        QString shown, left;
        onNextModal([&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditValue"));
            shown = edit->text();
            edit->clear();
            QTest::keyClicks(edit, c.typed);
            if (!c.pasted.isEmpty()) {
                // The text goes through the clipboard and Ctrl+V because QLineEdit's setText
                // bypasses a validator, whereas a paste is checked like typed input.
                QApplication::clipboard()->setText(c.pasted);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            }
            left = edit->text();
            auto* ok = modal->findChild<QPushButton*>(QStringLiteral("btnOk"));
            // Clicking a disabled button does nothing in Qt, and the modal would then stay open
            // and block the test. Cancel is the way out for input that OK does not accept.
            if (ok->isEnabled())
                ok->click();
            else
                modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        EXPECT_EQ(velmor::EditObjectParam(dm.get(), r.get(), false), c.stored.isEmpty() ? 2 : 1);
        if (c.kind == 2) {
            EXPECT_EQ(shown, QStringLiteral("4.5"));
        } else {
            // For whole numbers the field must keep exactly what was entered: "4,75" stays "4,75".
            // If the comma were dropped, the text would read 475, a valid but quite different
            // number.
            EXPECT_EQ(left, c.typed + c.pasted);
        }
        EXPECT_EQ(r->GetValue(QStringLiteral("VAL")).toString(), c.stored.isEmpty() ? before : c.stored);
    }
}

namespace {

// The demo school's first pupil focused in the window, on the tab of that
// caption.
void focusPupil(velmor::TMDIChildForm& w, const QString& tab)
{
    hosttest::focusObject(w, hosttest::DemoPath(kPupil1), tab);
}

// Column 3 of the grid carries the index of the row's record in Params, so a grid row must not be
// used as that index itself. The returned record belongs to the module, not to the caller.
velmor::TAssociativeArray* paramRecord(velmor::TMDIChildForm& w, int row)
{
    return w.Module()->Params.GetItem(w.grObjectParams->item(row, 3)->data(Qt::DisplayRole).toInt());
}

} // namespace

// Takes three values of one pupil through the browser: the mark is typed and checked in the grid,
// the record and the database; the photo goes through the scripted file dialog into the blob
// storage; the birth date is only opened and cancelled. Each modal step is set before the Enter
// that opens the editor.
TEST_F(HostOnDemoSchool, APupilsValuesGoThroughTheirEditors)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::ScriptedPrompts prompts;

    // The average mark: the numeric editor, stored and shown.
    focusPupil(*w, QStringLiteral("Дополнительно"));
    int row = focusParam(*w, QStringLiteral("Средний балл"));
    ASSERT_GE(row, 0);
    QString editor;
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditValue"));
        ASSERT_NE(edit, nullptr);
        // The user types at once, without clicking into the field, and
        // confirms with Return: the keys go where Qt sends them.
        EXPECT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClicks(nullptr, QStringLiteral("4,75"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        if (modal->isVisible()) // the keys went elsewhere
            modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditIntForm"));
    // The row is looked up again after the edit instead of reusing the earlier number, so the
    // check does not depend on the grid keeping its rows in place.
    row = focusParam(*w, QStringLiteral("Средний балл"));
    EXPECT_EQ(w->grObjectParams->item(row, 1)->text(), QStringLiteral("4.75"));
    EXPECT_EQ(paramRecord(*w, row)->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("4.75"));
    {
        // Reads the value back with SQL in a transaction of its own, so the check covers the
        // database row and not just the module's copy in memory.
        fb::Transaction tr(program->Host().Connector().dbBase);
        tr.start();
        const fb::Row stored = tr.queryRow(QStringLiteral("SELECT VAL FROM VALF WHERE PARAM_ID = 3101 AND OBJ_ID = ? "
                                                          "AND IS_DEL = 0"),
                                           fb::Params::positional({fb::Value(qlonglong(kPupil1))}));
        tr.commit();
        EXPECT_DOUBLE_EQ(stored[0].toDouble(), 4.75);
    }

    // The photo: a PNG chosen in the file dialog goes into the blob storage.
    QImage image(9, 5, QImage::Format_RGB32);
    // QImage leaves its pixels uninitialised when built from a size and format, so they are filled
    // before the image is saved.
    image.fill(Qt::blue);
    const QString png = dir.filePath(QStringLiteral("фото.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    row = focusParam(*w, QStringLiteral("Фотография"));
    ASSERT_GE(row, 0);
    // Queued before the editor opens, because the file dialog is asked for inside the modal step,
    // when the tool button is clicked.
    prompts.answerOpenFile(png);
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        modal->findChild<QToolButton*>(QStringLiteral("FilePathEditButton"))->click();
        modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditFileForm"));
    row = focusParam(*w, QStringLiteral("Фотография"));
    const velmor::TAssociativeArray* photo = paramRecord(*w, row);
    EXPECT_EQ(photo->GetValue(QStringLiteral("VAL")).toString(), QStringLiteral("фото.png"));
    QByteArray stored;
    ASSERT_TRUE(w->Module()->LoadBlob(photo->GetValue(QStringLiteral("BLOB_ID")), stored));
    QBuffer buffer(&stored);
    // The blob is decoded as a PNG and its size compared. A null image, from an empty or damaged
    // blob, has size 0 by 0 and fails against 9 by 5.
    QImageReader reader(&buffer, "png");
    EXPECT_EQ(reader.read().size(), QSize(9, 5));

    // The birth date opens the date editor.
    focusPupil(*w, QStringLiteral("Основные сведения"));
    row = focusParam(*w, QStringLiteral("Дата рождения"));
    ASSERT_GE(row, 0);
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditDateTimeFormEdit"));
    EXPECT_TRUE(prompts.allAnswered());
}
