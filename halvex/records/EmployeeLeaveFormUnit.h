#pragma once

// "Увольнение сотрудника": dismisses the current employee from the
// institution (the focused node's parent) with the date, the order, where
// the employee goes and the reason and basis, through
// TESSERAN_EMPLOYEE_LEAVE. After a dismissal the dialog reloads the parent's
// branch itself, the employee's place focused again.

#include "RecordDialog.h"

namespace velmor {

class NullableDateEdit;
class TRecordListField;

class TEmployeeLeaveForm : public TRecordDialog
{
    Q_OBJECT

public:
    // The records' order.
    enum
    {
        kLeaveDate,
        kOrderNumber,
        kOrderDate,
        kTarget,
        kReason,
        kBasis
    };

    // CreateWithDM.
    TEmployeeLeaveForm(QWidget* owner, TChildDM& dm);
    ~TEmployeeLeaveForm() override;

    bool Validate() override;
    void Dismiss();
    void btnOKClick();

    TLayoutItem* lciLeaveDate = nullptr;
    TLayoutItem* lciLeaveOrderNumber = nullptr;
    TLayoutItem* lciLeaveOrderDate = nullptr;
    TLayoutItem* lciLeaveTarget = nullptr;
    TLayoutItem* lciLeaveReason = nullptr;
    TLayoutItem* lciLeaveBasement = nullptr;
    NullableDateEdit* edLeaveDate = nullptr;
    QLineEdit* edLeaveOrderNumber = nullptr;
    NullableDateEdit* edLeaveOrderDate = nullptr;
    QLineEdit* edLeaveTarget = nullptr;
    TRecordListField* cbLeaveReason = nullptr;
    TRecordListField* cbLeaveBasement = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace velmor
