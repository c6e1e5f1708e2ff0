/*
 * Builds and checks the dialog that makes a week timetable from a template. The constructor adds
 * its two parameters, creates the controls and validates once at the end. Validate copies the
 * typed date into the week start parameter, while RunCopy reads the date again through
 * GetWeekStartDate and passes it with the template and the description to AddScheduleCopy. A week
 * start other than Monday brings up a warning but does not make the input invalid.
 */
#include "SchedulerWeekCopingFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"

#include <QLineEdit>
#include <QPushButton>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
constexpr int kWarningIcon = 0;
constexpr int kOkButton = 0;

} // namespace

TSchedulerWeekCopingForm::TSchedulerWeekCopingForm(QWidget* owner, TChildDM& dm)
    : TScheduleCopyDialog(owner, dm, QStringLiteral("SchedulerWeekCopingForm"), 465,
                          QStringLiteral("SELECT * FROM TESSERAN_TYPE_NOT_LINKED_LIST(3,59,%s) ORDER BY OBJ_CAPTION"))
{
    setWindowTitle(QStringLiteral("Недельная выписка из расписания"));
    // The parameters are added in the order of kWeekStart and kNote, since Validate reaches the
    // week start by that number.
    TAssociativeArray& start = *Params.Add();
    SetParamKeys(start, 466, 4);
    start.SetValue(kVal, VarNull());
    TAssociativeArray& note = *Params.Add();
    SetParamKeys(note, 467, 8);
    note.SetValue(kVal, VarNull());

    BuildTemplateBox();
    edWeekFromDate = CreateDialogDateEdit(QStringLiteral("edWeekFromDate"), this);
    lciWeekFromDate = AddItem(QStringLiteral("lciWeekFromDate"), QStringLiteral("Дата начала недели:"), edWeekFromDate);
    RegisterControl(edWeekFromDate);
    BuildDescription(QStringLiteral("Примечание:"));
    btnOK->setText(QStringLiteral("OK"));
    // A date being typed warns once the box is left, never between two keys
    // (the warning would take the rest of the date).
    connect(edWeekFromDate, &NullableDateEdit::dateEntered, this,
            &TSchedulerWeekCopingForm::edWeekFromDatePropertiesChange);

    // Without a remembered place the dialog is centred on its owner.
    RestorePosition();
    // Comes last because Validate reads the date box and its layout item, which have to exist by
    // then.
    Validate();
}

TSchedulerWeekCopingForm::~TSchedulerWeekCopingForm() = default;

bool TSchedulerWeekCopingForm::Validate()
{
    const QDate start = DialogDate(*edWeekFromDate);
    bool valid = Check(lciWeekFromDate, start.isValid());
    Param(kWeekStart).SetValue(kVal, valid ? QVariant(DM().Connector().DateToText(start)) : VarNull());
    // Called even when the date is already wrong, so that the template and the description are
    // checked in the same pass.
    if (!CheckTemplateAndDescription())
        valid = false;
    return valid;
}

QDateTime TSchedulerWeekCopingForm::GetWeekStartDate() const
{
    const QDate start = DialogDate(*edWeekFromDate);
    return start.isValid() ? QDateTime(start, QTime(0, 0)) : QDateTime();
}

void TSchedulerWeekCopingForm::edWeekFromDatePropertiesChange()
{
    const QDate start = DialogDate(*edWeekFromDate);
    if (!start.isValid() || start.dayOfWeek() == Qt::Monday || m_warned.contains(start))
        return;
    // Remembered before the box opens, so a second dateEntered for the same date while it is open
    // shows nothing.
    m_warned.insert(start);
    // The day as the sentence needs it: "в среду, 03.09.2025".
    static const char* const onDay[] = {"в понедельник", "во вторник", "в среду",    "в четверг",
                                        "в пятницу",     "в субботу",  "в воскресенье"};
    // Qt numbers the days from 1 for Monday to 7 for Sunday, so a Wednesday takes element 3 - 1 =
    // 2.
    const QString day = QString::fromUtf8(onDay[start.dayOfWeek() - 1]) + QStringLiteral(", ")
                        + start.toString(QStringLiteral("dd.MM.yyyy"));
    ShowMessageBox(this, FormatResource(GetResourceText(QStringLiteral("RES#WRONGWEEKSTARTDAY")), day),
                   GetResourceText(QStringLiteral("RES#WARNINGCAPTION")), kWarningIcon, kOkButton);
}

bool TSchedulerWeekCopingForm::RunCopy(QVariant& copyId, QVariant& linkId)
{
    return DM().AddScheduleCopy(GetTemplateID(), GetDescription(), GetWeekStartDate(), copyId, linkId);
}

} // namespace velmor
