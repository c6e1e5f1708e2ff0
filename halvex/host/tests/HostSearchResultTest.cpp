// The search results and the data verifier on a copy of the demo school:
// "ПОИСК" of the search definition shows the production result window with
// the objects the chain and its conditions find, a go-to focuses the row's
// pupil; the school's button "Верификатор обучающихся" opens the verifier,
// "Обновить" lists the demo's rows and a go-to focuses the row's object.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/ObjectParamEditorFormUnit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/search/SearchDataFormUnit.h"
#include "halvex/lists/search/SearchFieldsFormUnit.h"
#include "halvex/lists/search/VerifyFormUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using hosttest::column;
using hosttest::focusedCaption;
using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

namespace {

// Calls the action once with the first visible and enabled modal window of
// the class, polling.
template <class T> struct OnModal
{
    std::function<void(T&)> action;
    // Turns true just before the action runs; the tests wait on it, and it stays false if no
    // window of the class came up.
    bool done = false;
    // Owned by the struct, so polling ends when the struct goes out of scope and the captured this
    // is not used after that.
    QTimer timer;

    explicit OnModal(std::function<void(T&)> a) : action(std::move(a))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast gives null both when no modal window is open and when another class is on
            // top, so such a tick just passes and the next one looks again.
            auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || !w->isEnabled() || done)
                return;
            // Marked and stopped before the action, because a click inside it may run events of
            // its own, and a tick arriving then must not call the action a second time.
            done = true;
            timer.stop();
            action(*w);
        });
        // Polling starts on construction, so the object has to exist before the trigger or click
        // that opens the window, as that call may block until the window closes.
        timer.start();
    }
};

// Appends the offered type of the id to the definition's chain as the
// window's "add" does; the type's position in the chain.
int addType(velmor::TSearchFieldsForm& form, int typeId)
{
    // The position in OfferedTypes is used as the combo box index, which relies on both having the
    // same order.
    const int offered = form.Definition().OfferedTypes().IndexOfValue(QStringLiteral("TYPE_ID"), typeId);
    EXPECT_GE(offered, 0) << "type " << typeId << " not offered";
    form.cbSearchObjectType->setCurrentIndex(offered);
    form.btnSearchObjectAddClick();
    // The new type is the last row, so its position is the count less one: on an empty chain, two
    // calls return 0 and then 1.
    return form.Definition().TypeRows().GetCount() - 1;
}

// The field row of the parameter under the chain's type.
int fieldOf(const velmor::TSearchDefinition& d, int typePos, int paramId)
{
    // FieldsOf gives row numbers into FieldRows, not parameter ids, so each row's PARAM_ID is read
    // to find the match. Only the fields of the given chain position are looked at.
    for (const int f : d.FieldsOf(typePos))
        if (d.FieldRows().GetItem(f)->GetValue(QStringLiteral("PARAM_ID")).toInt() == paramId)
            return f;
    ADD_FAILURE() << "no field " << paramId;
    return -1;
}

// In the fields window: every pupil below his class, the classes' names and
// the pupils' surnames ticked; the pupils' place among the types.
int tickClassesAndPupils(velmor::TSearchFieldsForm& form)
{
    // The order counts: the class goes into the chain first and the pupil below it. The tests then
    // read the class name from the first data column and the surname from the second.
    const int classes = addType(form, 8);
    const int pupils = addType(form, 10);
    velmor::TSearchDefinition& d = form.Definition();
    d.SetTicked(fieldOf(d, classes, 48), true);
    d.SetTicked(fieldOf(d, pupils, 55), true);
    return pupils;
}

// The same, the search started.
void searchClassesAndPupils(QWidget* modal)
{
    auto* form = dynamic_cast<velmor::TSearchFieldsForm*>(modal);
    ASSERT_NE(form, nullptr);
    tickClassesAndPupils(*form);
    form->btnSearchStartClick();
}

// The rows of the result as "class surname" texts, top to bottom.
QStringList shownRows(const velmor::TSearchDataForm& list)
{
    const velmor::TBandedGridModel& model = *list.grSearchData->Model();
    const QStringList classes = column(model, velmor::kFirstDataItem);
    const QStringList surnames = column(model, velmor::kFirstDataItem + 1);
    QStringList rows;
    // The two columns are paired by row number, giving texts such as "5А Соколова"; this needs
    // both to have one entry for each row.
    for (int r = 0; r < surnames.size(); ++r)
        rows.append(classes.at(r) + u' ' + surnames.at(r));
    return rows;
}

} // namespace

// The result window is read and left through its go-to, then opened again to show that the rows
// were kept. Everything needed from a window is copied out inside its handler, as the checks run
// after it has been left.
TEST_F(HostOnDemoSchool, TheSearchShowsTheDemoRowsInTwoBandsAndGoesToAPupil)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});

    // Every pupil below his class: the classes' names and the pupils'
    // surnames.
    onNextModal(searchClassesAndPupils);
    QStringList bands, classes, surnames;
    QString found, windowClass;
    // Both handlers are armed before the trigger. This one passes over the definition window by
    // its class and acts only when the result window is up.
    OnModal<velmor::TSearchDataForm> results([&](velmor::TSearchDataForm& list) {
        windowClass = QString::fromLatin1(list.metaObject()->className());
        const velmor::TBandedGridModel& model = *list.grSearchData->Model();
        for (const velmor::TGridBand& band : model.Bands().Bands)
            bands.append(band.Caption);
        classes = column(model, velmor::kFirstDataItem);
        surnames = column(model, velmor::kFirstDataItem + 1);
        found = list.lciSearchData->text();
        // The index in the column is a displayed row, which RecordAt turns into the record
        // FocusRecord expects. If the surname is missing the index is -1, the focus is left as it
        // was, and the assertion on sokolova reports it.
        const int row = int(surnames.indexOf(QStringLiteral("Соколова")));
        if (row >= 0)
            list.grSearchData->View()->FocusRecord(model.RecordAt(row));
        list.btnGoTo->click();
    });
    w->actNewSearch->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.done; }, 30000));
    EXPECT_EQ(windowClass, QStringLiteral("velmor::TSearchDataForm"));
    // The list starts with a band without a caption, followed by one band for each type in the
    // chain.
    EXPECT_EQ(bands, (QStringList{QString(), QStringLiteral("Класс"), QStringLiteral("Учащийся")}));
    EXPECT_GE(surnames.size(), 30);
    EXPECT_EQ(classes.count(QStringLiteral("7А")), 4) << "the pupils of the class inside the class group";
    EXPECT_FALSE(classes.contains(QStringLiteral("7 классы"))) << "a class without pupils has no row";
    // The number in the label has to equal the rows displayed: with 30 rows the text starts
    // "Найдено: 30  |  Время поиска ".
    EXPECT_TRUE(
        found.startsWith(QStringLiteral("Найдено: %1  |  Время поиска ").arg(surnames.size())))
        << found.toStdString();
    const int sokolova = int(surnames.indexOf(QStringLiteral("Соколова")));
    ASSERT_GE(sokolova, 0);
    EXPECT_EQ(classes.at(sokolova), QStringLiteral("5А"))
        << "the class repeats on its pupils' rows";
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(focusedCaption(*w).startsWith(QStringLiteral("Соколова")))
        << focusedCaption(*w).toStdString();

    // "Вернуться к списку": the same rows, no new search.
    ASSERT_TRUE(w->actShowSearch->isEnabled());
    QStringList again;
    OnModal<velmor::TSearchDataForm> back([&](velmor::TSearchDataForm& list) {
        again = column(*list.grSearchData->Model(), velmor::kFirstDataItem + 1);
        list.btnClose->click();
    });
    w->actShowSearch->trigger();
    // Checked without waiting, unlike the first search: the window must have been shown and served
    // within trigger() itself.
    EXPECT_TRUE(back.done);
    // Compares the order of the rows as well as their content.
    EXPECT_EQ(again, surnames);
}

// The conditions are entered through the same value editors a user gets, nested inside the
// definition window's handler: each typeInto arms a handler for the editor that the next
// EditConditionValue opens.
TEST_F(HostOnDemoSchool, TheSearchListsThePupilsItsTwoConditionsSelect)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});

    // Pupils born from 2014 on whose surname ends in "ова", each with the
    // class above; the values typed into the value editors.
    const auto typeInto = [](const char* editorClass, auto typeText) {
        // Captured by value, since the handler runs only after typeInto has returned.
        hosttest::whenModal([editorClass, typeText](QWidget* modal) {
            auto* editor = dynamic_cast<velmor::TObjectParamEditorForm*>(modal);
            // The exact class name is compared too, so a date editor opened where the list editor
            // belongs is caught. The wrong window is closed so that the call which opened it can
            // return.
            if (!editor || QLatin1String(modal->metaObject()->className()) != QLatin1String(editorClass)) {
                ADD_FAILURE() << modal->metaObject()->className() << " instead of " << editorClass;
                modal->close();
                return;
            }
            typeText(*editor);
            // OK comes on with the editor's next look at the value.
            EXPECT_TRUE(QTest::qWaitFor([editor] { return editor->btnOk->isEnabled(); }, 5000));
            editor->btnOk->click();
        });
    };
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TSearchFieldsForm*>(modal);
        ASSERT_NE(form, nullptr);
        const int pupils = tickClassesAndPupils(*form);
        velmor::TSearchDefinition& d = form->Definition();
        // The birth date is ticked as the third field, after class name and surname, so it is read
        // from kFirstDataItem + 2.
        d.SetTicked(fieldOf(d, pupils, 89), true);

        // A condition takes the type's position in the chain and the field's row number.
        // Conditions are then addressed by the order of adding, 0 for the date and 1 for the mask.
        d.AddCondition(pupils, fieldOf(d, pupils, 89));
        d.ChooseOperator(0, QStringLiteral(">="));
        typeInto("velmor::TEditDateTimeFormEdit", [](QWidget& editor) {
            auto* date = editor.findChild<velmor::NullableDateEdit*>(QStringLiteral("DateEdit"));
            ASSERT_NE(date, nullptr);
            date->setDate(QDate(2014, 1, 1));
        });
        // A result of 1 means the value was accepted. Otherwise the definition is cancelled,
        // because an open window would keep the trigger from returning.
        if (d.EditConditionValue(0) != 1) {
            ADD_FAILURE() << "the date was not taken";
            form->btnSearchCancelClick();
            return;
        }

        d.AddCondition(pupils, fieldOf(d, pupils, 55));
        d.ChooseOperator(1, QStringLiteral("по маске"));
        typeInto("velmor::TEditListForm", [](QWidget& editor) {
            auto* text = editor.findChild<QLineEdit*>(QStringLiteral("edListVal"));
            ASSERT_NE(text, nullptr);
            text->clear();
            text->insert(QStringLiteral("*ова"));
        });
        if (d.EditConditionValue(1) != 1) {
            ADD_FAILURE() << "the mask was not taken";
            form->btnSearchCancelClick();
            return;
        }
        form->btnSearchStartClick();
    });
    QStringList rows, birthdays;
    QString found;
    OnModal<velmor::TSearchDataForm> results([&](velmor::TSearchDataForm& list) {
        rows = shownRows(list);
        birthdays = column(*list.grSearchData->Model(), velmor::kFirstDataItem + 2);
        found = list.lciSearchData->text();
        list.btnClose->click();
    });
    w->actNewSearch->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.done; }, 30000));
    // Both conditions must hold for a row, and the order is compared too: here the rows run by
    // class, from 1А to 5Б.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1А Егорова"), QStringLiteral("1Б Павлова"),
                                 QStringLiteral("5А Соколова"), QStringLiteral("5Б Щербакова")}));
    EXPECT_EQ(birthdays.size(), 4);
    // The first ten characters are the "dd.MM.yyyy" part, so a time after it would not matter. A
    // text that does not parse gives an invalid date with year 0, which fails the check.
    for (const QString& birthday : birthdays)
        EXPECT_GE(QDate::fromString(birthday.left(10), QStringLiteral("dd.MM.yyyy")).year(), 2014)
            << birthday.toStdString();
    EXPECT_TRUE(found.startsWith(QStringLiteral("Найдено: 4  |  "))) << found.toStdString();
}

TEST_F(HostOnDemoSchool, TheSchoolsPupilVerifierListsTheDemoRowsAndGoesToOne)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});
    QToolButton* button = nullptr;
    QStringList captions;
    // A button without text is known by its tooltip, and line breaks in a caption become spaces so
    // that it can be compared with the one-line names.
    for (QToolButton* b : w->CustomButtons()) {
        const QString caption =
            (b->text().isEmpty() ? b->toolTip() : b->text()).replace(u'\n', u' ');
        captions.append(caption);
        if (caption == QStringLiteral("Верификатор обучающихся"))
            button = b;
    }
    for (const char* verifierCaption :
         {"Верификатор предметов", "Верификатор зданий", "Верификатор должностей",
          "Верификатор документов", "Верификатор классов", "Верификатор обучающихся",
          "Верификатор сотрудников"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(verifierCaption))) << verifierCaption;
    ASSERT_NE(button, nullptr) << captions.join(", ").toStdString();

    QString caption;
    QStringList before, errors;
    OnModal<velmor::TVerifyForm> verifier([&](velmor::TVerifyForm& form) {
        caption = form.windowTitle();
        // Column 2 holds the error text. It is read before the refresh to show that opening the
        // window alone lists nothing.
        before = column(*form.grVerify->model(), 2);
        form.btnRefresh->click();
        // Read straight after the click, so the refresh must have filled the grid by the time
        // click() returns.
        errors = column(*form.grVerify->model(), 2);
        const int row =
            int(errors.indexOf(QStringLiteral("Не указан документ, удостоверяющий личность")));
        // The first row with this error is made current, because the go-to works from the current
        // row; the focus check expects it to be Морозов.
        if (row >= 0)
            form.grVerify->setCurrentIndex(form.grVerify->model()->index(row, 0));
        form.btnGoTo->click();
    });
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return verifier.done; }, 10000));
    EXPECT_EQ(caption, QStringLiteral("Верификатор личных дел обучающихся"));
    EXPECT_TRUE(before.isEmpty()) << "showing runs nothing";
    EXPECT_EQ(errors.size(), 3);
    EXPECT_TRUE(focusedCaption(*w).startsWith(QStringLiteral("Морозов")))
        << focusedCaption(*w).toStdString();
}

// The class teacher's search from the school finds her class's pupils and
// no other class's: the school database evaluates it for her account.
TEST_F(HostOnDemoSchool, AClassTeachersSearchHoldsHerClass)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("kravchenko")));
    // startProgram takes the account's login, and the test then sets w itself from the first
    // window before using it.
    w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(w, nullptr);
    hosttest::focusObject(*w, {kSchool}, {});
    onNextModal(searchClassesAndPupils);
    QStringList classes, surnames;
    OnModal<velmor::TSearchDataForm> results([&](velmor::TSearchDataForm& list) {
        classes = column(*list.grSearchData->Model(), velmor::kFirstDataItem);
        surnames = column(*list.grSearchData->Model(), velmor::kFirstDataItem + 1);
        list.btnClose->click();
    });
    w->actNewSearch->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.done; }, 30000));
    EXPECT_TRUE(surnames.contains(QStringLiteral("Абрамов"))) << surnames.join(u'|').toStdString();
    // Equal counts mean that every row is of 1А. An empty result would satisfy this as well, so
    // the check for Абрамов is needed beside it.
    EXPECT_EQ(classes.count(QStringLiteral("1А")), classes.size()) << classes.join(u'|').toStdString();
}
