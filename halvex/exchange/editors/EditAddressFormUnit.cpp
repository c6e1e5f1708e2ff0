/*
 * Keeps the address dialog's widgets and m_state in step; m_state holds the parts, their kinds,
 * the marks and the validity. LoadValue fills the state from the record and copies it into the
 * fields, typing and picking lead back to CheckAddress, and StoreValue checks once more before it
 * writes the record. The five name fields share one popup, which is loaded for a level when its
 * field opens and read back when it closes. Errors in checks, in loading and in the house lookup
 * are shown by guarded, while StoreValue lets them pass to its caller. The constructor settles
 * once, by whether m_bin is connected, if the classifier fields are shown.
 */
#include "EditAddressFormUnit.h"

#include "AddressPopupFormUnit.h"
#include "PopupEdit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Database.h"
#include "platform/os/Application.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// Indexed by level - 1, in step with kKindCaptions and kKindNames: level 3 is index 2, so the key
// TOWN goes with the third caption and with edTownName. Reordering one table alone would store a
// part under another part's key.
const char* const kPartKeys[] = {"REGION", "DISTRICT", "TOWN", "SETTLEMENT", "STREET"};
const char* const kKindCaptions[] = {"Регион:", "Район:", "Город:", "Нас. пункт:", "Улица:"};
const char* const kKindNames[] = {"Region", "District", "Town", "Settlement", "Street"};

// An absent key, a null and an empty value all come out as an empty string, so LoadValue can take
// a record that holds just some of the parts.
QString textOf(const TAssociativeArray& record, const char* key)
{
    const QString k = QString::fromLatin1(key);
    if (!record.HasKey(k))
        return {};
    const QVariant v = record.GetValue(k);
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

// Runs a step that reads the classifier; a database error goes to the
// error box. False when it failed.
template <typename Step>
bool guarded(Step step)
{
    // Nothing thrown by the step gets past this point, which matters in handlers called from Qt's
    // event loop. What the step changed before it threw stays changed, so the caller has to act on
    // the false.
    try {
        step();
        return true;
    } catch (...) {
        os::showException(std::current_exception());
        return false;
    }
}

} // namespace

// ---- TAddressLayoutItem ----

TAddressLayoutItem::TAddressLayoutItem(const QString& name, const QString& caption, QWidget* control,
                                       QWidget* parent)
    : QWidget(parent), Control(control)
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Caption = new QLabel(caption, this);
    layout->addWidget(Caption);
    // The control becomes a child of the item, so hiding the item hides caption and field
    // together; setClassifierMissing relies on this for the kinds.
    control->setParent(this);
    layout->addWidget(control);
    Caption->setBuddy(control);
}

QString TAddressLayoutItem::CaptionText() const
{
    return Caption->text();
}

void TAddressLayoutItem::SetCaptionText(const QString& text)
{
    Caption->setText(text);
}

// Changes the caption's colour alone, not the field's. A call that changes nothing returns early,
// which keeps the check after each key release from setting palettes again.
void TAddressLayoutItem::SetMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    QPalette palette = Caption->palette();
    if (marked) {
        // An invalid QColor stands for "no colour known", with no MainDM or with none set there,
        // and then red is used.
        QColor color = MainDM ? MainDM->MandatoryLookAndFeel.CaptionColor : QColor();
        if (!color.isValid())
            color = Qt::red;
        palette.setColor(QPalette::WindowText, color);
        Caption->setPalette(palette);
    } else {
        // An empty palette drops the label's own colours, so it follows its parent and the
        // application again instead of keeping a copy of an old colour.
        Caption->setPalette(QPalette());
    }
}

// ---- TEditAddressForm ----

TEditAddressForm::TEditAddressForm(QWidget* owner)
    : TObjectParamEditorForm(owner)
    , m_noDatabase(VelmorDMConnector ? nullptr : std::make_unique<fb::Database>())
    , m_bin(VelmorDMConnector ? VelmorDMConnector->dbBin : *m_noDatabase)
    , m_classifier(std::make_unique<TAddressClassifierOnDatabase>(m_bin))
    , m_state(m_classifier.get())
{
    // The initialisers above depend on the order of the members in the class: m_bin refers to the
    // connector's database or to the one owned by m_noDatabase, the classifier is built on m_bin,
    // and m_state is given the classifier's raw pointer. Moving one of them would use a member
    // before it is built.
    setObjectName(QStringLiteral("TEditAddressForm"));
    setWindowTitle(QStringLiteral("Редактирование адреса"));
    resize(520, height());

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    for (int i = 0; i < 5; ++i) {
        const QString part = QString::fromLatin1(kKindNames[i]);
        auto* kind = new QLineEdit(ControlsGroup);
        kind->setObjectName(QStringLiteral("ed") + part + QStringLiteral("Type"));
        kind->setReadOnly(true);
        kind->setFocusPolicy(Qt::NoFocus);
        auto* name = new PopupEdit(ControlsGroup);
        name->setObjectName(QStringLiteral("ed") + part + QStringLiteral("Name"));
        name->SetPopupOnDemand(true);
        name->installEventFilter(this);
        m_kinds.at(size_t(i)) = kind;
        m_names.at(size_t(i)) = name;
        m_kindItems.at(size_t(i)) = new TAddressLayoutItem(QStringLiteral("lci") + part + QStringLiteral("Type"),
                                                           QString::fromUtf8(kKindCaptions[i]), kind, ControlsGroup);
        m_nameItems.at(size_t(i)) = new TAddressLayoutItem(QStringLiteral("lci") + part + QStringLiteral("Name"),
                                                           QStringLiteral(" "), name, ControlsGroup);
        grid->addWidget(m_kindItems.at(size_t(i)), i, 0);
        grid->addWidget(m_nameItems.at(size_t(i)), i, 1);
        // The handlers count levels from 1, the arrays from 0. Each lambda keeps its own copy,
        // since the loop is long over when the popup signals arrive.
        const int level = i + 1;
        connect(name, &PopupEdit::initPopup, this, [this, level] { NamePropertiesInitPopup(level); });
        connect(name, &PopupEdit::closeUp, this, [this, level] { NamePropertiesCloseUp(level); });
    }
    edRegionName = m_names[0];
    edDistrictName = m_names[1];
    edTownName = m_names[2];
    edSettlementName = m_names[3];
    edStreetName = m_names[4];
    edRegionType = m_kinds[0];
    edDistrictType = m_kinds[1];
    edTownType = m_kinds[2];
    edSettlementType = m_kinds[3];
    edStreetType = m_kinds[4];
    ControlsLayout->addLayout(grid);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The edit comes in as a reference to the member pointer, so one call sets the member, for
    // example edHouse, and returns the item around it.
    const auto numberItem = [this, row](const char* name, const char* caption, QLineEdit*& edit,
                                        const char* editName) {
        edit = new QLineEdit(ControlsGroup);
        edit->setObjectName(QString::fromLatin1(editName));
        auto* item = new TAddressLayoutItem(QString::fromLatin1(name), QString::fromUtf8(caption), edit, ControlsGroup);
        row->addWidget(item);
        return item;
    };
    lciHouse = numberItem("lciHouse", "Дом:", edHouse, "edHouse");
    lciCorp = numberItem("lciCorp", "Корпус:", edCorp, "edCorp");
    lciLiter = numberItem("lciLiter", "Литер:", edLiter, "edLiter");
    lciFlat = numberItem("lciFlat", "Квартира:", edFlat, "edFlat");
    lciIndex = numberItem("lciIndex", "Индекс:", edIndex, "edIndex");
    ControlsLayout->addLayout(row);
    for (QLineEdit* edit : {edHouse, edCorp, edFlat, edIndex})
        edit->installEventFilter(this);

    // Digits, one of backslash, slash or hyphen, digits; the flat digits only.
    m_houseMask = InputMask(InputMask::Kind::RegExprEx, QStringLiteral("[0-9]*[\\\\/-]??[0-9]*"));
    m_houseMask.applyTo(*edHouse);
    m_flatMask = InputMask(InputMask::Kind::RegExprEx, QStringLiteral("[0-9]*"));
    m_flatMask.applyTo(*edFlat);

    btnClear = new QPushButton(QStringLiteral("Очистить"), ButtonsGroup);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    // A push button in a dialog can be made the default and then react to Enter, which here would
    // wipe the address.
    btnClear->setAutoDefault(false);
    static_cast<QHBoxLayout*>(ButtonsGroup->layout())->insertWidget(0, btnClear);
    connect(btnClear, &QPushButton::clicked, this, &TEditAddressForm::btnClearClick);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // The fields must exist by now, because setClassifierMissing walks all of them. The
    // abbreviations are read just once, here, and a failure is shown without stopping the
    // construction.
    if (m_bin.isConnected()) {
        setClassifierMissing(false);
        guarded([this] { m_state.ReadAbbreviations(); });
    } else {
        setClassifierMissing(true);
    }
    // The popup lambdas connected above use m_popup unchecked, so it has to be there before a name
    // field can be opened.
    m_popup = TAddressPopupForm::CreateForDatabase(this, m_bin);
    m_popup->hide();

    for (int i = 0; i < 5; ++i) {
        RegisterControl(m_kinds.at(size_t(i)));
        RegisterControl(m_names.at(size_t(i)));
    }
    for (QLineEdit* edit : {edHouse, edCorp, edLiter, edFlat, edIndex})
        RegisterControl(edit);
    LoadPosition();
}

// The popup is a member and dies before the base class deletes the child widgets. Without the
// detaching, the name fields would outlive a popup they still point to.
TEditAddressForm::~TEditAddressForm()
{
    for (PopupEdit* name : m_names)
        name->DetachPopup();
}

QString TEditAddressForm::GetEditorName() const
{
    return QStringLiteral(" (Address editor)");
}

// Switches between classifier mode and plain text mode. It can be called again with the same
// value, since m_captionsExchanged remembers which way round the captions are.
void TEditAddressForm::setClassifierMissing(bool missing)
{
    for (int i = 0; i < 5; ++i) {
        m_names.at(size_t(i))->SetButtonsVisible(!missing);
        m_names.at(size_t(i))->SetPopupOnDemand(!missing);
        m_kindItems.at(size_t(i))->setVisible(!missing);
    }
    // Without the kind fields the name fields carry the parts' captions.
    if (missing != m_captionsExchanged) {
        // A swap, not a copy: at level 1 the kind item gives "Регион:" to the name item and takes
        // its blank caption. Running the same loop again restores both, so it must run just when
        // the mode changes.
        for (int i = 0; i < 5; ++i) {
            TAddressLayoutItem* kind = m_kindItems.at(size_t(i));
            TAddressLayoutItem* name = m_nameItems.at(size_t(i));
            const QString caption = kind->CaptionText();
            kind->SetCaptionText(name->CaptionText());
            name->SetCaptionText(caption);
        }
        m_captionsExchanged = missing;
    }
}

// Takes the texts as they stand on the screen and leaves m_state alone; the check that receives
// them decides what becomes of them.
TAddressFields TEditAddressForm::fields() const
{
    TAddressFields f;
    for (int i = 0; i < 5; ++i)
        f.Names.at(size_t(i)) = m_names.at(size_t(i))->text();
    f.PostIndex = edIndex->text();
    f.House = edHouse->text();
    f.Corp = edCorp->text();
    f.Liter = edLiter->text();
    f.Flat = edFlat->text();
    return f;
}

void TEditAddressForm::showParts()
{
    for (int level = 1; level <= 5; ++level) {
        const TAddressPart& part = m_state.Parts.Part(level);
        // Setting a QLineEdit's text moves the cursor to the end and drops its undo history, so an
        // equal text is left alone.
        if (NameEdit(level)->text() != part.Name)
            NameEdit(level)->setText(part.Name);
        KindEdit(level)->setText(part.KindName);
    }
    if (edIndex->text() != m_state.Parts.PostIndex)
        edIndex->setText(m_state.Parts.PostIndex);
}

void TEditAddressForm::showMarks()
{
    const TAddressMarks& m = m_state.Marks;
    NameItem(1)->SetMarked(m.RegionName);
    NameItem(2)->SetMarked(m.DistrictName);
    NameItem(3)->SetMarked(m.TownName);
    NameItem(4)->SetMarked(m.SettlementName);
    NameItem(5)->SetMarked(m.StreetName);
    lciHouse->SetMarked(m.House);
    const TAddressKindMarks& k = m_state.KindMarks;
    KindItem(1)->SetMarked(k.Region);
    KindItem(2)->SetMarked(k.District);
    KindItem(3)->SetMarked(k.Town);
    KindItem(4)->SetMarked(k.Settlement);
    KindItem(5)->SetMarked(k.Street);
}

// Runs the check on the current texts, then refreshes kinds and marks. The name fields are not
// written back, so a user who is typing keeps text and cursor. Key releases pass light as true, a
// finished pick passes false.
bool TEditAddressForm::CheckAddress(bool light)
{
    const TAddressFields f = fields();
    // After a database error Valid could still hold the result of an earlier check, so it is set
    // to false by hand.
    if (!guarded([&] { m_state.CheckAddress(f, light); }))
        m_state.Valid = false;
    // A part typed over shows no kind any more.
    for (int level = 1; level <= 5; ++level)
        KindEdit(level)->setText(m_state.Parts.Part(level).KindName);
    showMarks();
    return m_state.Valid;
}

void TEditAddressForm::clearFields()
{
    for (int i = 0; i < 5; ++i) {
        m_names.at(size_t(i))->clear();
        m_kinds.at(size_t(i))->clear();
    }
    for (QLineEdit* edit : {edHouse, edCorp, edLiter, edFlat, edIndex})
        edit->clear();
}

void TEditAddressForm::LoadValue()
{
    const TAssociativeArray& record = *Param();
    SetCaptionText(textOf(record, "PARAM_CAPTION") + QStringLiteral(" (") +
                   GetResourceText(QStringLiteral("RES#100")) + QStringLiteral("):"));
    setWindowTitle(GetResourceText(QStringLiteral("RES#99")));
    // State and fields are both emptied first, so nothing of a record loaded earlier remains if
    // the read below fails.
    m_state.ClearAll();
    clearFields();

    TAddressParts stored;
    for (int level = 1; level <= 5; ++level)
        stored.Part(level).Name = textOf(record, kPartKeys[level - 1]);
    stored.PostIndex = textOf(record, "POST_INDEX");
    stored.House = textOf(record, "HOUSE");
    stored.Liter = textOf(record, "LITER");
    stored.Corp = textOf(record, "CORP");
    stored.Flat = textOf(record, "FLAT");
    // The stored names go through the state before they are shown, so showParts can fill the kinds
    // too, which the record does not hold.
    const bool read = guarded([&] { m_state.Load(stored); });

    showParts();
    edHouse->setText(m_state.Parts.House);
    edLiter->setText(m_state.Parts.Liter);
    edCorp->setText(m_state.Parts.Corp);
    edFlat->setText(m_state.Parts.Flat);
    // After a failed read the classifier is not asked again: one error box.
    CheckAddress(!read);
}

// Checks before it touches the record, so a refused address leaves the record as it was. The check
// is a full one even if the last key release made a light one.
bool TEditAddressForm::StoreValue()
{
    const TAddressFields f = fields();
    // A database error here stays in the dialog's own error box.
    if (!m_state.CheckAddress(f, false)) {
        showMarks();
        return false;
    }
    showMarks();
    TAssociativeArray& record = *Param();
    // The names come from the state through StoredName, not from the fields, while house,
    // building, letter and flat below are taken as typed.
    for (int level = 1; level <= 5; ++level)
        record.SetValue(QString::fromLatin1(kPartKeys[level - 1]), m_state.StoredName(level));
    record.SetValue(QStringLiteral("POST_INDEX"), m_state.Parts.PostIndex);
    record.SetValue(QStringLiteral("HOUSE"), edHouse->text());
    record.SetValue(QStringLiteral("CORP"), edCorp->text());
    record.SetValue(QStringLiteral("LITER"), edLiter->text());
    record.SetValue(QStringLiteral("FLAT"), edFlat->text());
    // The line is built from m_state.Parts, so this relies on the check above having run on the
    // current texts.
    record.SetValue(QStringLiteral("VAL"), GetAddressText());
    return true;
}

// Gives the result of the last check without making a new one; whatever changes the fields has to
// call CheckAddress or set Valid itself.
bool TEditAddressForm::IsValueValid()
{
    return m_state.Valid;
}

// Fills the shared popup with the entries for this level, narrowed by the codes of the parts above
// it. For a street these are the region, town and settlement codes; the district is not passed.
void TEditAddressForm::NamePropertiesInitPopup(int level)
{
    PopupEdit* edit = NameEdit(level);
    const TAddressParts& p = m_state.Parts;
    bool rows = false;
    switch (level) {
    // The argument order is not the same throughout: regions and districts take the code before
    // the name, towns, settlements and streets the name before the code.
    case 1: rows = m_popup->LoadRegions(p.Region.Code, p.Region.Name); break;
    case 2: rows = m_popup->LoadDistricts(p.Region.Code, p.District.Code, p.District.Name); break;
    case 3: rows = m_popup->LoadTowns(p.Region.Code, p.District.Code, p.Town.Name, p.Town.Code); break;
    case 4:
        rows = m_popup->LoadSettlements(p.Region.Code, p.District.Code, p.Settlement.Name, p.Settlement.Code,
                                        p.Town.Code);
        break;
    default:
        rows = m_popup->LoadStreets(p.Region.Code, p.Town.Code, p.Street.Name, p.Street.Code, p.Settlement.Code);
        break;
    }
    if (rows) {
        // One popup for all five fields: it drops from the one being opened.
        for (PopupEdit* other : m_names)
            if (other != edit && other->Popup() == m_popup.get())
                other->DetachPopup();
        edit->AttachPopup(m_popup.get());
        edit->SetPopupWidth(edit->width() - 3);
        edit->SetPopupHeight(220);
        return;
    }
    // With no rows there is nothing to pick, so the popup is taken off the field, the part is
    // emptied in the state, and showParts brings the field in line.
    edit->DetachPopup();
    m_state.EmptyPart(level);
    showParts();
}

void TEditAddressForm::NamePropertiesCloseUp(int level)
{
    // Closed without a pick: state and fields stay as they are.
    if (!m_popup->Chosen)
        return;
    // Listed by level, so level 3 takes entries[2], the town. The order must match kPartKeys.
    const TAddressEntry* entries[] = {&m_popup->Region, &m_popup->District, &m_popup->Town, &m_popup->Settlement,
                                      &m_popup->Street};
    // The state takes the entry first, as showParts copies from it and CheckAddress then reads the
    // fields that showParts filled.
    m_state.Choose(level, *entries[level - 1]);
    showParts();
    CheckAddress(false);
}

// HouseIndex takes no arguments and works from the state, so the house is copied there first. No
// result leaves the index field untouched, so an index typed by hand survives a house that is not
// found.
void TEditAddressForm::edHouseExit()
{
    m_state.Parts.House = edHouse->text();
    std::optional<QString> index;
    if (guarded([&] { index = m_state.HouseIndex(); }) && index)
        edIndex->setText(*index);
}

void TEditAddressForm::edHouseKeyUp()
{
    CheckAddress(true);
}

void TEditAddressForm::btnClearClick()
{
    // Both are needed: clearing the fields alone would leave the old codes in the state, and the
    // next popup would still be narrowed by them.
    m_state.ClearAll();
    clearFields();
    // OK is open until the next check, which fails without region or house.
    m_state.Valid = true;
}

bool TEditAddressForm::eventFilter(QObject* watched, QEvent* event)
{
    // The text changes on key press, so by the release fields() already sees the new character.
    // Checking on the press would judge the text before it.
    if (event->type() == QEvent::KeyRelease) {
        const bool checked = watched == edHouse || watched == edCorp || watched == edFlat || watched == edIndex ||
                             std::find(m_names.begin(), m_names.end(), watched) != m_names.end();
        if (checked)
            edHouseKeyUp();
    } else if (event->type() == QEvent::FocusOut && watched == edHouse) {
        // The index is looked up on leaving the field, not at each key, so a half-typed house
        // number starts no query.
        edHouseExit();
    }
    // The event is passed on in both cases: the filter just watches, and the fields still handle
    // their keys and focus.
    return TObjectParamEditorForm::eventFilter(watched, event);
}

} // namespace velmor
