/*
 * Holds what a leave dialog needs around its order: the controls, their validation, the
 * procedure's parameters and the refusal of a leave dated before a post began. ValidateOrder
 * copies the typed values into the records, while the two list fields work on their records
 * directly. OrderParams reads the records alone, so its values match the screen only after
 * ValidateOrder has returned true. The controls don't exist until a derived form has called
 * AddOrderRow and AddReasonItems, which must therefore come before any validation.
 */
#include "EmployeeLeaveOrder.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/RecordsRoutines.h"
#include "platform/os/Exceptions.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");

} // namespace

TEmployeeLeaveOrderForm::TEmployeeLeaveOrderForm(QWidget* owner, TChildDM& dm, const QString& formName)
    : TRecordDialog(owner, dm, formName)
{
    for (int i = 0; i <= kBasis; ++i)
        Params.Add();
    SetParamKeys(Param(kLeaveDate), 74, 4);
    SetParamKeys(Param(kOrderNumber), 457, 8);
    SetParamKeys(Param(kOrderDate), 456, 4);
    SetParamKeys(Param(kReason), 461, 6, 130);
    SetParamKeys(Param(kBasis), 458, 6, 128);
}

TEmployeeLeaveOrderForm::~TEmployeeLeaveOrderForm() = default;

void TEmployeeLeaveOrderForm::AddOrderRow()
{
    QHBoxLayout* row = AddRow();
    edLeaveDate = CreateDialogDateEdit(QStringLiteral("edLeaveDate"), this);
    lciLeaveDate = AddItem(QStringLiteral("lciLeaveDate"), QStringLiteral("Дата:"), edLeaveDate, row);
    edLeaveOrderNumber = new QLineEdit(this);
    edLeaveOrderNumber->setObjectName(QStringLiteral("edLeaveOrderNumber"));
    lciLeaveOrderNumber = AddItem(QStringLiteral("lciLeaveOrderNumber"), QStringLiteral("Номер приказа:"),
                                  edLeaveOrderNumber, row);
    edLeaveOrderDate = CreateDialogDateEdit(QStringLiteral("edLeaveOrderDate"), this);
    lciLeaveOrderDate = AddItem(QStringLiteral("lciLeaveOrderDate"), QStringLiteral("Дата приказа:"),
                                edLeaveOrderDate, row);
    for (TLayoutItem* item : {lciLeaveDate, lciLeaveOrderNumber, lciLeaveOrderDate})
        item->SetMandatoryLook(true);
    // The element type is spelled out because the pointers are of different classes, from which a
    // braced list can't deduce a common one.
    for (QWidget* control : std::initializer_list<QWidget*>{edLeaveDate, edLeaveOrderNumber, edLeaveOrderDate})
        RegisterControl(control);
}

void TEmployeeLeaveOrderForm::AddReasonItems()
{
    // The field is given the record itself, so the records have to exist by now; the constructor
    // adds them before a derived form can call this.
    cbLeaveReason = new TRecordListField(Param(kReason), this, ListPopup());
    cbLeaveReason->setObjectName(QStringLiteral("cbLeaveReason"));
    lciLeaveReason = AddItem(QStringLiteral("lciLeaveReason"), QStringLiteral("Причина:"), cbLeaveReason);
    cbLeaveBasement = new TRecordListField(Param(kBasis), this, ListPopup());
    cbLeaveBasement->setObjectName(QStringLiteral("cbLeaveBasement"));
    lciLeaveBasement = AddItem(QStringLiteral("lciLeaveBasement"), QStringLiteral("Основание:"), cbLeaveBasement);
    // The look alone enforces nothing: ValidateOrder refuses an empty basis. The reason is left
    // unmarked because it may stay empty.
    lciLeaveBasement->SetMandatoryLook(true);
    RegisterControl(cbLeaveReason);
    RegisterControl(cbLeaveBasement);
}

bool TEmployeeLeaveOrderForm::ValidateOrder(const QDate& latest)
{
    // Failures are gathered here instead of returning at the first one, so that one pass checks
    // all the fields. A field that fails leaves its record as it was, possibly with the value of
    // an earlier attempt, hence the records must not be used after a false result.
    bool valid = true;
    // Blanks count as a number: the order number is taken as typed.
    if (Check(lciLeaveOrderNumber, !edLeaveOrderNumber->text().isEmpty()))
        Param(kOrderNumber).SetValue(kVal, edLeaveOrderNumber->text());
    else
        valid = false;
    const TVelmorDMConnector& connector = DM().Connector();
    const QDate leaveDate = DialogDate(*edLeaveDate);
    // A null latest means no upper limit. With latest 10.06, a leave on 10.06 passes and one on
    // 11.06 fails with the text naming both dates; a missing date fails with an empty text, as
    // there is no date to name.
    if (Check(lciLeaveDate, leaveDate.isValid() && (latest.isNull() || leaveDate <= latest),
              leaveDate.isValid()
                  ? QStringLiteral(
                        "В поле \"Дата\" дата %1 позже сегодняшней (%2). Введите дату не позже "
                        "сегодняшней.")
                        .arg(leaveDate.toString(QStringLiteral("dd.MM.yyyy")),
                             latest.toString(QStringLiteral("dd.MM.yyyy")))
                  : QString()))
        Param(kLeaveDate).SetValue(kVal, connector.DateToText(leaveDate));
    else
        valid = false;
    const QDate orderDate = DialogDate(*edLeaveOrderDate);
    if (Check(lciLeaveOrderDate, orderDate.isValid()))
        Param(kOrderDate).SetValue(kVal, connector.DateToText(orderDate));
    else
        valid = false;
    // Only the shown text is tested, and nothing is copied: OrderParams takes the chosen id from
    // the record.
    if (!Check(lciLeaveBasement, !cbLeaveBasement->text().isEmpty()))
        valid = false;
    return valid;
}

QList<std::pair<QString, QVariant>> TEmployeeLeaveOrderForm::OrderParams() const
{
    // An unchosen reason goes as an empty text, which the database layer
    // sends as Null to the id parameter.
    const QVariant reason = Param(kReason).GetValue(kListvalId);
    return {{QStringLiteral("LEAVEDATE"), Param(kLeaveDate).GetValue(kVal)},
            {QStringLiteral("LEAVEORDERNUMBER"), Param(kOrderNumber).GetValue(kVal)},
            {QStringLiteral("LEAVEORDERDATE"), Param(kOrderDate).GetValue(kVal)},
            {QStringLiteral("LEAVEREASON"), VarIsNull(reason) ? QVariant(QString()) : reason},
            {QStringLiteral("LEAVEBASEMENT"), Param(kBasis).GetValue(kListvalId)}};
}

// Gives an invalid date both when the post has no row and when its start is null or empty, so
// callers must test isValid before comparing.
QDate TEmployeeLeaveOrderForm::PostStart(const QVariant& movementId)
{
    TAssociativeArrayList rows;
    DM().ReadRows(QStringLiteral("SELECT ACCEPTEDDATE FROM TESSERAN_EMPLOYEE_VACANCY_GET(:MOVEMENT_ID)"),
                  {{QStringLiteral("MOVEMENT_ID"), movementId}}, rows, TDiscipline::ReadAndCommit);
    if (rows.GetCount() == 0)
        return {};
    const QVariant accepted = rows.GetItem(0)->GetValue(QStringLiteral("ACCEPTEDDATE"));
    return VarIsNullOrEmpty(accepted) ? QDate() : accepted.toDate();
}

// Never returns normally. The date field gets the focus with its text selected before the throw,
// ready to be typed over. Both dates must be valid, since an invalid one would leave a gap in the
// message.
void TEmployeeLeaveOrderForm::RefuseLeaveBeforeStart(const QString& leaveWhat, const QDate& leave,
                                                     const QString& post, const QDate& start)
{
    edLeaveDate->setFocus();
    edLeaveDate->selectAll();
    const QString format = QStringLiteral("dd.MM.yyyy");
    const QString postText = post.isEmpty() ? QStringLiteral("эту должность") : QStringLiteral("должность \"%1\"").arg(post);
    // All four values go in through one arg call, so a "%2" inside a post's caption stays as it is
    // instead of being replaced by a date. The start fills both places of %4.
    throw os::Exception(QStringLiteral("%1 %2 раньше даты приёма на %3 %4. Укажите дату не раньше %4.")
                            .arg(leaveWhat, leave.toString(format), postText, start.toString(format)));
}

} // namespace velmor
