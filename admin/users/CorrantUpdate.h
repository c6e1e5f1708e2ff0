#pragma once

// The user manager's own structure steps: the column that lets a user share
// another user's rights, with the version recorded under
// "COMMON.CORRANT.BASEVERSION".

#include "testing/db/BaseVerUpdate.h"

// A namespace of their own: the testing database's steps have a
// TBaseUpdate_01 too, and both libraries can meet in one program.
namespace corrant {

class TCorrantBaseUpdate : public TBaseVerUpdate
{
public:
    using TBaseVerUpdate::TBaseVerUpdate;

    static inline const QString VersionKey = QStringLiteral("COMMON.CORRANT.BASEVERSION");

    // Writes Version() as ValueInt of the key (update, else insert). A
    // failure fails the step: its changes are rolled back and it runs again
    // at the next start.
    void SetBaseVersion() override;
};

class TBaseUpdate_01 : public TCorrantBaseUpdate
{
public:
    TBaseUpdate_01() : TCorrantBaseUpdate(1) {}
    void DoUpdate() override;
};

} // namespace corrant

// Registers the steps once (again after FreeBaseUpdates).
void RegisterCorrantUpdates();
// Every step above the recorded version, in a transaction of its own on
// dbSchool; True when the structure is current.
bool RunCorrantUpdates();
