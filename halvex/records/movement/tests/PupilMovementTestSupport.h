#pragma once

// The pupil movement windows on a fresh school fixture: a pupil of "5А"
// focused, its movements, targets and live class at hand.

#include "halvex/records/tests/RecordsTestSupport.h"

#include <optional>

namespace recordstest {

// A logged argument as text, "<null>" for Null.
inline QString argText(const testsupport::FixtureCall& call, const char* name)
{
    const fb::Value v = call.arg(QString::fromLatin1(name));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

class PupilMovementOnFixture : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        Focus(testsupport::school::kClass5A, testsupport::school::kPupil1, QStringLiteral("Иванов Пётр"));
        dm->FocusedRecord.SetValue(QStringLiteral("OBJ_ID"), qlonglong(testsupport::school::kPupil1));
    }

    void AddMovement(qint64 id, qint64 pupil, const QDate& date, std::optional<qint64> fromClass = {})
    {
        f.school.addRow(QStringLiteral("FX_PUPIL_MOVEMENT"),
                        {{QStringLiteral("MOVEMENT_ID"), id},
                         {QStringLiteral("PUPIL_ID"), pupil},
                         {QStringLiteral("ACTION_DATE"), date},
                         {QStringLiteral("FROM_CLASS_ID"), fromClass ? fb::Value(*fromClass) : fb::Value()}});
    }
    void AddTarget(const char* proc, qint64 objId, const char* caption)
    {
        f.school.addRow(QStringLiteral("FX_MOVEMENT_TARGET"), {{QStringLiteral("PROC"), proc},
                                                               {QStringLiteral("OBJ_ID"), objId},
                                                               {QStringLiteral("OBJ_CAPTION"), caption},
                                                               {QStringLiteral("SORT_ORDER"), 1}});
    }
    // The live class of the pupil (0: none).
    qint64 ClassOf(qint64 pupil) const
    {
        return f.school
            .value(QStringLiteral("SELECT COALESCE(MAX(PARENT_ID), 0) FROM LINKS WHERE OBJ_ID = :ID AND DATE_DEL IS NULL"),
                   {{QStringLiteral("ID"), fb::Value(pupil)}})
            .toInt64();
    }
};

} // namespace recordstest
