/*
 * Runs the SQL text given by the user administration windows, with parameters bound by name. The
 * functions share one path: fetch the connector's transaction, enter RunInDiscipline, build the
 * query, bind, execute. They differ in what comes back: records, cells by position, or nothing.
 * Rows are copied out inside the callback, while the query is still alive, so callers work on
 * plain values afterwards.
 */
#include "UserAdminQueries.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

namespace velmor {

namespace {

fb::Transaction& baseTransaction()
{
    // Checked before a query is built, so a missing connection surfaces as a readable message and
    // not as a null dereference.
    if (!VelmorDMConnector)
        throw os::Exception(QStringLiteral("Соединение с базой данных не установлено."));
    return VelmorDMConnector->trBase;
}

void bind(fb::Query& q, const TUserAdminParams& params)
{
    for (const auto& [name, value] : params)
        q.setParam(name, fb::Value::fromVariant(value));
}

} // namespace

void ReadUserAdminRows(const QString& sql, const TUserAdminParams& params, TAssociativeArrayList& rows)
{
    // Cleared ahead of the connection check: if that throws, the caller holds no rows of an
    // earlier read.
    rows.Clear();
    fb::Transaction& tr = baseTransaction();
    RunInDiscipline(tr, TDiscipline::WriteAfterCommit, [&] {
        fb::Query q(tr, sql);
        bind(q, params);
        q.execute();
        RowsToRecords(q, rows);
    });
}

QList<QVariantList> ReadUserAdminCells(const QString& sql, const TUserAdminParams& params)
{
    QList<QVariantList> rows;
    fb::Transaction& tr = baseTransaction();
    RunInDiscipline(tr, TDiscipline::WriteAfterCommit, [&] {
        fb::Query q(tr, sql);
        bind(q, params);
        q.execute();
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < q.columnCount(); ++c)
                row.append(ValueToVariant(q.value(c), q.column(c)));
            rows.append(row);
        }
    });
    return rows;
}

void ExecUserAdmin(const QString& sql, const TUserAdminParams& params)
{
    fb::Transaction& tr = baseTransaction();
    RunInDiscipline(tr, TDiscipline::WriteAfterCommit, [&] {
        fb::Query q(tr, sql);
        bind(q, params);
        q.execute();
    });
}

} // namespace velmor
