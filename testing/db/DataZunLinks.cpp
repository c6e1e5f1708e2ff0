// What the course import needs of the data module: lookups in the import's
// transaction, links between learning elements with their cycle check, and
// new index statistics after an import.

#include "Data.h"

#include "common/WaitDialog.h"
#include "platform/fb/HeldRows.h"
#include "common/mDialogs.h"

#include <QCoreApplication>

namespace {

const QString FindLinkSql =
    QStringLiteral("SELECT RecID FROM jx_ZunLink WHERE (ZunID = ?ZUNID) AND (ParentID = ?PARENTID)");
const QString InsertLinkSql = QStringLiteral("INSERT INTO jx_ZunLink (ZunID, ParentID) VALUES (?ZUNID, ?PARENTID)");
const QString ZunCaptionSql = QStringLiteral(
    "select T.jx_Order || ' ' || Z.jx_Order || ' ' || Z.ZName from ZunDict Z join TopicDict T on Z.ZTopicID = "
    "T.TID where Z.ZID = ?ZID");
const QString TableIndexesSql =
    QStringLiteral("select 0, RDB$INDEX_NAME from RDB$INDICES where RDB$RELATION_NAME = ?TABLENAME");

} // namespace

QString TdmStat::GetWorkSQLValue(const QString& SQL, int Column, fb::Transaction& Transaction,
                                 const fb::Params& Params)
{
    return GetSQLValue(SQL, Column, Params, &Transaction);
}

void TdmStat::AddZunLink(int ZunId, int ParentId, fb::Transaction& Transaction, fb::HeldRowWait Held)
{
    const fb::Params ids{{QStringLiteral("ZUNID"), ZunId}, {QStringLiteral("PARENTID"), ParentId}};
    try {
        if (!GetWorkSQLValue(FindLinkSql, 0, Transaction, ids).isEmpty())
            return;
        if (GetZunDescendants(ZunId, Transaction).contains(QString::number(ParentId))) {
            Err(dmstat::ZunLinkCycleText.arg(ZunId).arg(ParentId));
            return;
        }
        // A link another user's program holds (made and not committed) is
        // waited for as a user's write waits: no link is stored, so a
        // refused key is that one.
        Held.keyChecked = true;
        if (!Held.waiting)
            Held.waiting = [](bool) { QCoreApplication::processEvents(); };
        Held.run(Transaction, [&] { ExecWorkSQL(InsertLinkSql, Transaction, false, ids); });
    } catch (const fb::Error& e) {
        // Held past the wait: the caller's run stops and rolls back whole,
        // never leaving the link out in silence.
        if (e.isConflict())
            throw;
        // Any other failing insert undoes only itself in Firebird, so the
        // import's transaction goes on without this link.
    } catch (const std::exception&) {
    }
}

QStringList TdmStat::GetZunDescendants(int ZunId, fb::Transaction& Transaction)
{
    // Captions come from the import's transaction, where the elements of the
    // file being imported already exist.
    const auto caption = [&](int id) {
        return GetWorkSQLValue(ZunCaptionSql, 0, Transaction, {{QStringLiteral("ZID"), id}});
    };
    QStringList list{QString::number(ZunId)};
    fb::Query children(Transaction, qChildren.selectSql());
    for (int i = 0; i < list.size(); ++i) {
        const int parent = list.at(i).toInt();
        children.setParam(QStringLiteral("PARENTID"), parent);
        children.execute();
        while (children.next()) {
            const int child = children.field(0).toInt();
            if (child == ZunId) {
                children.close();
                Err(dmstat::StoredCycleText.arg(QString::number(parent), caption(parent), QString::number(child), caption(child)));
                break;
            }
            const QString text = QString::number(child);
            if (!list.contains(text))
                list.append(text);
        }
    }
    list.removeFirst();
    return list;
}

void TdmStat::RecomputeIndexStatistics(const QString& Table)
{
    WaitDialogScope wait(dmstat::IndexStatisticsText);
    const TSQLList indexes = GetSQLList(TableIndexesSql, {{QStringLiteral("TABLENAME"), Table.toUpper()}});
    for (const auto& [name, unused] : indexes) {
        QString quoted = name.trimmed();
        quoted.replace(u'"', QStringLiteral("\"\""));
        ExecCommonSQL(QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(quoted), false);
    }
}

void TdmStat::UpdateQuestionStatistics()
{
    RecomputeIndexStatistics(QStringLiteral("jx_Question"));
}
