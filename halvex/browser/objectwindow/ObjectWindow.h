#pragma once

// What the main window needs of an object window and of the data module
// behind it; the browser window and its data module implement these, and
// the host installs the factory that makes them.

#include "halvex/base/VelmorUtils.h"

#include <QString>
#include <QVariant>

#include <QList>

#include <memory>
#include <optional>

class QWidget;

namespace velmor {

class IObjectWindow;

// A node on the way from the tree's top to its focused node.
struct TTreeNodeInfo
{
    QString Text;                             // the node's first column
    const TAssociativeArray* Record = nullptr; // none for nodes without one
};

// The window's data module as the main window sees it.
class ITaskDataModule
{
public:
    virtual ~ITaskDataModule();
    virtual void SetOwnerForm(IObjectWindow* window) = 0;
};

class IObjectWindow
{
public:
    virtual ~IObjectWindow();
    // The window itself: freeing it frees the window.
    virtual QWidget* Form() = 0;
    virtual ITaskDataModule* DataModule() const = 0;
    // The focused node and its ancestors, top first; nothing when no node
    // has the focus.
    virtual std::optional<QList<TTreeNodeInfo>> FocusedNodePath() const = 0;
    virtual void RefreshBranch(const QVariant& objId) = 0;
    // Removes the tree node of the record (by OBJ_ID and LINK_ID) and frees
    // the node's own record.
    virtual void RemoveObjectNode(const TAssociativeArray& record) = 0;
    virtual void InsertObjectNode(const TAssociativeArray& parent, const TAssociativeArray& record) = 0;
    virtual void UpdateFocusedSummary() = 0;
    // Rebuilds the parameter page of the current tab.
    virtual void RefreshCurrentTab() = 0;
    virtual void SetToolbarsVisible(bool visible) = 0;
    virtual void SetBarButtonSize(int size) = 0;
    virtual void SetTabsLook(int look) = 0;
    // The simplified or the full menu, as the user's settings now say.
    virtual void ApplyMenuLook() {}
};

// Makes a task's data module and window.
class ITaskWindowFactory
{
public:
    virtual ~ITaskWindowFactory();
    virtual std::unique_ptr<ITaskDataModule> CreateDataModule(QWidget* owner, const TAssociativeArray& currentUser,
                                                              const TAssociativeArray& task,
                                                              const QVariant& rootId) = 0;
    // The window takes the module over by moving it out of `module`; a
    // failure before that leaves it there for the caller to free. A window
    // whose creation fails frees itself (and with it a module it took).
    virtual IObjectWindow* CreateWindow(QWidget* owner, std::unique_ptr<ITaskDataModule>& module,
                                        const QString& caption, int mode) = 0;
};

} // namespace velmor
