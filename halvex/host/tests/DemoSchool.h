#pragma once

// The demo school as scripts/demo-school makes it. The build sets it up once
// (DemoSchoolTemplate()); tests copy its databases, or take a folder of the
// binary's own that the script finishes from the build's databases.

#include <QDate>
#include <QList>
#include <QString>

namespace hosttest {

struct DemoSchoolRun
{
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs the set-up script into the folder, writing the ini when missing; a
// demo already there keeps its school year.
DemoSchoolRun RunDemoSchool(const QString& folder, const QString& ini);

// The build's set-up (BASE.FDB, BLOB.FDB, school.ready, import/): read it or
// copy from it, never change it. Fails the test when it is missing.
QString DemoSchoolTemplate();

// A folder of the binary's own (BASE.FDB, BLOB.FDB, school.ready, import/,
// HalvexHost.ini naming this folder): the build's databases, finished by the
// set-up script, which finds them up to date. Fails the test when that fails.
QString SharedDemoSchool();

// The day the demo's history starts: 1 September of the school year the
// build's set-up belongs to, as its database holds it (DEMO_YEAR), whatever
// day the tests run on.
QDate DemoSchoolYear();

// The day the build's set-up ran (DEMO_YEAR's MADE_ON): what the demo dates
// relative to its making (the password that expired the day before) is read
// from this day, never from today's.
QDate DemoSchoolMadeOn();

// The demo's curriculum, named by its school year: "Учебный план основного
// общего образования 2026/2027".
QString DemoCurriculumName();

// The first day of the demo's week timetable ("Неделя с 07.09.2026"): the
// first Monday of its school year, on or after 1 September.
QDate DemoWeekStart();

// The ids from the tree's top down to the demo's object as the build's set-up
// placed it: the school, a stage, a class group, a class, a pupil. Fails the
// test when the object stands nowhere.
QList<qint64> DemoPath(qint64 objId);

// The same for the demo's class of that name ("5А").
QList<qint64> DemoClassPath(const QString& className);

// The demo's pupil of that surname; 0 when there is none.
qint64 DemoPupil(const QString& surname);

} // namespace hosttest
