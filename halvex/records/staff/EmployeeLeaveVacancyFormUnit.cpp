/*
 * Releases an employee from one post through a single procedure call. The constructor prepares the
 * chooser's record and connects OK to btnOKClick, which hands ReleasePost to RunOk. ReleasePost
 * takes the assignment's id from m_movementId when m_postFixed is set and otherwise from the
 * chooser's record, compares the dates and only then executes the statement.
 */
#include "EmployeeLeaveVacancyFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"

#include <QPushButton>

namespace velmor {

TEmployeeLeaveVacancyForm::TEmployeeLeaveVacancyForm(QWidget* owner, TChildDM& dm)
    : TEmployeeLeaveOrderForm(owner, dm, QStringLiteral("EmployeeLeaveVacancyForm"))
{
    setWindowTitle(QStringLiteral("Уволить с должности"));

    TAssociativeArray& vacancy = Param(kVacancy);
    SetParamKeys(vacancy, 0, 13, 0);
    vacancy.SetValue(QStringLiteral("RUN_SQL"),
                     QStringLiteral("SELECT * FROM TESSERAN_EMPLOYEE_VACANCY_LIST(%1)")
                         .arg(IdText(dm.FocusedObjID)));
    // The id starts null and the caption empty, so nothing counts as chosen until the user picks a
    // post.
    vacancy.SetValue(QStringLiteral("LISTVAL_ID"), VarNull());
    vacancy.SetValue(QStringLiteral("VAL"), QString());

    cbEmployeeVacancies = new TRecordListField(vacancy, this, ListPopup());
    cbEmployeeVacancies->setObjectName(QStringLiteral("cbEmployeeVacancies"));
    lciEmployeeVacancies = AddItem(QStringLiteral("lciEmployeeVacancies"),
                                   QStringLiteral("Занимаемые должности:"), cbEmployeeVacancies);
    lciEmployeeVacancies->SetMandatoryLook(true);
    RegisterControl(cbEmployeeVacancies);
    AddOrderRow();
    AddReasonItems();

    connect(cbEmployeeVacancies, &TRecordListField::InitPopup, this,
            &TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesInitPopup);
    connect(cbEmployeeVacancies, &TRecordListField::CloseUp, this,
            &TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesCloseUp);
    connect(this, &TRecordDialog::OkConfirmed, this, &TEmployeeLeaveVacancyForm::btnOKClick);
    RestorePosition();
}

TEmployeeLeaveVacancyForm::~TEmployeeLeaveVacancyForm() = default;

std::unique_ptr<TEmployeeLeaveVacancyForm>
TEmployeeLeaveVacancyForm::CreateForPost(QWidget* owner, TChildDM& dm, const QVariant& movementId,
                                         const QString& postCaption)
{
    auto form = std::make_unique<TEmployeeLeaveVacancyForm>(owner, dm);
    // The flag has to be set along with hiding the chooser: its text stays empty here, and
    // Validate would otherwise refuse the dialog because of a field the user cannot see.
    form->m_postFixed = true;
    form->m_movementId = movementId;
    form->SetItemVisible(form->lciEmployeeVacancies, false);
    form->setWindowTitle(
        FormatResource(GetResourceText(QStringLiteral("RES#VACANCYFREECAPTION")), postCaption));
    return form;
}

void TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesInitPopup()
{
    // The popup comes from ListPopup() and is not the field's own, so the rate column is added on
    // opening and taken off again on closing.
    cbEmployeeVacancies->SetExtraColumns(
        GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTVAC")),
        {GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTRATE"))}, {QStringLiteral("COLUMN1")}, {30});
}

void TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesCloseUp()
{
    cbEmployeeVacancies->ClearExtraColumns();
}

bool TEmployeeLeaveVacancyForm::Validate()
{
    // The order's checks run first and the post is checked even when they fail, so one pass covers
    // all the fields.
    bool valid = ValidateOrder();
    if (!m_postFixed && !Check(lciEmployeeVacancies, !cbEmployeeVacancies->text().isEmpty()))
        valid = false;
    return valid;
}

void TEmployeeLeaveVacancyForm::CheckLeaveAfterStart(const QVariant& movementId)
{
    const QDate leave = DialogDate(*edLeaveDate);
    if (!leave.isValid())
        return;
    const QDate start = PostStart(movementId);
    // The day the post began is itself allowed: with a start on 10 March, a leave on 10 March
    // passes and one on 9 March is refused. If either date is unknown, nothing is compared.
    if (start.isValid() && leave < start)
        RefuseLeaveBeforeStart(QStringLiteral("Дата освобождения от должности"), leave, QString(), start);
}

void TEmployeeLeaveVacancyForm::ReleasePost()
{
    const QVariant movementId =
        m_postFixed ? m_movementId : Param(kVacancy).GetValue(QStringLiteral("LISTVAL_ID"));
    // A post is never left before it was taken.
    CheckLeaveAfterStart(movementId);
    // The names in this list have to match the placeholders of the statement below.
    QList<std::pair<QString, QVariant>> params = {{QStringLiteral("MOVEMENT_ID"), movementId}};
    params.append(OrderParams());
    ExecuteStatement(
        QStringLiteral("EXECUTE PROCEDURE TESSERAN_EMPLOYEE_VACANCY_LEAVE(:MOVEMENT_ID,:LEAVEDATE,"
                       ":LEAVEORDERNUMBER,:LEAVEORDERDATE,:LEAVEREASON,:LEAVEBASEMENT)"),
        params);
}

void TEmployeeLeaveVacancyForm::btnOKClick()
{
    RunOk([this] { ReleasePost(); });
}

} // namespace velmor
