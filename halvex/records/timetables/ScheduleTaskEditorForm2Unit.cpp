/*
 * Edits one timetable slot in a modal dialog: a subject, the class lines taught in it and a room,
 * with choices written into m_cell as they are made. The constructor builds the widgets, connects
 * the handlers and then loads subjects and lines into FSubjects and FGradeLoads; the first show
 * focuses the cell's subject, which fills the line grid. Grid and combo items hold indexes into
 * these lists and the room list, so the lists must not be reordered while the dialog is open. The
 * ticks stay in the grid until Save, which creates or updates the lesson and links the ticked
 * lines, or deletes the lesson when none is ticked.
 */
#include "ScheduleTaskEditorForm2Unit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordStatements.h"
#include "halvex/records/RecordValues.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/TitleFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Serves as object name and as the key of the stored window geometry, so changing it loses the
// place users have saved.
const QString kFormName = QStringLiteral("SchedulerGradeTaskEditorForm2");
const QString kTemplateId = QStringLiteral("SCHEDULE_TEMPLATE_ID");
const QString kElementId = QStringLiteral("SCHEDULE_ELEMENT_ID");
const QString kTeacherId = QStringLiteral("TEACHER_ID");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
const QString kRoomId = QStringLiteral("ROOM_ID");
const QString kLoadId = QStringLiteral("GRADE_LOADING_ID");
// Easy to swap: LOADING_COUNT is the load to be reached, GRADE_LOADING_COUNT what is already
// placed of it.
const QString kLoadCount = QStringLiteral("LOADING_COUNT");
const QString kPlacedCount = QStringLiteral("GRADE_LOADING_COUNT");
// Compared with the data module's CurrentTypeID; the same value as TScheduleModel::kTemplateType.
constexpr qint64 kTemplateType = 59;
constexpr int kQuestionIcon = 1;
constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;
constexpr int kYesNoButtons = 2;
// Holds an index into FSubjects on the subject items and into FGradeLoads on the caption items of
// the detail grid. The room combo keeps its index under Qt's default user role instead.
constexpr int kIndexRole = Qt::UserRole + 1;

// Builds a grid without cell editors in which a click selects one whole row. NoEditTriggers does
// not stop check boxes, so the tick column of the detail grid still reacts to the mouse.
QTableWidget* readOnlyGrid(QWidget* parent, const QStringList& captions, const QString& name)
{
    auto* grid = new QTableWidget(0, captions.size(), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(captions);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSortingEnabled(false);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

} // namespace

TSchedulerGradeTaskEditorForm2::TSchedulerGradeTaskEditorForm2(QWidget* owner, TAssociativeArray& cell, TChildDM& dm)
    : QDialog(owner), m_cell(cell), m_dm(dm)
{
    setObjectName(kFormName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(300, 460);
    // The values from opening time are kept apart because the handlers overwrite SUBJECT_ID and
    // ROOM_ID in m_cell as the user moves through the lists.
    m_subjectId = ValueOrNull(cell, kSubjectId);
    m_roomId = ValueOrNull(cell, kRoomId);
    m_teacherId = ValueOrNull(cell, kTeacherId);

    auto* layout = new QVBoxLayout(this);
    grSubject = readOnlyGrid(this, {QStringLiteral("Предмет")}, QStringLiteral("grSubject"));
    layout->addWidget(grSubject, 1);
    grDetail = readOnlyGrid(this, {QString(), QStringLiteral("Учебный коллектив, подгруппа")},
                            QStringLiteral("grDetail"));
    // The tick column stays 25 pixels wide and cannot be dragged; the caption column, being the
    // last section, stretches over the rest.
    grDetail->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    grDetail->horizontalHeader()->setMinimumSectionSize(25);
    grDetail->horizontalHeader()->resizeSection(0, 25);
    layout->addWidget(grDetail, 2);
    auto* roomRow = new QHBoxLayout;
    roomRow->addWidget(new QLabel(QStringLiteral("Кабинет"), this));
    cbRoom = new QComboBox(this);
    cbRoom->setObjectName(QStringLiteral("cbRoom"));
    cbRoom->setEditable(false);
    roomRow->addWidget(cbRoom, 1);
    layout->addLayout(roomRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter saves. Cancel has autoDefault off, so it does not take over as the default button when
    // it gets the focus.
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TSchedulerGradeTaskEditorForm2::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before load() runs, so whatever fills the grid or the combo there has to block
    // these signals, or the handlers would write half-loaded choices into m_cell.
    connect(grSubject->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { grSubjectTableView1FocusedRecordChanged(); });
    connect(cbRoom, &QComboBox::currentIndexChanged, this, [this] { cbRoomPropertiesChange(); });

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    // The default size comes first, so that a restored geometry can replace it.
    resize(300, 460);
    RestoreWindowGeometry(*this, kFormName, TGeometryKeys{});

    // The title also names the lesson in the delete question when its subject is not found, see
    // lessonCaption().
    setWindowTitle(TextOf(cell, QStringLiteral("TEACHER_CAPTION")) + QStringLiteral(" - ") +
                   TextOf(cell, QStringLiteral("DAY_CAPTION")) + QStringLiteral(" Урок ") +
                   TextOf(cell, QStringLiteral("HOUR_NUMBER")));
    os::fitToTitle(this);
    load();
}

TSchedulerGradeTaskEditorForm2::~TSchedulerGradeTaskEditorForm2() = default;

std::unique_ptr<TSchedulerGradeTaskEditorForm2> TSchedulerGradeTaskEditorForm2::CreateForCell(
    QWidget* owner, TAssociativeArray& cell, TChildDM& dm)
{
    return std::make_unique<TSchedulerGradeTaskEditorForm2>(owner, cell, dm);
}

int TSchedulerGradeTaskEditorForm2::ShowModal()
{
    const int result = os::execModal(*this);
    return result == QDialog::Accepted ? mrOk : mrCancel;
}

// Focuses the cell's subject on the first show only; a later show event must not throw away the
// subject and ticks chosen since. m_shown also tells done() that there is a geometry to save.
void TSchedulerGradeTaskEditorForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Accepting and rejecting both end here, so the geometry is saved either way, and before
// QDialog::done hides the window.
void TSchedulerGradeTaskEditorForm2::done(int result)
{
    // Only a window the user saw has a place to keep.
    if (m_shown)
        SaveWindowGeometry(*this, kFormName, TGeometryKeys{});
    QDialog::done(result);
}

// The room list is the data module's ScratchList, not a copy. It must be filled before the
// constructor runs, because load() does not read it, and must stay as it is while the combo's
// indexes point into it.
TAssociativeArrayList& TSchedulerGradeTaskEditorForm2::Rooms() const
{
    return m_dm.ScratchList;
}

// Gives a BGR colour for ColorFromBGR: pale green when the load is met, pale cyan when hours are
// still to be placed, pale red when too many are. With a load of 4, placed 4 is green, 3 cyan and
// 5 red.
qint64 TSchedulerGradeTaskEditorForm2::LoadColor(qint64 placed, qint64 load)
{
    if (placed == load)
        return 0xCCFFD3;
    return placed < load ? 0xFFFFB3 : 0xE6E7FF;
}

// Null means no filter by teacher. It is also the result when the type is unknown, or when a
// template's cell names no teacher.
QVariant TSchedulerGradeTaskEditorForm2::teacherFilter() const
{
    // A template offers its teacher's lines; a week timetable every line.
    return !VarIsNull(m_dm.CurrentTypeID) && m_dm.CurrentTypeID.toLongLong() == kTemplateType ? m_teacherId
                                                                                               : VarNull();
}

void TSchedulerGradeTaskEditorForm2::load()
{
    const QVariant teacher = teacherFilter();
    m_dm.ReadRows(QStringLiteral("SELECT * FROM SCHEDULE_SUBJECTS_LIST(:SCHEDULE_TEMPLATE_ID, :TEACHER_ID) "
                                 "ORDER BY SUBJECT_ORDER"),
                  {{kTemplateId, m_dm.FocusedObjID}, {kTeacherId, teacher}}, FSubjects, TDiscipline::PlainRead);
    // SUBJECT_ID is passed as Null and the lines are kept in FGradeLoads, from which the focus
    // handler picks those of one subject. Changing the subject therefore needs no further read.
    m_dm.ReadRows(QStringLiteral("SELECT * FROM SCHEDULE_GRADE_LIST(:SCHEDULE_TEMPLATE_ID,:TEACHER_ID, :SUBJECT_ID) "
                                 "ORDER BY CLASS_ORDER, CLASS_CAPTION"),
                  {{kTemplateId, m_dm.FocusedObjID}, {kTeacherId, teacher}, {kSubjectId, VarNull()}}, FGradeLoads,
                  TDiscipline::PlainRead);
    for (int i = 0; i < FGradeLoads.GetCount(); ++i) {
        const TAssociativeArray& line = *FGradeLoads.GetItem(i);
        for (int s = 0; s < FSubjects.GetCount(); ++s) {
            TAssociativeArray& subject = *FSubjects.GetItem(s);
            // The null test keeps a line without a subject from being added to a subject row whose
            // id is also Null.
            if (!SameId(ValueOrNull(subject, kSubjectId), ValueOrNull(line, kSubjectId)) || IsNullValue(line, kSubjectId))
                continue;
            // Adds the line's hours to its subject, so the subject's colour shows the sum. Two
            // lines with loads 4 and 2 and placed 3 and 2 add 6 and 5, which on a subject starting
            // at 0 gives the colour for too few.
            subject.SetValue(kLoadCount, IntOf(subject, kLoadCount) + IntOf(line, kLoadCount));
            subject.SetValue(kPlacedCount, IntOf(subject, kPlacedCount) + IntOf(line, kPlacedCount));
            break;
        }
    }
    chooseRoom();
    fillSubjects();
}

void TSchedulerGradeTaskEditorForm2::chooseRoom()
{
    // Clearing and refilling the combo changes its index, and the handler would then overwrite the
    // cell's room with each passing state.
    const QSignalBlocker blocker(cbRoom);
    cbRoom->clear();
    int chosen = -1;
    for (int i = 0; i < Rooms().GetCount(); ++i) {
        const TAssociativeArray& room = *Rooms().GetItem(i);
        cbRoom->addItem(TextOf(room, QStringLiteral("ROOM_CAPTION")), i);
        if (VarIsNull(m_roomId)) {
            // The teacher's own room: the last one that names the teacher.
            if (!VarIsNull(m_teacherId) && SameId(ValueOrNull(room, kTeacherId), m_teacherId))
                chosen = i;
        } else if (chosen < 0 && SameId(ValueOrNull(room, kRoomId), m_roomId)) {
            // For a known room the first match wins, unlike the search by teacher above, where a
            // later match replaces an earlier one.
            chosen = i;
        }
    }
    if (chosen < 0 && Rooms().GetCount() > 0) {
        // No match falls back to the first room, also when the cell names a room that is not in
        // the list. The handler is blocked here, so the cell gets the id directly. With an empty
        // list the index stays -1 and the cell is left alone.
        chosen = 0;
        m_cell.SetValue(kRoomId, ValueOrNull(*Rooms().GetItem(0), kRoomId));
    }
    cbRoom->setCurrentIndex(chosen);
}

void TSchedulerGradeTaskEditorForm2::fillSubjects()
{
    // Without the blocker, removing the rows could report a lost focus, and the handler would set
    // the cell's subject to Null.
    const QSignalBlocker blocker(grSubject->selectionModel());
    grSubject->setRowCount(0);
    grSubject->setRowCount(FSubjects.GetCount());
    for (int i = 0; i < FSubjects.GetCount(); ++i) {
        const TAssociativeArray& subject = *FSubjects.GetItem(i);
        auto* item = new QTableWidgetItem(TextOf(subject, QStringLiteral("SUBJECT_CAPTION")));
        item->setData(kIndexRole, i);
        item->setBackground(ColorFromBGR(LoadColor(IntOf(subject, kPlacedCount), IntOf(subject, kLoadCount))));
        grSubject->setItem(i, 0, item);
    }
}

// Looks for the subject the cell had at opening and stops at the first match. With none, -1 clears
// the focus, which sets the cell's SUBJECT_ID to Null and leaves the detail grid empty.
void TSchedulerGradeTaskEditorForm2::FormShow()
{
    int focus = -1;
    for (int i = 0; i < FSubjects.GetCount() && focus < 0; ++i)
        if (!VarIsNull(m_subjectId) && SameId(ValueOrNull(*FSubjects.GetItem(i), kSubjectId), m_subjectId))
            focus = i;
    FocusSubject(focus);
}

void TSchedulerGradeTaskEditorForm2::FocusSubject(int row)
{
    if (row < 0 || row >= grSubject->rowCount())
        grSubject->setCurrentIndex(QModelIndex());
    else
        grSubject->setCurrentCell(row, 0);
    // Called directly because the selection model reports nothing when the current cell does not
    // change. After a real change the handler runs twice, which does no harm: it rebuilds the
    // detail grid from the start.
    grSubjectTableView1FocusedRecordChanged();
}

// Writes the focused subject into the cell and rebuilds the detail grid with its lines. Ticks come
// from the cell's links, not from the old rows, so ticks set by hand do not survive a change of
// subject.
void TSchedulerGradeTaskEditorForm2::grSubjectTableView1FocusedRecordChanged()
{
    grDetail->setRowCount(0);
    const QTableWidgetItem* focused = grSubject->currentItem();
    if (!focused) {
        m_cell.SetValue(kSubjectId, VarNull());
        return;
    }
    const TAssociativeArray& subject = *FSubjects.GetItem(focused->data(kIndexRole).toInt());
    const QVariant subjectId = ValueOrNull(subject, kSubjectId);
    m_cell.SetValue(kSubjectId, subjectId);
    // The lines already linked: the numbered keys from "0" up to the first
    // one missing.
    QSet<qint64> linked;
    // A key holding Null is skipped but does not end the search. With "0" = 17, "1" = Null, "2" =
    // 21 and no "3", the set is 17 and 21.
    for (int k = 0; k <= kLastLinkKey && m_cell.HasKey(QString::number(k)); ++k)
        if (!IsNullValue(m_cell, QString::number(k)))
            linked.insert(m_cell.GetValue(QString::number(k)).toLongLong());
    const QVariant teacher = teacherFilter();
    for (int i = 0; i < FGradeLoads.GetCount(); ++i) {
        const TAssociativeArray& line = *FGradeLoads.GetItem(i);
        if (!SameId(ValueOrNull(line, kSubjectId), subjectId))
            continue;
        if (!VarIsNull(teacher) && !SameId(ValueOrNull(line, kTeacherId), teacher))
            continue;
        const int row = grDetail->rowCount();
        grDetail->insertRow(row);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        tick->setCheckState(!IsNullValue(line, kLoadId) && linked.contains(line.GetValue(kLoadId).toLongLong())
                                ? Qt::Checked
                                : Qt::Unchecked);
        grDetail->setItem(row, 0, tick);
        auto* caption = new QTableWidgetItem(TextOf(line, QStringLiteral("CLASS_CAPTION")));
        // The row number differs from the line's index as soon as a line is filtered out, so the
        // index is stored for DetailLine().
        caption->setData(kIndexRole, i);
        caption->setBackground(ColorFromBGR(LoadColor(IntOf(line, kPlacedCount), IntOf(line, kLoadCount))));
        grDetail->setItem(row, 1, caption);
    }
}

void TSchedulerGradeTaskEditorForm2::cbRoomPropertiesChange()
{
    // No selection, or an index beyond the present room list, stores Null as the room.
    const int index = cbRoom->currentIndex();
    const int room = index < 0 ? -1 : cbRoom->itemData(index).toInt();
    m_cell.SetValue(kRoomId, room >= 0 && room < Rooms().GetCount() ? ValueOrNull(*Rooms().GetItem(room), kRoomId)
                                                                     : VarNull());
}

int TSchedulerGradeTaskEditorForm2::DetailCount() const
{
    return grDetail->rowCount();
}

// Index into FGradeLoads of a detail row, or -1 when the row has no caption item.
int TSchedulerGradeTaskEditorForm2::DetailLine(int row) const
{
    const QTableWidgetItem* item = grDetail->item(row, 1);
    return item ? item->data(kIndexRole).toInt() : -1;
}

bool TSchedulerGradeTaskEditorForm2::IsTicked(int row) const
{
    const QTableWidgetItem* item = grDetail->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void TSchedulerGradeTaskEditorForm2::SetTicked(int row, bool ticked)
{
    if (QTableWidgetItem* item = grDetail->item(row, 0))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Returns true when the dialog may close. Ticked lines create or update the lesson and link them;
// no ticks delete an existing lesson after a question; with neither ticks nor a lesson nothing is
// sent and the result is still true.
bool TSchedulerGradeTaskEditorForm2::Save()
{
    QList<qint64> ticked;
    for (int row = 0; row < DetailCount(); ++row)
        if (IsTicked(row)) {
            const TAssociativeArray& line = *FGradeLoads.GetItem(DetailLine(row));
            // A ticked line without an id cannot be linked and is left out; if it is the only one
            // ticked, Save goes on as if nothing were.
            if (!IsNullValue(line, kLoadId))
                ticked.append(line.GetValue(kLoadId).toLongLong());
        }
    fb::Transaction& tr = m_dm.Connector().trBase;
    try {
        if (!ticked.isEmpty()) {
            // The result is held in locals and copied to m_cell after the write has finished, so
            // an exception leaves the cell with the element id it had.
            bool made = false;
            QVariant id;
            RunInDiscipline(tr, TDiscipline::WriteAfterCommit, [&] {
                fb::Query q(tr, QStringLiteral("SELECT * FROM SCHEDULE_ELEMENT_ADD(:SCHEDULE_TEMPLATE_ID, "
                                               ":SCHEDULE_ELEMENT_ID, :DAY_ID, :HOUR_ID, :TEACHER_ID, :ROOM_ID)"));
                q.setParam(kTemplateId, fb::Value::fromVariant(m_dm.FocusedObjID));
                for (const QString& key : {kElementId, QStringLiteral("DAY_ID"), QStringLiteral("HOUR_ID"),
                                           kTeacherId, kRoomId})
                    q.setParam(key, fb::Value::fromVariant(ValueOrNull(m_cell, key)));
                q.execute();
                made = q.next();
                // The id has to be read while the query is still open on its row.
                if (made)
                    id = q.field(kElementId).toVariant();
                q.close();
            });
            // The element is kept from its commit on: a retry updates it.
            if (made)
                m_cell.SetValue(kElementId, id);
            if (IsNullValue(m_cell, kElementId)) {
                // No element came back: the lesson was not made.
                ShowMessageBox(this, GetResourceText(QStringLiteral("RES#SAVEOBJERROR")),
                               GetResourceText(QStringLiteral("RES#ERRORCAPTION")), kErrorIcon, kOkButton);
                return false;
            }
            const QVariant element = m_cell.GetValue(kElementId);
            for (const qint64 line : ticked) {
                // Lines are linked one statement at a time and noted only after success. If the
                // second of three fails, the next Save skips the first and goes on with the
                // second.
                if (m_linked.contains(line))
                    continue;
                RunWriteStatement(m_dm,
                                  QStringLiteral("SELECT * FROM SCHEDULE_ELEMENT_LOADING_ADD("
                                                 ":SCHEDULE_ELEMENT_ID, :GRADE_LOADING_ID)"),
                                  {{kElementId, element}, {kLoadId, qlonglong(line)}});
                m_linked.insert(line);
            }
        } else if (!IsNullValue(m_cell, kElementId)) {
            // Nothing ticked deletes the lesson, also when only another
            // subject was chosen: the user says so first.
            if (ShowMessageBox(this,
                               QStringLiteral("Вы действительно хотите удалить урок \"%1\"?").arg(lessonCaption()),
                               GetResourceText(QStringLiteral("RES#21")), kQuestionIcon, kYesNoButtons) != mrYes)
                return false;
            RunWriteStatement(m_dm, QStringLiteral("SELECT * FROM SCHEDULE_ELEMENT_DEL(:SCHEDULE_ELEMENT_ID)"),
                              {{kElementId, m_cell.GetValue(kElementId)}});
        }
    } catch (...) {
        // Covers the lesson, the links and the deletion alike. Returning false keeps the dialog
        // open with its ticks, so the user can try again.
        ShowDialogError(this, std::current_exception());
        return false;
    }
    return true;
}

// Works from the subject id kept at opening, because the cell's own SUBJECT_ID already follows the
// focused row and may name another subject than the lesson to be deleted.
QString TSchedulerGradeTaskEditorForm2::lessonCaption() const
{
    // The subject the lesson had when the dialog opened, else the slot.
    for (int i = 0; i < FSubjects.GetCount(); ++i)
        if (!VarIsNull(m_subjectId) && SameId(ValueOrNull(*FSubjects.GetItem(i), kSubjectId), m_subjectId))
            return TextOf(*FSubjects.GetItem(i), QStringLiteral("SUBJECT_CAPTION"));
    return windowTitle();
}

void TSchedulerGradeTaskEditorForm2::btnSaveClick()
{
    if (Save())
        done(QDialog::Accepted);
}

} // namespace velmor
