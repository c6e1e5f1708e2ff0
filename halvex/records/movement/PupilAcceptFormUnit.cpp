/*
 * Keeps the admission's values in three row lists (pupil, movement record, identity document) and
 * builds boxes that edit or show them. The rows are filled before the layout, because list fields
 * and address boxes are bound to row objects. Accepting runs Validate, the insurance number check
 * and the date check, then creates the pupil and its dependent records in one transaction.
 * Importing a card resets the pupil rows, merges the card into them and copies the rows back into
 * the boxes. The choice of where the pupil comes from drives which boxes of the previous
 * institution are shown.
 */
#include "PupilAcceptFormUnit.h"

#include "CardImport.h"
#include "PupilAcceptRules.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/EditAddressFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/OUListPopupFormUnit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
// A list row holds its choice twice: the id here and the shown text under VAL. Code that sets one
// has to set the other, or the box and the saved value drift apart.
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kParamCaption = QStringLiteral("PARAM_CAPTION");

constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

// The masks of the boxes. A validator lets half-typed text through, so
// only what can never become a match is refused.
const QString kCyr = QStringLiteral("А-ЯЁа-яё");
// Built from kCyr, so it has to stay below it: these constants are initialised in the order they
// are written. The two alternatives keep the alphabets apart, except for the Roman numeral
// letters: "IV-АБ" matches the second, while a Latin "A" followed by a Cyrillic "Б" matches
// neither.
const QString kSeriaMask = QStringLiteral("[ -]*(?:[0-9A-Za-z-]+|[0-9%1IVXCLM-]+)[ -]*").arg(kCyr);
const QString kNumberMask = QStringLiteral(" *[0-9]+ *");
// Fixes the shape alone, as in "123-456-789 00". The check digits are tested later, by SnilsPasses
// in btnAcceptClick.
const QString kSnilsMask = QStringLiteral("[0-9]{3}-[0-9]{3}-[0-9]{3} [0-9]{2}");

QLineEdit* maskedEdit(const QString& name, const QString& mask, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // An empty mask leaves the box free. The edit is the validator's parent and so deletes it.
    if (!mask.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(mask), edit));
    return edit;
}

QString valText(const TAssociativeArray& row)
{
    // A Null value becomes an empty text, so a box filled from such a row is emptied.
    const QVariant val = row.GetValue(kVal);
    return VarIsNull(val) ? QString() : val.toString();
}

// A layout item inside a group box.
TLayoutItem* groupItem(QGridLayout* grid, int row, int column, const QString& name, const QString& caption,
                       QWidget* control, QWidget* group)
{
    auto* item = new TLayoutItem(name, caption, control, group);
    grid->addWidget(item, row, column);
    return item;
}

} // namespace

// ---- TPupilAcceptForm ----

TPupilAcceptForm::TPupilAcceptForm(QWidget* owner, TChildDM& dm)
    : TRecordDialog(owner, dm, QStringLiteral("PupilAcceptForm"))
{
    // A class under a stage admits without the admission's group.
    const QVariant parentType = dm.FocusedParentTypeID;
    // An unknown parent type counts as an ordinary class, so the admission is shown. The flag is
    // set before buildLayout, which uses it to show or hide the group.
    m_admissionVisible = VarIsNullOrEmpty(parentType) || parentType.toLongLong() != kStageType;

    // Both helpers have to exist before buildLayout and setShortNamePopup: the first dereferences
    // the address editor, the second attaches the popup.
    m_ouPopup = new TOUListPopupForm(this);
    m_ouPopup->hide();
    m_addressEditor = new TEditAddressForm(this);

    // The rows come first, since buildLayout hands references to them to the list fields and
    // address boxes.
    buildRows();
    buildLayout();

    const QVariant caption = dm.FocusedCaption;
    const QString title = QStringLiteral("Приём в ") + (VarIsNull(caption) ? QString() : caption.toString());
    setWindowTitle(title);
    lblHeader->setText(title);

    // Where the pupil comes from decides which boxes of the previous
    // institution are shown; at first none is.
    for (TLayoutItem* item : {lciComingFromOUName, lciComingFromOU, lciComingFromOUType})
        item->setVisible(false);
    setShortNamePopup(false);
}

// The edit and the popup are both owned by the dialog and are destroyed after this body has run,
// in an order not set here. The link between them is cut while both still exist.
TPupilAcceptForm::~TPupilAcceptForm()
{
    cbComingFromOUName->DetachPopup();
}

// Looks the text up in the list named by the row's own LIST_ID, so SetParamKeys must have run on
// the row before. GetListValue gives a long and a short text; the short one goes into the row.
void TPupilAcceptForm::presetListValue(TAssociativeArray& row, qint64 listvalId)
{
    QString valLong, val;
    DM().GetListValue(row.GetValue(QStringLiteral("LIST_ID")), listvalId, valLong, val);
    row.SetValue(kListvalId, listvalId);
    row.SetValue(kVal, val);
}

namespace {

// The keys of one row. A listId of 0 means that the row has no list and is turned into an empty
// QVariant before it reaches SetParamKeys.
struct PupilAcceptRowKeys
{
    int paramId, paramType, listId;
};

// Entry i belongs to row i of the pupil enum, from pLastName to pSnils, 18 in all. Index 4, for
// example, is pSex with parameter 88 and list 30. A row inserted into the enum needs its entry at
// the same position here, or every later box would be saved under a wrong parameter.
constexpr PupilAcceptRowKeys kPupilAcceptRowKeys[] = {
    {55, 8, 0},   {56, 8, 0},   {57, 8, 0},  {89, 4, 0},    {88, 6, 30},   {91, 6, 146},
    {103, 18, 0}, {111, 18, 0}, {78, 6, 123}, {160, 6, 4},  {117, 8, 0},   {104, 6, 6},
    {108, 6, 136}, {1345, 6, 7}, {127, 6, 49}, {80, 6, 24}, {1343, 8, 0}, {1409, 8, 0},
};

} // namespace

// Brings Params back to its 18 rows with fresh keys and presets. It serves the first build as well
// as each import.
void TPupilAcceptForm::resetPupilRows()
{
    // The rows stay the same objects (the boxes hold them); those a card
    // added go.
    while (Params.GetCount() > pPupilRows)
        Params.Delete(Params.GetCount() - 1);
    // Fills the list when the dialog is built. On a later reset the count is already 18 or was cut
    // to it (a list of 20 loses rows 19 and 18), so nothing is added.
    while (Params.GetCount() < pPupilRows)
        Params.Add();
    for (int i = 0; i < pPupilRows; ++i) {
        const PupilAcceptRowKeys& k = kPupilAcceptRowKeys[i];
        // Clearing comes before the keys, so that list ids or address parts of the last card do
        // not survive beside them.
        Param(i).Clear();
        SetParamKeys(Param(i), k.paramId, k.paramType, k.listId ? QVariant(k.listId) : QVariant());
    }
    // The presets need the LIST_ID written by the loop above, and would be wiped if they were set
    // before it.
    presetListValue(Param(pCitizenship), 1515);
    presetListValue(Param(pRegistration), 1217);
    presetListValue(Param(pLang), 329);
    presetListValue(Param(pForma), 153);
    Param(pFactAddress).SetValue(kParamCaption, QStringLiteral("Адрес фактического проживания"));
    Param(pRegAddress).SetValue(kParamCaption, QStringLiteral("Адрес регистрации"));
}

// Meant to run once, from the constructor: resetPupilRows can be repeated, but Movement and
// Identity are appended to, and a second call would double them. Their key tables follow the enums
// in the header, as in mClassLink, index 6, with parameter 438.
void TPupilAcceptForm::buildRows()
{
    static constexpr PupilAcceptRowKeys kMovement[] = {
        {432, 6, 122}, {433, 4, 0}, {434, 8, 0}, {435, 4, 0}, {436, 6, 25}, {437, 8, 0}, {438, 13, 0}, {1350, 6, 32},
    };
    static constexpr PupilAcceptRowKeys kIdentity[] = {
        {441, 6, 143}, {442, 8, 0}, {559, 8, 0}, {560, 4, 0}, {561, 4, 0}, {562, 8, 0},
    };
    // Taking the table by reference with auto keeps its array type, so one lambda serves tables of
    // different lengths.
    const auto fill = [](TAssociativeArrayList& rows, const auto& keys) {
        for (const PupilAcceptRowKeys& k : keys)
            SetParamKeys(*rows.Add(), k.paramId, k.paramType, k.listId ? QVariant(k.listId) : QVariant());
    };
    resetPupilRows();
    fill(Movement, kMovement);
    fill(Identity, kIdentity);

    // The movement record names the class it admits into.
    const QVariant classId = DM().FocusedObjID;
    const QVariant caption = DM().FocusedCaption;
    presetListValue(*Movement.GetItem(mReason), 806);
    QString kindText;
    QVariant kind;
    // Gives both the id and the text of the class's value from list 49; the two go into the same
    // movement row.
    DM().GetReportParentValue(classId, 8, 49, kindText, kind);
    Movement.GetItem(mClassKind)->SetValue(kListvalId, kind);
    Movement.GetItem(mClassKind)->SetValue(kVal, kindText);
    Movement.GetItem(mClassCaption)->SetValue(kVal, caption);
    // This row has no list. Its LISTVAL_ID carries the object id of the class instead, and VAL the
    // caption shown for it.
    Movement.GetItem(mClassLink)->SetValue(kListvalId, classId);
    Movement.GetItem(mClassLink)->SetValue(kVal, caption);
    // The class gives the id alone, so the text is looked up in list 32, the same list the row's
    // keys name. A class without a profile skips the lookup and leaves the row with an empty text.
    const QVariant profile = DM().GetIntParamValue(classId, 592);
    TAssociativeArray& profileRow = *Movement.GetItem(mClassProfile);
    profileRow.SetValue(kListvalId, profile);
    QString profileLong, profileText;
    if (!VarIsNullOrEmpty(profile))
        DM().GetListValue(32, profile, profileLong, profileText);
    profileRow.SetValue(kVal, profileText);
}

// The field keeps a reference to the row, which therefore must not be deleted while the dialog
// lives; this is why a reset clears rows instead of replacing them. With keys set, the field can
// be erased and its events pass through the dialog's event filter. Registration, legal form and
// admission reason are created without that.
TRecordListField* TPupilAcceptForm::listField(const QString& name, TAssociativeArray& row, bool keys)
{
    auto* field = new TRecordListField(row, this, ListPopup());
    field->setObjectName(name);
    if (keys) {
        field->SetErasable(true);
        field->installEventFilter(this);
    }
    return field;
}

// Creates the boxes in display order, binds them to their rows, connects the handlers and
// registers the controls last, when all of them exist.
void TPupilAcceptForm::buildLayout()
{
    lblHeader = new QLabel(this);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setAlignment(Qt::AlignCenter);
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    AddRow()->addWidget(lblHeader);

    QHBoxLayout* row = AddRow();
    edLastName = maskedEdit(QStringLiteral("edLastName"), {}, this);
    lciLastName = AddItem(QStringLiteral("lciLastName"), QStringLiteral("Фамилия:"), edLastName, row);
    edName = maskedEdit(QStringLiteral("edName"), {}, this);
    lciName = AddItem(QStringLiteral("lciName"), QStringLiteral("Имя:"), edName, row);
    // Holds the patronymic in spite of its name: its caption says so, Validate passes its text as
    // Patronymic, and an import fills it from pPatronymic. The given name is in edName.
    edFirstName = maskedEdit(QStringLiteral("edFirstName"), {}, this);
    lciFirstName = AddItem(QStringLiteral("lciFirstName"), QStringLiteral("Отчество:"), edFirstName, row);
    for (QLineEdit* edit : {edLastName, edName, edFirstName})
        SetPersonNameMask(*edit);

    row = AddRow();
    edDOB = CreateDialogDateEdit(QStringLiteral("edDOB"), this);
    lciDOB = AddItem(QStringLiteral("lciDOB"), QStringLiteral("Дата рождения:"), edDOB, row);
    cbSex = listField(QStringLiteral("cbSex"), Param(pSex), true);
    lciSex = AddItem(QStringLiteral("lciSex"), QStringLiteral("Пол:"), cbSex, row);
    cbCitizenship = listField(QStringLiteral("cbCitizenship"), Param(pCitizenship), true);
    lciCitizenship = AddItem(QStringLiteral("lciCitizenship"), QStringLiteral("Гражданство:"), cbCitizenship, row);
    cbRegistration = listField(QStringLiteral("cbRegistration"), Param(pRegistration), false);
    lciRegistration =
        AddItem(QStringLiteral("lciRegistration"), QStringLiteral("Регистрация:"), cbRegistration, row);

    row = AddRow();
    cbLang = listField(QStringLiteral("cbLang"), Param(pLang), true);
    lciLang = AddItem(QStringLiteral("lciLang"), QStringLiteral("Родной язык:"), cbLang, row);
    cbForma = listField(QStringLiteral("cbForma"), Param(pForma), true);
    lciForma = AddItem(QStringLiteral("lciForma"), QStringLiteral("Форма обучения:"), cbForma, row);
    edMotherland = maskedEdit(QStringLiteral("edMotherland"), {}, this);
    lciMotherland = AddItem(QStringLiteral("lciMotherland"), QStringLiteral("Место рождения:"), edMotherland, row);

    beFactAddress = new TAddressBox(QStringLiteral("beFactAddress"), QStringLiteral("Как в регистрации"), this);
    lciFactAddress = AddItem(QStringLiteral("lciFactAddress"), QStringLiteral("Адрес фактического проживания:"),
                             beFactAddress);
    beRegAddress = new TAddressBox(QStringLiteral("beRegAddress"), QStringLiteral("Как фактический"), this);
    lciRegAddress =
        AddItem(QStringLiteral("lciRegAddress"), QStringLiteral("Адрес регистрации:"), beRegAddress);
    // Binding waits until both boxes exist, because each can take over the other's address. They
    // share one address editor.
    BindAddressBoxes(*beFactAddress, Param(pFactAddress), *beRegAddress, Param(pRegAddress), *m_addressEditor);

    // The identity document beside the insurance number.
    row = AddRow();
    auto* passport = new QGroupBox(QStringLiteral("Документ удостоверяющий личность"), this);
    passport->setObjectName(QStringLiteral("grPassport"));
    auto* passGrid = new QGridLayout(passport);
    cbPassType = listField(QStringLiteral("cbPassType"), *Identity.GetItem(iType), true);
    lciPassType = groupItem(passGrid, 0, 0, QStringLiteral("lciPassType"),
                            QStringLiteral("Тип документа"), cbPassType, passport);
    edPassSeria = maskedEdit(QStringLiteral("edPassSeria"), kSeriaMask, this);
    groupItem(passGrid, 0, 1, QStringLiteral("lciPassSeria"), QStringLiteral("Серия"), edPassSeria, passport);
    edPassNum = maskedEdit(QStringLiteral("edPassNum"), kNumberMask, this);
    groupItem(passGrid, 0, 2, QStringLiteral("lciPassNum"), QStringLiteral("Номер"), edPassNum, passport);
    edPassDate1 = CreateDialogDateEdit(QStringLiteral("edPassDate1"), this);
    lciPassDate1 = groupItem(passGrid, 1, 0, QStringLiteral("lciPassDate1"),
                             QStringLiteral("Дата выдачи"), edPassDate1, passport);
    edPassDate2 = CreateDialogDateEdit(QStringLiteral("edPassDate2"), this);
    lciPassDate2 = groupItem(passGrid, 1, 1, QStringLiteral("lciPassDate2"),
                             QStringLiteral("Дата окончания"), edPassDate2, passport);
    edPassOrg = maskedEdit(QStringLiteral("edPassOrg"), {}, this);
    groupItem(passGrid, 1, 2, QStringLiteral("lciPassOrg"), QStringLiteral("Кем выдан"), edPassOrg, passport);
    row->addWidget(passport, 3);
    auto* pss = new QGroupBox(QStringLiteral("ПСС"), this);
    pss->setObjectName(QStringLiteral("grPSS"));
    auto* pssGrid = new QGridLayout(pss);
    edStraxNum = maskedEdit(QStringLiteral("edStraxNum"), kSnilsMask, this);
    groupItem(pssGrid, 0, 0, QStringLiteral("lciStraxNum"), QStringLiteral("СНИЛС"), edStraxNum, pss);
    row->addWidget(pss, 1, Qt::AlignTop);

    // Where the pupil comes from.
    row = AddRow();
    cbComingFrom = listField(QStringLiteral("cbComingFrom"), Param(pComingFrom), true);
    lciComingFrom = AddItem(QStringLiteral("lciComingFrom"), QStringLiteral("Откуда прибыл(а):"), cbComingFrom, row);
    // Unlike its neighbours this is free text with an optional popup and is not bound to a row. A
    // typed name reaches its row in btnAcceptClick, a chosen one through the close-up handler.
    cbComingFromOUName = new PopupEdit(this);
    cbComingFromOUName->setObjectName(QStringLiteral("cbComingFromOUName"));
    lciComingFromOUName = AddItem(QStringLiteral("lciComingFromOUName"),
                                  QStringLiteral("Принят(а) из ОУ (краткое наименование):"), cbComingFromOUName, row);
    row = AddRow();
    cbComingFromOU = listField(QStringLiteral("cbComingFromOU"), Param(pComingFromOU), true);
    lciComingFromOU = AddItem(QStringLiteral("lciComingFromOU"), QStringLiteral("Принят(а) из ОУ следующего вида:"),
                              cbComingFromOU, row);
    cbComingFromOUType = listField(QStringLiteral("cbComingFromOUType"), Param(pComingFromOUType), false);
    lciComingFromOUType =
        AddItem(QStringLiteral("lciComingFromOUType"),
                QStringLiteral("Принят(а) из ОУ организационно правовой формы:"), cbComingFromOUType, row);
    // Listening to the text covers erasing and setText as well as a choice from the list.
    connect(cbComingFrom, &QLineEdit::textChanged, this, &TPupilAcceptForm::cbComingFromPropertiesChange);
    connect(cbComingFromOUName, &PopupEdit::initPopup, this,
            &TPupilAcceptForm::cbComingFromOUNamePropertiesInitPopup);
    connect(cbComingFromOUName, &PopupEdit::closeUp, this, &TPupilAcceptForm::cbComingFromOUNamePropertiesCloseUp);

    // The admission.
    grAccept = new QGroupBox(QStringLiteral("Прием"), this);
    grAccept->setObjectName(QStringLiteral("grAccept"));
    auto* acceptGrid = new QGridLayout(grAccept);
    cbAcceptedFor = listField(QStringLiteral("cbAcceptedFor"), *Movement.GetItem(mReason), false);
    cbAcceptedFor->SetTagFilter(QStringLiteral("ACCEPTED"));
    lciAcceptedFor = groupItem(acceptGrid, 0, 0, QStringLiteral("lciAcceptedFor"), QStringLiteral("Принят(а) для:"),
                               cbAcceptedFor, grAccept);
    edAcceptData = CreateDialogDateEdit(QStringLiteral("edAcceptData"), this);
    lciAcceptData = groupItem(acceptGrid, 0, 1, QStringLiteral("lciAcceptData"), QStringLiteral("Дата приёма:"),
                              edAcceptData, grAccept);
    edOrderNumber = maskedEdit(QStringLiteral("edOrderNumber"), {}, this);
    lciOrderNumber = groupItem(acceptGrid, 0, 2, QStringLiteral("lciOrderNumber"), QStringLiteral("Номер приказа:"),
                               edOrderNumber, grAccept);
    edOrderData = CreateDialogDateEdit(QStringLiteral("edOrderData"), this);
    lciOrderData = groupItem(acceptGrid, 0, 3, QStringLiteral("lciOrderData"), QStringLiteral("Дата приказа:"),
                             edOrderData, grAccept);
    AddRow()->addWidget(grAccept);
    // A hidden group is still fully built, so Validate can read its boxes without asking whether
    // they exist.
    grAccept->setVisible(m_admissionVisible);

    // "Импорт" at the bottom left, "Принять" and "Закрыть" at the right.
    btnOK->setText(QStringLiteral("Принять"));
    btnCancel->setText(QStringLiteral("Закрыть"));
    btnImport = AddImportButton(*this);
    // The base dialog reports the confirmed button and btnAcceptClick decides whether to close, so
    // a refused admission keeps its input.
    connect(this, &TRecordDialog::OkConfirmed, this, &TPupilAcceptForm::btnAcceptClick);
    connect(btnImport, &QPushButton::clicked, this, &TPupilAcceptForm::btnImportClick);

    // The element type is spelled out because the boxes are of different classes and the compiler
    // could not deduce a common one. The address boxes register their inner edits.
    for (QWidget* control : std::initializer_list<QWidget*>{
             edLastName, edName, edFirstName, edDOB, cbSex, cbCitizenship, cbRegistration, cbLang, cbForma,
             edMotherland, beFactAddress->Edit, beRegAddress->Edit, cbPassType, edPassSeria, edPassNum, edPassDate1,
             edPassDate2, edPassOrg, edStraxNum, cbComingFrom, cbComingFromOUName, cbComingFromOU,
             cbComingFromOUType, cbAcceptedFor, edAcceptData, edOrderNumber, edOrderData})
        RegisterControl(control);
}

void TPupilAcceptForm::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Restoring the saved position then would undo a move the user has made.
    if (!event->spontaneous())
        RestorePosition();
    TRecordDialog::showEvent(event);
}

QString TPupilAcceptForm::comboText(int row) const
{
    return valText(Param(row));
}

// Keeps the flag, the attached popup and the buttons in step. The flag is what the init handler
// asks before it fills the popup.
void TPupilAcceptForm::setShortNamePopup(bool on)
{
    m_shortNamePopup = on;
    if (on) {
        cbComingFromOUName->AttachPopup(m_ouPopup);
    } else {
        cbComingFromOUName->DetachPopup();
    }
    cbComingFromOUName->SetButtonsVisible(on);
}

// Derives visibility from the stored list id, not from the text, and from whether the institution
// database is connected. Boxes about to be hidden are cleared, so that no unseen text stays
// behind.
void TPupilAcceptForm::cbComingFromPropertiesChange()
{
    const TComingFromRule rule =
        ComingFromRule(Param(pComingFrom).GetValue(kListvalId), TOUListPopupForm::IsDatabaseConnected());
    lciComingFromOUName->setVisible(rule.ShortNameVisible);
    lciComingFromOU->setVisible(rule.KindVisible);
    lciComingFromOUType->setVisible(rule.LegalFormVisible);
    if (!rule.ShortNameVisible)
        cbComingFromOUName->clear();
    if (!rule.KindVisible)
        cbComingFromOU->clear();
    if (!rule.LegalFormVisible)
        cbComingFromOUType->clear();
    // The rule is applied to the rows too, since hiding or clearing a box such as the free-text
    // short name does not touch its row.
    ApplyComingFromRule(Params, rule);
    setShortNamePopup(rule.ShortNamePopup);
    // Comes last, because the height depends on which items are now visible.
    FitHeight();
}

void TPupilAcceptForm::cbComingFromOUNamePropertiesInitPopup()
{
    if (m_shortNamePopup)
        m_ouPopup->InitPopup(cbComingFromOUName->text(), &Param(pComingFrom), cbComingFromOUName, VarNull());
}

void TPupilAcceptForm::cbComingFromOUNamePropertiesCloseUp()
{
    // Closing the popup without a choice keeps the typed name and the rows as they were.
    if (!m_ouPopup->IsValueChosen())
        return;
    TChosenInstitution chosen;
    chosen.ShortName = m_ouPopup->ShortName;
    chosen.NewTypeId = m_ouPopup->KindID;
    chosen.NewTypeText = m_ouPopup->GetListValText();
    chosen.Opfr = m_ouPopup->OwnershipID;
    chosen.OpfrText = m_ouPopup->OwnershipText;
    // An empty district is passed on as 0.
    chosen.DistrictId = VarIsNullOrEmpty(m_ouPopup->DistrictID) ? 0 : m_ouPopup->DistrictID.toLongLong();
    // The rows receive the choice with its ids; the box texts set afterwards could not supply
    // them.
    ApplyInstitution(Params, chosen);
    cbComingFromOUName->setText(chosen.ShortName);
    cbComingFromOU->setText(chosen.NewTypeText);
    cbComingFromOUType->setText(chosen.OpfrText);
}

// Any row other than pFactAddress is taken as the registration address, here and in
// AddressCopyClick.
void TPupilAcceptForm::AddressEditClick(int row)
{
    (row == pFactAddress ? beFactAddress : beRegAddress)->EditAddress();
}

void TPupilAcceptForm::AddressCopyClick(int row)
{
    (row == pFactAddress ? beFactAddress : beRegAddress)->CopyOtherAddress();
}

// Collects the box texts, lets CheckPupilAccept judge them together with the three row lists, and
// then shows the outcome on the items. btnAcceptClick saves those lists and relies on this call
// having come first.
bool TPupilAcceptForm::Validate()
{
    TPupilAcceptBoxes b;
    b.LastName = edLastName->text();
    b.Name = edName->text();
    b.Patronymic = edFirstName->text();
    b.BirthDate = edDOB->text();
    b.Sex = cbSex->text();
    b.Citizenship = cbCitizenship->text();
    b.Registration = cbRegistration->text();
    b.ComingFrom = cbComingFrom->text();
    b.ComingFromKind = cbComingFromOU->text();
    b.Motherland = edMotherland->text();
    b.Snils = edStraxNum->text();
    // isHidden tells whether the item itself was hidden. isVisible would also be false while the
    // whole dialog is not on screen, and the check would then skip a required box.
    b.KindVisible = !lciComingFromOU->isHidden();
    b.AdmissionVisible = m_admissionVisible;
    b.AcceptedFor = cbAcceptedFor->text();
    b.AcceptDate = edAcceptData->text();
    b.OrderNumber = edOrderNumber->text();
    b.OrderDate = edOrderData->text();
    b.PassType = cbPassType->text();
    b.PassSeria = edPassSeria->text();
    b.PassNum = edPassNum->text();
    b.PassDate1 = edPassDate1->text();
    b.PassDate2 = edPassDate2->text();
    b.PassOrg = edPassOrg->text();
    const TVelmorDMConnector& connector = DM().Connector();
    // Dates are turned into text by the connector, so that they have the form the database
    // connection uses. The captured reference is needed just for the length of this call.
    const TPupilAcceptMarks m = CheckPupilAccept(b, Params, Movement, Identity, Today(),
                                                 [&connector](const QDate& d) { return connector.DateToText(d); });
    // A set mark stands for a refused box, while Check expects whether the box passes, hence the
    // negations.
    Check(lciLastName, !m.LastName);
    Check(lciName, !m.Name);
    // The special message is for a readable date that is today or later: with today 10.03.2024,
    // both 10.03.2024 and 11.03.2024 get it. An empty or unreadable box gets the empty text
    // instead.
    const QDate birth = DialogDate(*edDOB);
    Check(
        lciDOB, !m.BirthDate,
        birth.isValid() && birth >= Today()
            ? QStringLiteral("В поле \"Дата рождения\" дата %1 не раньше сегодняшнего дня. Введите "
                             "прошедшую дату.")
                  .arg(birth.toString(QStringLiteral("dd.MM.yyyy")))
            : QString());
    Check(lciSex, !m.Sex);
    Check(lciCitizenship, !m.Citizenship);
    Check(lciRegistration, !m.Registration);
    Check(lciComingFrom, !m.ComingFrom);
    Check(lciComingFromOU, !m.ComingFromKind);
    Check(lciAcceptedFor, !m.AcceptedFor);
    Check(lciAcceptData, !m.AcceptDate);
    Check(lciOrderNumber, !m.OrderNumber);
    Check(lciOrderData, !m.OrderDate);
    Check(lciPassDate1, !m.PassDate1);
    Check(lciPassDate2, !m.PassDate2);
    Check(lciPassType, !m.PassType,
          QStringLiteral(
              "Не выбран тип документа, удостоверяющего личность: без него серия, номер, даты и "
              "\"Кем выдан\" не сохраняются. Выберите тип документа или очистите эти поля."));
    return m.Passed;
}

// An unset or empty id is returned as Null, so callers have one value to test for "none yet".
QVariant TPupilAcceptForm::PupilID() const
{
    return VarIsNullOrEmpty(m_pupilId) ? VarNull() : m_pupilId;
}

// Each failed check returns before anything is written and leaves the dialog open. The order
// matters: the short name has to be in its row before the rows are tested and saved.
void TPupilAcceptForm::btnAcceptClick()
{
    if (!Validate())
        return;
    if (!SnilsPasses(edStraxNum->text())) {
        ShowMessageBox(this, QStringLiteral("Ошибка контрольной суммы СНИЛС"), QStringLiteral("Ошибка"), kErrorIcon,
                       kOkButton);
        return;
    }
    if (!lciComingFromOUName->isHidden() && !cbComingFromOUName->text().isEmpty())
        Param(pComingFromOUName).SetValue(kVal, cbComingFromOUName->text());
    // A date the database cannot take (a card's "30.02.2020") is named
    // here instead of failing the save with the engine's words.
    if (const std::optional<QString> refusal = unreadableDate()) {
        ShowMessageBox(this, *refusal, QStringLiteral("Ошибка"), kErrorIcon, kOkButton);
        return;
    }

    // Under a stage this stays a null date and is passed on as such; otherwise it is midnight of
    // the admission date.
    QDateTime dateIns;
    if (m_admissionVisible)
        dateIns = QDateTime(DialogDate(*edAcceptData), QTime(0, 0));

    // The pupil, the card's further objects he may hold, the movement record
    // and the identity document.
    QVariant pupil;
    // The pupil is created first, because the card's objects, the movement record and the identity
    // document are all created under its id. The last two depend on the admission being shown and
    // on a chosen document type; unreadableDate has to test the same conditions.
    const bool saved = SaveInOneTransaction(this, DM(), [&](fb::Transaction& tr) {
        pupil = CreateObjectWithValues(DM(), tr, DM().FocusedObjID, kPupilType, Params, dateIns);
        StoreCardObjects(DM(), tr, kPupilType, pupil, CardObjects, CardObjectTypes);
        if (m_admissionVisible)
            CreateObjectWithValues(DM(), tr, pupil, kMovementType, Movement, dateIns);
        if (!cbPassType->text().isEmpty())
            CreateObjectWithValues(DM(), tr, pupil, kIdentityType, Identity);
    });
    if (!saved)
        return;
    // Taken over after a successful save alone: when the transaction fails, the local variable may
    // already hold the id of a pupil that was rolled back.
    m_pupilId = pupil;
    done(mrOk);
}

// The path goes along with the bytes so that an XML error can name the chosen file.
void TPupilAcceptForm::btnImportClick()
{
    ImportCardFile(this, QStringLiteral("Файл содержащий импорт учетной записи ученика в формате XML|*.xml"),
                   [this](const QByteArray& bytes, const QString& path) { ImportCard(bytes, path); });
}

// Walks through the lists in the order they are saved and stops at the first refusal. Records that
// will not be created are left out, as a bad date in them must not block the admission.
std::optional<QString> TPupilAcceptForm::unreadableDate()
{
    const QString format = DM().Connector().FormatSettings.ShortDateFormat;
    std::optional<QString> refusal = UnreadableDateMessage(DM(), kPupilType, Params, format);
    // The type of object i is the value at the same index in CardObjectTypes.
    for (int i = 0; !refusal && i < CardObjects.GetCount(); ++i)
        refusal = UnreadableDateMessage(DM(), CardObjectTypes.GetValue(i).toLongLong(), *CardObjects.GetList(i),
                                        format);
    if (!refusal && m_admissionVisible)
        refusal = UnreadableDateMessage(DM(), kMovementType, Movement, format);
    if (!refusal && !cbPassType->text().isEmpty())
        refusal = UnreadableDateMessage(DM(), kIdentityType, Identity, format);
    return refusal;
}

// Objects of the movement type in the card are skipped, because the dialog creates its own
// movement record. The identity and admission rows are not touched here.
void TPupilAcceptForm::ImportCard(const QByteArray& bytes, const QString& fileName)
{
    const std::optional<TObjectCard> card = ReadObjectCard(bytes, kPupilType, kMovementType, fileName);
    if (!card)
        return;
    // Runs before the reset, so that an error raised by it leaves the current rows and boxes
    // unchanged.
    CheckCardPictures(DM(), *card);
    // The card replaces the pupil of the last one: a corrected card mends
    // a refused admission instead of adding to the faulty values.
    resetPupilRows();
    // These two are matched by index and have to be emptied together.
    CardObjects.Clear();
    CardObjectTypes.Clear();
    MergeCard(DM(), *card, Params, CardObjects, CardObjectTypes);
    showImportedRows();
}

// Copies the rows into the boxes after a merge, including empty ones, so that nothing of an
// earlier card remains on screen. The list ids are already in the rows; the boxes need the texts
// alone.
void TPupilAcceptForm::showImportedRows()
{
    edLastName->setText(comboText(pLastName));
    edName->setText(comboText(pName));
    edFirstName->setText(comboText(pPatronymic));
    const QDate birth =
        NullableDateEdit::readDate(comboText(pBirthDate), DM().Connector().FormatSettings.ShortDateFormat);
    // A missing or unreadable date empties the box instead of leaving the last card's date in it.
    if (birth.isValid())
        edDOB->setDate(birth);
    else
        edDOB->clear();
    cbSex->setText(comboText(pSex));
    cbCitizenship->setText(comboText(pCitizenship));
    cbRegistration->setText(comboText(pRegistration));
    cbLang->setText(comboText(pLang));
    cbForma->setText(comboText(pForma));
    edMotherland->setText(comboText(pMotherland));
    beFactAddress->Edit->setText(comboText(pFactAddress));
    beRegAddress->Edit->setText(comboText(pRegAddress));
    // The insurance number is shown, so that the check keeps it and
    // "Принять" checks it.
    edStraxNum->setText(comboText(pSnils));
    // Where the pupil comes from shows the card's values too: a box left
    // with the last card's text would pass the check with an empty row.
    cbComingFrom->setText(comboText(pComingFrom));
    // Called explicitly because textChanged is not emitted when the text stays the same, as with
    // two cards naming the same origin. It has to precede the three boxes below, since it clears
    // the ones it hides.
    cbComingFromPropertiesChange();
    cbComingFromOUName->setText(comboText(pComingFromOUName));
    cbComingFromOU->setText(comboText(pComingFromOU));
    cbComingFromOUType->setText(comboText(pComingFromOUType));
}

} // namespace velmor
