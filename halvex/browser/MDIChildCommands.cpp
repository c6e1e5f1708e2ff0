// The object browser window's commands: the add menu, the objects-list
// menu, the editing, search, filter, export and import commands and the
// rules that enable them.

#include "ChildMDIUnit.h"

namespace velmor {

struct TMDIChildForm::TCommandsState
{
};

void TMDIChildForm::TCommandsStateDeleter::operator()(TCommandsState* state) const
{
    delete state;
}

void TMDIChildForm::InitCommands()
{
    m_commandsState.reset(new TCommandsState);
}

void TMDIChildForm::BuildAddMenu() {}

void TMDIChildForm::BuildObjectsListMenu() {}

void TMDIChildForm::EnableCommands(const TFocusStepInfo& info)
{
    Q_UNUSED(info);
}

void TMDIChildForm::EnableStoredCommands() {}

} // namespace velmor
