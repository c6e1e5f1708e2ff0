#pragma once

// "Увольнение сотрудника": dismisses the current employee from the
// institution (the focused node's parent) with the date, the order, where
// the employee goes and the reason and basis, through
// TESSERAN_EMPLOYEE_LEAVE. After a dismissal the dialog reloads the parent's
// branch itself, the employee's place focused again.

#include "EmployeeLeaveOrder.h"

namespace velmor {

class TEmployeeLeaveForm : public TEmployeeLeaveOrderForm
{
    Q_OBJECT

public:
    // Where the employee goes.
    static constexpr int kTarget = kOwnRecord;

    // CreateWithDM.
    TEmployeeLeaveForm(QWidget* owner, TChildDM& dm);
    ~TEmployeeLeaveForm() override;

    bool Validate() override;
    // Refuses (os::Exception naming both dates and the post) a dismissal
    // dated before a post the employee holds began, then dismisses him.
    void Dismiss();
    void btnOKClick();

    TLayoutItem* lciLeaveTarget = nullptr;
    QLineEdit* edLeaveTarget = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CheckLeaveAfterStarts();
};

} // namespace velmor
