/*
 * Registers and runs the step that gives UserDict a ParentID column: the stored version number
 * goes to RunBaseUpdates with a transaction of its own, and a step's version is kept in a
 * Preferences row of user 0.
 */
#include "CorrantUpdate.h"

#include "MainData.h"

#include "platform/fb/Transaction.h"

namespace corrant {

void TCorrantBaseUpdate::SetBaseVersion()
{
    const fb::Params params{{QStringLiteral("KEY"), VersionKey}, {QStringLiteral("VERSION"), Version()}};
    const int rows = ExecSQLRows(
        QStringLiteral("update Preferences SET ValueInt = :VERSION where (UserID = 0) and (KeyStr = :KEY)"), params);
    // No row updated means the key isn't stored yet, so the first recording inserts it.
    if (rows == 0)
        ExecSQLRows(QStringLiteral("insert into Preferences (UserID, KeyStr, ValueInt) values (0, :KEY, :VERSION)"),
                    params);
}

void TBaseUpdate_01::DoUpdate()
{
    ExecSQL(QStringLiteral("alter table UserDict   add ParentID dint"));
    // Deleting a user whose rights others share clears their ParentID; without the set null rule
    // the delete would be refused.
    ExecSQL(QStringLiteral("alter table UserDict   add constraint USERDICT_PARENTID foreign key (ParentID)     "
                           "references UserDict (UserID) on delete set null"));
}

} // namespace corrant

void RegisterCorrantUpdates()
{
    for (TBaseVerUpdate* step : BaseUpdates())
        if (dynamic_cast<corrant::TBaseUpdate_01*>(step))
            return;
    TBaseVerUpdate::Register(std::make_unique<corrant::TBaseUpdate_01>());
}

bool RunCorrantUpdates()
{
    const int version =
        AdmPreferences->getIntPref(QStringLiteral("Common"), Adm.ProgramID + QStringLiteral(".BaseVersion"), 0, false);
    fb::Transaction transaction(dmMain->dbSchool);
    return RunBaseUpdates(version, transaction);
}
