/*
 * Shows the transfer dialog and moves the pupil on the server. Each field has a parameter record:
 * the list fields are bound to theirs, while Validate copies the dates and the order number into
 * the others. Transfer takes the field values from those records alone, so Validate must have run
 * before it. The reason's id steers the rest: the query of the class popup, whether the class may
 * stay empty, and which procedure is called. A confirmed OK reaches Transfer through btnOkClick
 * and RunOk, and the browser trees follow last.
 */
#include "PupilTransferFormUnit.h"

#include "PupilMovement.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>

namespace velmor {

namespace {

// Keys of a parameter record: VAL holds a value as text, LISTVAL_ID the id of a chosen list entry,
// RUN_SQL the query behind a popup.
const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kRunSql = QStringLiteral("RUN_SQL");

// The values of list 122 a transfer may take.
const QString kTransferTag = QStringLiteral("TRANSFERED");

} // namespace

TPupilTransferForm::TPupilTransferForm(QWidget* owner, bool firstFlag, bool returnMode, TChildDM& dm)
    : TRecordDialog(owner, dm, QStringLiteral("PupilTransferForm")), m_first(firstFlag), m_return(returnMode)
{
    // One record per enumerator, indexes 0 to 4. The loop relies on kTarget being the last one,
    // and it must run before the list fields below bind to their records.
    for (int i = 0; i <= kTarget; ++i)
        Params.Add();

    mmHint = new QPlainTextEdit(this);
    mmHint->setObjectName(QStringLiteral("mmHint"));
    mmHint->setReadOnly(true);
    // No scroll bar is needed because fitHint makes the control as high as its text.
    mmHint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmHint->setFrameShape(QFrame::NoFrame);
    lcgHint = AddItem(QStringLiteral("lcgHint"), QString(), mmHint);
    lcgHint->Caption()->hide();
    lcgHint->setAutoFillBackground(true);
    if (MainDM) {
        // The host's hint look: a light yellow ground in a grey frame.
        const TLayoutLook& look = MainDM->FormHintLookAndFeel;
        QPalette palette = lcgHint->palette();
        // An invalid colour leaves the default palette. Window paints the group and Base the text
        // area, so both are set to give one even ground.
        if (look.GroupColor.isValid()) {
            palette.setColor(QPalette::Window, look.GroupColor);
            palette.setColor(QPalette::Base, look.GroupColor);
        }
        lcgHint->setPalette(palette);
        mmHint->setPalette(palette);
    }

    cbTransferReason = new TRecordListField(Param(kReason), this, ListPopup());
    cbTransferReason->setObjectName(QStringLiteral("cbTransferReason"));
    lciTransferReason = AddItem(QStringLiteral("lciTransferReason"), QStringLiteral("Причина перевода:"),
                                cbTransferReason);
    edActionDate = CreateDialogDateEdit(QStringLiteral("edActionDate"), this);
    lciActionDate = AddItem(QStringLiteral("lciActionDate"), QStringLiteral("Дата перевода:"), edActionDate);
    QHBoxLayout* row = AddRow();
    cbClass = new TRecordListField(Param(kTarget), this, ListPopup());
    cbClass->setObjectName(QStringLiteral("cbClass"));
    lciClass = AddItem(QStringLiteral("lciClass"), QStringLiteral("Учебный коллектив:"), cbClass, row);
    edOrderNumber = new QLineEdit(this);
    edOrderNumber->setObjectName(QStringLiteral("edOrderNumber"));
    lciOrderNumber = AddItem(QStringLiteral("lciOrderNumber"), QStringLiteral("№ приказа:"), edOrderNumber, row);
    edOrderDate = CreateDialogDateEdit(QStringLiteral("edOrderDate"), this);
    lciOrderDate = AddItem(QStringLiteral("lciOrderDate"), QStringLiteral("Дата приказа:"), edOrderDate, row);

    // The target: a class chosen from the list the reason asks for.
    SetParamKeys(Param(kTarget), 438, 13);
    // No class is chosen yet. Validate trims the field's text, so a lone blank counts as empty
    // too.
    Param(kTarget).SetValue(kListvalId, VarNull());
    Param(kTarget).SetValue(kVal, QStringLiteral(" "));
    cbClass->clear();
    connect(cbClass, &TRecordListField::InitPopup, this, &TPupilTransferForm::classInitPopup);

    // The admission flag wins over the return flag. Reason 0 later picks the admission's class
    // list and procedure, and the hidden items are the ones Validate skips.
    if (m_first) {
        Param(kReason).SetValue(kListvalId, 0);
        for (TLayoutItem* item : {lciTransferReason, lciActionDate, lciOrderNumber, lciOrderDate})
            item->hide();
    } else {
        const int reason = m_return ? int(kMovementReturn) : int(kMovementTransfer);
        SetParamKeys(Param(kReason), 432, 6, 122);
        Param(kReason).SetValue(kListvalId, reason);
        QString valLong, val;
        // The short text goes into the record and the field. The long one serves as the hint, at
        // once for a return but for a transfer only after a reason is picked.
        dm.GetListValue(122, reason, valLong, val);
        Param(kReason).SetValue(kVal, val);
        cbTransferReason->setText(val);
        if (m_return) {
            // The return's reason is fixed: no popup to change it.
            cbTransferReason->DetachPopup();
            cbTransferReason->SetButtonsVisible(false);
            SetHint(valLong);
            lciTransferReason->Caption()->setText(QStringLiteral("Причина приёма:"));
            lciActionDate->Caption()->setText(QStringLiteral("Дата приёма:"));
        } else {
            cbTransferReason->SetTagFilter(kTransferTag);
            connect(cbTransferReason, &TRecordListField::CloseUp, this, &TPupilTransferForm::reasonClosed);
        }
        SetParamKeys(Param(kDate), 433, 4);
        SetParamKeys(Param(kOrderNumber), 434, 8);
        SetParamKeys(Param(kOrderDate), 435, 4);
        // Validate compares the movement date with this one. A pupil without movements gets 1
        // January 1900, so any later date passes. An admission never reads it, since its date
        // field is hidden.
        m_lastDate = ReadLastMovementDate(dm, dm.FocusedObjID);
    }
    lcgHint->setVisible(!Hint().isEmpty());

    connect(this, &TRecordDialog::OkConfirmed, this, &TPupilTransferForm::btnOkClick);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* control : {static_cast<QWidget*>(cbTransferReason), static_cast<QWidget*>(edActionDate),
                             static_cast<QWidget*>(cbClass), static_cast<QWidget*>(edOrderNumber),
                             static_cast<QWidget*>(edOrderDate)})
        RegisterControl(control);
    resize(width(), 180);

    const QVariant caption = dm.FocusedCaption;
    QString title = GetResourceText(QStringLiteral("RES#TRANSFERCAPTION"));
    // The title is filled in two passes, first with the pupil's caption, a null one as empty text,
    // then with the parent's.
    title = FormatResource(title, VarIsNull(caption) ? QString() : caption.toString());
    setWindowTitle(FormatResource(title, dm.GetFocusedParentCaption()));
}

TPupilTransferForm::~TPupilTransferForm() = default;

std::unique_ptr<TPupilTransferForm> TPupilTransferForm::CreateWithMode(QWidget* owner, bool firstFlag,
                                                                       bool returnMode, TChildDM& dm)
{
    return std::make_unique<TPupilTransferForm>(owner, firstFlag, returnMode, dm);
}

QString TPupilTransferForm::Hint() const
{
    return mmHint->toPlainText();
}

void TPupilTransferForm::SetHint(const QString& hint)
{
    mmHint->setPlainText(hint);
    fitHint();
}

// Sizes the hint to its text. The width is set first because the number of wrapped lines depends
// on it, and the height follows from that number.
void TPupilTransferForm::fitHint()
{
    lcgHint->setVisible(!Hint().isEmpty());
    mmHint->setFixedWidth(qMax(0, width() - 44));
    // As many lines as the text takes at that width.
    mmHint->document()->setTextWidth(mmHint->viewport()->width());
    // A block that has no lines laid out still counts as one: blocks of 1, 2 and 0 lines give 4.
    int lines = 0;
    for (QTextBlock block = mmHint->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    const QMargins m = mmHint->contentsMargins();
    // For example, 3 lines at a spacing of 16 with no contents margins and a document margin of 4
    // give 48 + 8 = 56 pixels.
    mmHint->setFixedHeight(lines * mmHint->fontMetrics().lineSpacing() + m.top() + m.bottom()
                           + 2 * int(mmHint->document()->documentMargin()));
    // Comes last, so that the dialog is fitted to the hint's new height and not to its former one.
    FitHeight();
}

void TPupilTransferForm::showEvent(QShowEvent* event)
{
    // Spontaneous events come from the window system, such as a restore after minimizing. They
    // must not move a window the user has already placed.
    if (!event->spontaneous())
        RestorePosition();
    TRecordDialog::showEvent(event);
    if (!event->spontaneous())
        fitHint();
}

void TPupilTransferForm::resizeEvent(QResizeEvent* event)
{
    TRecordDialog::resizeEvent(event);
    // Only the width follows a resize. The height is left to fitHint, which also calls FitHeight
    // and so does not belong inside a resize.
    mmHint->setFixedWidth(qMax(0, width() - 44));
}

// Connected in transfer mode only. A popup closed without a choice keeps the hint, and a reason
// with an empty long text hides the group.
void TPupilTransferForm::reasonClosed(bool chosen)
{
    if (chosen)
        SetHint(cbTransferReason->ListPopup()->LongText);
}

void TPupilTransferForm::classInitPopup()
{
    cbClass->SetPopupWidth(qMax(0, cbClass->width() - 3));
    // Built anew each time the popup opens, since the reason may have changed since the last time.
    Param(kTarget).SetValue(kRunSql,
                            TransferTargetSql(Param(kReason).GetValue(kListvalId), DM().FocusedObjID));
}

// Goes through every visible field even after a failure, so that each gets its own check. It also
// fills the records Transfer sends; a field that fails leaves its record as it was. isHidden is
// asked because it tells an item hidden on purpose, whether or not the window is on screen.
bool TPupilTransferForm::Validate()
{
    bool valid = true;
    const TVelmorDMConnector& connector = DM().Connector();
    if (!lciTransferReason->isHidden() && !Check(lciTransferReason, !cbTransferReason->text().isEmpty()))
        valid = false;
    // The next level of education may leave the class open.
    const bool anyTarget = VarToInt64Def(Param(kReason).GetValue(kListvalId)) == kMovementNextLevel;
    // A pupil moves out of the class he stands in, never into it.
    const QVariant target = Param(kTarget).GetValue(kListvalId);
    // The null test keeps an empty target from being compared as a number. A blank field is never
    // the own class, whatever id its record holds.
    const bool ownClass = !cbClass->text().trimmed().isEmpty() && !VarIsNullOrEmpty(target)
                          && VarToInt64Def(target) == VarToInt64Def(DM().FocusedParentID);
    // With reason 812 a blank class passes, but the pupil's own class is refused under every
    // reason.
    if (!Check(lciClass, (!cbClass->text().trimmed().isEmpty() || anyTarget) && !ownClass,
               ownClass ? QStringLiteral("Учащийся уже в этом классе. Выберите другой класс.") : QString()))
        valid = false;
    if (!lciActionDate->isHidden()) {
        const QDate date = DialogDate(*edActionDate);
        // The date must be strictly later: after a last movement on 1 September, 1 September fails
        // and 2 September passes. The explaining text is made only for a valid date.
        if (Check(lciActionDate, date.isValid() && date > m_lastDate,
                  date.isValid()
                      ? LaterThanLastMovementText(QStringLiteral("перевода"), date, m_lastDate)
                      : QString()))
            Param(kDate).SetValue(kVal, connector.DateToText(date));
        else
            valid = false;
    }
    if (!lciOrderNumber->isHidden()) {
        if (Check(lciOrderNumber, !edOrderNumber->text().isEmpty()))
            Param(kOrderNumber).SetValue(kVal, edOrderNumber->text());
        else
            valid = false;
    }
    if (!lciOrderDate->isHidden()) {
        const QDate date = DialogDate(*edOrderDate);
        // The order date only has to be valid; it is not compared with the movement date or the
        // last movement.
        if (Check(lciOrderDate, date.isValid()))
            Param(kOrderDate).SetValue(kVal, connector.DateToText(date));
        else
            valid = false;
    }
    return valid;
}

void TPupilTransferForm::Transfer()
{
    const QVariant pupil = DM().FocusedObjID;
    const QVariant target = Param(kTarget).GetValue(kListvalId);
    const QVariant user = DM().Connector().GetUserID();
    const QVariant reason = Param(kReason).GetValue(kListvalId);
    // A return goes this way too, with 806 as its ACTION_TYPE. Only reason 0 takes the short
    // procedure, which gets no date or order because those fields were hidden.
    if (VarToInt64Def(reason) != 0) {
        ExecuteStatement(QStringLiteral("EXECUTE PROCEDURE TESSERAN_EDUCATION_TRANSFER(:PUPIL_ID,:CLASS_ID,"
                                        ":ACTION_DATE,:ACTION_TYPE,:ORDER_NUMBER,:ORDER_DATE,:USER_ID)"),
                         {{QStringLiteral("PUPIL_ID"), pupil},
                          {QStringLiteral("CLASS_ID"), target},
                          {QStringLiteral("ACTION_DATE"), Param(kDate).GetValue(kVal)},
                          {QStringLiteral("ACTION_TYPE"), reason},
                          {QStringLiteral("ORDER_NUMBER"), Param(kOrderNumber).GetValue(kVal)},
                          {QStringLiteral("ORDER_DATE"), Param(kOrderDate).GetValue(kVal)},
                          {QStringLiteral("USER_ID"), user}});
    } else {
        ExecuteStatement(QStringLiteral("EXECUTE PROCEDURE TESSERAN_ENTERING_TRANSFER(:PUPIL_ID,:CLASS_ID,:USER_ID)"),
                         {{QStringLiteral("PUPIL_ID"), pupil},
                          {QStringLiteral("CLASS_ID"), target},
                          {QStringLiteral("USER_ID"), user}});
    }
    // Runs after the statement, so the trees show the new state. The target is always handed over,
    // as a null value when reason 812 left the class open.
    ShowPupilMovedTo(Browser(), DM().FocusedRecord, DM().FocusedParentID, target);
}

void TPupilTransferForm::btnOkClick()
{
    RunOk([this] { Transfer(); });
}

} // namespace velmor
