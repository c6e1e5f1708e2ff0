/*
 * Reads and writes tests with their scales, question groups and question lists. Save uses the
 * newest layout, while Load follows Version, which a test passes on to its scale and groups.
 * Fields read early steer what follows: defaultScale says whether a scale is present, and kind
 * chooses between groups and a plain list. Orders that files before version 23 lack are filled in
 * from positions, so later code finds pairs of id and order either way.
 */
#include "ExtTest.h"

namespace {

// Before version 23 question lists are plain file ids ordered by position.
void readNumberedIds(ExtReader& stream, TIntPairList& list)
{
    TIntList ids;
    ReadIntList(stream, ids);
    list.clear();
    list.reserve(ids.size());
    // Ids 7 and 9 become the pairs (7, 1) and (9, 2).
    for (qint32 i = 0; i < ids.size(); ++i)
        list.append({ids[i], i + 1});
}

void readQuestionList(ExtReader& stream, int version, TIntPairList& list)
{
    if (version >= 23)
        ReadIntPairList(stream, list);
    else
        readNumberedIds(stream, list);
}

} // namespace

void TExtScaleMark::Save(ExtWriter& stream) const
{
    WriteInt(stream, mark);
    WriteInt(stream, percent);
}

void TExtScaleMark::Load(ExtReader& stream)
{
    mark = ReadInt(stream);
    percent = ReadInt(stream);
}

void TExtScale::Save(ExtWriter& stream) const
{
    WriteStr(stream, name);
    marks.SaveItems(stream);
}

void TExtScale::Load(ExtReader& stream)
{
    name = ReadStr(stream);
    marks.LoadItems(stream, Version);
}

void TQuestionGroup::Save(ExtWriter& stream) const
{
    WriteStr(stream, name);
    WriteInt(stream, questionCount);
    WriteInt(stream, order);
    WriteIntPairList(stream, questions);
}

void TQuestionGroup::Load(ExtReader& stream)
{
    name = ReadStr(stream);
    questionCount = ReadInt(stream);
    // Tells TExtTest::Load, which alone knows the group's position, whether it still has to set
    // the order.
    orderFromFile = Version >= 23;
    if (orderFromFile)
        order = ReadInt(stream);
    readQuestionList(stream, Version, questions);
}

void TExtTest::Save(ExtWriter& stream) const
{
    WriteInt(stream, id);
    WriteStr(stream, name);
    WriteStr(stream, courseName);
    WriteInt(stream, kind);
    WriteInt(stream, year);
    WriteTime(stream, maxTime);
    WriteInt(stream, maxCount);
    WriteInt(stream, fixedOrder);
    WriteInt(stream, enabled);
    WriteInt(stream, showCorrectness);
    WriteInt(stream, calculator);
    WriteInt(stream, training);
    WriteStr(stream, testSetName);
    WriteInt(stream, defaultScale);
    // Load tests the same value, so a scale written for any other defaultScale would be read as
    // the groups or questions.
    if (defaultScale == 0)
        scale.Save(stream);
    if (hasGroups())
        groups.SaveItems(stream);
    else
        WriteIntPairList(stream, questions);
}

void TExtTest::Load(ExtReader& stream)
{
    id = ReadInt(stream);
    name = ReadStr(stream);
    courseName = ReadStr(stream);
    kind = ReadInt(stream);
    year = ReadInt(stream);
    maxTime = ReadTime(stream);
    maxCount = ReadInt(stream);
    if (Version >= 9) {
        fixedOrder = ReadInt(stream);
        enabled = ReadInt(stream);
        showCorrectness = ReadInt(stream);
        calculator = ReadInt(stream);
    }
    if (Version >= 14)
        training = ReadInt(stream);
    if (Version >= 16)
        testSetName = ReadStr(stream);
    if (Version >= 21) {
        defaultScale = ReadInt(stream);
        if (defaultScale == 0) {
            // The scale is a member and not made by Create, so its Version must be set by hand
            // before it loads; its marks take theirs from it.
            scale.Version = Version;
            scale.Load(stream);
        }
    }
    // Relies on kind having been read above; the file holds one of the two forms, never both.
    if (hasGroups()) {
        groups.LoadItems(stream, Version);
        for (int i = 0; i < groups.Count(); ++i)
            if (!groups.Items(i).orderFromFile)
                groups.Items(i).order = i + 1;
    } else {
        readQuestionList(stream, Version, questions);
    }
}
