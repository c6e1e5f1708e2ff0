#pragma once

// Totals per learning element of one run: what the attempt's element rows
// and the pupil's running results are made of.

#include <QList>

struct TZunInfo
{
    int ZunID = 0;
    int CorrectCount = 0;
    int QuestionCount = 0;
    double PointsSum = 0;
    int LevelSum = 0;

    // PointsSum as a percentage of LevelSum, rounded half to even; 0 without levels.
    int Percent() const;
};

// The elements in order of first appearance.
class TZunInfoList
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    const TZunInfo& Items(int Index) const { return m_items.at(Index); }
    // The entry of the element, added at the end when there is none yet.
    TZunInfo& Get(int ZunID);
    // nullptr when the element has no entry.
    const TZunInfo* Find(int ZunID) const;

private:
    QList<TZunInfo> m_items;
};

// A half goes to the even neighbour, as the percentages were always rounded.
int RoundHalfEven(double Value);
