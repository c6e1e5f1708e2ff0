#pragma once

// The custom buttons' dispatcher: a button's function code opens the
// matching window of subsystems 8 to 10 for the window's current object and
// refreshes the browser window where the action changed the tree.

#include "FrameworkDialogs.h"
#include "halvex/base/VelmorUtils.h"

#include <QString>
#include <QVariant>

#include <span>

class QWidget;

namespace velmor {

class TChildDM;
class ObjectTreeModel;

// What the dispatcher needs of the browser window.
class IButtonFunctionWindow
{
public:
    virtual ~IButtonFunctionWindow();
    // The dialogs' owner.
    virtual QWidget* Form() = 0;
    // Reloads the object's branch (Null: the focused node's) and shows it.
    virtual void RefreshBranch(const QVariant& objId) = 0;
    virtual void RefreshCurrentTab() = 0;
    // Reloads the focused node's parent branch; with refocus the child at
    // the same place (the last one when the branch got shorter) gets the focus.
    virtual void RefreshParentBranch(bool refocus) = 0;
    // Reloads the tree from its first root node.
    virtual void ReloadTree() = 0;
    // Reloads and expands the focused node's branch and focuses the child
    // with the object and link ids when it is there (any link for Null).
    virtual void ShowNewChild(const QVariant& objId, const QVariant& linkId) = 0;
};

// What the dispatcher does after a dialog closed with OK.
enum class TAfterOk { Nothing, RefreshBranch, RefreshCurrentTab, RefreshParentBranch, ReloadTree };

struct TButtonCall
{
    const TAssociativeArray& Button;
    const TAssociativeArray* Task;
    QVariant ObjId;
    TChildDM* DM;
    IButtonFunctionWindow* Window;
};

// One row of the dispatcher's table: the code and its launcher with the
// launcher's data (the dialog, its owner, the refresh after OK, texts).
struct TButtonFunction
{
    const char* Code;
    void (*Launch)(const TButtonCall& call, const TButtonFunction& row);
    TModalDialog Dialog = TModalDialog::GradeLoading;
    bool OwnedByWindow = true;
    TAfterOk AfterOk = TAfterOk::Nothing;
    const char* Caption = nullptr; // the window's caption (UTF-8)
    const char* Text = nullptr;    // the verifier's query or another fixed text
    int Number = 0;                // search kind, send flag
};

// The table in the dispatcher's order.
std::span<const TButtonFunction> ButtonFunctions();

// Runs the first row whose code equals DO_FUNC exactly; nothing for no
// button, no DO_FUNC or an unknown code. Every launcher but the connection
// logs needs the data module and does nothing without one. Dialogs are
// freed on every path; exceptions propagate.
void RunButtonFunction(const TAssociativeArray* button, const TAssociativeArray* task, const QVariant& objId,
                       TChildDM* dm, IButtonFunctionWindow* window);

// The window side of ShowNewChild on the tree model: the focused node's
// branch read again, the node expanded and the child (OBJ_ID, LINK_ID)
// focused when found.
void ShowNewChildInTree(TChildDM& dm, ObjectTreeModel& tree, int mode, const QVariant& objId,
                        const QVariant& linkId);

} // namespace velmor
