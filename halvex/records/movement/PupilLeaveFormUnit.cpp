/*
 * Builds the departure dialog on two record lists, Params for the movement and its order and
 * Destination for where the pupil goes, and sends their contents to the server. List fields work
 * directly on their records, while dates and the order number are copied in by Validate and a
 * typed institution name by Leave. MoveTypeChanged and LeaveForChanged decide which destination
 * boxes show and empty the records behind hidden ones, because Leave sends the records without
 * regard to most boxes' visibility. Validate has to succeed before Leave runs, since only then do
 * the records hold the checked values.
 */
#include "PupilLeaveFormUnit.h"

#include "PupilMovement.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/OUListPopupFormUnit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");

// An unset id is refused before the conversion, so it cannot match through the number the
// conversion falls back to.
bool isIn(const QVariant& id, std::initializer_list<qint64> values)
{
    if (VarIsNullOrEmpty(id))
        return false;
    const qint64 v = VarToInt64Def(id);
    for (const qint64 value : values)
        if (v == value)
            return true;
    return false;
}

} // namespace

TPupilLeaveForm::TPupilLeaveForm(QWidget* owner, TChildDM& dm)
    : TRecordDialog(owner, dm, QStringLiteral("PupilLeaveForm"))
{
    btnOK->setText(QStringLiteral("OK"));
    // The last enumerator is the loop bound, giving rows 0 to 3. A new value placed after
    // kOrderDate needs this bound moved as well.
    for (int i = 0; i <= kOrderDate; ++i)
        Params.Add();
    // Dest() dereferences its row without a null test, so all seven rows must exist before the
    // first use below.
    for (int i = 0; i <= kLeaveToClass; ++i)
        Destination.Add();

    SetParamKeys(Param(kMoveType), 432, 6, 122);
    // The dialog starts as a plain departure, the one kind for which Validate requires the
    // destination and the documents.
    Param(kMoveType).SetValue(kListvalId, int(kMovementLeave));
    Param(kMoveType).SetValue(kVal, QStringLiteral("Выбыл(а)"));
    Param(kMoveType).SetValue(QStringLiteral("RUN_SQL"), LeaveTypesSql(dm.FocusedObjID));
    // The kinds' statement binds the list and the user from the record.
    Param(kMoveType).SetValue(QStringLiteral("USER_ID"), dm.Connector().GetUserID());
    SetParamKeys(Param(kLeaveDate), 433, 4);
    SetParamKeys(Param(kOrderNumber), 434, 8);
    SetParamKeys(Param(kOrderDate), 435, 4);
    SetParamKeys(Dest(kLeaveFor), 105, 6, 127);
    SetParamKeys(Dest(kHaveDocument), 106, 6, 3);
    SetParamKeys(Dest(kLeaveTo), 107, 6, 6);
    SetParamKeys(Dest(kLeaveToOUType), 188, 6, 4);
    SetParamKeys(Dest(kLeaveToOUName), 161, 8);
    SetParamKeys(Dest(kLeaveToDistrict), 1346, 6, 7);
    SetParamKeys(Dest(kLeaveToClass), 1350, 6, 32);
    // kLeaveToOUName is left out because it carries only text, so it gets an empty VAL and no
    // LISTVAL_ID.
    for (int i = 0; i <= kLeaveToClass; ++i)
        if (i != kLeaveToOUName)
            clearRecord(Dest(i));
    Dest(kLeaveToOUName).SetValue(kVal, QString());

    QHBoxLayout* row = AddRow();
    edLeaveDate = CreateDialogDateEdit(QStringLiteral("edLeaveDate"), this);
    lciLeaveDate = AddItem(QStringLiteral("lciLeaveDate"), QStringLiteral("Дата выбытия:"), edLeaveDate, row);
    edOrderNumber = new QLineEdit(this);
    edOrderNumber->setObjectName(QStringLiteral("edOrderNumber"));
    lciOrderNumber = AddItem(QStringLiteral("lciOrderNumber"), QStringLiteral("Номер приказа:"), edOrderNumber, row);
    edOrderDate = CreateDialogDateEdit(QStringLiteral("edOrderDate"), this);
    lciOrderDate = AddItem(QStringLiteral("lciOrderDate"), QStringLiteral("Дата приказа:"), edOrderDate, row);

    // Each field is built on a reference to its record, so the records are filled above before any
    // field exists, and the lists must keep those rows for as long as the fields live.
    auto listField = [this](TAssociativeArray& record, const char* name) {
        auto* field = new TRecordListField(record, this, ListPopup());
        field->setObjectName(QString::fromLatin1(name));
        return field;
    };
    cbMoveType = listField(Param(kMoveType), "cbMoveType");
    lciMoveType = AddItem(QStringLiteral("lciMoveType"), QStringLiteral("Тип движения"), cbMoveType);
    cbLeaveFor = listField(Dest(kLeaveFor), "cbLeaveFor");
    lciLeaveFor = AddItem(QStringLiteral("lciLeaveFor"), QStringLiteral("Выбыл(а) в:"), cbLeaveFor);
    cbLeaveToOUName = new PopupEdit(this);
    cbLeaveToOUName->setObjectName(QStringLiteral("cbLeaveToOUName"));
    lciLeaveToOUName = AddItem(QStringLiteral("lciLeaveToOUName"),
                               QStringLiteral("Выбыл(а) в ОУ (краткое наименование):"), cbLeaveToOUName);
    cbLeaveToOU = listField(Dest(kLeaveTo), "cbLeaveToOU");
    lciLeaveToOU = AddItem(QStringLiteral("lciLeaveToOU"), QStringLiteral("Выбыл(а) в ОУ следующего вида:"),
                           cbLeaveToOU);
    // In spite of its name this field edits kLeaveToOUType, the legal form of the institution the
    // pupil goes to.
    cbComingFromOUType = listField(Dest(kLeaveToOUType), "cbComingFromOUType");
    lciComingFromOUType = AddItem(QStringLiteral("lciComingFromOUType"),
                                  QStringLiteral("Выбыл(а) в ОУ организационно правовой формы:"),
                                  cbComingFromOUType);
    cbLeaveToClassType = listField(Dest(kLeaveToClass), "cbLeaveToClassType");
    lciLeaveToClassType = AddItem(QStringLiteral("lciLeaveToClassType"),
                                  QStringLiteral("Выбыл(а) в учебный коллектив следующего типа:"),
                                  cbLeaveToClassType);
    cbHaveDocument = listField(Dest(kHaveDocument), "cbHaveDocument");
    lciHaveDocument = AddItem(QStringLiteral("lciHaveDocument"), QStringLiteral("Подтверждающие документы:"),
                              cbHaveDocument);
    // No destination is chosen yet, and these four boxes depend on one; LeaveForChanged brings
    // them back.
    for (TLayoutItem* item : {lciLeaveToOUName, lciLeaveToOU, lciComingFromOUType, lciLeaveToClassType})
        item->hide();

    // A list closed without a choice leaves the record unchanged, so the layout has nothing to
    // follow.
    connect(cbMoveType, &TRecordListField::CloseUp, this, [this](bool chosen) {
        if (chosen)
            MoveTypeChanged();
    });
    connect(cbLeaveFor, &TRecordListField::CloseUp, this, [this](bool chosen) {
        if (chosen)
            LeaveForChanged();
    });

    // The institutions come from dbBin; without it the box takes free text.
    OUPopup = new TOUListPopupForm(this);
    OUPopup->hide();
    // The connection state is read once, so the popup remains unavailable for the life of this
    // dialog if dbBin was not connected now.
    m_binConnected = TOUListPopupForm::IsDatabaseConnected();
    connect(cbLeaveToOUName, &PopupEdit::initPopup, this, &TPupilLeaveForm::ouInitPopup);
    connect(cbLeaveToOUName, &PopupEdit::closeUp, this, &TPupilLeaveForm::ouCloseUp);
    setInstitutionPopup(false);

    connect(this, &TRecordDialog::OkConfirmed, this, &TPupilLeaveForm::btnOkClick);
    // The casts give the braced list one element type, without which the loop would not compile
    // for these different widget classes.
    for (QWidget* control :
         {static_cast<QWidget*>(edLeaveDate), static_cast<QWidget*>(edOrderNumber),
          static_cast<QWidget*>(edOrderDate), static_cast<QWidget*>(cbMoveType), static_cast<QWidget*>(cbLeaveFor),
          static_cast<QWidget*>(cbLeaveToOUName), static_cast<QWidget*>(cbLeaveToOU),
          static_cast<QWidget*>(cbComingFromOUType), static_cast<QWidget*>(cbLeaveToClassType),
          static_cast<QWidget*>(cbHaveDocument)})
        RegisterControl(control);

    // The title is filled in two passes, first with the pupil's caption and then with the
    // parent's. A Null caption goes in as an empty string.
    const QVariant caption = dm.FocusedCaption;
    QString title = GetResourceText(QStringLiteral("RES#LEAVECAPTION"));
    title = FormatResource(title, VarIsNull(caption) ? QString() : caption.toString());
    setWindowTitle(FormatResource(title, dm.GetFocusedParentCaption()));

    // Read once and compared in Validate. A pupil without a usable last date gets 1 January 1900,
    // so any departure date after that is accepted.
    m_lastDate = ReadLastMovementDate(dm, dm.FocusedObjID);
    m_outIn = ReadOutInFlag(dm, dm.FocusedObjID);
}

// The popup and the box are both created with this form as owner, so the link between them is cut
// here, before the base class destructors run and while both still exist.
TPupilLeaveForm::~TPupilLeaveForm()
{
    cbLeaveToOUName->DetachPopup();
}

std::unique_ptr<TPupilLeaveForm> TPupilLeaveForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TPupilLeaveForm>(owner, dm);
}

void TPupilLeaveForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; they must not move or resize the dialog again. The resize follows RestorePosition
    // so that the height of 178 wins while the restored width is kept.
    if (!event->spontaneous()) {
        RestorePosition();
        resize(width(), 178);
    }
    TRecordDialog::showEvent(event);
}

void TPupilLeaveForm::clearRecord(TAssociativeArray& record)
{
    record.SetValue(kVal, QString());
    record.SetValue(kListvalId, VarNull());
}

// The button's visibility serves as the state, so it has to be changed through setInstitutionPopup
// alone for this answer to hold.
bool TPupilLeaveForm::InstitutionPopupEnabled() const
{
    return cbLeaveToOUName->ButtonsVisible();
}

void TPupilLeaveForm::setInstitutionPopup(bool on)
{
    // Without dbBin a request to switch on is treated as off, and the box keeps taking free text
    // for every destination.
    on = on && m_binConnected;
    cbLeaveToOUName->SetButtonsVisible(on);
    cbLeaveToOUName->SetPopupOnDemand(on);
    if (!on)
        cbLeaveToOUName->DetachPopup();
}

void TPupilLeaveForm::LeaveForChanged()
{
    const QVariant x = Dest(kLeaveFor).GetValue(kListvalId);
    // The second set below is a part of this one. With 904 all four dependent boxes show and the
    // popup may be used; with 906 only the name and the class type show, and the name is typed; a
    // value in neither set hides all four.
    const bool named = isIn(x, {904, 905, 906, 907, 3143});
    lciLeaveToOUName->setVisible(named);
    lciLeaveToClassType->setVisible(named);
    // Box and record are emptied together: Leave sends the record even when its box is hidden, so
    // a leftover value would go to the server.
    if (!named) {
        cbLeaveToOUName->clear();
        Dest(kLeaveToOUName).SetValue(kVal, QString());
        clearRecord(Dest(kLeaveToDistrict));
        clearRecord(Dest(kLeaveToClass));
        // The box shows what its record holds.
        cbLeaveToClassType->clear();
    }
    const bool institution = isIn(x, {904, 905, 3143});
    lciLeaveToOU->setVisible(institution);
    lciComingFromOUType->setVisible(institution);
    setInstitutionPopup(institution);
    if (!institution) {
        cbLeaveToOU->clear();
        cbComingFromOUType->clear();
        clearRecord(Dest(kLeaveTo));
        clearRecord(Dest(kLeaveToOUType));
    }
    // Comes last, after all the visibility changes the height has to fit.
    FitHeight();
}

void TPupilLeaveForm::MoveTypeChanged()
{
    const QVariant kind = Param(kMoveType).GetValue(kListvalId);
    // Only a move to the next level by a pupil without the out-in flag needs no destination; every
    // other combination shows the destination and the documents.
    if (VarToInt64Def(kind) != kMovementNextLevel || m_outIn) {
        lciLeaveFor->show();
        lciHaveDocument->show();
        // LeaveForChanged rebuilds the dependent boxes from the stored destination. With none
        // stored they are left as they are.
        if (!VarIsNullOrEmpty(Dest(kLeaveFor).GetValue(kListvalId)))
            LeaveForChanged();
        FitHeight();
        return;
    }
    for (TLayoutItem* item :
         {lciLeaveFor, lciLeaveToOUName, lciLeaveToOU, lciComingFromOUType, lciLeaveToClassType, lciHaveDocument})
        item->hide();
    // The boxes are cleared for display and the records separately below, as the records are what
    // Leave sends.
    cbLeaveFor->clear();
    cbLeaveToOUName->clear();
    cbLeaveToOU->clear();
    cbComingFromOUType->clear();
    cbLeaveToClassType->clear();
    // kHaveDocument is absent from this list on purpose, and the name is handled after the loop
    // because only its VAL is used.
    for (const int i : {int(kLeaveFor), int(kLeaveTo), int(kLeaveToOUType), int(kLeaveToDistrict), int(kLeaveToClass)})
        clearRecord(Dest(i));
    Dest(kLeaveToOUName).SetValue(kVal, QString());
    // The documents keep their value: it is still sent.
    FitHeight();
}

// Takes over everything known about a picked institution, replacing what an earlier pick left in
// the name, kind, legal form and district.
void TPupilLeaveForm::InstitutionChosen(const QString& shortName, const QVariant& kindId, const QString& kindText,
                                        const QVariant& ownershipId, const QString& ownershipText,
                                        const QVariant& districtId)
{
    cbLeaveToOUName->setText(shortName);
    Dest(kLeaveToOUName).SetValue(kVal, shortName);
    cbLeaveToOU->Choose(kindId, kindText);
    cbComingFromOUType->Choose(ownershipId, ownershipText);
    const qint64 district = VarToInt64Def(districtId);
    // A district id of -7 becomes list value 1025 + 7 = 1032. Null, zero and positive ids clear
    // the record, so an earlier district is not sent with the new institution.
    // InstitutionDistrictValue in PupilAcceptRules.cpp uses the same mapping, so the two should
    // change together.
    if (!VarIsNullOrEmpty(districtId) && district < 0) {
        Dest(kLeaveToDistrict).SetValue(kListvalId, qlonglong(1025 - district));
        Dest(kLeaveToDistrict).SetValue(kVal, QStringLiteral("Район СПб"));
    } else {
        clearRecord(Dest(kLeaveToDistrict));
    }
}

void TPupilLeaveForm::ouInitPopup()
{
    // Called at each opening, so the popup receives the text and destination of that moment and
    // not those present when the dialog was built.
    OUPopup->InitPopup(cbLeaveToOUName->text(), &Dest(kLeaveFor), cbLeaveToOUName, VarNull());
}

void TPupilLeaveForm::ouCloseUp()
{
    // Closing the popup without a pick keeps the typed text and the records.
    if (!OUPopup->IsValueChosen())
        return;
    InstitutionChosen(OUPopup->ShortName, OUPopup->KindID, OUPopup->GetListValText(), OUPopup->OwnershipID,
                      OUPopup->OwnershipText, OUPopup->DistrictID);
}

bool TPupilLeaveForm::Validate()
{
    // The checks do not stop at the first failure, so each failing item is reported in one go. A
    // value is stored only when its own check passes; a failed one leaves the previous value in
    // its record, which is why Leave relies on a true result.
    bool valid = true;
    const TVelmorDMConnector& connector = DM().Connector();
    if (Check(lciOrderNumber, !edOrderNumber->text().isEmpty()))
        Param(kOrderNumber).SetValue(kVal, edOrderNumber->text());
    else
        valid = false;
    const QDate leaveDate = DialogDate(*edLeaveDate);
    // The comparison is strict: the day of the last movement itself fails and the following day
    // passes. The explanatory text is built only for a valid date, since it quotes that date;
    // otherwise an empty text is passed.
    if (Check(lciLeaveDate, leaveDate.isValid() && leaveDate > m_lastDate,
              leaveDate.isValid()
                  ? LaterThanLastMovementText(QStringLiteral("выбытия"), leaveDate, m_lastDate)
                  : QString()))
        Param(kLeaveDate).SetValue(kVal, connector.DateToText(leaveDate));
    else
        valid = false;
    // The order date only has to be a date; it is not compared with the departure date or the last
    // movement.
    const QDate orderDate = DialogDate(*edOrderDate);
    if (Check(lciOrderDate, orderDate.isValid()))
        Param(kOrderDate).SetValue(kVal, connector.DateToText(orderDate));
    else
        valid = false;
    // Where the pupil goes is required for a plain departure only.
    const bool required = VarToInt64Def(Param(kMoveType).GetValue(kListvalId)) == kMovementLeave;
    // The first element names its pair type so that the other two can be plain braces; all three
    // boxes are handled as QLineEdit.
    for (const auto& [item, box] : {std::pair<TLayoutItem*, QLineEdit*>{lciLeaveFor, cbLeaveFor},
                                    {lciHaveDocument, cbHaveDocument},
                                    {lciLeaveToOU, cbLeaveToOU}}) {
        // A hidden item cannot be filled in by the user, so it must not block OK. This is what
        // lets a move to the next level pass without a destination.
        if (item->isHidden())
            continue;
        // For kinds other than a plain departure an empty box passes, but Check is still called
        // with the result.
        if (!Check(item, !box->text().isEmpty() || !required))
            valid = false;
    }
    return valid;
}

void TPupilLeaveForm::Leave()
{
    // A name typed by hand, without the popup, reaches its record only here. A picked name is
    // already there and is written again with any later edit of the text.
    if (!lciLeaveToOUName->isHidden() && !cbLeaveToOUName->text().isEmpty())
        Dest(kLeaveToOUName).SetValue(kVal, cbLeaveToOUName->text());
    // Destinations that were never chosen or were cleared hold Null, and that Null is what the
    // procedure receives.
    auto id = [this](int i) { return Dest(i).GetValue(kListvalId); };
    // Values are bound by name, so each key below must match a placeholder in the statement. List
    // choices are sent as LISTVAL_ID, while dates, the order number and the institution name are
    // sent as VAL; the dates are the texts DateToText produced in Validate.
    ExecuteStatement(
        QStringLiteral("EXECUTE PROCEDURE TESSERAN_EDUCATION_LEAVE(:PUPIL_ID,:ACTION_DATE,:ACTION_TYPE,:ORDER_NUMBER,"
                       ":ORDER_DATE,:LEAVE_FOR,:HAVE_DOC,:LEAVE_TO,:LEAVE_TO_OU_TYPE,:LEAVE_TO_OU_NAME,"
                       ":LEAVE_TO_DISTR,:LEAVE_TO_CLASS,:USER_ID)"),
        {{QStringLiteral("PUPIL_ID"), DM().FocusedObjID},
         {QStringLiteral("ACTION_DATE"), Param(kLeaveDate).GetValue(kVal)},
         {QStringLiteral("ACTION_TYPE"), Param(kMoveType).GetValue(kListvalId)},
         {QStringLiteral("ORDER_NUMBER"), Param(kOrderNumber).GetValue(kVal)},
         {QStringLiteral("ORDER_DATE"), Param(kOrderDate).GetValue(kVal)},
         {QStringLiteral("LEAVE_FOR"), id(kLeaveFor)},
         {QStringLiteral("HAVE_DOC"), id(kHaveDocument)},
         {QStringLiteral("LEAVE_TO"), id(kLeaveTo)},
         {QStringLiteral("LEAVE_TO_OU_TYPE"), id(kLeaveToOUType)},
         {QStringLiteral("LEAVE_TO_OU_NAME"), Dest(kLeaveToOUName).GetValue(kVal)},
         {QStringLiteral("LEAVE_TO_DISTR"), id(kLeaveToDistrict)},
         {QStringLiteral("LEAVE_TO_CLASS"), id(kLeaveToClass)},
         {QStringLiteral("USER_ID"), DM().Connector().GetUserID()}});
    // Passing no class makes ShowPupilMovedTo ask the browser for the pupil's new parent, refresh
    // that branch if it differs from the old one, and end with the focus on the class he left.
    ShowPupilMovedTo(Browser(), DM().FocusedRecord, DM().FocusedParentID, std::nullopt);
}

void TPupilLeaveForm::btnOkClick()
{
    RunOk([this] { Leave(); });
}

} // namespace velmor
