#pragma once

// A read-only tree of rows with a tick each, built from a list of records by
// a key and a parent key (rows in list order, parents before their
// children). The ticks follow the framework's rules, not Qt's automatic
// tristate: ticking a row that has children passes the tick on to those of
// its direct children that have none of their own (sub-groups keep theirs),
// and a group's own tick is only recomputed from its direct children when
// asked (after loading and after an inversion). The tick is kept in the
// record's tick key as 1 or 0.

#include "halvex/base/VelmorUtils.h"

#include <QAbstractItemModel>
#include <QVector>

namespace velmor {

class CheckTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    struct Columns
    {
        QString key;     // the row's key
        QString parent;  // its parent's key; Null or empty: top level
        QString caption; // the shown text
        QString checked; // 1 ticked, 0 not
    };

    explicit CheckTreeModel(Columns columns, QObject* parent = nullptr);
    ~CheckTreeModel() override;

    // Takes copies of the rows; a row whose parent key names no earlier row
    // goes to the top level. Group ticks are recomputed.
    void Load(const TAssociativeArrayList& rows);
    void Clear();
    const TAssociativeArrayList& Rows() const { return m_rows; }
    int RowCount() const { return m_rows.GetCount(); }

    bool IsChecked(int row) const;
    bool HasChildren(int row) const;
    // The tick as a click gives it (with the group rule).
    void SetChecked(int row, bool checked);
    void CheckAll(bool checked);
    // Flips every row, then recomputes the groups.
    void Invert();
    // Every row with children is ticked when all its direct children are.
    void RecomputeGroups();

    QModelIndex IndexOfRow(int row) const;
    // -1 for an invalid index.
    int RowOf(const QModelIndex& index) const;
    // The first row whose key is the text, -1 when none.
    int FindKey(const QString& key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The column's caption (none by default).
    void SetHeaderCaption(const QString& caption) { m_headerCaption = caption; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node
    {
        int parent = -1;
        int position = 0; // among its parent's children
        QVector<int> children;
    };
    const QVector<int>& childrenOf(int row) const
    {
        return row < 0 ? m_top : m_nodes[row].children;
    }
    void store(int row, bool checked);
    void RecomputeGroupsQuietly();
    void changedAll();

    Columns m_columns;
    TAssociativeArrayList m_rows;
    QVector<Node> m_nodes;
    QVector<int> m_top;
    QString m_headerCaption;
};

} // namespace velmor
