/*
 * Keeps the rights tree as a flat list of nodes and turns stored rows into per-user rights and
 * back. NewResourceNode builds the list and two lookups, by resource id and by table and field
 * name, and ApplyAccRow then sets users' rights through them. GetUserRights falls back to a node's
 * default where nothing was set, and RowsToWrite relies on that to write only what differs. Order
 * matters: a table's field nodes must directly follow the table's own node.
 */
#include "MainRights.h"

#include <QRegularExpression>

QStringList AddInfoLines(const QString& addInfo)
{
    // The pair stands first in the alternation so that a CR LF counts as one break and not as two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = addInfo.split(breaks);
    while (lines.size() < 3)
        lines << QString();
    return lines.mid(0, 3);
}

int TRightsModel::NewResourceNode(int resID, const QString& allowed, const QString& defaults,
                                  const QString& fieldName, int parent)
{
    TResNodeData n;
    n.ResID = resID;
    n.Allowed = LettersToRights(allowed);
    n.Default = LettersToRights(defaults);
    // The cut name is the one that ApplyFieldList looks up and RowsToWrite writes out.
    n.FieldName = fieldName.left(30);
    n.NodeIndex = int(m_nodes.size());
    n.Parent = parent;
    m_nodes << n;
    // With a repeated id the later node replaces the earlier one in this lookup.
    m_byResID.insert(resID, n.NodeIndex);
    // The division rounds an id down to its table's id: if the base were 1000, 3007 would give
    // 3000. Nodes that share a table and a name are collected under one key.
    if (!n.FieldName.isEmpty())
        m_fieldNodes[{resID / SysTableResourceBase * SysTableResourceBase, n.FieldName}] << n.NodeIndex;
    return n.NodeIndex;
}

TAdmRights TRightsModel::GetUserRights(int node, int userID) const
{
    const TResNodeData& n = m_nodes[node];
    // Two ids are no ordinary users: 0 answers with the allowed letters, -1 with the default cut
    // down to view.
    if (userID == 0)
        return n.Allowed;
    if (userID == -1)
        return n.Default.testFlag(TAdmAction::View) ? TAdmRights(TAdmAction::View) : TAdmRights();
    const auto it = n.UserRights.constFind(userID);
    if (it != n.UserRights.constEnd())
        return *it;
    return n.Default;
}

void TRightsModel::SetUserRights(int node, int userID, TAdmRights rights)
{
    m_nodes[node].UserRights.insert(userID, rights);
}

void TRightsModel::ApplyFieldList(const QString& list, TAdmRights rights, int tableResID, int userID)
{
    const int table = tableResID / SysTableResourceBase * SysTableResourceBase;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = list.indexOf(QLatin1Char(';'), start);
        if (end < 0)
            return;
        const auto nodes = m_fieldNodes.constFind({table, list.mid(start, end - start)});
        if (nodes != m_fieldNodes.constEnd())
            for (int node : *nodes)
                SetUserRights(node, userID, rights);
        start = end + 1;
    }
}

void TRightsModel::ApplyAccRow(int userID, int resID, const QString& letters, const QString& addInfo)
{
    const int node = FindResourceNode(resID);
    if (node >= 0)
        SetUserRights(node, userID, LettersToRights(letters));
    if (resID > SysTableResourceBase - 1 && !addInfo.isEmpty()) {
        const QStringList lines = AddInfoLines(addInfo);
        // The lines are applied in this order, so a field named in more than one of them ends with
        // the rights of the last.
        ApplyFieldList(lines[0], TAdmAction::Update | TAdmAction::View, resID, userID);
        ApplyFieldList(lines[1], TAdmAction::View, resID, userID);
        ApplyFieldList(lines[2], {}, resID, userID);
    }
}

void TRightsModel::RemoveUser(int userID)
{
    for (TResNodeData& n : m_nodes)
        n.UserRights.remove(userID);
}

TAdmRights TRightsModel::BoxChange(int resID, TAdmRights old, TAdmAction letter, bool checked)
{
    TAdmRights change(letter);
    if (resID > SysTableResourceBase) {
        if (checked && letter == TAdmAction::Update)
            change |= TAdmAction::View;
        if (!checked && letter == TAdmAction::View)
            change |= TAdmAction::Update;
    }
    return checked ? old | change : old & ~change;
}

QList<TAccRow> TRightsModel::RowsToWrite(const QList<int>& users) const
{
    QList<TAccRow> rows;
    for (int i = 0; i < m_nodes.size(); ++i) {
        const TResNodeData& n = m_nodes[i];
        if (!n.FieldName.isEmpty())
            continue;
        for (int user : users) {
            const TAdmRights rights = GetUserRights(i, user);
            QStringList lines(3);
            if (isSysTableNode(n)) {
                // The table's fields are the run of nodes after it, up to the first node without a
                // field name.
                for (int f = i + 1; f < m_nodes.size() && !m_nodes[f].FieldName.isEmpty(); ++f) {
                    const TAdmRights fr = GetUserRights(f, user);
                    if (fr == m_nodes[f].Default)
                        continue;
                    // Changed fields A (view and update), B (view only) and C (no view) give the
                    // lines "A;", "B;" and "C;", the same order in which ApplyAccRow reads them.
                    const int line = fr.testFlag(TAdmAction::View) ? (fr.testFlag(TAdmAction::Update) ? 0 : 1) : 2;
                    lines[line] += m_nodes[f].FieldName + QLatin1Char(';');
                }
            }
            const bool noLines = lines[0].isEmpty() && lines[1].isEmpty() && lines[2].isEmpty();
            // A table at its default still needs a row when one of its fields differs.
            if (rights == n.Default && noLines)
                continue;
            TAccRow row;
            row.UserID = user;
            row.ResID = n.ResID;
            row.AAction = RightsToLetters(rights);
            if (!noLines)
                row.AddInfo = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
            rows << row;
        }
    }
    return rows;
}

QList<int> TRightsModel::ResourceIDs() const
{
    QList<int> ids;
    QSet<int> seen;
    for (const TResNodeData& n : m_nodes)
        if (!seen.contains(n.ResID)) {
            seen.insert(n.ResID);
            ids << n.ResID;
        }
    return ids;
}
