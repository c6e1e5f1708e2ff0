// The object browser window's tabs and parameter grid: the tabs of the
// focused object's type, the parameters of the current tab and the embedded
// grids below them.

#include "ChildMDIUnit.h"

namespace velmor {

struct TMDIChildForm::TTabsState
{
};

void TMDIChildForm::TTabsStateDeleter::operator()(TTabsState* state) const
{
    delete state;
}

void TMDIChildForm::InitTabs()
{
    m_tabsState.reset(new TTabsState);
}

void TMDIChildForm::BuildTabs() {}

void TMDIChildForm::RefreshCurrentTab() {}

void TMDIChildForm::SelectTab(const QVariant& tabId)
{
    Q_UNUSED(tabId);
}

void TMDIChildForm::LocateInGrids(const QVariant& objId)
{
    Q_UNUSED(objId);
}

} // namespace velmor
