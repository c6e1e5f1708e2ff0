/*
 * Runs one writing statement on the data module's base transaction under the WriteAfterCommit
 * discipline, with its parameters bound before it executes.
 */
#include "RecordStatements.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

namespace velmor {

void RunWriteStatement(TChildDM& dm, const QString& sql, const QList<std::pair<QString, QVariant>>& params)
{
    fb::Transaction& tr = dm.Connector().trBase;
    RunInDiscipline(tr, TDiscipline::WriteAfterCommit, [&] {
        fb::Query q(tr, sql);
        for (const auto& [name, value] : params)
            q.setParam(name, fb::Value::fromVariant(value));
        q.execute();
        // A plain insert or update returns no columns, so next() is called only for a statement
        // that can return rows.
        if (q.columnCount() > 0)
            while (q.next()) {
            }
        q.close();
    });
}

} // namespace velmor
