// A pupil of the demo class takes the demo's control test through Tarnel's
// own windows, offscreen, on the database the set-up program makes: the
// pupil choice with the password, the test choice and the run window, where
// every kind is answered, some wrongly, and the run is finished and stored.
//
// With DEMO_SCREENSHOT set to a file name, the finished run window is saved
// there (the README's picture: scripts/demo-screenshot).

#include "DemoFixture.h"
#include "tools/demo-setup/DemoCourse.h"
#include "tools/demo-setup/DemoSetup.h"

#include "testing/client/run/RunTest.h"
#include "testing/client/startup/SelTest.h"
#include "testing/client/startup/SelUser.h"
#include "testing/client/startup/TarnelStartup.h"
#include "testing/client/tests/ModalScript.h"
#include "testing/client/tests/RunAnswers.h"
#include "testing/client/tests/ScratchRegistry.h"

#include "common/mFuncs.h"
#include "testing/db/Global.h"
#include "testsupport/ScriptedPrompts.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace demotest;
using os::ModalResult;

namespace {

struct Halted
{
};

// The frame of the question with this name.
template <class T>
T* frameOf(TRunTestForm& Form, const QString& Name)
{
    for (TQuestSlot* slot : Form.Slots) {
        if (slot->Question->Name != Name)
            continue;
        // Scrolled into view as the pupil does before answering.
        Form.ShowSlot(slot);
        return dynamic_cast<T*>(slot->Frame.data());
    }
    ADD_FAILURE() << "no frame of " << Name.toStdString();
    return nullptr;
}

// The control test answered through the widgets: the gases, the boiling
// (by its synonym), the ordering and the matching right; the picture and
// the formula wrong; the composite along its first branch with the last
// sub-question wrong.
void answerControlTest(TRunTestForm& Form)
{
    tick(frameOf<TfQuestA>(Form, QStringLiteral("Газы")), democourse::GasesAnswer);
    tick(frameOf<TfQuestA>(Form, QStringLiteral("Рисунок")), QStringLiteral("1"));
    typeText(frameOf<TfQuestB>(Form, QStringLiteral("Кипение")), QStringLiteral("закипание"));
    auto* m = frameOf<TfQuestM>(Form, QStringLiteral("По порядку"));
    typePlaces(m, RestoreAnswerM(QStringLiteral("1,2,3,4"), m->VariantOrder, m->Question->VariantCount));
    typeFormula(frameOf<TfQuestF>(Form, QStringLiteral("Формула скорости"))->AnswerEdit, QStringLiteral("t"));
    auto* s = frameOf<TfQuestS>(Form, QStringLiteral("Формулы веществ"));
    typePlaces(s, RestoreAnswerS(democourse::MatchingAnswer, s->VariantOrder, s->RelationOrder,
                                 s->Question->VariantCount, MatchingPairs(s->Question->CorrectAnswer)));
    // Buttons: the fork's parent, its two alternatives, the plain sub-question.
    auto* c = frameOf<TfQuestC>(Form, QStringLiteral("Капля"));
    ASSERT_EQ(c->Buttons.size(), 4);
    ModalScript<TRunQuestionForm> dialogs;
    dialogs.then(answerDialog([](TfQuest* q) { tick(q, QStringLiteral("1")); }))
        .then(answerDialog([](TfQuest* q) { typeText(q, QStringLiteral("испарение")); }))
        .then(answerDialog([](TfQuest* q) { typeText(q, QStringLiteral("снег")); }));
    QTest::mouseClick(c->Buttons[0], Qt::LeftButton);
    EXPECT_TRUE(c->Buttons[1]->isEnabled());
    EXPECT_FALSE(c->Buttons[2]->isEnabled());
    QTest::mouseClick(c->Buttons[1], Qt::LeftButton);
    QTest::mouseClick(c->Buttons[3], Qt::LeftButton);
}

} // namespace

TEST(DemoRun, PupilTakesTheControlTestAndTheRunIsStored)
{
    QTemporaryDir dir;
    QString errors;
    ASSERT_EQ(RunSetup(dir.path(), QStringLiteral(SQL_DIR), &errors), 0) << errors.toStdString();
    const QString db = dir.filePath(demosetup::DatabaseName);

    ScratchRegistry registry;
    ScopedCmdLineParams switches({QStringLiteral("/DBName=") + db, QStringLiteral("/OneTest")});
    SetFreeDataHandler([] { throw Halted{}; });
    ExecuteTestStep = ExecuteTest;

    testsupport::ScriptedPrompts prompts;
    prompts.answerPassword(QStringLiteral("kedr"))
        .answerMessage(ModalResult::OK, QStringLiteral("Время выполнения теста ограничено."))
        .answerMessage(ModalResult::Yes, QStringLiteral("Завершить выполнение и сохранить результат?"))
        .answerMessage(ModalResult::OK, QStringLiteral("Набрано баллов"));

    ModalScript<TSelUserForm> pupils;
    pupils.then([](TSelUserForm& f) {
        const auto found = f.lvPupils->findItems(QStringLiteral("Морозов Илья"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        f.lvPupils->setCurrentItem(found.first());
        f.bOK->click();
    });
    ModalScript<TSelTestForm> tests;
    tests.then([](TSelTestForm& f) {
        EXPECT_EQ(f.cbBase->currentText(), democourse::CourseName);
        f.cbTestSet->setCurrentIndex(f.cbTestSet->findText(QStringLiteral("Тесты по курсу")));
        const QModelIndex first = f.gTests->model()->index(0, 0);
        EXPECT_EQ(first.data().toString(), democourse::ControlTestName);
        f.gTests->selectRow(0);
        f.bOK->click();
    });
    ModalScript<TRunTestForm> runs;
    bool ran = false;
    runs.then([&](TRunTestForm& form) {
        ran = true;
        answerControlTest(form);
        EXPECT_EQ(form.ListUnanswered(), QString());
        QTest::mouseClick(form.bAccept, Qt::LeftButton);
        EXPECT_TRUE(form.Finished);
        EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - результат: 9 из 15")))
            << form.windowTitle().toStdString();
        const QString shot = qEnvironmentVariable("DEMO_SCREENSHOT");
        if (!shot.isEmpty()) {
            form.resize(900, 700);
            form.sb1->verticalScrollBar()->setValue(0);
            EXPECT_TRUE(form.grab().save(shot));
        }
        form.close();
    });

    TTarnel tarnel;
    TarnelStartup(tarnel);
    ExecuteTestStep = nullptr;
    SetFreeDataHandler({});
    ASSERT_TRUE(ran);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Набрано баллов: 9\rМаксимум баллов: 15\r\rОтметка: 3"));

    auto q = [&](const char* sql) { return Rows(db, QString::fromUtf8(sql)); };
    // The attempt: pupil, test, questions, right ones, and the scale's mark
    // for 9 of 15 points (60 %).
    EXPECT_EQ(q("SELECT P.UName, T.TName, I.TIQAll, I.TIQRight, I.TIMark FROM TestInfo I "
                "JOIN ScBoyDic P ON P.ScBoyCode = I.TIUserID JOIN Tests T ON T.TID = I.TITestID"),
              QStringList{"Морозов Илья|Контрольная работа|7|4|3"});
    EXPECT_EQ(q("SELECT MAX(M.Mark) FROM MarkPercents M JOIN jx_Scale S ON S.ScaleID = M.ScaleID "
                "WHERE S.ScaleName = 'Пятибалльная' AND M.Percent <= 60"),
              QStringList{"3"});
    // One answer row per question of the run, sub-questions included.
    EXPECT_EQ(q("SELECT Q.Name, R.Answer, R.SuccessPercent FROM jx_Result R JOIN jx_Question Q ON Q.QID = R.QuestionID "
                "ORDER BY R.QuestionID DESC"),
              (QStringList{"Газы|1,3|100.00", "Рисунок|1|0.00", "Кипение|закипание|100.00",
                           "По порядку|1,2,3,4|100.00", "Формула скорости|v = \x01\x16\x02t\x02\x16t\x16\x01|0.00",
                           "Формулы веществ|1,2,3|100.00", "Капля|?|50.00", "Куда упала капля|1|100.00",
                           "Испарение|испарение|100.00", "Замерзание||0.00", "Лёд|снег|0.00"}));
    // The element results of the attempt and of the pupil: water has 5 of
    // its 8 points (picture 0 of 1, boiling 1, ordering 2, composite 2 of 4),
    // air all 4, speed none of 3.
    const QStringList elements{"Вода и её состояния|62", "Воздух|100", "Скорость|0"};
    EXPECT_EQ(q("SELECT Z.ZName, R.TRPercent FROM TestResult R JOIN ZunDict Z ON Z.ZID = R.TRZunID ORDER BY 1"),
              elements);
    EXPECT_EQ(q("SELECT Z.ZName, R.ZRPercent FROM ZunResult R JOIN ZunDict Z ON Z.ZID = R.ZRZunID ORDER BY 1"),
              elements);
}
