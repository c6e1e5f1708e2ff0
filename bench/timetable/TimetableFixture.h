#pragma once

// What both timetable editors' benchmarks open on the fixture: the
// school's timetable template, focused as the object window focuses it,
// and the plain fetch of the editor's lesson rows.

#include "bench/common/FixtureModule.h"

// The template (type 59) the editor opens.
inline void focusTimetableTemplate(velmor::TChildDM& dm)
{
    dm.FocusedObjID = qlonglong(testsupport::school::kTimetable);
    dm.CurrentTypeID = 59;
    dm.FocusedCaption = QStringLiteral("Основное расписание");
}

// The rows of the editor's data procedure for the focused template.
inline int fetchLessonRecords(const velmor::TChildDM& dm, const QString& procedure)
{
    return fetchRecords(QStringLiteral("SELECT * FROM %1(:SCHEDULE_TEMPLATE_ID)").arg(procedure),
                        QStringLiteral("SCHEDULE_TEMPLATE_ID"), dm.FocusedObjID.toLongLong());
}
