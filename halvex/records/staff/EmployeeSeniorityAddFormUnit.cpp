/*
 * Edits one period of service, new or existing, and saves it only if it shares no day with another
 * period of its type. The factories fill the controls and connect the date handlers. On OK,
 * Validate moves the dates from the boxes into Params as text, CheckOverlap compares them with
 * m_periods, and Save writes Params in one transaction. This order matters, because the later
 * steps read the records and not the boxes. An m_editIndex of -1 means a new period, and the list
 * behind m_periods must outlive the dialog.
 */
#include "EmployeeSeniorityAddFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/os/Exceptions.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kDeleteMe = QStringLiteral("DELETE_ME");
const QString kSeniorityId = QStringLiteral("SENIORITY_ID");
const QString kSeniorityType = QStringLiteral("SENIORITY_TYPE");
const QString kSeniorityFrom = QStringLiteral("SENIORITY_FROM");
const QString kSeniorityTo = QStringLiteral("SENIORITY_TO");
constexpr int kSeniorityRecordType = 85;
constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

QString dateNotLaterThanNow()
{
    return QStringLiteral("Вводимая дата должна быть не позднее текущей.");
}

QString endBeforeStart()
{
    return QStringLiteral("Дата окончания периода записи стажа должна быть более позней чем дата начала.");
}

bool sameId(const QVariant& a, const QVariant& b)
{
    // A null id equals nothing, not even another null. Other ids are compared as 64-bit numbers,
    // so the number 12 and the text "12" match.
    if (VarIsNull(a) || VarIsNull(b))
        return false;
    return a.toLongLong() == b.toLongLong();
}

QString dateText(const QVariant& value)
{
    return VarIsNull(value) ? QString() : value.toString();
}

} // namespace

// A null value gives an invalid date, which the callers take as a missing start or end. A date
// with a time loses its time, so comparisons go by whole days.
QDate SeniorityDate(const QVariant& value)
{
    if (VarIsNull(value) || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    return NullableDateEdit::readStrictDate(value.toString());
}

// With a stored period of 1 to 10 May, a new one of 10 to 20 May conflicts: 10 <= 10 and 1 <= 20
// both hold. One starting on 11 May does not, since 11 <= 10 fails.
int FindOverlappingPeriod(const TAssociativeArrayList& periods, const QVariant& type, const QDate& from,
                          const QDate& to, int exceptIndex)
{
    for (int i = 0; i < periods.GetCount(); ++i) {
        // A period being changed would otherwise conflict with its own stored dates.
        if (i == exceptIndex)
            continue;
        const TAssociativeArray& period = *periods.GetItem(i);
        if (!sameId(period.GetValue(kSeniorityType), type))
            continue;
        const QDate periodFrom = SeniorityDate(period.GetValue(kSeniorityFrom));
        const QDate periodTo = SeniorityDate(period.GetValue(kSeniorityTo));
        // A missing start or end reaches as far as it can.
        const bool newStartsInTime = !periodTo.isValid() || !from.isValid() || from <= periodTo;
        // With no `to`, any stored start counts as in time. A new open period from 5 May therefore
        // conflicts with a stored one of 1 to 30 June, because 5 May is also no later than 30
        // June.
        const bool oldStartsInTime = !to.isValid() || !periodFrom.isValid() || periodFrom <= to;
        if (newStartsInTime && oldStartsInTime)
            return i;
    }
    return -1;
}

TEmployeeSeniorityAddForm::TEmployeeSeniorityAddForm(QWidget* owner, const TAssociativeArrayList& periods,
                                                     TChildDM& dm)
    : TRecordDialog(owner, dm, QStringLiteral("EmployeeSeniorityAddForm")), m_periods(periods), m_newId(VarNull())
{
    // The records must exist before the controls, as the type field is built on Param(kType). The
    // loop includes kTo, which gives three records for the indexes 0 to 2.
    for (int i = 0; i <= kTo; ++i)
        Params.Add();
    // PastePeriod in the seniority editor builds records with the same parameter ids, types and
    // list by hand, so a change here has to be made there too.
    SetParamKeys(Param(kType), 465, 6, 131);
    Param(kType).SetValue(kListvalId, VarNull());
    Param(kType).SetValue(kVal, VarNull());
    SetParamKeys(Param(kFrom), 466, 4);
    Param(kFrom).SetValue(kVal, VarNull());
    SetParamKeys(Param(kTo), 467, 4);
    Param(kTo).SetValue(kVal, VarNull());

    cbSeniorityType = new TRecordListField(Param(kType), this, ListPopup());
    cbSeniorityType->setObjectName(QStringLiteral("cbSeniorityType"));
    lciSeniorityType = AddItem(QStringLiteral("lciSeniorityType"), QStringLiteral("Тип стажа:"), cbSeniorityType);
    QHBoxLayout* row = AddRow();
    edSeniorityFrom = CreateDialogDateEdit(QStringLiteral("edSeniorityFrom"), this);
    lciSeniorityFrom = AddItem(QStringLiteral("lciSeniorityFrom"), QStringLiteral("Начало:"), edSeniorityFrom, row);
    edSeniorityTo = CreateDialogDateEdit(QStringLiteral("edSeniorityTo"), this);
    lciSeniorityTo = AddItem(QStringLiteral("lciSeniorityTo"), QStringLiteral("Окончание:"), edSeniorityTo, row);
    for (QWidget* control : {static_cast<QWidget*>(cbSeniorityType), static_cast<QWidget*>(edSeniorityFrom),
                             static_cast<QWidget*>(edSeniorityTo)})
        RegisterControl(control);

    connect(this, &TRecordDialog::OkConfirmed, this, &TEmployeeSeniorityAddForm::btnOkClick);
    RestorePosition();
}

TEmployeeSeniorityAddForm::~TEmployeeSeniorityAddForm() = default;

std::unique_ptr<TEmployeeSeniorityAddForm>
TEmployeeSeniorityAddForm::CreateForAdd(QWidget* owner, const QString& typeCaption, const QVariant& typeId,
                                        const TAssociativeArrayList& periods, TChildDM& dm)
{
    auto form = std::make_unique<TEmployeeSeniorityAddForm>(owner, periods, dm);
    form->setWindowTitle(GetResourceText(QStringLiteral("RES#SENIORITYADDCAPTION")));
    if (!typeCaption.isEmpty() && !VarIsNull(typeId) && typeId.isValid())
        form->cbSeniorityType->Choose(typeId, typeCaption);
    // The checks on a change start with the user's dates (a date being typed
    // is checked once the box is left).
    connect(form->edSeniorityFrom, &NullableDateEdit::dateEntered, form.get(),
            &TEmployeeSeniorityAddForm::edSeniorityFromPropertiesEditValueChanged);
    connect(form->edSeniorityTo, &NullableDateEdit::dateEntered, form.get(),
            &TEmployeeSeniorityAddForm::edSeniorityToPropertiesEditValueChanged);
    // The result is not used. The call brings the marks and records in line with the boxes at
    // once, so a missing start shows before the user types.
    form->Validate();
    form->edSeniorityFrom->setFocus();
    return form;
}

std::unique_ptr<TEmployeeSeniorityAddForm>
TEmployeeSeniorityAddForm::CreateForEdit(QWidget* owner, int periodIndex, const TAssociativeArrayList& periods,
                                         TChildDM& dm)
{
    // periodIndex is used without a range check, so the caller must pass an index that exists in
    // the list.
    auto form = std::make_unique<TEmployeeSeniorityAddForm>(owner, periods, dm);
    form->m_editIndex = periodIndex;
    const TAssociativeArray& period = *periods.GetItem(periodIndex);
    // The type is stored again only when another one is picked.
    form->cbSeniorityType->setText(dateText(period.GetValue(QStringLiteral("SENIORITY_TYPE_CAPTION"))));
    // The id is set directly in the record because CheckOverlap needs the type to compare even
    // when the user leaves it alone.
    form->Param(kType).SetValue(kListvalId, period.GetValue(kSeniorityType));
    const TVelmorDMConnector& connector = dm.Connector();
    // Each date goes into both its box and its record. The handlers are connected only after this
    // loop, so filling the boxes shows no messages. A missing date leaves both as the constructor
    // made them.
    for (const auto& [key, edit, index] : {std::tuple{kSeniorityFrom, form->edSeniorityFrom, int(kFrom)},
                                           std::tuple{kSeniorityTo, form->edSeniorityTo, int(kTo)}}) {
        const QDate date = SeniorityDate(period.GetValue(key));
        if (date.isValid()) {
            edit->setText(connector.DateToText(date));
            form->Param(index).SetValue(kVal, connector.DateToText(date));
        }
    }
    connect(form->edSeniorityFrom, &NullableDateEdit::dateEntered, form.get(),
            &TEmployeeSeniorityAddForm::edSeniorityFromPropertiesEditValueChanged);
    connect(form->edSeniorityTo, &NullableDateEdit::dateEntered, form.get(),
            &TEmployeeSeniorityAddForm::edSeniorityToPropertiesEditValueChanged);
    form->setWindowTitle(GetResourceText(QStringLiteral("RES#SENIORITYEDITCAPTION")));
    form->Validate();
    return form;
}

void TEmployeeSeniorityAddForm::showError(const QString& text)
{
    ShowMessageBox(this, text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), kErrorIcon, kOkButton);
}

void TEmployeeSeniorityAddForm::edSeniorityFromPropertiesEditValueChanged()
{
    const QDate from = DialogDate(*edSeniorityFrom);
    // Return goes on to OK, which says what is wrong once.
    if (!from.isValid() || edSeniorityFrom->enteredByReturn())
        return;
    if (from > Today()) {
        showError(dateNotLaterThanNow());
        return;
    }
    // The end is read from its record and not from its box, so an end that Validate has set to
    // null, such as one later than today, is not compared here.
    const QDate storedTo = SeniorityDate(Param(kTo).GetValue(kVal));
    // Equal dates are accepted: a period may begin and end on the same day.
    if (storedTo.isValid() && storedTo < from)
        showError(endBeforeStart());
}

void TEmployeeSeniorityAddForm::edSeniorityToPropertiesEditValueChanged()
{
    const QDate to = DialogDate(*edSeniorityTo);
    // Return goes on to OK, which says what is wrong once.
    if (!to.isValid() || edSeniorityTo->enteredByReturn())
        return;
    if (to > Today()) {
        showError(dateNotLaterThanNow());
        return;
    }
    const QDate storedFrom = SeniorityDate(Param(kFrom).GetValue(kVal));
    if (storedFrom.isValid() && storedFrom > to)
        showError(endBeforeStart());
}

// Checks all three fields without stopping at the first failure and writes both dates into their
// records. The type's record is left as it is.
bool TEmployeeSeniorityAddForm::Validate()
{
    const TVelmorDMConnector& connector = DM().Connector();
    const QDate today = Today();
    bool valid = true;
    const QDate from = DialogDate(*edSeniorityFrom);
    if (Check(lciSeniorityFrom, from.isValid() && from <= today,
              from.isValid() ? dateNotLaterThanNow() : QString())) {
        Param(kFrom).SetValue(kVal, connector.DateToText(from));
    } else {
        Param(kFrom).SetValue(kVal, VarNull());
        valid = false;
    }
    // An empty end leaves the period continuing; a text that is no date, or
    // an end later than today, would be lost and is refused.
    const QDate to = DialogDate(*edSeniorityTo);
    const bool hasEnd = to.isValid() && to <= today;
    const bool endTyped = !edSeniorityTo->text().trimmed().isEmpty();
    // An end before the start still reaches the record here. The check below then makes the result
    // false, and btnOkClick stops before the value is used.
    Param(kTo).SetValue(kVal, hasEnd ? QVariant(connector.DateToText(to)) : VarNull());
    if (!Check(lciSeniorityType, !cbSeniorityType->text().isEmpty()))
        valid = false;
    // If today is 10 May and the start is 5 May, an empty end passes, 4 May is refused as before
    // the start and 11 May as later than today. A text that is no date is refused without a
    // message of its own passed here.
    if (!Check(lciSeniorityTo, !(endTyped && !hasEnd) && !(hasEnd && from.isValid() && to < from),
               !to.isValid() ? QString()
               : to > today  ? dateNotLaterThanNow()
                             : endBeforeStart()))
        valid = false;
    return valid;
}

bool TEmployeeSeniorityAddForm::CheckOverlap()
{
    TAssociativeArray& end = Param(kTo);
    // Both dates are taken before the end's record may be changed below. A cleared end thus stays
    // open for the comparison, although the record then holds the old end's text again.
    const QDate from = SeniorityDate(Param(kFrom).GetValue(kVal));
    const QDate to = SeniorityDate(end.GetValue(kVal));
    // Clearing the stored end of the period being changed: saving removes it.
    if (m_editIndex >= 0 && m_editIndex < m_periods.GetCount() && !to.isValid()) {
        const QVariant storedTo = m_periods.GetItem(m_editIndex)->GetValue(kSeniorityTo);
        if (SeniorityDate(storedTo).isValid()) {
            end.SetValue(kDeleteMe, 1);
            end.SetValue(kVal, DM().Connector().DateToText(SeniorityDate(storedTo)));
        }
    }
    if (FindOverlappingPeriod(m_periods, Param(kType).GetValue(kListvalId), from, to, m_editIndex) < 0)
        return true;
    // On a conflict the marker and the old text are both taken back. Validate rewrites VAL but
    // does not touch DELETE_ME, so the marker would otherwise remain for the end typed next.
    if (end.HasKey(kDeleteMe)) {
        end.DeleteKey(kDeleteMe);
        end.SetValue(kVal, VarNull());
    }
    showError(GetResourceText(QStringLiteral("RES#SENIORITYEXEPTIONPERIODOPEN")));
    return false;
}

bool TEmployeeSeniorityAddForm::Save()
{
    // The stored object's id decides the path: null creates an object under the focused employee,
    // any other id updates that object's values.
    const QVariant stored = m_editIndex >= 0 ? m_periods.GetItem(m_editIndex)->GetValue(kSeniorityId) : VarNull();
    QVariant created = VarNull();
    const bool saved = SaveInOneTransaction(this, DM(), [&](fb::Transaction& tr) {
        if (VarIsNull(stored))
            created = CreateObjectWithValues(DM(), tr, DM().FocusedObjID, kSeniorityRecordType, Params);
        else
            StoreParamRecords(DM(), tr, stored, Params);
    });
    // The id is published only after the whole save has succeeded, because `created` is assigned
    // inside the transaction, before its outcome is known.
    if (saved && !VarIsNull(created))
        m_newId = created;
    return saved;
}

void TEmployeeSeniorityAddForm::btnOkClick()
{
    if (!Validate())
        return;
    if (!CheckOverlap())
        return;
    // A failed save does not reach done(), so the dialog stays open with the user's entries.
    if (Save())
        done(mrOk);
}

} // namespace velmor
