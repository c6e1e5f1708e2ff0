/*
 * Forwards each request along one of three routes: to the browser window behind the data module,
 * to the main window, or to the data module itself for an object's path. The browser window is
 * looked up anew on every call, so a missing one turns commands into no-ops and queries into
 * false, nullptr or Null.
 */
#include "BrowserCalls.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"

namespace velmor {

IBrowserCalls::~IBrowserCalls() = default;

namespace {

class TBrowserCallsAdapter : public IBrowserCalls
{
public:
    // Only a reference is kept, so the data module must outlive the adapter.
    explicit TBrowserCallsAdapter(TChildDM& dm) : m_dm(dm) {}

    void RefreshBranch(const QVariant& objId) override
    {
        if (TMDIChildForm* w = window())
            w->RefreshBranch(objId);
    }
    void RefreshParentBranch(bool refocus) override
    {
        if (TMDIChildForm* w = window())
            w->RefreshParentBranch(refocus);
    }
    void RefreshCurrentTab() override
    {
        if (TMDIChildForm* w = window())
            w->RefreshCurrentTab();
    }
    void ReloadTree() override
    {
        if (TMDIChildForm* w = window())
            w->ReloadTree();
    }
    void UpdateFocusedSummary() override
    {
        if (TMDIChildForm* w = window())
            w->UpdateFocusedSummary();
    }
    bool FindNode(const QVariant& objId) override
    {
        TMDIChildForm* w = window();
        return w && w->FindNode(objId);
    }
    // A null result covers both a missing window and a missing node; the caller cannot tell them
    // apart.
    TAssociativeArray* FindNodeData(const QVariant& objId) override
    {
        TMDIChildForm* w = window();
        return w ? w->FindNodeData(objId) : nullptr;
    }
    void GoToObject(const TAssociativeArray& record) override
    {
        if (TMDIChildForm* w = window())
            w->GoToObject(record);
    }
    bool FocusObject(const QVariant& objId) override
    {
        TMDIChildForm* w = window();
        TObjectTreeNode* node = w ? w->FindNode(objId) : nullptr;
        // A node can only come from a window, so this one test also guards the use of w below.
        if (!node)
            return false;
        w->FocusNode(node);
        return true;
    }
    QVariant FirstRootObjId() override
    {
        TMDIChildForm* w = window();
        // The child count is tested before Child(0) is taken, and the record is tested again below
        // because a node may carry none.
        if (!w || w->Tree().Root()->ChildCount() == 0)
            return VarNull();
        const TAssociativeArray* record = w->Tree().Root()->Child(0)->Record;
        return record ? record->GetValue(QStringLiteral("OBJ_ID")) : VarNull();
    }
    // Does not go through window(), so it needs no browser window. The search record carries just
    // the OBJ_ID; the answer is the OBJ_ID of the first entry in the returned path, or Null when
    // the path is empty.
    QVariant ParentOf(const QVariant& objId) override
    {
        TAssociativeArray searched;
        searched.SetValue(QStringLiteral("OBJ_ID"), objId);
        TAssociativeArrayList path;
        m_dm.GetObjectPath(VarNull(), searched, path);
        return path.GetCount() > 0 ? path.GetItem(0)->GetValue(QStringLiteral("OBJ_ID")) : VarNull();
    }
    void RemoveNodeInChildren(const TAssociativeArray& record) override
    {
        // Depends on the main window alone, so it still works when the module's own window is
        // absent.
        if (MainMDIForm)
            MainMDIForm->RemoveNodeInChildren(record);
    }
    void RefreshBranchInChildren(const QVariant& objId) override
    {
        if (MainMDIForm)
            MainMDIForm->RefreshBranchInChildren(objId);
    }

private:
    // The cast yields null both for an unset OwnerForm and for an owner of another type, which is
    // why callers test the result.
    TMDIChildForm* window() const { return dynamic_cast<TMDIChildForm*>(m_dm.OwnerForm); }

    TChildDM& m_dm;
};

} // namespace

std::unique_ptr<IBrowserCalls> CreateBrowserCalls(TChildDM& dm)
{
    return std::make_unique<TBrowserCallsAdapter>(dm);
}

} // namespace velmor
