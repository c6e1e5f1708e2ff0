/*
 * Collects a release date, the order's number and date, a reason and a basis, and hands them to a
 * stored procedure. Each field has a record in Params at its enum position: the list fields get
 * their record when they are built, while the order number and the two dates reach theirs through
 * Validate. ReleasePost then reads the records and not the controls, so it sends what the last
 * Validate left there. One flag decides whether the movement id comes from the post chooser or
 * from the caller of CreateForPost.
 */
#include "EmployeeLeaveVacancyFormUnit.h"

#include "ChildDMUnit.h"
#include "NullableDateEdit.h"
#include "RecordListField.h"
#include "RecordsRoutines.h"
#include "VelmorDMConnectorUnit.h"
#include "VelmorResources.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");

} // namespace

TEmployeeLeaveVacancyForm::TEmployeeLeaveVacancyForm(QWidget* owner, TChildDM& dm)
    : TRecordDialog(owner, dm, QStringLiteral("EmployeeLeaveVacancyForm"))
{
    setWindowTitle(QStringLiteral("Уволить с должности"));

    // The loop includes kBasis, so six records are added, at positions 0 to 5. Param(...) finds
    // them by position, so they must exist before the calls below, and an enum value added after
    // kBasis would have no record until this bound moves.
    for (int i = 0; i <= kBasis; ++i)
        Params.Add();
    SetParamKeys(Param(kLeaveDate), 74, 4);
    SetParamKeys(Param(kOrderNumber), 457, 8);
    SetParamKeys(Param(kOrderDate), 456, 4);
    TAssociativeArray& vacancy = Param(kVacancy);
    SetParamKeys(vacancy, 0, 13, 0);
    // The query text takes in the id of the object focused at this moment; a later change of focus
    // does not alter it.
    vacancy.SetValue(QStringLiteral("RUN_SQL"),
                     QStringLiteral("SELECT * FROM TESSERAN_EMPLOYEE_VACANCY_LIST(%1)")
                         .arg(IdText(dm.FocusedObjID)));
    // No post is chosen at first. The id is what ReleasePost sends, while Validate looks at the
    // text of the field.
    vacancy.SetValue(kListvalId, VarNull());
    vacancy.SetValue(kVal, QString());
    SetParamKeys(Param(kReason), 461, 6, 130);
    SetParamKeys(Param(kBasis), 458, 6, 128);

    cbEmployeeVacancies = new TRecordListField(vacancy, this, ListPopup());
    cbEmployeeVacancies->setObjectName(QStringLiteral("cbEmployeeVacancies"));
    lciEmployeeVacancies = AddItem(QStringLiteral("lciEmployeeVacancies"),
                                   QStringLiteral("Занимаемые должности:"), cbEmployeeVacancies);
    QHBoxLayout* row = AddRow();
    edLeaveDate = CreateDialogDateEdit(QStringLiteral("edLeaveDate"), this);
    lciLeaveDate =
        AddItem(QStringLiteral("lciLeaveDate"), QStringLiteral("Дата:"), edLeaveDate, row);
    edLeaveOrderNumber = new QLineEdit(this);
    edLeaveOrderNumber->setObjectName(QStringLiteral("edLeaveOrderNumber"));
    lciLeaveOrderNumber = AddItem(QStringLiteral("lciLeaveOrderNumber"),
                                  QStringLiteral("Номер приказа:"), edLeaveOrderNumber, row);
    edLeaveOrderDate = CreateDialogDateEdit(QStringLiteral("edLeaveOrderDate"), this);
    lciLeaveOrderDate = AddItem(QStringLiteral("lciLeaveOrderDate"),
                                QStringLiteral("Дата приказа:"), edLeaveOrderDate, row);
    cbLeaveReason = new TRecordListField(Param(kReason), this, ListPopup());
    cbLeaveReason->setObjectName(QStringLiteral("cbLeaveReason"));
    lciLeaveReason =
        AddItem(QStringLiteral("lciLeaveReason"), QStringLiteral("Причина:"), cbLeaveReason);
    cbLeaveBasement = new TRecordListField(Param(kBasis), this, ListPopup());
    cbLeaveBasement->setObjectName(QStringLiteral("cbLeaveBasement"));
    lciLeaveBasement =
        AddItem(QStringLiteral("lciLeaveBasement"), QStringLiteral("Основание:"), cbLeaveBasement);

    // The reason is left out because Validate does not ask for it. The other captions start
    // marked, and Check takes each mark off once its field passes.
    for (TLayoutItem* item : {lciEmployeeVacancies, lciLeaveDate, lciLeaveOrderNumber,
                              lciLeaveOrderDate, lciLeaveBasement})
        item->SetMandatoryLook(true);

    connect(cbEmployeeVacancies, &TRecordListField::InitPopup, this,
            &TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesInitPopup);
    connect(cbEmployeeVacancies, &TRecordListField::CloseUp, this,
            &TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesCloseUp);
    connect(btnOK, &QPushButton::clicked, this, &TEmployeeLeaveVacancyForm::btnOKClick);

    for (QWidget* control :
         {static_cast<QWidget*>(cbEmployeeVacancies), static_cast<QWidget*>(edLeaveDate),
          static_cast<QWidget*>(edLeaveOrderNumber), static_cast<QWidget*>(edLeaveOrderDate),
          static_cast<QWidget*>(cbLeaveReason), static_cast<QWidget*>(cbLeaveBasement)})
        RegisterControl(control);
    RestorePosition();
}

TEmployeeLeaveVacancyForm::~TEmployeeLeaveVacancyForm() = default;

std::unique_ptr<TEmployeeLeaveVacancyForm>
TEmployeeLeaveVacancyForm::CreateForPost(QWidget* owner, TChildDM& dm, const QVariant& movementId,
                                         const QString& postCaption)
{
    auto form = std::make_unique<TEmployeeLeaveVacancyForm>(owner, dm);
    // Both Validate and ReleasePost branch on this flag: the chooser is no longer asked for, and
    // the id stored next replaces its LISTVAL_ID.
    form->m_postFixed = true;
    form->m_movementId = movementId;
    // The hidden item keeps its mandatory mark, but the refusal texts of the base skip items that
    // are not visible, so it is not reported to the user.
    form->SetItemVisible(form->lciEmployeeVacancies, false);
    form->setWindowTitle(
        FormatResource(GetResourceText(QStringLiteral("RES#VACANCYFREECAPTION")), postCaption));
    return form;
}

void TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesInitPopup()
{
    // The extra column lives only while the list is open: the close handler takes it off again, so
    // the columns do not pile up from one opening to the next.
    cbEmployeeVacancies->SetExtraColumns(
        GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTVAC")),
        {GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTRATE"))}, {QStringLiteral("COLUMN1")}, {30});
}

void TEmployeeLeaveVacancyForm::cbEmployeeVacanciesPropertiesCloseUp()
{
    cbEmployeeVacancies->ClearExtraColumns();
}

// Goes through all the fields without stopping at the first failure, so that every wrong caption
// is marked in one pass. The base timer calls it again and again while the dialog is open, so it
// may have no effect beyond the marks and the records. A field that fails leaves the earlier VAL
// in its record.
bool TEmployeeLeaveVacancyForm::Validate()
{
    bool valid = true;
    // Blanks count as a number: the order number is taken as typed.
    if (Check(lciLeaveOrderNumber, !edLeaveOrderNumber->text().isEmpty()))
        Param(kOrderNumber).SetValue(kVal, edLeaveOrderNumber->text());
    else
        valid = false;
    const TVelmorDMConnector& connector = DM().Connector();
    const QDate leaveDate = DialogDate(*edLeaveDate);
    if (Check(lciLeaveDate, leaveDate.isValid()))
        Param(kLeaveDate).SetValue(kVal, connector.DateToText(leaveDate));
    else
        valid = false;
    const QDate orderDate = DialogDate(*edLeaveOrderDate);
    if (Check(lciLeaveOrderDate, orderDate.isValid()))
        Param(kOrderDate).SetValue(kVal, connector.DateToText(orderDate));
    else
        valid = false;
    // With a fixed post the chooser is hidden and the user cannot fill it, so asking for its text
    // would refuse the form for good.
    if (!m_postFixed && !Check(lciEmployeeVacancies, !cbEmployeeVacancies->text().isEmpty()))
        valid = false;
    if (!Check(lciLeaveBasement, !cbLeaveBasement->text().isEmpty()))
        valid = false;
    return valid;
}

// Dates and the order number go as the VAL texts Validate stored; the post, the reason and the
// basis go as list ids, not as the texts shown. An exception from the statement leaves this method
// to the caller.
void TEmployeeLeaveVacancyForm::ReleasePost()
{
    // An unchosen reason goes as an empty text, which the database layer
    // sends as Null to the id parameter.
    const QVariant reason = Param(kReason).GetValue(kListvalId);
    ExecuteStatement(
        QStringLiteral("EXECUTE PROCEDURE TESSERAN_EMPLOYEE_VACANCY_LEAVE(:MOVEMENT_ID,:LEAVEDATE,"
                       ":LEAVEORDERNUMBER,:LEAVEORDERDATE,:LEAVEREASON,:LEAVEBASEMENT)"),
        {{QStringLiteral("MOVEMENT_ID"),
          m_postFixed ? m_movementId : Param(kVacancy).GetValue(kListvalId)},
         {QStringLiteral("LEAVEDATE"), Param(kLeaveDate).GetValue(kVal)},
         {QStringLiteral("LEAVEORDERNUMBER"), Param(kOrderNumber).GetValue(kVal)},
         {QStringLiteral("LEAVEORDERDATE"), Param(kOrderDate).GetValue(kVal)},
         {QStringLiteral("LEAVEREASON"), VarIsNull(reason) ? QVariant(QString()) : reason},
         {QStringLiteral("LEAVEBASEMENT"), Param(kBasis).GetValue(kListvalId)}});
}

void TEmployeeLeaveVacancyForm::btnOKClick()
{
    RunOk([this] { ReleasePost(); });
}

} // namespace velmor
