/*
 * Collects the date, order, target and reason of a dismissal and carries it out on the focused
 * employee. The base form supplies the order and reason controls with their checks and parameters;
 * this one adds the target field. Dismiss takes its values from the records, so Validate must have
 * filled them first. It compares the leave date with the starts of the employee's posts, runs the
 * procedure and then reloads the tree branch.
 */
#include "EmployeeLeaveFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace velmor {

TEmployeeLeaveForm::TEmployeeLeaveForm(QWidget* owner, TChildDM& dm)
    : TEmployeeLeaveOrderForm(owner, dm, QStringLiteral("EmployeeLeaveForm"))
{
    setWindowTitle(QStringLiteral("Увольнение сотрудника"));
    SetParamKeys(Param(kTarget), 459, 8);

    AddOrderRow();
    edLeaveTarget = new QLineEdit(this);
    edLeaveTarget->setObjectName(QStringLiteral("edLeaveTarget"));
    lciLeaveTarget =
        AddItem(QStringLiteral("lciLeaveTarget"), QStringLiteral("Куда:"), edLeaveTarget);
    RegisterControl(edLeaveTarget);
    // Called after the target field is added, so that the reason and basis follow it; the base
    // form splits its controls into two calls for this.
    AddReasonItems();

    connect(this, &TRecordDialog::OkConfirmed, this, &TEmployeeLeaveForm::btnOKClick);
    const QVariant caption = dm.FocusedCaption;
    setWindowTitle(FormatResource(GetResourceText(QStringLiteral("RES#EMPLOYEELEAVECAPTION")),
                                  VarIsNull(caption) ? QString() : caption.toString()));
}

TEmployeeLeaveForm::~TEmployeeLeaveForm() = default;

void TEmployeeLeaveForm::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // must not move the dialog.
    if (!event->spontaneous())
        RestorePosition();
    TRecordDialog::showEvent(event);
}

bool TEmployeeLeaveForm::Validate()
{
    // A dismissal takes effect today at the latest.
    const bool valid = ValidateOrder(Today());
    Param(kTarget).SetValue(QStringLiteral("VAL"), edLeaveTarget->text());
    return valid;
}

void TEmployeeLeaveForm::CheckLeaveAfterStarts()
{
    const QDate leave = DialogDate(*edLeaveDate);
    if (!leave.isValid())
        return;
    TAssociativeArrayList posts;
    DM().ReadRows(QStringLiteral("SELECT OBJ_ID, OBJ_CAPTION FROM TESSERAN_EMPLOYEE_VACANCY_LIST(:EMPLOYEE_ID, 1)"),
                  {{QStringLiteral("EMPLOYEE_ID"), DM().FocusedObjID}}, posts, TDiscipline::ReadAndCommit);
    // The post taken last names the first day a dismissal may have.
    QDate latest;
    QString latestPost;
    // Each post takes a query of its own for the start, and a post without one is passed over.
    // With starts on 01.03 and 10.05, latest ends as 10.05: a leave on 05.04 is refused, one on
    // 10.05 itself passes. On equal starts the post listed first gives the caption.
    for (int i = 0; i < posts.GetCount(); ++i) {
        const TAssociativeArray& post = *posts.GetItem(i);
        const QDate start = PostStart(post.GetValue(QStringLiteral("OBJ_ID")));
        if (start.isValid() && (!latest.isValid() || start > latest)) {
            latest = start;
            latestPost = post.GetValue(QStringLiteral("OBJ_CAPTION")).toString();
        }
    }
    if (latest.isValid() && leave < latest)
        RefuseLeaveBeforeStart(QStringLiteral("Дата увольнения"), leave, latestPost, latest);
}

void TEmployeeLeaveForm::Dismiss()
{
    // No one is dismissed before a post he holds began.
    CheckLeaveAfterStarts();
    QList<std::pair<QString, QVariant>> params = {
        {QStringLiteral("SCHOOL_ID"), DM().GetFocusedParentID()},
        {QStringLiteral("EMPLOYEE_ID"), DM().FocusedObjID},
        {QStringLiteral("LEAVETARGET"), Param(kTarget).GetValue(QStringLiteral("VAL")).toString()}};
    // These follow LEAVETARGET here, while the statement has it between them: the values belong to
    // their placeholders by name, not by position.
    params.append(OrderParams());
    ExecuteStatement(
        QStringLiteral(
            "EXECUTE PROCEDURE TESSERAN_EMPLOYEE_LEAVE(:SCHOOL_ID,:EMPLOYEE_ID,:LEAVEDATE,"
            ":LEAVEORDERNUMBER,:LEAVEORDERDATE,:LEAVETARGET,:LEAVEREASON,:LEAVEBASEMENT)"),
        params);
    Browser().RefreshParentBranch(true);
}

void TEmployeeLeaveForm::btnOKClick()
{
    RunOk([this] { Dismiss(); });
}

} // namespace velmor
