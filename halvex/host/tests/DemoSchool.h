#pragma once

// The demo school as scripts/demo-school makes it, set up once per test
// binary in a temporary folder; tests copy its databases.

#include <QString>

namespace hosttest {

struct DemoSchoolRun
{
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs the set-up script into the folder, writing the ini when missing.
DemoSchoolRun RunDemoSchool(const QString& folder, const QString& ini);

// The folder of the binary's one set-up (BASE.FDB, BLOB.FDB, school.ready,
// HalvexHost.ini); fails the test when the set-up fails.
QString SharedDemoSchool();

} // namespace hosttest
