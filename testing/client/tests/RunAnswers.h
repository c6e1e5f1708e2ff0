#pragma once

// Answers given through the widgets of the run window's question frames, as
// a pupil gives them: ticks, typed text, places, the formula's editable
// parts, and the sub-question dialog of a composite.

#include "testing/client/formula/AutoSizeEdit.h"
#include "testing/client/formula/FAnswerEdit.h"
#include "testing/client/formula/FAnswerSimpleEdit.h"
#include "testing/client/attempt/QuestAnswers.h"
#include "testing/client/run/QuestFrames.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/run/RunQuestion.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

// Ticks the places that show the variants of the answer ("1,3").
inline void tick(TfQuest* Frame, const QString& Answer)
{
    auto* f = static_cast<TfQuestA*>(Frame);
    const QList<bool> ticked = RestoreAnswerA(Answer, f->VariantOrder, f->Question->VariantCount);
    for (int i = 0; i < ticked.size(); ++i)
        if (ticked[i])
            QTest::keyClick(f->cb[i], Qt::Key_Space);
}

inline void typePlaces(TfQuestPlaces* Frame, const QStringList& Edits)
{
    for (int i = 0; i < Edits.size(); ++i)
        if (!Edits[i].isEmpty())
            QTest::keyClicks(Frame->e[i], Edits[i]);
}

inline void typeFormula(TFAnswerEdit* Editor, const QString& Text)
{
    for (TFAnswerSimpleEdit* part : Editor->findChildren<TFAnswerSimpleEdit*>())
        if (!part->IsReadOnlyPart())
            QTest::keyClicks(part->Edit(), Text);
}

// Answers the sub-question dialog and confirms it.
inline std::function<void(TRunQuestionForm&)> answerDialog(std::function<void(TfQuest*)> Input)
{
    return [Input](TRunQuestionForm& form) {
        Input(form.Frame);
        QTest::mouseClick(form.bOk, Qt::LeftButton);
    };
}

// Typed key by key; Qt Test's own typing takes ASCII only.
inline void typeText(TfQuest* Frame, const QString& Text)
{
    for (QChar c : Text)
        QTest::sendKeyEvent(QTest::Click, static_cast<TfQuestB*>(Frame)->eAnswer, Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}
