#pragma once

// Tests of a course data file with their question groups and mark scales.

#include "ExtItem.h"

// One row of a mark scale.
class TExtScaleMark : public TExtItem
{
public:
    qint32 mark = 0;
    qint32 percent = 0;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

class TExtScale : public TExtItem
{
public:
    QByteArray name;
    TExtItemList<TExtScaleMark> marks;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

// A group of questions of a test, of which the test takes questionCount.
class TQuestionGroup : public TExtItem
{
public:
    QByteArray name;
    qint32 questionCount = 0;
    // Before version 23 the file has no order: the test sets it to the group's
    // position, counted from 1, once all its groups are read.
    qint32 order = 0;
    bool orderFromFile = false;
    // (question file id, order); before version 23 the orders are 1, 2, 3 ...
    TIntPairList questions;

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};

class TExtTest : public TExtItem
{
public:
    qint32 id = 0;
    QByteArray name;
    QByteArray courseName;
    // 0: a plain list of questions; any other kind: questions in groups.
    qint32 kind = 0;
    qint32 year = -1;
    double maxTime = 0; // fraction of a day, 0 = no limit
    qint32 maxCount = 0;
    qint32 fixedOrder = 1;
    qint32 enabled = 1;
    qint32 showCorrectness = 1;
    qint32 calculator = 0;
    qint32 training = 0;
    QByteArray testSetName;
    // Not 0: the test has no scale of its own and the file carries none.
    qint32 defaultScale = 1;
    TExtScale scale;
    TExtItemList<TQuestionGroup> groups; // kind not 0
    TIntPairList questions;              // kind 0: (question file id, order)

    bool hasGroups() const { return kind != 0; }

    void Save(ExtWriter& stream) const override;
    void Load(ExtReader& stream) override;
};
