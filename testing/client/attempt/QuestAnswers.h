#pragma once

// The answer logic of the question frames, apart from their widgets: what
// the controls of kinds A, M and S say as the kind's answer text, how a
// stored answer goes back into them, the colour of each place once the
// result is shown, and the keys the one-digit edits take. Places count
// from 1 as in TPlaceOrder; the lists hold one entry per place, from place 1.

#include "PlaceOrder.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class TQuestList;

enum class TPlaceColour { Normal, Right, Wrong };

// A place after the result is shown: its colour and, for a wrong place of
// kinds M and S, the right entry to show beside it (empty: none).
struct TPlaceMark
{
    TPlaceColour Colour = TPlaceColour::Normal;
    QString Correct;
    bool operator==(const TPlaceMark&) const = default;
};

// Kind A: the Nums of the ticked places' variants, ascending, joined by ",".
QString BuildAnswerA(const QList<bool>& Ticked, const TPlaceOrder& VariantOrder, int VariantCount);
QList<bool> RestoreAnswerA(const QString& UserAnswer, const TPlaceOrder& VariantOrder, int VariantCount);
// Right: the place's variant is a correct one; wrong: ticked and not correct.
QList<TPlaceMark> MarkAnswerA(const QList<bool>& Ticked, const TPlaceOrder& VariantOrder, int VariantCount,
                              const QString& CorrectAnswer);

// Kind M: a digit d at place i puts the place's variant in slot d; the
// slots joined by ",", trailing commas dropped.
QString BuildAnswerM(const QStringList& Edits, const TPlaceOrder& VariantOrder, int VariantCount);
QStringList RestoreAnswerM(const QString& UserAnswer, const TPlaceOrder& VariantOrder, int VariantCount);
QList<TPlaceMark> MarkAnswerM(const QStringList& Edits, const TPlaceOrder& VariantOrder, int VariantCount,
                              const QString& Answer, const QString& CorrectAnswer);

// Kind S: the number of pairs is the number of items of the correct answer.
int MatchingPairs(const QString& CorrectAnswer);
// The digit at the place of variant v names a place of the relation table;
// item v of the answer is the Num of the relation shown there (empty for no
// digit). Nothing typed at all gives the empty answer.
QString BuildAnswerS(const QStringList& Edits, const TPlaceOrder& VariantOrder, const TPlaceOrder& RelationOrder,
                     int VariantCount, int Pairs);
// The stored relation Nums back into the places of the relations shown.
QStringList RestoreAnswerS(const QString& UserAnswer, const TPlaceOrder& VariantOrder,
                           const TPlaceOrder& RelationOrder, int VariantCount, int Pairs);
QList<TPlaceMark> MarkAnswerS(const TPlaceOrder& VariantOrder, const TPlaceOrder& RelationOrder, int VariantCount,
                              int Pairs, const QString& Answer, const QString& CorrectAnswer);

// The one-digit edits of kinds M and S: a digit from 1 to the first digit of
// VariantCount sets the edit and clears the first other edit that held it;
// Backspace and Delete clear the edit; anything else changes nothing. False
// when the key was not taken.
bool ApplyPlaceKey(QStringList& Edits, int Index, int Key, const QString& Text, int VariantCount);

// A composite's sub-question buttons, in sub-question order.
struct TButtonState
{
    bool Visible = false;
    bool Enabled = false;
    bool operator==(const TButtonState&) const = default;
};
QList<TButtonState> CompositeButtonStates(const TQuestList& SubQuestions, bool ResultShown);
// Whether the composite counts as answered.
bool CompositeHasAnswer(const TQuestList& SubQuestions);
// The buttons' places: plain sub-questions one below another, the
// alternatives of each fork side by side in a row of their own.
QList<QRect> CompositeButtonLayout(const TQuestList& SubQuestions, int ButtonHeight);
