#pragma once

// What the movement, timetable and teaching-load windows ask of the object
// browser window that opened them and of the main window: refreshes, finding
// and focusing nodes. The production adapter goes to the TMDIChildForm of the
// data module's OwnerForm and to MainMDIForm; tests hand a window a recording
// double instead.

#include "halvex/base/VelmorUtils.h"

#include <QVariant>

#include <memory>

namespace velmor {

class TChildDM;

class IBrowserCalls
{
public:
    virtual ~IBrowserCalls();

    // The branch of the object (the focused node's for Null or the current
    // object), recounted and the list view re-synchronised.
    virtual void RefreshBranch(const QVariant& objId) = 0;
    virtual void RefreshParentBranch(bool refocus) = 0;
    virtual void RefreshCurrentTab() = 0;
    virtual void ReloadTree() = 0;
    virtual void UpdateFocusedSummary() = 0;
    // Whether the tree holds a node of the object.
    virtual bool FindNode(const QVariant& objId) = 0;
    // The record of the object's node; none when absent.
    virtual TAssociativeArray* FindNodeData(const QVariant& objId) = 0;
    // TAB_ID, PARENT_ID, PARENT_LINK_ID and optionally OBJ_ID, LINK_ID.
    virtual void GoToObject(const TAssociativeArray& record) = 0;
    // Focuses the object's node; false when the tree has none.
    virtual bool FocusObject(const QVariant& objId) = 0;
    // The OBJ_ID of the tree's first root node (Null without one).
    virtual QVariant FirstRootObjId() = 0;
    // Where the object stands now as the server tells it: the parent of its
    // first live link, Null when it stands nowhere.
    virtual QVariant ParentOf(const QVariant& objId) = 0;
    // Every browser window, the last first.
    virtual void RemoveNodeInChildren(const TAssociativeArray& record) = 0;
    virtual void RefreshBranchInChildren(const QVariant& objId) = 0;
};

// The adapter over the module's window and the main window; calls on a
// module without a browser window, or without a main window, do nothing.
std::unique_ptr<IBrowserCalls> CreateBrowserCalls(TChildDM& dm);

} // namespace velmor
