/*
 * Keeps copies of object records for a later copy, link or move, and runs the modal dialog that
 * narrows them to what a target accepts. ChooseObjects puts the mode, rules and target into
 * members, fillGrid filters the stored list through BufferCandidates into m_candidates, and after
 * OK the ticked rows are copied to ChosenObjects. Grid row n and m_candidates item n stand for the
 * same object, so the two have to be refilled together. Choosing leaves the stored records in
 * place; ClearChosen takes them out.
 */
#include "ObjectsBufferUnit.h"

#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "platform/os/Application.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kObjId = QStringLiteral("OBJ_ID");
const QString kTypeId = QStringLiteral("TYPE_ID");

// The rule key that has to be 1 for the mode; a mode other than 0 and 1 counts as a move, as in
// modeCaption.
QString modeKey(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("IS_COPY");
    case 1: return QStringLiteral("IS_LINK");
    default: return QStringLiteral("IS_CUT");
    }
}

QString modeCaption(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("Копирование");
    case 1: return QStringLiteral("Связывание");
    default: return QStringLiteral("Перемещение");
    }
}

void copyInto(TAssociativeArrayList& list, const TAssociativeArray& record)
{
    list.Add()->AddFrom(&record);
}

} // namespace

QList<int> BufferCandidates(const TAssociativeArrayList& stored, const TAssociativeArrayList* rules, int mode,
                            const QVariant& targetTypeId, const QVariant& targetObjId)
{
    QList<int> out;
    // Without rules nothing is allowed, rather than everything.
    if (!rules)
        return out;
    const QString key = modeKey(mode);
    for (int i = 0; i < stored.GetCount(); ++i) {
        const TAssociativeArray& obj = *stored.GetItem(i);
        if (KeyEquals(obj, kObjId, targetObjId))
            continue;
        const QVariant typeId = obj.GetValue(kTypeId);
        for (int r = 0; r < rules->GetCount(); ++r) {
            const TAssociativeArray& rule = *rules->GetItem(r);
            // All four conditions must hold in one and the same rule. In mode 1, with a target of
            // type 5 and an object of type 7, that is a rule with PARENT_TYPE_ID 5, TYPE_ID 7,
            // IS_LINK 1 and EDIT_TYPE 1.
            if (KeyEquals(rule, QStringLiteral("PARENT_TYPE_ID"), targetTypeId) && KeyEquals(rule, kTypeId, typeId)
                && KeyEquals(rule, key, 1) && KeyEquals(rule, QStringLiteral("EDIT_TYPE"), 1)) {
                out.append(i);
                // One fitting rule is enough; going on would list the object again for a second
                // one.
                break;
            }
        }
    }
    return out;
}

TObjBufferForm::TObjBufferForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ObjBufferForm"));
    auto* layout = new QVBoxLayout(this);
    grObjBuffer = new QTableWidget(0, 2, this);
    grObjBuffer->setObjectName(QStringLiteral("grObjBuffer"));
    grObjBuffer->setHorizontalHeaderLabels({QString(), QStringLiteral("Сохраненные объекты")});
    grObjBuffer->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grObjBuffer->verticalHeader()->hide();
    grObjBuffer->setSelectionBehavior(QAbstractItemView::SelectRows);
    grObjBuffer->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grObjBuffer);

    // Both commands only add ticks; rows ticked before keep theirs.
    auto* popup = new QMenu(this);
    connect(popup->addAction(QStringLiteral("Все объекты")), &QAction::triggered, this, [this] { tickRows(false); });
    connect(popup->addAction(QStringLiteral("Выделенные объекты")), &QAction::triggered, this,
            [this] { tickRows(true); });
    // A scroll area reports the menu position in viewport coordinates, so the viewport does the
    // mapping; the grid itself would be off by its header.
    connect(grObjBuffer, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& p) { popup->popup(grObjBuffer->viewport()->mapToGlobal(p)); });

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This empties the buffer at once, and a later Cancel does not bring it back. The refill then
    // takes the rows off the grid.
    connect(clear, &QPushButton::clicked, this, [this] {
        ClearAll();
        fillGrid();
    });
}

TObjBufferForm::~TObjBufferForm() = default;

void TObjBufferForm::StoreObject(const TAssociativeArray& record)
{
    // The record stored first stays, even when the new one with that OBJ_ID differs in other keys.
    if (StoredObjects.IndexOfValue(kObjId, record.GetValue(kObjId)) >= 0)
        return;
    copyInto(StoredObjects, record);
}

void TObjBufferForm::RemoveObject(const TAssociativeArray& record)
{
    // Here the whole record is compared, not just OBJ_ID as in StoreObject.
    for (int i = StoredObjects.GetCount() - 1; i >= 0; --i)
        if (StoredObjects.GetItem(i)->IsEqual(record)) {
            StoredObjects.Delete(i);
            return;
        }
}

void TObjBufferForm::ClearAll()
{
    StoredObjects.Clear();
    m_candidates.Clear();
}

// Chosen records are copies, so each stored one is found by equality. A chosen record that was
// changed in the meantime no longer matches, and its stored copy stays.
void TObjBufferForm::ClearChosen()
{
    for (int i = 0; i < ChosenObjects.GetCount(); ++i)
        RemoveObject(*ChosenObjects.GetItem(i));
    ChosenObjects.Clear();
}

void TObjBufferForm::fillGrid()
{
    m_candidates.Clear();
    for (int i : BufferCandidates(StoredObjects, m_rules, m_mode, m_targetTypeId, m_targetObjId))
        copyInto(m_candidates, *StoredObjects.GetItem(i));
    // Going through zero rows drops the old items with their ticks; each candidate starts
    // unticked.
    grObjBuffer->setRowCount(0);
    grObjBuffer->setRowCount(m_candidates.GetCount());
    for (int row = 0; row < m_candidates.GetCount(); ++row) {
        const TAssociativeArray& c = *m_candidates.GetItem(row);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(Qt::Unchecked);
        grObjBuffer->setItem(row, 0, tick);
        auto* text = new QTableWidgetItem(c.GetValue(QStringLiteral("CAPTION")).toString() + QStringLiteral(" (")
                                          + c.GetValue(QStringLiteral("TYPE_CAPTION")).toString() + QStringLiteral(")"));
        // Without the editable flag the caption can be selected but not typed over.
        text->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grObjBuffer->setItem(row, 1, text);
    }
    if (m_candidates.GetCount() > 0)
        grObjBuffer->setCurrentCell(0, 1);
}

void TObjBufferForm::tickRows(bool selectedOnly)
{
    // Selection works by whole rows, so the caption cell answers for its row.
    for (int row = 0; row < grObjBuffer->rowCount(); ++row)
        if (!selectedOnly || grObjBuffer->item(row, 1)->isSelected())
            grObjBuffer->item(row, 0)->setCheckState(Qt::Checked);
}

// Returns 1 after OK and 2 otherwise. A null target gives null ids for the type and the object.
int TObjBufferForm::ChooseObjects(int mode, const TAssociativeArrayList* typeRules, const TAssociativeArray* target)
{
    m_targetTypeId = target ? target->GetValue(kTypeId) : VarNull();
    m_targetObjId = target ? target->GetValue(kObjId) : VarNull();
    m_mode = mode;
    m_rules = typeRules;
    setWindowTitle(modeCaption(mode));
    // Emptied before the dialog runs, so a cancel leaves no choice from an earlier call.
    ChosenObjects.Clear();
    fillGrid();
    const int result = os::execModal(*this);
    // The rules belong to the caller and are only borrowed while the dialog is up, where the clear
    // button may still call fillGrid.
    m_rules = nullptr;
    if (result != QDialog::Accepted)
        return 2; // mrCancel
    // Rows index the candidates, not the stored list: if stored objects 1 and 3 passed the filter,
    // a tick in row 1 takes stored object 3.
    for (int row = 0; row < grObjBuffer->rowCount(); ++row)
        if (grObjBuffer->item(row, 0)->checkState() == Qt::Checked)
            copyInto(ChosenObjects, *m_candidates.GetItem(row));
    return 1; // mrOk
}

} // namespace velmor
