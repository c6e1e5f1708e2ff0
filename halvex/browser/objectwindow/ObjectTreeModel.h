#pragma once

// The object tree of a browser window as a model: the data module fills it
// (LoadRoots, LoadBranch), the window's tree view shows it. A node carries
// the object's record (owned by the data module's NodeRecords), the caption
// and, in the criteria modes, the weight as a second text, and a
// has-children mark that shows the expand button before its children are
// read. The model also keeps the tree's focused node and each node's
// expanded state; the view mirrors both through the signals.
//
// Column 1 (the weight) always exists; the window hides it in mode 0. A
// node with a COLOR in its record is painted in that colour (ForegroundRole);
// the weight is aligned right.

#include "halvex/base/VelmorUtils.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

namespace velmor {

class ObjectTreeModel;

class TObjectTreeNode
{
public:
    TAssociativeArray* Record = nullptr; // none for the placeholder and the invisible root
    QString Text;                        // column 0
    QString Text2;                       // column 1
    bool HasChildrenMark = false;
    bool Expanded = false;

    TObjectTreeNode* Parent() const { return m_parent; }
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    TObjectTreeNode* Child(int i) const { return m_children.at(size_t(i)).get(); }
    int Row() const; // the place under its parent
    // This node lies in the subtree of the other one (or is it).
    bool IsWithin(const TObjectTreeNode* other) const;

private:
    friend class ObjectTreeModel;
    TObjectTreeNode* m_parent = nullptr;
    int m_row = 0;
    std::vector<std::unique_ptr<TObjectTreeNode>> m_children;
};

class ObjectTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int RecordRole = Qt::UserRole + 1; // the node's record as a pointer (void*)

    explicit ObjectTreeModel(QObject* parent = nullptr);
    ~ObjectTreeModel() override;

    // The invisible root: the top-level nodes are its children.
    TObjectTreeNode* Root() const { return m_root.get(); }
    TObjectTreeNode* NodeOf(const QModelIndex& index) const; // the root for an invalid index
    QModelIndex IndexOf(const TObjectTreeNode* node, int column = 0) const;

    // Every node goes, the focus too (silently: the caller tells the window).
    void Clear();
    // The node's children go in one removal; each record is handed to the
    // release function first, last child first.
    void RemoveChildren(TObjectTreeNode* node, const std::function<void(TAssociativeArray*)>& release = {});
    // New children appended in one insertion.
    void AppendChildren(TObjectTreeNode* parent, std::vector<std::unique_ptr<TObjectTreeNode>> children);
    TObjectTreeNode* AppendChild(TObjectTreeNode* parent, std::unique_ptr<TObjectTreeNode> child);
    void InsertChild(TObjectTreeNode* parent, int row, std::unique_ptr<TObjectTreeNode> child);
    // Removes the node and its subtree (never the root).
    void RemoveNode(TObjectTreeNode* node);
    // The node's texts or mark changed.
    void NodeChanged(TObjectTreeNode* node);

    void SetExpanded(TObjectTreeNode* node, bool expanded);
    // Asks the view to expand every level (each expansion loads its branch).
    void RequestFullExpand() { emit FullExpandRequested(); }

    TObjectTreeNode* FocusedNode() const { return m_focused; }
    // Moves the focus and tells the handlers when it changed.
    void SetFocusedNode(TObjectTreeNode* node);
    // Tells the handlers without moving the focus.
    void NotifyFocusedNodeChanged(TObjectTreeNode* previous, TObjectTreeNode* current)
    {
        emit FocusedNodeChanged(previous, current);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void FocusedNodeChanged(velmor::TObjectTreeNode* previous, velmor::TObjectTreeNode* current);
    void ExpandedChanged(const QModelIndex& index, bool expanded);
    void FullExpandRequested();

private:
    // Drops the focus when it lies in the subtree about to go.
    void forgetFocusWithin(const TObjectTreeNode* node);
    static void renumber(TObjectTreeNode* parent, int from);

    std::unique_ptr<TObjectTreeNode> m_root;
    TObjectTreeNode* m_focused = nullptr;
};

} // namespace velmor
