#include "PacketExportUnit.h"

#include "ChildDMUnit.h"
#include "Query.h"
#include "VelmorDMConnectorUnit.h"

namespace velmor {

namespace {

// Each statement in a transaction of its own on the main connection, its
// rows walked to the end, committed; a failure leaves no transaction running.
void runCommitted(TChildDM& dm, std::initializer_list<const char*> statements)
{
    fb::Transaction& tr = dm.Connector().trBase;
    try {
        for (const char* sql : statements) {
            tr.start();
            {
                auto q = dm.NewQuery(QString::fromLatin1(sql));
                q->execute();
                while (q->next()) {
                }
            }
            tr.commit();
        }
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
}

} // namespace

bool CalcExportContingent(TChildDM& dm)
{
    if (dm.Connector().DatabaseLevel != 1)
        return true;
    runCommitted(dm, {"SELECT * FROM EXPORT_CONTINGENT_CALC", "SELECT * FROM EXPORT_POST_AS_WORK_FUNC"});
    return true;
}

bool SetLastExportDate(TChildDM& dm)
{
    runCommitted(dm, {"SELECT * FROM INFO_KEY_SET('LAST_EXPORT_DATE', 'LAST_EXPORT_DATE', CURRENT_TIMESTAMP)"});
    return true;
}

} // namespace velmor
