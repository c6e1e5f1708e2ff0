#pragma once

// The three steps of a synchronisation run, in this order: the school's name
// data, the classes, the pupils. Each reads the school-management database
// through its procedures and writes the environment database's SCHOOLDICT,
// FORMDICT and SCBOYDIC one way: classes and pupils are added when missing,
// pupils that are gone are marked as former pupils, nothing is deleted or
// rewritten. Each step's writes are one transaction: a step that fails
// leaves nothing of its own written (the steps before it stay), so a run can
// simply be started again. A row another user's program holds is waited for
// as long as a user's write waits, the log saying so; past that the step
// fails and the log says why in words. A step reports a failure by
// returning false.

#include "halvex/base/VelmorUtils.h"

#include <functional>

class TDBConnector;

class TSyncSteps
{
public:
    using LogFunction = std::function<void(const QString&)>;
    // The current step's progress in percent.
    using ProgressFunction = std::function<void(int)>;

    TSyncSteps(LogFunction log, ProgressFunction progress);

    bool SyncSchool(TDBConnector& connector);
    bool SyncClasses(TDBConnector& connector);
    bool SyncPupils(TDBConnector& connector);

    // Filled during the run and never cleared.
    velmor::TAssociativeArray ClassKeys; // class key -> FORMCODE
    velmor::TAssociativeArray PupilKeys; // pupil key -> SCBOYCODE of a current pupil
    qint64 SchoolRootID = 0;

private:
    void rowDone(int k, int count);

    LogFunction m_log;
    ProgressFunction m_progress;
    // Class key -> its FORMSTEP, FORMNUM and FORMINDEX run together, for the
    // pupil keys the school side leaves out.
    velmor::TAssociativeArray m_classKeyParts;
};
