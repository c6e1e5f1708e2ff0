// Two users at one value of the object browser: another program's write of
// the same row in flight while the user stores, and another user's change
// stored since the editor opened. The user's value is never lost.

#include "HostOnDemoSchool.h"
#include "FilteredListSteps.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/lists/filters/FilterFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnit.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

const QString kSurname = QStringLiteral("Фамилия");

// Another program on the same database: an attachment of its own.
struct OtherProgram
{
    std::unique_ptr<fb::Database> db;
    explicit OtherProgram(const fb::Database& same) : db(same.cloneUnconnected()) { db->connect(); }
    void exec(const QString& sql)
    {
        fb::Transaction tr(*db);
        tr.start();
        tr.execute(sql);
        tr.commit();
    }
    QString surname(qint64 pupil = kPupil1)
    {
        fb::Transaction tr(*db);
        tr.start();
        return tr.queryValue(QStringLiteral("SELECT VAL FROM VALS WHERE PARAM_ID = 55 AND OBJ_ID = %1 AND IS_DEL = 0")
                                 .arg(pupil))
            .toString();
    }
};

QString shownSurname(velmor::TMDIChildForm& w)
{
    const int row = hosttest::focusParam(w, kSurname);
    return row < 0 ? QString() : w.grObjectParams->item(row, 1)->text();
}

// The user's keys: the whole value replaced by the text.
void typeOver(const QString& text)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    // Cyrillic letters carry their text; Qt's key names are ASCII only.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

QLineEdit* valueEdit(QWidget* modal)
{
    return modal->findChild<QLineEdit*>(QStringLiteral("edListVal"));
}

} // namespace

// The row held by another program's uncommitted write: OK waits out the
// lock time-out, says in Russian what was not stored and why, and keeps
// the editor open with the new surname; released, the second OK stores it.
TEST_F(HostOnDemoSchool, AConflictIsSaidInRussianAndTheEditorKeepsTheValueForTheRetry)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::ScriptedPrompts prompts;
    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Основные сведения"));
    OtherProgram other(program->Host().Connector().dbBase);
    const QString before = other.surname();
    ASSERT_EQ(shownSurname(*w), before);

    fb::Transaction holder(*other.db);
    holder.start();
    holder.execute(QStringLiteral("UPDATE VALS SET USER_ID = USER_ID WHERE PARAM_ID = 55 AND OBJ_ID = %1").arg(kPupil1));

    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Значение «Фамилия» не сохранено. Другой пользователь "
                                                              "сейчас изменяет эти же данные. Повторите попытку "
                                                              "через несколько секунд."));
    bool keptOpen = false;
    QString kept;
    onNextModal([&](QWidget* modal) {
        typeOver(QStringLiteral("Новикова"));
        modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        keptOpen = modal->isVisible();
        kept = valueEdit(modal) ? valueEdit(modal)->text() : QString();
        holder.rollback(); // the other program lets the row go
        if (keptOpen)
            modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        if (modal->isVisible())
            modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    hosttest::focusParam(*w, kSurname);
    hosttest::pressEnter(w->grObjectParams);

    ASSERT_EQ(prompts.messageTexts().size(), 1);
    // the engine's lines stay in the box's details
    EXPECT_FALSE(prompts.messageTexts()[0].contains(QStringLiteral("Сообщение сервера")));
    EXPECT_FALSE(prompts.shown()[0].message.details.isEmpty());
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(kept, QStringLiteral("Новикова"));
    EXPECT_EQ(other.surname(), QStringLiteral("Новикова"));
    EXPECT_EQ(shownSurname(*w), QStringLiteral("Новикова"));
}

// Another user stored a surname after this window read it: the store asks
// before replacing it. No keeps the other user's value and shows it; yes
// replaces it.
TEST_F(HostOnDemoSchool, AValueAnotherUserChangedIsReplacedOnlyWhenTheUserSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::ScriptedPrompts prompts;
    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Основные сведения"));
    OtherProgram other(program->Host().Connector().dbBase);

    const struct
    {
        os::ModalResult answer;
        const char* othersValue;
        const char* stays;
    } cases[] = {
        {os::ModalResult::No, "Другова", "Другова"},
        {os::ModalResult::Yes, "Третьякова", "Новикова"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.othersValue);
        const QString othersValue = QString::fromUtf8(c.othersValue);
        other.exec(QStringLiteral("UPDATE VALS SET VAL = '%1' WHERE PARAM_ID = 55 AND OBJ_ID = %2")
                       .arg(othersValue)
                       .arg(kPupil1));
        prompts.answerMessage(c.answer, QStringLiteral("Значение изменил другой пользователь: «%1». Заменить его?")
                                            .arg(othersValue));
        onNextModal([&](QWidget* modal) {
            typeOver(QStringLiteral("Новикова"));
            modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            if (modal->isVisible())
                modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        hosttest::focusParam(*w, kSurname);
        hosttest::pressEnter(w->grObjectParams);
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(other.surname(), QString::fromUtf8(c.stays));
        EXPECT_EQ(shownSurname(*w), QString::fromUtf8(c.stays));
    }

    // The same value from both users replaces nothing: no question.
    other.exec(QStringLiteral("UPDATE VALS SET VAL = 'Петрова' WHERE PARAM_ID = 55 AND OBJ_ID = %1").arg(kPupil1));
    onNextModal([&](QWidget* modal) {
        typeOver(QStringLiteral("Петрова"));
        modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    hosttest::focusParam(*w, kSurname);
    hosttest::pressEnter(w->grObjectParams);
    EXPECT_EQ(other.surname(), QStringLiteral("Петрова"));
    EXPECT_EQ(prompts.messageTexts().size(), 2);
}

// The filtered list stores a cell's value while its editor is up, as the
// object window does: a row another program holds keeps the editor open
// with the typed surname for the retry; another user's surname stored since
// the list was read is replaced only on «Да», and after «Нет» the cell
// shows it.
TEST_F(HostOnDemoSchool, TheFilteredListKeepsTheTypedValueOnAConflictAndAsksBeforeReplacing)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::storeCurrentFilter(*w->Module(), {});
    hosttest::focusObject(*w, {kSchool}, {});
    testsupport::ScriptedPrompts prompts;
    OtherProgram other(program->Host().Connector().dbBase);

    qint64 pupil = 0;
    bool keptOpen = false;
    QString kept, afterConflict, storedAfterConflict, afterNo;
    hosttest::ModalAnswers answers;
    answers.onList = [&](velmor::TObjectFilterForm& shownList) {
        velmor::TObjectFilterForm* list = &shownList;
        list->miEditRegime->trigger();
        const velmor::TBandedGridModel& model = *list->grFilteredObjectsList->Model();
        int row = -1;
        for (int r = 0; r < model.RecordCount(); ++r)
            if (model.Value(r, velmor::kFirstFieldItem).toString() == QStringLiteral("Абрамов"))
                row = r;
        ASSERT_GE(row, 0);
        list->FocusCell(row, 0);
        pupil = list->FocusedCell()->Cell->GetValue(QStringLiteral("OBJ_ID")).toLongLong();
        const auto shown = [&] { return model.Value(row, velmor::kFirstFieldItem).toString(); };
        const auto pressEnter = [&] { QTest::keyClick(list->grFilteredObjectsList->View(), Qt::Key_Return); };

        fb::Transaction holder(*other.db);
        holder.start();
        holder.execute(
            QStringLiteral("UPDATE VALS SET USER_ID = USER_ID WHERE PARAM_ID = 55 AND OBJ_ID = %1").arg(pupil));
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не сохранено. Другой пользователь"));
        onNextModal([&](QWidget* editor) {
            typeOver(QStringLiteral("Абрамович"));
            editor->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            keptOpen = editor->isVisible();
            kept = valueEdit(editor) ? valueEdit(editor)->text() : QString();
            holder.rollback();
            if (keptOpen)
                editor->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            if (editor->isVisible())
                editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        pressEnter();
        afterConflict = shown();
        storedAfterConflict = other.surname(pupil);

        other.exec(QStringLiteral("UPDATE VALS SET VAL = 'Другов' WHERE PARAM_ID = 55 AND OBJ_ID = %1").arg(pupil));
        prompts.answerMessage(os::ModalResult::No,
                              QStringLiteral("Значение изменил другой пользователь: «Другов». Заменить его?"));
        onNextModal([&](QWidget* editor) {
            typeOver(QStringLiteral("Абрамов-Новый"));
            editor->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
            if (editor->isVisible())
                editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        pressEnter();
        afterNo = shown();
        list->btnClose->click();
    };
    w->actNewFind->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.listShown; }, 30000));

    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(kept, QStringLiteral("Абрамович"));
    EXPECT_EQ(storedAfterConflict, QStringLiteral("Абрамович"));
    EXPECT_EQ(afterConflict, QStringLiteral("Абрамович"));
    EXPECT_EQ(other.surname(pupil), QStringLiteral("Другов"));
    EXPECT_EQ(afterNo, QStringLiteral("Другов"));
    EXPECT_TRUE(prompts.allAnswered());
}

// Another user changed the surname and the birth date since the window read
// them; this user edits the birth date and keeps the other's («Нет»): the
// tree and the path show the name the other user stored, not the old one.
TEST_F(HostOnDemoSchool, AfterNoTheTreeAndThePathShowTheNameAnotherUserStored)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    testsupport::ScriptedPrompts prompts;
    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Основные сведения"));
    OtherProgram other(program->Host().Connector().dbBase);
    other.exec(QStringLiteral("UPDATE VALS SET VAL = 'Другова' WHERE PARAM_ID = 55 AND OBJ_ID = %1").arg(kPupil1));
    other.exec(QStringLiteral("UPDATE VALD SET VAL = '2014-02-03' WHERE PARAM_ID = 89 AND OBJ_ID = %1").arg(kPupil1));
    prompts.answerMessage(os::ModalResult::No, QStringLiteral("Значение изменил другой пользователь"));
    onNextModal([&](QWidget* modal) {
        typeOver(QStringLiteral("01.09.2013"));
        modal->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        if (modal->isVisible())
            modal->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    hosttest::focusParam(*w, QStringLiteral("Дата рождения"));
    hosttest::pressEnter(w->grObjectParams);
    EXPECT_TRUE(prompts.allAnswered());
    ASSERT_NE(w->FocusedNode(), nullptr);
    EXPECT_TRUE(w->FocusedNode()->Text.startsWith(QStringLiteral("Другова"))) << w->FocusedNode()->Text.toStdString();
    const velmor::TStatusPanel* path = program->MainWindow().StatusBar()->Panel(0);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->Text().contains(QStringLiteral("Другова"))) << path->Text().toStdString();
}
