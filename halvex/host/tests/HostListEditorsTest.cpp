// The list and text editor and the client functions as a user reaches them
// from the browser on a copy of the demo school: a pupil's sex and class
// teacher picked from their lists, the school's e-mail address handed to
// the mail program.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/EditListFormUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/host/HostProgram.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>

#include <functional>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;
using hosttest::pressEnter;
using hosttest::focusObject;
using hosttest::focusParam;

namespace {

// Texts of the popup's top-level rows in the order shown. rowCount and index are called without a
// parent, so values under a branch are not included.
QStringList listed(const velmor::TListPopupForm& popup)
{
    QStringList texts;
    const QAbstractItemModel* m = popup.trListVal->model();
    for (int i = 0; i < m->rowCount(); ++i)
        texts.append(m->index(i, 0).data().toString());
    return texts;
}

} // namespace

// Covers a short fixed list, where a value is picked and stored, and a list of employees, which is
// only read and then cancelled.
TEST_F(HostOnDemoSchool, APupilsListValuesArePickedFromTheirPopups)
{
    ASSERT_NO_FATAL_FAILURE(startHost());

    // "Пол": the two values; the other one picked and stored.
    focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Основные сведения"));
    int row = focusParam(*w, QStringLiteral("Пол"));
    ASSERT_GE(row, 0);
    const QString before = w->grObjectParams->item(row, 1)->text();
    // Derived from the shown value so that the choice is always a change: "Женский" gives
    // "Мужской", anything else, an empty cell included, gives "Женский".
    const QString other = before == QStringLiteral("Женский") ? QStringLiteral("Мужской") : QStringLiteral("Женский");
    QString editor;
    QStringList values;
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TEditListForm*>(modal);
        ASSERT_NE(form, nullptr);
        // The list is dropped down before its popup is read or a node is chosen in it.
        form->edListVal->DropDown();
        values = listed(*form->Popup());
        // The node is found by the value's key rather than by its text, so the text shown
        // afterwards is an independent check.
        const QModelIndex node = form->Popup()->NodeOfKey(other == QStringLiteral("Женский") ? kFemale : kMale);
        form->Popup()->ChooseNode(node);
        // The form's timer handler is called directly, between the choice and OK, so the test does
        // not depend on when the timer fires.
        form->EventTimerTimer();
        form->btnOk->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditListForm"));
    // The order counts here as well as the two texts.
    EXPECT_EQ(values, (QStringList{QStringLiteral("Мужской"), QStringLiteral("Женский")}));
    // The row is looked up again, because the one found before the edit need not hold after the
    // value is stored.
    row = focusParam(*w, QStringLiteral("Пол"));
    EXPECT_EQ(w->grObjectParams->item(row, 1)->text(), other);

    // "Классный руководитель": the school's employees.
    focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Дополнительно"));
    ASSERT_GE(focusParam(*w, QStringLiteral("Классный руководитель")), 0);
    QStringList employees;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TEditListForm*>(modal);
        ASSERT_NE(form, nullptr);
        // Checked first, since the next line dereferences the popup.
        EXPECT_TRUE(form->edListVal->HasPopup());
        employees = listed(*form->Popup());
        form->btnCancel->click();
    });
    pressEnter(w->grObjectParams);
    EXPECT_TRUE(employees.contains(QStringLiteral("Белова Ольга Николаевна"))) << employees.join(u'|').toStdString();
    EXPECT_TRUE(employees.contains(QStringLiteral("Тихонов Олег Борисович")));
}

// With an address present, Enter goes to the mail program and opens no editor. No modal handler is
// set up, and the last check confirms that no dialog is left open.
TEST_F(HostOnDemoSchool, TheSchoolsAddressGoesToTheMailProgram)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    // Created before Enter is pressed, so the call is recorded in it and can be examined.
    testsupport::RecordingShell shell;

    focusObject(*w, {kSchool}, {});
    ASSERT_GE(focusParam(*w, QStringLiteral("Электронная почта")), 0);
    pressEnter(w->grObjectParams);
    // The count is asserted first, because at(0) on an empty list would abort the whole run.
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls().at(0).target, QStringLiteral("mailto:school12@example.ru"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An employee without an address: Enter asks for one in the text editor,
// and the address typed and confirmed is stored and shown; Enter then hands
// it to the mail program.
TEST_F(HostOnDemoSchool, AnAddressTypedForAnEmployeeWithoutOneIsStored)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::RecordingShell shell;

    focusObject(*w, {kSchool, kStaff, kWorker1}, {});
    int row = focusParam(*w, QStringLiteral("Электронная почта"));
    ASSERT_GE(row, 0);
    // The empty value is the precondition: it makes Enter open the editor, while the same key on a
    // filled value goes to the mail program.
    ASSERT_TRUE(w->grObjectParams->item(row, 1)->text().isEmpty());
    QString editor;
    onNextModal([&](QWidget* modal) {
        editor = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TEditListForm*>(modal);
        ASSERT_NE(form, nullptr);
        // The address is typed as key events and confirmed with a mouse click, not set through the
        // editor's own methods.
        QTest::keyClicks(form->edListVal, QStringLiteral("belova@example.ru"));
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
    });
    pressEnter(w->grObjectParams);
    EXPECT_EQ(editor, QStringLiteral("velmor::TEditListForm"));
    // Storing an address must not send it on; only the second Enter below does.
    EXPECT_TRUE(shell.calls().isEmpty());
    row = focusParam(*w, QStringLiteral("Электронная почта"));
    EXPECT_EQ(w->grObjectParams->item(row, 1)->text(), QStringLiteral("belova@example.ru"));

    // Reads the value back from the database in a separate transaction, so the check does not rest
    // on what the grid displays.
    fb::Transaction tr(program->Host().Connector().dbBase);
    tr.start();
    const fb::Row stored = tr.queryRow(QStringLiteral("SELECT VAL FROM VALS WHERE PARAM_ID = 3552 AND OBJ_ID = ? "
                                                      "AND IS_DEL = 0"),
                                       fb::Params::positional({fb::Value(qlonglong(kWorker1))}));
    tr.commit();
    EXPECT_EQ(stored[0].toString(), QStringLiteral("belova@example.ru"));

    // The parameter is still focused from the lookup above, but now has a value, so the same key
    // leads to the shell.
    pressEnter(w->grObjectParams);
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls().at(0).target, QStringLiteral("mailto:belova@example.ru"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Every list value of a pupil, on every tab, picked in its editor and
// stored: a value other than the one shown, and no error box on the way
// ("Группа здоровья", a text or a value of its list, among them).
TEST_F(HostOnDemoSchool, EveryListValueOfAPupilIsStoredThroughItsEditor)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::ScriptedPrompts prompts; // an error box fails the test
    focusObject(*w, hosttest::DemoPath(kPupil1), {});
    // The tab names are collected before the walk, which then selects each tab by name.
    QStringList tabs;
    for (int t = 0; t < w->ObjectTabControl->count(); ++t)
        tabs << w->ObjectTabControl->tabText(t);
    QStringList stored, expected;
    for (const QString& tab : tabs) {
        focusObject(*w, hosttest::DemoPath(kPupil1), tab);
        // Captions are gathered for the whole tab before anything is edited, because storing a
        // value may change the rows being walked.
        QStringList captions;
        // A tab of linked objects shows no parameter rows.
        for (int r = 0; w->grObjectParams->isVisible() && r < w->grObjectParams->rowCount(); ++r) {
            const QTableWidgetItem* index = w->grObjectParams->item(r, 3);
            // Column 3 carries the row's index into Params. A row without that item gets -1 and is
            // skipped, as is an index past the end.
            const int i = index ? index->data(Qt::DisplayRole).toInt() : -1;
            if (i < 0 || i >= w->Module()->Params.GetCount())
                continue;
            const velmor::TAssociativeArray& p = *w->Module()->Params.GetItem(i);
            const int kind = p.GetValue(QStringLiteral("PARAM_TYPE")).toInt();
            // Both conditions are needed: a PARAM_TYPE of 6, 7 or 13 counts only together with an
            // EDIT_TYPE of 1.
            if ((kind == 6 || kind == 7 || kind == 13) && p.GetValue(QStringLiteral("EDIT_TYPE")).toInt() == 1)
                captions << p.GetValue(QStringLiteral("PARAM_CAPTION")).toString();
        }
        for (const QString& caption : captions) {
            SCOPED_TRACE(caption.toStdString());
            const int row = focusParam(*w, caption);
            ASSERT_GE(row, 0);
            const QString before = w->grObjectParams->item(row, 1)->text();
            QString chosen;
            onNextModal([&](QWidget* modal) {
                auto* form = dynamic_cast<velmor::TEditListForm*>(modal);
                ASSERT_NE(form, nullptr) << modal->metaObject()->className();
                form->edListVal->DropDown();
                const QAbstractItemModel* m = form->Popup()->trListVal->model();
                // A value of the list, not a heading of its branches.
                QModelIndex node;
                // Held in a std::function so that the lambda can call itself for branches. Every
                // match overwrites the one before, so the last suitable leaf wins: with A, B and C
                // listed, C is chosen, or B if C is the value shown.
                std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                    for (int i = 0; i < m->rowCount(parent); ++i) {
                        const QModelIndex at = m->index(i, 0, parent);
                        const QString text = at.data().toString();
                        if (m->rowCount(at) > 0)
                            walk(at);
                        else if (!text.isEmpty() && text != before)
                            node = at, chosen = text;
                    }
                };
                walk(QModelIndex());
                // A list that offers nothing but the shown value is cancelled, and the empty
                // choice makes the loop below skip the caption in both result lists.
                if (chosen.isEmpty()) {
                    form->btnCancel->click();
                    return;
                }
                form->Popup()->ChooseNode(node);
                form->EventTimerTimer();
                form->btnOk->click();
                // A refused value is recorded as a failure and the editor cancelled, so the Enter
                // that opened it can return and the remaining values are still tried.
                if (form->isVisible()) { // refused: the test goes on
                    ADD_FAILURE() << "the editor stayed open";
                    form->btnCancel->click();
                }
            });
            pressEnter(w->grObjectParams);
            if (chosen.isEmpty())
                continue;
            // Both lists get entries of the form caption=value in the same order, one with the
            // choice and one with what the grid shows afterwards.
            expected << caption + u'=' + chosen;
            const int after = focusParam(*w, caption);
            ASSERT_GE(after, 0);
            stored << caption + u'=' + w->grObjectParams->item(after, 1)->text();
        }
    }
    // Joined into one text each, so that a failure shows the differing captions line by line.
    EXPECT_EQ(stored.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << tabs.join(u'|').toStdString();
    // Guards against the selection above passing over these parameters: each must have been stored
    // exactly once over all tabs.
    for (const char* caption : {"Пол", "Группа здоровья", "Гражданство", "Классный руководитель"})
        EXPECT_TRUE(stored.filter(QString::fromUtf8(caption) + u'=').size() == 1) << caption;
    EXPECT_TRUE(prompts.messageTexts().isEmpty()) << prompts.messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
