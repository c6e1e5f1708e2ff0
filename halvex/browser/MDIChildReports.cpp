// The object browser window's reports menu, report building, custom buttons
// and the criteria weights.

#include "ChildMDIUnit.h"

namespace velmor {

struct TMDIChildForm::TReportsState
{
};

void TMDIChildForm::TReportsStateDeleter::operator()(TReportsState* state) const
{
    delete state;
}

void TMDIChildForm::InitReports()
{
    m_reportsState.reset(new TReportsState);
}

void TMDIChildForm::BuildCustomButtons(const QVariant& typeId)
{
    Q_UNUSED(typeId);
}

void TMDIChildForm::BuildReportsMenu(const TObjectTreeNode* node)
{
    Q_UNUSED(node);
}

void TMDIChildForm::EnableCustomButtons() {}

void TMDIChildForm::RefreshWeights() {}

} // namespace velmor
