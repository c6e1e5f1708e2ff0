#pragma once

#include "platform/os/Exceptions.h"

#include <QDateTime>
#include <QString>
#include <QTime>

// A virtual operation that a class left to its descendants was called on an
// object that does not provide it.
class EAbstractError : public os::Exception
{
public:
    EAbstractError();
};

// The base of the question lists a test run works on: the run window and the
// result storage reach any list through these four operations.
class TBaseQuestList
{
public:
    virtual ~TBaseQuestList();

    // Questions of kind "A" and "B"; a list that does not count them raises
    // EAbstractError.
    virtual int CountKindA();
    virtual int CountKindB();
    // Hands over a pupil's answer; ignored unless a list keeps answers.
    virtual void SetAnswer(const QString& Kind, int QuestionID, const QString& Answer);
    // Stores the results of a run (ExecTime: the run's duration as a time of
    // day); ignored unless a list keeps results.
    virtual void Store(int UserID, bool Overwrite, const QDateTime& TestDate, const QTime& ExecTime,
                       bool UpdateZunResults);
};
