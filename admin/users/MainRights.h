#pragma once

// The rights that the user manager's window shows and changes, without the
// widgets: the tree's nodes in creation order, each user's letters per node,
// the rule of the boxes, and the rows written back to ACCDICT.

#include "Actions.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The record behind a node of the rights tree.
struct TResNodeData
{
    int ResID = 0;
    TAdmRights Allowed;
    TAdmRights Default;
    QString FieldName; // a card field's column; empty for other nodes
    QHash<int, TAdmRights> UserRights; // user id -> rights where they were set
    int NodeIndex = 0;
    int Parent = -1; // index of the parent node
};

// A row of ACCDICT to write.
struct TAccRow
{
    int UserID = 0;
    int ResID = 0;
    QString AAction;
    QString AddInfo; // empty: null
    bool operator==(const TAccRow&) const = default;
};

class TRightsModel
{
public:
    // A node at the end (its index is the node count); letters as in ACCDICT.
    int NewResourceNode(int resID, const QString& allowed, const QString& defaults, const QString& fieldName,
                        int parent);
    int NodeCount() const { return int(m_nodes.size()); }
    const TResNodeData& NodeData(int node) const { return m_nodes[node]; }
    // The last node with the id, -1 without one.
    int FindResourceNode(int resID) const { return m_byResID.value(resID, -1); }

    TAdmRights GetUserRights(int node, int userID) const;
    void SetUserRights(int node, int userID, TAdmRights rights);
    // Every name that a ";" ends (a last one without it is ignored) sets the
    // user's rights on the field nodes of that name under the table's id.
    void ApplyFieldList(const QString& list, TAdmRights rights, int tableResID, int userID);
    // One ACCDICT row as the window reads it: the node's letters, and for a
    // system table the three field lines of its ADDINFO.
    void ApplyAccRow(int userID, int resID, const QString& letters, const QString& addInfo);
    // The user leaves every node.
    void RemoveUser(int userID);

    // A box of the four changed on a node: the user's rights after it. On
    // system tables and card fields update brings view, and losing view
    // loses update.
    static TAdmRights BoxChange(int resID, TAdmRights old, TAdmAction letter, bool checked);

    // The rows that hold the users' rights where they differ from the
    // defaults, in tree order.
    QList<TAccRow> RowsToWrite(const QList<int>& users) const;
    // The resource ids of all nodes: their rows are replaced by the write-back.
    QList<int> ResourceIDs() const;

private:
    bool isSysTableNode(const TResNodeData& n) const
    {
        return n.FieldName.isEmpty() && n.ResID >= SysTableResourceBase && n.ResID % SysTableResourceBase == 0;
    }

    QList<TResNodeData> m_nodes;
    QHash<int, int> m_byResID;
    // (table id, field name) -> field nodes
    QHash<QPair<int, QString>, QList<int>> m_fieldNodes;
};

// The three lines of an ADDINFO text; missing lines are empty.
QStringList AddInfoLines(const QString& addInfo);
