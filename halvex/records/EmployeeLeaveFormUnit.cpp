/*
 * Collects the details of an employee's dismissal and passes them to a stored procedure. Six
 * parameter records, indexed by the header's enum, link the steps: the constructor creates them
 * and builds the list fields over two of them, Validate copies the edits and dates into their VAL,
 * and Dismiss reads them back as statement arguments. Validate must therefore have succeeded
 * before Dismiss runs.
 */
#include "EmployeeLeaveFormUnit.h"

#include "ChildDMUnit.h"
#include "NullableDateEdit.h"
#include "RecordListField.h"
#include "RecordsRoutines.h"
#include "VelmorDMConnectorUnit.h"
#include "VelmorResources.h"
#include "VelmorSysUtils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");

} // namespace

TEmployeeLeaveForm::TEmployeeLeaveForm(QWidget* owner, TChildDM& dm)
    : TRecordDialog(owner, dm, QStringLiteral("EmployeeLeaveForm"))
{
    setWindowTitle(QStringLiteral("Увольнение сотрудника"));

    // The bound is inclusive because kBasis is the last index: i runs from 0 to 5 and makes six
    // records, one per enum value. A value added after kBasis needs this bound moved. The records
    // must exist before the list fields below are constructed over them.
    for (int i = 0; i <= kBasis; ++i)
        Params.Add();
    SetParamKeys(Param(kLeaveDate), 74, 4);
    SetParamKeys(Param(kOrderNumber), 457, 8);
    SetParamKeys(Param(kOrderDate), 456, 4);
    SetParamKeys(Param(kTarget), 459, 8);
    SetParamKeys(Param(kReason), 461, 6, 130);
    SetParamKeys(Param(kBasis), 458, 6, 128);

    // The date, order number and order date share this row; the later items are added without one.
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
    edLeaveTarget = new QLineEdit(this);
    edLeaveTarget->setObjectName(QStringLiteral("edLeaveTarget"));
    lciLeaveTarget =
        AddItem(QStringLiteral("lciLeaveTarget"), QStringLiteral("Куда:"), edLeaveTarget);
    cbLeaveReason = new TRecordListField(Param(kReason), this, ListPopup());
    cbLeaveReason->setObjectName(QStringLiteral("cbLeaveReason"));
    lciLeaveReason =
        AddItem(QStringLiteral("lciLeaveReason"), QStringLiteral("Причина:"), cbLeaveReason);
    cbLeaveBasement = new TRecordListField(Param(kBasis), this, ListPopup());
    cbLeaveBasement->setObjectName(QStringLiteral("cbLeaveBasement"));
    lciLeaveBasement =
        AddItem(QStringLiteral("lciLeaveBasement"), QStringLiteral("Основание:"), cbLeaveBasement);

    // These four match the fields that Validate passes to Check. Target and reason stay optional,
    // so a change to either list belongs in both places.
    for (TLayoutItem* item :
         {lciLeaveDate, lciLeaveOrderNumber, lciLeaveOrderDate, lciLeaveBasement})
        item->SetMandatoryLook(true);

    connect(btnOK, &QPushButton::clicked, this, &TEmployeeLeaveForm::btnOKClick);
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (QWidget* control :
         {static_cast<QWidget*>(edLeaveDate), static_cast<QWidget*>(edLeaveOrderNumber),
          static_cast<QWidget*>(edLeaveOrderDate), static_cast<QWidget*>(edLeaveTarget),
          static_cast<QWidget*>(cbLeaveReason), static_cast<QWidget*>(cbLeaveBasement)})
        RegisterControl(control);
    // Replaces the plain title set at the top with one naming the focused object; a Null caption
    // is put in as an empty string.
    const QVariant caption = dm.FocusedCaption;
    setWindowTitle(FormatResource(GetResourceText(QStringLiteral("RES#EMPLOYEELEAVECAPTION")),
                                  VarIsNull(caption) ? QString() : caption.toString()));
}

TEmployeeLeaveForm::~TEmployeeLeaveForm() = default;

void TEmployeeLeaveForm::showEvent(QShowEvent* event)
{
    // The position is restored only when the program shows the dialog, so restoring it from
    // minimised does not move it back.
    if (!event->spontaneous())
        RestorePosition();
    TRecordDialog::showEvent(event);
}

// Every check runs even after one has failed, so a single pass covers all mandatory fields. A
// failed field leaves its record's earlier VAL in place, so the records are fit for Dismiss only
// when the result is true.
bool TEmployeeLeaveForm::Validate()
{
    bool valid = true;
    if (Check(lciLeaveOrderNumber, !edLeaveOrderNumber->text().isEmpty()))
        Param(kOrderNumber).SetValue(kVal, edLeaveOrderNumber->text());
    else
        valid = false;
    const TVelmorDMConnector& connector = DM().Connector();
    // A dismissal takes effect today at the latest.
    const QDate leaveDate = DialogDate(*edLeaveDate);
    // Today passes and tomorrow fails. The isValid() test is needed as well, because an invalid
    // QDate sorts before any valid one and would pass the comparison alone.
    if (Check(lciLeaveDate, leaveDate.isValid() && leaveDate <= Today()))
        Param(kLeaveDate).SetValue(kVal, connector.DateToText(leaveDate));
    else
        valid = false;
    const QDate orderDate = DialogDate(*edLeaveOrderDate);
    if (Check(lciLeaveOrderDate, orderDate.isValid()))
        Param(kOrderDate).SetValue(kVal, connector.DateToText(orderDate));
    else
        valid = false;
    // Only the presence of text is tested and nothing is stored, since Dismiss takes the basis
    // from the LISTVAL_ID in its record.
    if (!Check(lciLeaveBasement, !cbLeaveBasement->text().isEmpty()))
        valid = false;
    // Stored without a check and whatever the outcome above; an empty target is accepted.
    Param(kTarget).SetValue(kVal, edLeaveTarget->text());
    return valid;
}

void TEmployeeLeaveForm::Dismiss()
{
    // The reason is optional, so a Null id is sent as an empty string, while the mandatory basis
    // is sent as it stands.
    const QVariant reason = Param(kReason).GetValue(kListvalId);
    // The employee and the institution are taken from the focus at this moment, not from when the
    // dialog was built, so the focus must not move in between.
    ExecuteStatement(
        QStringLiteral(
            "EXECUTE PROCEDURE TESSERAN_EMPLOYEE_LEAVE(:SCHOOL_ID,:EMPLOYEE_ID,:LEAVEDATE,"
            ":LEAVEORDERNUMBER,:LEAVEORDERDATE,:LEAVETARGET,:LEAVEREASON,:LEAVEBASEMENT)"),
        {{QStringLiteral("SCHOOL_ID"), DM().GetFocusedParentID()},
         {QStringLiteral("EMPLOYEE_ID"), DM().FocusedObjID},
         {QStringLiteral("LEAVEDATE"), Param(kLeaveDate).GetValue(kVal)},
         {QStringLiteral("LEAVEORDERNUMBER"), Param(kOrderNumber).GetValue(kVal)},
         {QStringLiteral("LEAVEORDERDATE"), Param(kOrderDate).GetValue(kVal)},
         {QStringLiteral("LEAVETARGET"), Param(kTarget).GetValue(kVal).toString()},
         {QStringLiteral("LEAVEREASON"), VarIsNull(reason) ? QVariant(QString()) : reason},
         {QStringLiteral("LEAVEBASEMENT"), Param(kBasis).GetValue(kListvalId)}});
    // Comes after the statement so that the reloaded branch reflects the dismissal.
    Browser().RefreshParentBranch(true);
}

void TEmployeeLeaveForm::btnOKClick()
{
    // The dismissal is handed to RunOk as a callback instead of being called here directly.
    RunOk([this] { Dismiss(); });
}

} // namespace velmor
