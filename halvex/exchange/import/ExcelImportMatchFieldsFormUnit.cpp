/*
 * Lets the user pair the columns of an import source with an object type's parameters, or tick key
 * parameters per type when the details carry read objects, and decides when the host's import
 * button may be pressed. TakeMatchDetails copies the details and picks one of the two views, then
 * ApplyStep hands the same details on to the host. In the pairing view, changes to the rows of
 * m_matches trigger the button's state, except while m_filling is set during bulk changes. In the
 * type view there is no such signal, so the timer polls the key ticks instead.
 */
#include "ExcelImportMatchFieldsFormUnit.h"

#include "ImportPreview.h"
#include "ImportRun.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kParamId = QStringLiteral("PARAM_ID");
const QString kTabId = QStringLiteral("TAB_ID");

// Both lists keep the origin on the item because a list row need not equal it: fillObjectFields
// passes over some records, so row 2 of the list may be record 5 of TypeParams.
constexpr int RecordRole = Qt::UserRole + 1; // an object field's parameter record (its index)
constexpr int ColumnRole = Qt::UserRole + 2; // a source field's column
constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

// Falls back to otherwise when the value is null, empty or not a whole number, since ok stays
// false in each case. A stored 0 converts properly and is returned as 0, not as the fallback.
qint64 intOf(const TAssociativeArray& r, const QString& key, qint64 otherwise)
{
    const QVariant v = r.GetValue(key);
    bool ok = false;
    const qint64 n = VarIsNullOrEmpty(v) ? 0 : v.toLongLong(&ok);
    return ok ? n : otherwise;
}

} // namespace

TExcelImportMatchFieldsForm::TExcelImportMatchFieldsForm(QWidget* host, TChildDM* dm)
    : TExcelImportChildForm(host, dm)
    , m_matches(new QStandardItemModel(0, mcCount, this))
    , m_details(dm)
{
    setObjectName(QStringLiteral("ExcelImportMatchFieldsForm"));
    auto* layout = new QVBoxLayout(this);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Импортируемые поля:"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Поля объекта:"), this), 0, 2);
    lbTableFields = new QListWidget(this);
    lbObjectFields = new QListWidget(this);
    lbTableFields->setObjectName(QStringLiteral("lbTableFields"));
    lbObjectFields->setObjectName(QStringLiteral("lbObjectFields"));
    lists->addWidget(lbTableFields, 1, 0);
    lists->addWidget(lbObjectFields, 1, 2);
    auto* buttons = new QVBoxLayout;
    btnAutoAssign = new QPushButton(QStringLiteral("Авто"), this);
    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnAutoAssign->setObjectName(QStringLiteral("btnAutoAssign"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    buttons->addStretch(1);
    buttons->addWidget(btnAutoAssign);
    buttons->addWidget(btnAdd);
    buttons->addStretch(1);
    lists->addLayout(buttons, 1, 1);
    layout->addLayout(lists, 1);
    lbTypeKeys = new QLabel(this);
    lbTypeKeys->setObjectName(QStringLiteral("lbTypeKeys"));
    lbTypeKeys->setWordWrap(true);
    lbTypeKeys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbTypeKeys->hide();
    layout->addWidget(lbTypeKeys, 1);

    layout->addWidget(new QLabel(QStringLiteral("Установлены соответствия:"), this));
    grAssignedFields = new QStackedWidget(this);
    auto* matchPage = new QWidget(grAssignedFields);
    auto* matchLayout = new QVBoxLayout(matchPage);
    matchLayout->setContentsMargins(0, 0, 0, 0);
    MatchView = new QTableView(matchPage);
    MatchView->setObjectName(QStringLiteral("grAssignedFields"));
    MatchView->setModel(m_matches);
    MatchView->setSelectionBehavior(QAbstractItemView::SelectRows);
    MatchView->setSelectionMode(QAbstractItemView::SingleSelection);
    MatchView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MatchView->verticalHeader()->hide();
    m_matches->setHorizontalHeaderLabels({QString(), QStringLiteral("Ключ"), QStringLiteral("Импортируемое поле"),
                                          QString(), QStringLiteral("Поле объекта"), QString(), QString()});
    // The hidden cells still carry data: matchUses compares the source column and PARAM_ID kept
    // there, so the columns may be hidden but not dropped.
    for (int c : {int(mcImage), int(mcColumnIndex), int(mcParamId)})
        MatchView->setColumnHidden(c, true);
    MatchView->setColumnWidth(mcArrow, 30);
    MatchView->horizontalHeader()->setStretchLastSection(false);
    MatchView->horizontalHeader()->setSectionResizeMode(mcSource, QHeaderView::Stretch);
    MatchView->horizontalHeader()->setSectionResizeMode(mcParam, QHeaderView::Stretch);
    btnDeleteMatch = new QToolButton(matchPage);
    btnDeleteMatch->setObjectName(QStringLiteral("btnDeleteMatch"));
    btnDeleteMatch->setText(QStringLiteral("−"));
    btnDeleteMatch->setToolTip(QStringLiteral("Удалить соответствие"));
    matchLayout->addWidget(MatchView, 1);
    auto* navigator = new QHBoxLayout;
    navigator->addWidget(btnDeleteMatch);
    navigator->addStretch(1);
    matchLayout->addLayout(navigator);
    grAssignedFields->addWidget(matchPage);
    TypeView = new TImportPreviewTree(grAssignedFields);
    TypeView->setObjectName(QStringLiteral("grAssignedFieldsTypes"));
    grAssignedFields->addWidget(TypeView);
    layout->addWidget(grAssignedFields, 1);

    lbHint = new QLabel(QStringLiteral("Для обновления данных необходимо отметить галочками ключевые поля."), this);
    lbHint->setWordWrap(true);
    layout->addWidget(lbHint);

    // Nothing here listens to list selection or to ticks in the type view, so btnAdd, and in the
    // type view btnImport and lbTypeKeys, follow the user within about a third of a second.
    Timer = new QTimer(this);
    Timer->setInterval(333);
    connect(Timer, &QTimer::timeout, this, &TExcelImportMatchFieldsForm::TimerTimer);
    Timer->start();

    connect(btnAutoAssign, &QPushButton::clicked, this, &TExcelImportMatchFieldsForm::btnAutoAssignClick);
    connect(btnAdd, &QPushButton::clicked, this, &TExcelImportMatchFieldsForm::btnAddClick);
    connect(btnDeleteMatch, &QToolButton::clicked, this, &TExcelImportMatchFieldsForm::DeleteMatch);
    // Every change of the match view's rows judges "Импорт" again.
    const auto changed = [this] {
        // Bulk changes set m_filling so that the button is not judged for each row of a half-built
        // table; whoever sets the flag settles the button afterwards.
        if (!m_filling)
            grAssignedFieldsTableView1DataControllerAfterPost();
    };
    connect(m_matches, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_matches, &QAbstractItemModel::rowsRemoved, this, changed);
    // Ticking or clearing a key box changes a cell without adding a row, so this signal is what
    // brings key changes to the button.
    connect(m_matches, &QAbstractItemModel::dataChanged, this, changed);
}

TExcelImportMatchFieldsForm::~TExcelImportMatchFieldsForm() = default;

// Mode 0 needs no keys; any other mode shows the key column and makes at least one ticked key a
// condition for importing.
bool TExcelImportMatchFieldsForm::keyShown() const
{
    return m_details.ImportMode != 0;
}

bool TExcelImportMatchFieldsForm::TypeViewShown() const
{
    return grAssignedFields->currentWidget() == TypeView;
}

// Switches the upper half of the page between the two field lists and the text about type keys,
// which share the space and are never meant to show together.
void TExcelImportMatchFieldsForm::setListsVisible(bool visible)
{
    for (QWidget* w : {static_cast<QWidget*>(lbTableFields), static_cast<QWidget*>(lbObjectFields),
                       static_cast<QWidget*>(btnAutoAssign), static_cast<QWidget*>(btnAdd)})
        w->setVisible(visible);
    // The lists' captions live in the same grid.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Импортируемые поля:") || label->text() == QStringLiteral("Поля объекта:"))
            label->setVisible(visible);
    lbTypeKeys->setVisible(!visible);
}

// Resets the page for a new set of details. Earlier matches are dropped, and the choice of view
// depends on whether ReadObjects holds anything.
void TExcelImportMatchFieldsForm::TakeMatchDetails(const TMatchFieldsDetails& details)
{
    const bool keys = details.ImportMode != 0;
    MatchView->setColumnHidden(mcKey, !keys);
    lbHint->setVisible(keys);
    m_details.Assign(details);
    m_filling = true;
    m_matches->removeRows(0, m_matches->rowCount());
    m_filling = false;
    lbTableFields->clear();
    lbObjectFields->clear();
    // Both pointers are cleared after Assign and just one is set again below, so the details
    // always name the view in use and not one left from an earlier visit.
    m_details.MatchModel = nullptr;
    m_details.TypeView = nullptr;

    if (m_details.ReadObjects.Count() > 0) {
        setListsVisible(false);
        TypeView->Clear();
        IImportGridLevel& types = TypeView->RootLevel();
        types.AddColumn({QStringLiteral("Тип объекта"), 220, true, true, false});
        types.AddColumn({QStringLiteral("TYPE_ID"), 0, false, true, false});
        IImportGridLevel* params = types.AddLevel();
        // The column order matters: TimerTimer reads the key tick from column 0 of this level and
        // the type's caption from column 0 of the level above.
        params->AddColumn({QStringLiteral("Ключ"), 50, true, false, true});
        params->AddColumn({QStringLiteral("Поле объекта"), 220, true, true, false});
        params->AddColumn({QStringLiteral("PARAM_ID"), 0, false, true, false});
        m_details.TypeView = &TypeView->TopView();
        TChildDM* dm = DM();
        // The callback supplies the parameters of one type at a time; without a data module it
        // leaves the list as it was given.
        m_details.ReadObjects.FillParamsView(
            [dm](const QVariant& typeId, TAssociativeArrayList& list) {
                if (dm)
                    dm->GetLevelParams(typeId, list);
            },
            TypeView->TopView());
        grAssignedFields->setCurrentWidget(TypeView);
    } else {
        setListsVisible(true);
        m_details.MatchModel = m_matches;
        grAssignedFields->setCurrentIndex(0);
        for (int c = 0; c < m_details.ColumnCount(); ++c) {
            auto* item = new QListWidgetItem(
                m_details.DataView->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), lbTableFields);
            item->setData(ColumnRole, c);
        }
        fillObjectFields();
    }
    // The button starts disabled. In the pairing view it stays so until a match is made, while in
    // the type view the direct TimerTimer call settles it at once, without waiting for the first
    // tick.
    Host().btnImport->setEnabled(false);
    TimerTimer();
}

// Lists the parameters that can be matched, prefixed with their group's caption. A record of kind
// 14 or 15 opens a group, which lasts until a record with another TAB_ID comes, so the order of
// TypeParams matters. With a group "Size" on tab 4, a following field "Width" on tab 4 is listed
// as "Size - Width", and one on tab 5 under its bare caption.
void TExcelImportMatchFieldsForm::fillObjectFields()
{
    QString groupCaption;
    QVariant groupTab;
    bool group = false;
    const TAssociativeArrayList& params = m_details.TypeParams;
    for (int i = 0; i < params.GetCount(); ++i) {
        const TAssociativeArray& r = *params.GetItem(i);
        if (group && VarKeyText(r.GetValue(kTabId)) != VarKeyText(groupTab))
            group = false;
        const qint64 kind = intOf(r, QStringLiteral("PARAM_TYPE"), 0);
        const QString caption = r.GetValue(QStringLiteral("PARAM_CAPTION")).toString();
        // Kinds 9 to 19 are never listed, even with EDIT_TYPE 1; of these, 14 and 15 fall through
        // to the branch that opens a group.
        if (intOf(r, QStringLiteral("EDIT_TYPE"), 0) == 1 && (kind < 9 || kind > 19)) {
            auto* item = new QListWidgetItem(group ? groupCaption + QStringLiteral(" - ") + caption : caption,
                                             lbObjectFields);
            item->setData(RecordRole, i);
        } else if (kind == 14 || kind == 15) {
            group = true;
            groupCaption = caption;
            groupTab = r.GetValue(kTabId);
        }
    }
}

// Takes rows of the two lists, not columns or record indexes, and both must exist. It does not
// look for duplicates; btnAddClick does that before calling.
void TExcelImportMatchFieldsForm::appendMatch(int sourceRow, int paramRow, bool key)
{
    const QListWidgetItem* source = lbTableFields->item(sourceRow);
    const QListWidgetItem* param = lbObjectFields->item(paramRow);
    const TAssociativeArray& record = *m_details.TypeParams.GetItem(param->data(RecordRole).toInt());
    QList<QStandardItem*> row;
    // Every cell gets an item, hidden ones too, which lets matchUses and the key check use item()
    // without a null test. Being non-editable does not stop the key box from being ticked.
    for (int c = 0; c < mcCount; ++c) {
        auto* item = new QStandardItem;
        item->setEditable(false);
        row.append(item);
    }
    row[mcKey]->setCheckable(true);
    row[mcKey]->setCheckState(key ? Qt::Checked : Qt::Unchecked);
    row[mcSource]->setText(source->text());
    row[mcArrow]->setText(QStringLiteral("->"));
    row[mcParam]->setText(param->text());
    row[mcColumnIndex]->setData(source->data(ColumnRole), Qt::EditRole);
    row[mcParamId]->setData(record.GetValue(kParamId), Qt::EditRole);
    m_matches->appendRow(row);
}

// True if either side of the pair is already taken, not just the same pair. With column 2 matched
// to parameter 7, both column 2 with parameter 9 and column 5 with parameter 7 are reported as
// used.
bool TExcelImportMatchFieldsForm::matchUses(int sourceColumn, const QVariant& paramId) const
{
    for (int r = 0; r < m_matches->rowCount(); ++r) {
        if (m_matches->item(r, mcColumnIndex)->data(Qt::EditRole).toInt() == sourceColumn
            || VarKeyText(m_matches->item(r, mcParamId)->data(Qt::EditRole)) == VarKeyText(paramId))
            return true;
    }
    return false;
}

// DeleteMatch works on the current row, so one is chosen as soon as there is a match; a row the
// user already picked is left alone.
void TExcelImportMatchFieldsForm::focusFirst()
{
    if (m_matches->rowCount() > 0 && !MatchView->currentIndex().isValid())
        MatchView->setCurrentIndex(m_matches->index(0, mcSource));
}

// Rebuilds the matches from equal names, compared after ImportLowerLatin on both sides. Matches
// made by hand are discarded first.
void TExcelImportMatchFieldsForm::btnAutoAssignClick()
{
    QPushButton* import = Host().btnImport;
    import->setEnabled(false);
    m_filling = true;
    m_matches->removeRows(0, m_matches->rowCount());
    bool anyKey = false;
    for (int s = 0; s < lbTableFields->count(); ++s) {
        const QString source = ImportLowerLatin(lbTableFields->item(s)->text());
        for (int p = 0; p < lbObjectFields->count(); ++p) {
            if (source != ImportLowerLatin(lbObjectFields->item(p)->text()))
                continue;
            const TAssociativeArray& record =
                *m_details.TypeParams.GetItem(lbObjectFields->item(p)->data(RecordRole).toInt());
            // A key is ticked in advance only in a mode that uses keys, and only for parameters
            // with IS_TREEVIEW equal to 1.
            const bool key = keyShown() && intOf(record, QStringLiteral("IS_TREEVIEW"), 0) == 1;
            appendMatch(s, p, key);
            anyKey = anyKey || key;
        }
    }
    m_filling = false;
    if (anyKey) {
        // Ready for the first time, the host's button update turns "Импорт" off.
        SetReady(true);
        import->setEnabled(true);
    }
    // In a key mode with matches but no ticked key the button remains disabled, until the user
    // ticks one and dataChanged leads to a new judgement.
    if (!keyShown())
        import->setEnabled(m_matches->rowCount() > 0);
    if (m_matches->rowCount() > 0) {
        focusFirst();
    } else {
        ShowMessageBox(this, GetResourceText(QStringLiteral("RES#FIELDSMISMATCH")),
                       GetResourceText(QStringLiteral("RES#WARNINGCAPTION")), kErrorIcon, kOkButton);
    }
}

void TExcelImportMatchFieldsForm::btnAddClick()
{
    const int s = lbTableFields->currentRow(), p = lbObjectFields->currentRow();
    if (s < 0 || p < 0)
        return;
    const QVariant paramId =
        m_details.TypeParams.GetItem(lbObjectFields->item(p)->data(RecordRole).toInt())->GetValue(kParamId);
    // Checked again here, because the enabled state of btnAdd comes from the last timer tick and
    // may lag behind the selection.
    if (matchUses(lbTableFields->item(s)->data(ColumnRole).toInt(), paramId))
        return;
    // A match added by hand starts without a key, so in a key mode it does not enable the import
    // by itself.
    appendMatch(s, p, false);
    focusFirst();
}

void TExcelImportMatchFieldsForm::DeleteMatch()
{
    const QModelIndex current = MatchView->currentIndex();
    if (current.isValid())
        m_matches->removeRow(current.row());
}

// Serves whichever view is shown: for the lists it only updates btnAdd, for the type view it
// judges the import button and renews the explanation.
void TExcelImportMatchFieldsForm::TimerTimer()
{
    if (!TypeViewShown()) {
        bool may = false;
        const int s = lbTableFields->currentRow(), p = lbObjectFields->currentRow();
        if (s >= 0 && p >= 0)
            may = !matchUses(lbTableFields->item(s)->data(ColumnRole).toInt(),
                             m_details.TypeParams.GetItem(lbObjectFields->item(p)->data(RecordRole).toInt())
                                 ->GetValue(kParamId));
        btnAdd->setEnabled(may);
        return;
    }
    IImportGridView& types = TypeView->TopView();
    QStringList keyless;
    for (int t = 0; t < types.RowCount(); ++t) {
        bool key = false;
        for (IImportGridView* params : types.Details(t))
            for (int r = 0; r < params->RowCount() && !key; ++r)
                key = params->Value(r, 0).toBool();
        // A type with no parameter rows counts as lacking a key too, and so keeps the button
        // disabled.
        if (!key)
            keyless << QStringLiteral("«%1»").arg(types.Value(t, 0).toString());
    }
    // With no types at all the keyless list is empty, so the button is enabled, and the text below
    // says that nothing will be written.
    Host().btnImport->setEnabled(keyless.isEmpty());
    const QString text = types.RowCount() == 0
        ? QStringLiteral("Ни один объект файла не отмечен для загрузки: импорт ничего не запишет.")
        : keyless.isEmpty()
        ? QStringLiteral("Ключевые поля отмечены у всех типов объектов: можно начинать импорт.")
        : QStringLiteral("Кнопка «Импорт» станет доступна, когда у каждого типа объектов ниже будет отмечено "
                         "галочкой «Ключ» хотя бы одно поле: по ключевым полям ищутся объекты, которые уже есть в "
                         "базе данных.\n\nКлюч не отмечен у %1 %2.")
              .arg(keyless.size() == 1 ? QStringLiteral("типа") : QStringLiteral("типов"),
                   keyless.join(QStringLiteral(", ")));
    // The timer comes here several times a second, so the label is touched only when the wording
    // differs, which avoids needless layout work.
    if (lbTypeKeys->text() != text)
        lbTypeKeys->setText(text);
}

// Judges the import button from the current rows: one ticked key is enough in a key mode, one row
// of any sort otherwise. Deleting the last match therefore disables it again.
void TExcelImportMatchFieldsForm::grAssignedFieldsTableView1DataControllerAfterPost()
{
    QPushButton* import = Host().btnImport;
    import->setEnabled(false);
    if (keyShown()) {
        bool anyKey = false;
        for (int r = 0; r < m_matches->rowCount() && !anyKey; ++r)
            anyKey = m_matches->item(r, mcKey)->checkState() == Qt::Checked;
        import->setEnabled(anyKey);
    } else {
        import->setEnabled(m_matches->rowCount() > 0);
    }
}

// The matches themselves are not copied into m_details, which only points to m_matches or to the
// type view, so this page's models must outlive any use of those pointers.
void TExcelImportMatchFieldsForm::ApplyStep()
{
    Host().TakeImportDetails(m_details);
}

} // namespace velmor
