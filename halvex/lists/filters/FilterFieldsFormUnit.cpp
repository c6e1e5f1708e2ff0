/*
 * A dialog for choosing which parameters of a type are shown and for keeping such choices as named
 * sets. m_header holds the record of the set on view, m_sets the named sets in combo box order,
 * and m_fields the tree with its ticks. RefreshFieldsSets reads the sets, picks one and may pass
 * it to LoadFieldsSet, which fills m_header before LoadFields reads the tree by it. To save, a
 * button handler first edits the ID, name and IS_LAST in m_header, then SaveFieldsSet sends it
 * with the rows; if that fails, the handler puts the old header back.
 */
#include "FilterFieldsFormUnit.h"

#include "FilterRecord.h"
#include "SavedChoiceRow.h"
#include "TickSelectButton.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/MainWindowPlace.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Application.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>

namespace velmor {

namespace {

const QString kSetId = QStringLiteral("FILTERFIELDSSET_ID");
const QString kSetName = QStringLiteral("FILTERFIELDSSET_NAME");
const QString kTypeId = QStringLiteral("TYPE_ID");
const QString kIsLast = QStringLiteral("IS_LAST");
const QString kIsActive = QStringLiteral("IS_ACTIVE");
const QString kParamId = QStringLiteral("PARAM_ID");
const QString kParentId = QStringLiteral("PARENT_ID");

QVariant keyOrNull(const TAssociativeArray& r, const QString& key)
{
    return r.HasKey(key) ? r.GetValue(key) : VarNull();
}

bool isOne(const QVariant& v)
{
    return !VarIsNullOrEmpty(v) && v.toInt() == 1;
}

// Not the opposite of isOne: null, empty and non-numeric values fail both. toInt gives 0 for text
// such as "abc", so ok has to be true as well.
bool isZero(const QVariant& v)
{
    bool ok = false;
    return !VarIsNullOrEmpty(v) && v.toInt(&ok) == 0 && ok;
}

// The row's PARAM_ID as a 64-bit integer, none for a group's key.
std::optional<qlonglong> parameterId(const TAssociativeArray& row)
{
    const QVariant v = row.GetValue(kParamId);
    if (VarIsNullOrEmpty(v))
        return std::nullopt;
    if (VarIsInteger(v))
        return v.toLongLong();
    bool ok = false;
    const qlonglong id = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(id) : std::nullopt;
}

TGeometryKeys geometryKeys()
{
    return TGeometryKeys{};
}

} // namespace

QString TFilterFieldsForm::GeometrySection()
{
    return QStringLiteral("FilterFieldsForm");
}

TFilterFieldsForm::TFilterFieldsForm(QWidget* owner, TChildDM* dm, const QVariant& typeId)
    : QDialog(owner), m_dm(dm), m_typeId(typeId)
{
    buildControls();
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // Placed by the stored geometry only when all of it is there.
    const bool placed = WholePlaceStored(GeometrySection());
    if (placed)
        RestoreWindowGeometry(*this, GeometrySection(), geometryKeys());
    m_centreOnShow = !placed;
    RefreshFieldsSets(true);
}

TFilterFieldsForm::~TFilterFieldsForm() = default;

void TFilterFieldsForm::buildControls()
{
    setObjectName(QStringLiteral("FilterFieldsForm"));
    setWindowTitle(QStringLiteral("Настройка полей"));
    resize(420, 520);

    auto* main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("Сохраненные наборы полей:"), this));
    const TSavedChoiceRow sets = MakeSavedChoiceRow(this, QStringLiteral("cbFilterFieldSets"),
                                                     QStringLiteral("btnAddFilterFieldsSet"),
                                                     QStringLiteral("btnDeleteFilterFieldSet"));
    cbFilterFieldSets = sets.names;
    btnAddFilterFieldsSet = sets.save;
    btnDeleteFilterFieldSet = sets.remove;
    main->addLayout(sets.layout);

    main->addWidget(new QLabel(QStringLiteral("Отображать поля:"), this));
    m_fields = new CheckTreeModel(
        {kParamId, kParentId, QStringLiteral("PARAM_CAPTION"), QStringLiteral("IS_CHECKED")}, this);
    trParamsList = new QTreeView(this);
    trParamsList->setObjectName(QStringLiteral("trParamsList"));
    trParamsList->setHeaderHidden(true);
    trParamsList->setModel(m_fields);
    trParamsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    main->addWidget(trParamsList, 1);

    auto* bottom = new QHBoxLayout;
    const TTickSelectButton ticks = MakeTickSelectButton(*trParamsList, *m_fields);
    btnSelect = ticks.button;
    actSelectAll = ticks.selectAll;
    actInvertSelection = ticks.invertSelection;
    actClearSelection = ticks.clearSelection;
    btnApply = new QPushButton(QStringLiteral("Применить"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnSelect);
    bottom->addStretch(1);
    bottom->addWidget(btnApply);
    bottom->addWidget(btnCancel);
    main->addLayout(bottom);

    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnAddFilterFieldsSet, &QToolButton::clicked, this,
            [this] { btnAddFilterFieldsSetClick(); });
    connect(btnDeleteFilterFieldSet, &QToolButton::clicked, this,
            [this] { btnDeleteFilterFieldSetClick(); });
    // activated reports a choice by the user and not setCurrentIndex, so RefreshFieldsSets can
    // select an entry without loading it a second time.
    connect(cbFilterFieldSets, &QComboBox::activated, this,
            [this](int index) { cbFilterFieldSetsChosen(index); });
}

int TFilterFieldsForm::ShowModal()
{
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TFilterFieldsForm::SetTypeID(const QVariant& typeId)
{
    const bool same = VarIsNull(typeId) ? VarIsNull(m_typeId)
                                        : !VarIsNull(m_typeId) && VarEquals(typeId, m_typeId);
    if (same)
        return;
    m_typeId = typeId;
    RefreshFieldsSets(true);
}

void TFilterFieldsForm::GetCheckedFields(TAssociativeArrayList& list)
{
    list.Clear();
    const TAssociativeArrayList& rows = m_fields->Rows();
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& row = *rows.GetItem(i);
        const auto id = parameterId(row);
        // Rows without a parent, group rows and unticked ones are passed over. The copy keeps the
        // row's other values but carries PARAM_ID as an integer, so text " 42" leaves as 42.
        if (VarIsNullOrEmpty(row.GetValue(kParentId)) || !id || !m_fields->IsChecked(i))
            continue;
        TAssociativeArray* out = list.Add();
        out->Assign(&row);
        out->SetValue(kParamId, *id);
    }
}

QVariant TFilterFieldsForm::GetFieldsSetID() const
{
    return keyOrNull(m_header, kSetId);
}

void TFilterFieldsForm::RefreshFieldsSets(bool load)
{
    if (!m_dm)
        return;
    const int remembered = cbFilterFieldSets->currentIndex();
    TAssociativeArrayList all;
    m_dm->GetFilterFieldsSets(m_typeId, all);
    // The box lists the saved sets; the current one is shown without a name.
    m_sets.Clear();
    for (int i = 0; i < all.GetCount(); ++i)
        if (!isOne(all.GetItem(i)->GetValue(kIsLast)))
            m_sets.Add()->Assign(all.GetItem(i));
    cbFilterFieldSets->clear();
    // Adding in the order of m_sets keeps both indexes equal; cbFilterFieldSetsChosen and the save
    // button look records up in m_sets by the box's index.
    for (int i = 0; i < m_sets.GetCount(); ++i)
        cbFilterFieldSets->addItem(m_sets.GetItem(i)->GetValue(kSetName).toString());

    // A known set ID decides alone: if no listed set has it, chosen stays -1 and IS_ACTIVE is not
    // asked. Without an ID the last active set wins, since that branch does not break; active
    // flags 1, 0, 1 give index 2.
    const QVariant headerId = keyOrNull(m_header, kSetId);
    int chosen = -1;
    for (int i = 0; i < m_sets.GetCount(); ++i) {
        const TAssociativeArray& set = *m_sets.GetItem(i);
        if (!VarIsNull(headerId)) {
            if (VarEquals(set.GetValue(kSetId), headerId)) {
                chosen = i;
                break;
            }
        } else if (isOne(set.GetValue(kIsActive))) {
            chosen = i;
        }
    }
    // With nothing chosen the former index is kept if it still exists: index 2 survives among 3
    // sets but becomes -1 among 2. It is set even for -1, because filling an empty box can select
    // its first entry.
    if (chosen >= 0)
        cbFilterFieldSets->setCurrentIndex(chosen);
    else
        cbFilterFieldSets->setCurrentIndex(remembered < m_sets.GetCount() ? remembered : -1);
    if (chosen < 0 && cbFilterFieldSets->currentIndex() < 0)
        cbFilterFieldSets->setEditText(QString());

    // Without load, m_header and the ticks stay as they are and only the box and the delete button
    // are brought up to date.
    if (load)
        LoadFieldsSet(chosen >= 0 ? m_sets.GetItem(chosen) : nullptr);
    else
        updateDeleteButton();
}

void TFilterFieldsForm::LoadFieldsSet(const TAssociativeArray* record)
{
    // A null record leaves just the type in the header. The header has to be complete before
    // LoadFields, which takes both the set ID and the type from it.
    if (record)
        m_header.Assign(record);
    else
        m_header.Clear();
    m_header.SetValue(kTypeId, m_typeId);
    if (m_dm)
        m_dm->GetFilterFieldsSet(m_typeId, m_header);
    LoadFields();
    updateDeleteButton();
}

void TFilterFieldsForm::LoadFields()
{
    const QVariant typeId = keyOrNull(m_header, kTypeId);
    if (!m_dm || VarIsNull(typeId))
        return;
    TAssociativeArrayList rows;
    m_dm->ReadRows(
        QStringLiteral(
            "SELECT * FROM FILTERFIELDS_LIST2(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,:TYPE_ID)"),
        {{kSetId, keyOrNull(m_header, kSetId)}, {kTypeId, typeId}}, rows,
        TDiscipline::WriteAfterRollback);
    m_fields->Load(rows);
    trParamsList->expandAll();
    // A long field name shows whole.
    WidenWindowForColumns(*trParamsList);
}

// Sends the rows with an integer PARAM_ID whether ticked or not, unlike GetCheckedFields; group
// rows are left out. The caller prepares m_header, and only a missing type is filled in here.
void TFilterFieldsForm::SaveFieldsSet()
{
    if (!m_dm)
        return;
    TAssociativeArrayList rows;
    const TAssociativeArrayList& all = m_fields->Rows();
    for (int i = 0; i < all.GetCount(); ++i) {
        const auto id = parameterId(*all.GetItem(i));
        if (!id)
            continue;
        TAssociativeArray* row = rows.Add();
        row->Assign(all.GetItem(i));
        row->SetValue(kParamId, *id);
    }
    if (VarIsNull(keyOrNull(m_header, kTypeId)))
        m_header.SetValue(kTypeId, m_typeId);
    m_dm->SaveFilterFieldsSet(m_header, rows);
}

void TFilterFieldsForm::OpenFieldsSet(const QVariant& fieldsSetId)
{
    // The header starts with the set ID alone, and the lookup runs with a null type. LoadFields
    // then needs a TYPE_ID in the header; without one the tree is not reloaded.
    m_header.Clear();
    m_header.SetValue(kSetId, fieldsSetId);
    if (m_dm) {
        m_dm->GetFilterFieldsSet(VarNull(), m_header);
        TAssociativeArrayList fields;
        m_dm->GetFilterFields(m_header, fields);
        m_header.SetValue(kIsLast, 1);
        m_dm->SaveFilterFieldsSet(m_header, fields);
    }
    LoadFields();
    RefreshFieldsSets(false);
}

void TFilterFieldsForm::btnApplyClick()
{
    TAssociativeArray before;
    before.Assign(&m_header);
    const bool done = RunShowingFailure([this] {
        // With no ID and no name the header no longer points to the named set on view, so the save
        // is not addressed to it; IS_LAST 1 marks the result as the current choice.
        m_header.SetValue(kIsLast, 1);
        m_header.SetValue(kSetId, VarNull());
        m_header.SetValue(kSetName, VarNull());
        SaveFieldsSet();
    });
    if (!done) {
        // The shown set stays what it was, ticks included.
        m_header.Assign(&before);
        return;
    }
    // By now the choice is saved, so a failed reload is shown but does not stop the dialog from
    // closing with mrOk.
    RunShowingFailure([this] { RefreshFieldsSets(true); });
    // The local bool done hides the method, hence the explicit this.
    this->done(mrOk);
}

void TFilterFieldsForm::btnCancelClick()
{
    RunShowingFailure([this] { RefreshFieldsSets(true); });
    done(mrCancel);
}

void TFilterFieldsForm::btnAddFilterFieldsSetClick()
{
    TAssociativeArray before;
    before.Assign(&m_header);
    const bool saved = RunShowingFailure([this] {
        const int selected = cbFilterFieldSets->currentIndex();
        const QString text = cbFilterFieldSets->currentText();
        // A chosen set is the starting point. If set 5 is named "A" and the text still reads "A",
        // the ID stays and set 5 is saved again; with the text changed to "B" the ID is nulled and
        // the save goes out as a new set.
        if (selected >= 0 && selected < m_sets.GetCount())
            m_header.Assign(m_sets.GetItem(selected));
        const QVariant name = keyOrNull(m_header, kSetName);
        if (VarIsNull(name) || name.toString() != text)
            m_header.SetValue(kSetId, VarNull());
        m_header.SetValue(kSetName, text);
        // m_sets holds no record with IS_LAST 1, so this branch is for saving the unnamed current
        // set with no entry selected. It gets IS_LAST 0 and no ID, which makes it a separate named
        // set, and an unchosen name is replaced by one worked out against the box's entries.
        if (isOne(m_header.GetValue(kIsLast))) {
            m_header.SetValue(kIsLast, 0);
            m_header.SetValue(kSetId, VarNull());
            if (IsUnchosenName(text)) {
                QStringList entries;
                for (int i = 0; i < cbFilterFieldSets->count(); ++i)
                    entries.append(cbFilterFieldSets->itemText(i));
                m_header.SetValue(
                    kSetName, NewSavedRecordName(
                                  GetResourceText(QStringLiteral("RES#NEWFILTERFIELDS")), entries));
            }
        }
        SaveFieldsSet();
    });
    if (!saved) {
        m_header.Assign(&before);
        return;
    }
    RunShowingFailure([this] { RefreshFieldsSets(false); });
}

void TFilterFieldsForm::btnDeleteFilterFieldSetClick()
{
    // IS_LAST must be exactly 0: with null or non-numeric text the delete is refused too, matching
    // the state updateDeleteButton gives the button.
    if (VarIsNull(keyOrNull(m_header, kSetId)) || !isZero(m_header.GetValue(kIsLast)) || !m_dm)
        return;
    RunShowingFailure([this] {
        m_dm->DeleteFilterFieldsSet(m_header);
        // Cleared after the delete so that the refresh does not look for the removed ID and can
        // fall back to an active set.
        m_header.SetValue(kSetId, VarNull());
        RefreshFieldsSets(true);
    });
}

void TFilterFieldsForm::cbFilterFieldSetsChosen(int index)
{
    if (index < 0 || index >= m_sets.GetCount())
        return;
    RunShowingFailure([this, index] { LoadFieldsSet(m_sets.GetItem(index)); });
}

void TFilterFieldsForm::updateDeleteButton()
{
    btnDeleteFilterFieldSet->setEnabled(isZero(m_header.GetValue(kIsLast)));
}

void TFilterFieldsForm::done(int result)
{
    SaveWindowGeometry(*this, GeometrySection(), geometryKeys());
    QDialog::done(result);
}

void TFilterFieldsForm::reject()
{
    // Escape and the window's close button reach a QDialog through reject; sending them to the
    // cancel handler gives them the same reload. That handler calls done, so it does not come back
    // here.
    btnCancelClick();
}

void TFilterFieldsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_centreOnShow) {
        m_centreOnShow = false;
        CentreOverMainWindow(*this);
    }
}

std::unique_ptr<QObject> CreateFilterFieldsWindow(TChildDM& dm, const QVariant& typeId)
{
    // The form has no owner window, so the returned pointer alone keeps it alive.
    return std::make_unique<TFilterFieldsForm>(nullptr, &dm, typeId);
}

} // namespace velmor
