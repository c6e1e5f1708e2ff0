#pragma once

#include "BaseVerUpdate.h"

// The base of the testing module's structure steps: records the version under
// the preference key "JX.BASEVERSION" and can raise minimum-build keys.
class TJXBaseUpdate : public TBaseVerUpdate
{
public:
    using TBaseVerUpdate::TBaseVerUpdate;

    static inline const QString VersionKey = QStringLiteral("JX.BASEVERSION");

    // Writes Version() as ValueStr of the key (updating or inserting the
    // row); a failure fails the step, so its changes are rolled back and it
    // runs again on the next start.
    void SetBaseVersion() override;

    // Raises the least build of a program that may work with this database
    // (ValueInt of the key, upper-cased); a higher stored value stays.
    void RaiseMinBuild(const QString& Key, int MinBuild);
};
