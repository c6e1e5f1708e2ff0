// Question frames of every kind on the course template: answering, the
// result's colours, locking and restoring, the keys of the one-digit edits,
// the toolbar, the sound buttons, and a composite answered through its
// sub-question dialog along each branch of its fork.

#include "testing/client/tests/ModalScript.h"
#include "testing/client/tests/RenderFixture.h"
#include "testing/client/tests/ScriptedRandom.h"
#include "testing/client/formula/AutoSizeEdit.h"
#include "testing/client/formula/FAnswerEdit.h"
#include "testing/client/formula/FAnswerSimpleEdit.h"
#include "testing/client/run/QuestFrames.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/run/RunQuestion.h"

#include "platform/os/SoundPlayer.h"
#include "testing/db/TestSqlHelpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rendertest;
using namespace smallcourse;

namespace {

// Takes the place of the sound player for as long as it lives, keeping what was played and
// counting the stops. The registration is global, so a test should have one at a time.
class RecordingPlayer : public os::SoundPlayer
{
public:
    RecordingPlayer()
    {
        os::setSoundPlayer(this);
        // StopSound() reaches the player through this handler, so those stops land in the same
        // counter as direct calls.
        SetStopSoundHandler([this] { stop(); });
    }
    ~RecordingPlayer() override
    {
        // Both registrations point at this object and have to be withdrawn before it is gone.
        os::setSoundPlayer(nullptr);
        SetStopSoundHandler({});
    }
    void play(const QByteArray& wav) override { played << wav; }
    void stop() override { ++stops; }

    QList<QByteArray> played;
    int stops = 0;
};

// Gives a test the fixed test's questions and a window to put frames in. Answers live in the
// TQuest objects, not in the frames, so several frames of one question in a test share and
// overwrite the same stored result.
class Frames : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        list = std::make_unique<TTestQuestList>(kTestFixed, 1);
        window.resize(800, 600);
    }
    void TearDown() override
    {
        // The frames go here, while the window and the question list still exist. FreeHelpers is
        // the counterpart of CreateHelpers in frame() and comes before the delete.
        for (TfQuest* f : frames) {
            f->FreeHelpers();
            delete f;
        }
        frames.clear();
    }

    TQuest* quest(int QID) { return list->FindByQID(QID); }

    // Builds a frame in the order create, assign the question, create helpers, set up, and leaves
    // its deletion to TearDown. The result is null when the question's kind has another frame
    // class than T. Mode 1 leaves out the hint, solution and theory buttons that mode 2 shows.
    template <class T = TfQuest>
    T* frame(int QID, int Mode = 1)
    {
        TfQuest* f = CreateQuestionFrame(quest(QID), true, &window);
        EXPECT_NE(f, nullptr);
        frames << f;
        f->Question = quest(QID);
        f->CreateHelpers();
        f->Setup(question.get(), false, false, Mode);
        f->resize(780, f->height());
        return dynamic_cast<T*>(f);
    }

    // Labels draw with WindowText, the default; for line edits callers pass Text, or they would
    // read a colour the edit does not use for its content.
    static QColor textColour(QWidget* W, QPalette::ColorRole Role = QPalette::WindowText)
    {
        return W->palette().color(Role);
    }

    QWidget window;
    std::unique_ptr<TTestQuestList> list;
    QList<TfQuest*> frames;
};

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Types the same text into each editable part of the formula, skipping the fixed ones. The text is
// the whole answer only where one part is editable.
void typeFormula(TFAnswerEdit* Editor, const QString& Text)
{
    for (TFAnswerSimpleEdit* part : Editor->findChildren<TFAnswerSimpleEdit*>())
        if (!part->IsReadOnlyPart())
            QTest::keyClicks(part->Edit(), Text);
}

} // namespace

TEST_F(Frames, MultipleChoice)
{
    auto* f = frame<TfQuestA>(kQuestA);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lQuest->text(), QStringLiteral("Задание A1"));
    // The frame has nine boxes whatever the question, and the first four serve its variants.
    // isVisibleTo is used because the window is never shown here, so isVisible would be false for
    // them too.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f->cb[i]->isVisibleTo(f), i < 4) << i;
    EXPECT_FALSE(f->HasAnswer());
    f->cb[0]->setChecked(true);
    f->cb[2]->setChecked(true);
    EXPECT_TRUE(f->HasAnswer());
    f->ShowResult(true);
    // The answer is stored by one-based places: boxes 0 and 2 become "1,3".
    EXPECT_EQ(quest(kQuestA)->UserAnswer, QStringLiteral("1,3"));
    EXPECT_TRUE(quest(kQuestA)->Correct);
    EXPECT_EQ(textColour(f->l[0]), kGreen);
    EXPECT_EQ(textColour(f->l[2]), kGreen);
    EXPECT_EQ(textColour(f->lQuest), kGreen);
    EXPECT_FALSE(f->pAnswer->isEnabled()) << "locked";

    // A second frame restores the stored answer.
    auto* again = frame<TfQuestA>(kQuestA);
    // The new frame starts empty and takes "1,3" from the shared question.
    again->RestoreAnswer();
    EXPECT_TRUE(again->cb[0]->isChecked());
    EXPECT_FALSE(again->cb[1]->isChecked());
    EXPECT_TRUE(again->cb[2]->isChecked());
}

TEST_F(Frames, TextAnswerShownWrongShowsTheCorrectAnswer)
{
    auto* f = frame<TfQuestB>(kQuestB);
    EXPECT_TRUE(f->lAnswerHint->isVisibleTo(f));
    EXPECT_EQ(f->lAnswerHint->text(), QStringLiteral("одно слово"));
    EXPECT_EQ(f->lAnswerHint->width(), f->eAnswer->width());
    EXPECT_FALSE(f->HasAnswer());
    f->eAnswer->setText(QStringLiteral("путь"));
    EXPECT_TRUE(f->HasAnswer());
    f->ShowResult(true);
    EXPECT_FALSE(quest(kQuestB)->Correct);
    EXPECT_TRUE(f->eCorrectAnswer->isVisibleTo(f));
    EXPECT_TRUE(f->lCorrectAnswer->isVisibleTo(f));
    // This question accepts more than one word: the frame names this one as correct, yet another
    // is accepted further down.
    EXPECT_EQ(f->eCorrectAnswer->text(), QStringLiteral("скорость"));
    EXPECT_EQ(textColour(f->eAnswer, QPalette::Text), kRed);
    EXPECT_EQ(textColour(f->lQuest), kRed);

    auto* right = frame<TfQuestB>(kQuestB);
    // Scoring the same question again replaces the wrong result stored above, so Correct turns
    // from false to true.
    right->eAnswer->setText(QStringLiteral("быстрота"));
    right->ShowResult(true);
    EXPECT_TRUE(quest(kQuestB)->Correct);
    EXPECT_FALSE(right->eCorrectAnswer->isVisibleTo(right));
}

TEST_F(Frames, FormulaFullyRightKeepsTheCorrectPanelHidden)
{
    auto* f = frame<TfQuestF>(kQuestF);
    EXPECT_FALSE(f->HasAnswer());
    typeFormula(f->AnswerEdit, QStringLiteral("v"));
    EXPECT_TRUE(f->HasAnswer());
    f->ShowResult(true);
    EXPECT_TRUE(quest(kQuestF)->Correct);
    EXPECT_FALSE(f->pCorrAnswer->isVisibleTo(f));
    EXPECT_FALSE(f->AnswerEdit->isEnabled()) << "locked";

    auto* wrong = frame<TfQuestF>(kQuestF);
    // This wrong answer also replaces the right one in the question, and the restored frame below
    // depends on that.
    typeFormula(wrong->AnswerEdit, QStringLiteral("s"));
    wrong->ShowResult(true);
    EXPECT_FALSE(quest(kQuestF)->Correct);
    EXPECT_TRUE(wrong->pCorrAnswer->isVisibleTo(wrong));
    // The answer area has to reach down to the bottom of the panel that just appeared, or the
    // correct formula would be cut off.
    EXPECT_GE(wrong->AnswerHeight, wrong->pCorrAnswer->geometry().bottom());

    // Restoring the wrong answer shows the correct one again.
    auto* restored = frame<TfQuestF>(kQuestF);
    restored->RestoreAnswer();
    EXPECT_EQ(restored->AnswerEdit->GetFormulaString(), quest(kQuestF)->UserAnswer);
    EXPECT_TRUE(restored->pCorrAnswer->isVisibleTo(restored));
}

TEST_F(Frames, OrderingKeysAndResult)
{
    auto* f = frame<TfQuestM>(kQuestM);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f->e[i]->isVisibleTo(f), i < 3) << i;
    // A digit can stand in one edit at a time, and with three variants only 1 to 3 are accepted.
    // Typing 2 into the second edit therefore empties the first.
    QTest::keyClick(f->e[0], Qt::Key_2);
    QTest::keyClick(f->e[1], Qt::Key_2); // the 2 moves
    EXPECT_EQ(f->e[0]->text(), QString());
    EXPECT_EQ(f->e[1]->text(), QStringLiteral("2"));
    QTest::keyClick(f->e[0], Qt::Key_4); // above the number of variants
    QTest::keyClick(f->e[0], Qt::Key_A);
    EXPECT_EQ(f->e[0]->text(), QString());
    // The second edit held the only digit left, so clearing it leaves the question without an
    // answer.
    QTest::keyClick(f->e[1], Qt::Key_Backspace);
    EXPECT_FALSE(f->HasAnswer());
    // The keys leave 1, then 3, then 2: the third edit first gets 3, is cleared with Delete and
    // takes 2, which frees the 3 for the second edit.
    QTest::keyClick(f->e[0], Qt::Key_1);
    QTest::keyClick(f->e[2], Qt::Key_3);
    QTest::keyClick(f->e[2], Qt::Key_Delete);
    QTest::keyClick(f->e[2], Qt::Key_2);
    QTest::keyClick(f->e[1], Qt::Key_3);
    f->ShowResult(true);
    EXPECT_EQ(quest(kQuestM)->UserAnswer, QStringLiteral("1,3,2"));
    EXPECT_EQ(textColour(f->e[0], QPalette::Text), kGreen);
    // Each place is judged on its own: the 1 is right, while the 3 in second place is wrong and
    // the 2 that belongs there appears beside it.
    EXPECT_EQ(textColour(f->e[1], QPalette::Text), kRed);
    EXPECT_TRUE(f->ecor[1]->isVisibleTo(f));
    EXPECT_EQ(f->ecor[1]->text(), QStringLiteral("2"));

    auto* again = frame<TfQuestM>(kQuestM);
    again->RestoreAnswer();
    EXPECT_EQ(again->e[1]->text(), QStringLiteral("3"));
}

TEST_F(Frames, MatchingKeysAndResult)
{
    auto* f = frame<TfQuestS>(kQuestS);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f->e[i]->isVisibleTo(f), i < 3) << i; // 4 variants, 3 pairs
    // The limit is the number of variants, four, not the number of pairs, three. So 4 is accepted
    // although there is no fourth edit, and the rejected 5 leaves it standing.
    QTest::keyClick(f->e[0], Qt::Key_4); // the spare relation's place
    QTest::keyClick(f->e[0], Qt::Key_5); // above the number of variants
    EXPECT_EQ(f->e[0]->text(), QStringLiteral("4"));
    QTest::keyClick(f->e[1], Qt::Key_2);
    QTest::keyClick(f->e[2], Qt::Key_3);
    EXPECT_TRUE(f->HasAnswer());
    f->ShowResult(true);
    EXPECT_EQ(quest(kQuestS)->UserAnswer, QStringLiteral("4,2,3"));
    // The first pair should be 1, so the 4 turns red and the correction shows 1; the second pair's
    // 2 is right and stays green.
    EXPECT_EQ(textColour(f->e[0], QPalette::Text), kRed);
    EXPECT_EQ(f->ecor[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(textColour(f->e[1], QPalette::Text), kGreen);

    auto* again = frame<TfQuestS>(kQuestS);
    again->RestoreAnswer();
    EXPECT_EQ(again->e[0]->text(), QStringLiteral("4"));
    EXPECT_EQ(again->e[2]->text(), QStringLiteral("3"));
}

TEST_F(Frames, ToolbarFollowsTheModeAndTheQuestion)
{
    auto* control = frame(kQuestA, 1);
    // These are the actions' own visibility flags, which can be checked before the window is
    // shown, unlike those of the buttons.
    EXPECT_FALSE(control->aHint->isVisible());
    EXPECT_FALSE(control->aSolution->isVisible());
    EXPECT_FALSE(control->aZunTheory->isVisible());
    EXPECT_FALSE(control->aEdit->isVisible());
    EXPECT_TRUE(control->aHeader->isVisible());
    EXPECT_TRUE(control->aHeader->isEnabled());
    EXPECT_TRUE(control->aStartSound->isVisible());
    EXPECT_EQ(control->aHeader->text(), QStringLiteral("Заголовок"));

    auto* training = frame(kQuestA, 2);
    EXPECT_TRUE(training->aHint->isVisible());
    EXPECT_TRUE(training->aHint->isEnabled());
    EXPECT_TRUE(training->aSolution->isEnabled());
    EXPECT_TRUE(training->aZunTheory->isEnabled());

    // Every visible button stands on the bar: none falls into its overflow menu.
    window.show();
    for (TfQuest* f : {control, training}) {
        // The buttons get their final places only once the layout has run and the pending events
        // are handled; the geometry checks below need that.
        f->layout()->activate();
        QCoreApplication::processEvents();
        int visible = 0;
        for (QAction* a : f->tb1->actions()) {
            if (!a->isVisible())
                continue;
            ++visible;
            QWidget* button = f->tb1->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString();
            // A button's geometry is relative to the toolbar, so it is compared with the bar's own
            // rectangle.
            EXPECT_TRUE(f->tb1->rect().contains(button->geometry())) << a->objectName().toStdString();
        }
        EXPECT_EQ(visible, f == control ? 3 : 6); // header and sound; and hint, solution and theory
        // Qt gives the toolbar's overflow button this name. The button may exist without being
        // needed, so its visibility is checked, not its absence.
        for (const QToolButton* b : f->tb1->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(b->isVisible()) << "the overflow button";
    }

    // In training mode a question without a hint has the hint button disabled, while the header
    // and sound buttons are hidden altogether.
    auto* plain = frame(kQuestM, 2);
    EXPECT_FALSE(plain->aHint->isEnabled()) << "no hint text";
    EXPECT_FALSE(plain->aHeader->isVisible());
    EXPECT_FALSE(plain->aStartSound->isVisible());
}

TEST_F(Frames, SoundButtonsDriveThePlayer)
{
    RecordingPlayer player;
    auto* f = frame(kQuestA);
    f->aStartSound->trigger();
    ASSERT_EQ(player.played.size(), 1);
    // A WAV file begins with these four letters, so the player was given sound data in that
    // format.
    EXPECT_TRUE(player.played.first().startsWith("RIFF"));
    EXPECT_EQ(player.stops, 1) << "a sound playing before is stopped first";
    f->aStopSound->trigger();
    EXPECT_EQ(player.stops, 2);
    // The free function goes through the handler the player installed, not through the frame's
    // action.
    StopSound();
    EXPECT_EQ(player.stops, 3);
}

TEST_F(Frames, FactoryRefusals)
{
    // The reply is queued before the call, because the refusal shows a message that has to be
    // answered before the factory can return. The same composite is accepted when the second
    // argument is true, as in frame().
    prompts->answerMessage(os::ModalResult::OK, QStringLiteral("Составное задание не может входить в другое составное задание"));
    EXPECT_EQ(CreateQuestionFrame(quest(kQuestC), false, &window), nullptr);
    // A bare question outside the list is enough: the factory refuses it by its kind.
    TQuest odd;
    odd.Kind = QStringLiteral("Z");
    prompts->answerMessage(os::ModalResult::OK, QStringLiteral("Тип задания \"Z\" не поддерживается."));
    EXPECT_EQ(CreateQuestionFrame(&odd, true, &window), nullptr);
}

namespace {

// Answers the sub-question dialog: the kind's input, then OK.
std::function<void(TRunQuestionForm&)> answerDialog(std::function<void(TfQuest*)> Input)
{
    // The input is captured by value, since the returned function runs later, when the dialog
    // opens. OK has to be disabled before the input and enabled after it, and clicking it ends the
    // modal loop.
    return [Input](TRunQuestionForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Выполнение задания"));
        EXPECT_FALSE(form.bOk->isEnabled());
        Input(form.Frame);
        EXPECT_TRUE(form.bOk->isEnabled());
        QTest::mouseClick(form.bOk, Qt::LeftButton);
    };
}

// Places count from one, so place 2 is box 1. The cast is unchecked: the question must be multiple
// choice.
void tick(TfQuest* F, int Place)
{
    static_cast<TfQuestA*>(F)->cb[Place - 1]->setChecked(true);
}

// Also unchecked: the question must take a text answer.
void type(TfQuest* F, const QString& Text)
{
    static_cast<TfQuestB*>(F)->eAnswer->setText(Text);
}

// One flag per sub-question button, in the order of Buttons, so a test compares the whole row at
// once.
QList<bool> visible(const TfQuestC* F)
{
    QList<bool> v;
    for (QPushButton* b : F->Buttons)
        v << b->isVisibleTo(F);
    return v;
}

QList<bool> enabled(const TfQuestC* F)
{
    QList<bool> v;
    for (QPushButton* b : F->Buttons)
        v << b->isEnabled();
    return v;
}

} // namespace

TEST_F(Frames, CompositeAlongTheSecondBranch)
{
    auto* f = frame<TfQuestC>(kQuestC);
    // Sub-questions: the fork's parent, the plain one, alternatives 1 and 2.
    ASSERT_EQ(f->Buttons.size(), 4);
    // Until the fork's parent is answered, its button is the only one offered.
    EXPECT_EQ(visible(f), (QList<bool>{true, false, false, false}));
    EXPECT_FALSE(f->HasAnswer());

    // Has to exist before the dialog opens. With the places in another order, ticking the second
    // box could store a different answer and open the other branch.
    ScriptedRandom random({}, {0, 1, 0, 1}); // the parent's places in stored order
    {
        ModalScript<TRunQuestionForm> windows;
        // The script is prepared before the click, because the click does not return until the
        // dialog is closed. The block ends one script before the next dialog gets its own.
        windows.then(answerDialog([](TfQuest* q) { tick(q, 2); }));
        QTest::mouseClick(f->Buttons[0], Qt::LeftButton);
    }
    EXPECT_EQ(quest(kSubA)->UserAnswer, QStringLiteral("2"));
    EXPECT_EQ(visible(f), (QList<bool>{true, true, true, true}));
    // The parent is locked once answered. Answer 2 opens the second alternative, the last button;
    // the first alternative is shown but stays disabled, and the plain sub-question is open on
    // either branch.
    EXPECT_EQ(enabled(f), (QList<bool>{false, true, false, true}));
    {
        ModalScript<TRunQuestionForm> windows;
        windows.then(answerDialog([](TfQuest* q) { type(q, QStringLiteral("два")); }));
        // The open sub-questions can be answered in either order: here the alternative comes
        // before the plain one.
        QTest::mouseClick(f->Buttons[3], Qt::LeftButton);
    }
    {
        ModalScript<TRunQuestionForm> windows;
        windows.then(answerDialog([](TfQuest* q) { type(q, QStringLiteral("да")); }));
        QTest::mouseClick(f->Buttons[1], Qt::LeftButton);
    }
    // The alternative on the branch not taken has no answer and does not count as missing.
    EXPECT_TRUE(f->HasAnswer());
    f->ShowResult(true);
    // After scoring, the buttons open a review instead of an answer, so even the alternative not
    // taken becomes available.
    EXPECT_EQ(enabled(f), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(quest(kQuestC)->Points, quest(kQuestC)->Level);

    // A review: the answer with right and wrong marked, only "Закрыть".
    bool reviewed = false;
    ModalScript<TRunQuestionForm> windows;
    // The flag shows that the dialog really opened; without it the checks inside could be skipped
    // unnoticed.
    windows.then([&](TRunQuestionForm& w) {
                             auto* form = &w;
                             reviewed = true;
                             EXPECT_FALSE(form->bOk->isVisible());
                             EXPECT_EQ(form->bCancel->text(), QStringLiteral("Закрыть"));
                             // Box 1 is the second place, the answer given above, now restored
                             // from the question.
                             EXPECT_TRUE(static_cast<TfQuestA*>(form->Frame)->cb[1]->isChecked());
                             QTest::mouseClick(form->bCancel, Qt::LeftButton);
                         });
    QTest::mouseClick(f->Buttons[0], Qt::LeftButton);
    EXPECT_TRUE(reviewed);
}

TEST_F(Frames, CompositeAlongTheFirstBranch)
{
    // The parent need not be right: answer 1 (wrong) opens alternative 1.
    exec(QStringLiteral("UPDATE jx_Question SET ObligSubQuest = 0 WHERE QID = :QID"), {{QStringLiteral("QID"), kSubA}});
    // The list from SetUp was loaded before the update, so it is built again, and before the
    // frame, which keeps a pointer to its question.
    list = std::make_unique<TTestQuestList>(kTestFixed, 1);
    auto* f = frame<TfQuestC>(kQuestC);
    ScriptedRandom random({}, {0, 1, 0, 1});
    {
        ModalScript<TRunQuestionForm> windows;
        windows.then(answerDialog([](TfQuest* q) { tick(q, 1); }));
        QTest::mouseClick(f->Buttons[0], Qt::LeftButton);
    }
    EXPECT_FALSE(quest(kSubA)->Correct);
    // The mirror image of the other branch: the third button, the first alternative, opens and the
    // last stays disabled.
    EXPECT_EQ(enabled(f), (QList<bool>{false, true, true, false}));
    {
        ModalScript<TRunQuestionForm> windows;
        windows.then(answerDialog([](TfQuest* q) { type(q, QStringLiteral("один")); }));
        QTest::mouseClick(f->Buttons[2], Qt::LeftButton);
    }
    // The fork is complete here, but the composite counts as answered only with the plain
    // sub-question too.
    EXPECT_FALSE(f->HasAnswer()) << "the plain sub-question is still open";
    {
        ModalScript<TRunQuestionForm> windows;
        windows.then(answerDialog([](TfQuest* q) { type(q, QStringLiteral("да")); }));
        QTest::mouseClick(f->Buttons[1], Qt::LeftButton);
    }
    EXPECT_TRUE(f->HasAnswer());
}

TEST_F(Frames, SubQuestionDialogClosedFromOutsideIsCancel)
{
    auto* f = frame<TfQuestC>(kQuestC);
    ScriptedRandom random({}, {0, 1, 0, 1});
    ModalScript<TRunQuestionForm> windows;
    windows.then([](TRunQuestionForm&) {
        // The open dialog is reached through the global function, not the argument, as code
        // outside it would do. Closing it must end the modal loop, or the click below would never
        // return.
        ASSERT_TRUE(ActiveRunQuestionForm());
        ActiveRunQuestionForm()->CloseAsCancel();
    });
    QTest::mouseClick(f->Buttons[0], Qt::LeftButton);
    // A cancelled dialog stores nothing, so the fork stays closed and the parent's button is still
    // the only one shown.
    EXPECT_TRUE(quest(kSubA)->UserAnswer.isEmpty());
    EXPECT_EQ(visible(f), (QList<bool>{true, false, false, false}));
}
