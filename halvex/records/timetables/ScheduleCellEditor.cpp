/*
 * A dialog that edits one lesson of a timetable: its division, its times and, for each group row,
 * the subject, teacher and room. Open reads the divisions and rooms and selects a division; each
 * change of division goes through divisionChanged, which reads that division's group rows and
 * subjects anew and refills the grid. The grid is only a view: the drop-downs hand the chosen list
 * index to ChooseSubject, ChooseTeacher or ChooseRoom, which write it into the Groups record and
 * repaint the row. Save checks those records and writes them in one transaction, and the ids it
 * gets go back into the cell and the groups. The m_modified flag ties it together: it enables the
 * save button and decides whether closing asks a question.
 */
#include "ScheduleCellEditor.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordValues.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TitleFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// These names serve as record keys, as SQL parameter names and as the columns read back from the
// server, so a changed text must still match the queries below as well as the records.
const QString kGroupId = QStringLiteral("GROUP_ID");
const QString kElementId = QStringLiteral("SCHEDULE_ELEMENT_ID");
const QString kSubelementId = QStringLiteral("SCHEDULE_SUBELEMENT_ID");
const QString kSubgroupId = QStringLiteral("SUBGROUP_ID");
const QString kLineId = QStringLiteral("GRADE_LOADING_ID");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
const QString kParentSubjectId = QStringLiteral("PARENT_SUBJECT_ID");
const QString kTeacherId = QStringLiteral("TEACHER_ID");
const QString kTeacherCaption = QStringLiteral("TEACHER_CAPTION");
const QString kRoomId = QStringLiteral("ROOM_ID");
const QString kRoomCaption = QStringLiteral("ROOM_CAPTION");
const QString kCaption = QStringLiteral("CAPTION");
const QString kHourStart = QStringLiteral("HOUR_START");
const QString kHourEnd = QStringLiteral("HOUR_END");

constexpr int kErrorIcon = 2;
constexpr int kQuestionIcon = 1;
constexpr int kOkButton = 0;
constexpr int kYesNoButtons = 2;

// A key the source lacks is written as Null, not skipped, so nothing of an earlier choice stays
// behind in the target.
void copyKeys(TAssociativeArray& to, const TAssociativeArray& from, const QStringList& keys)
{
    for (const QString& key : keys)
        to.SetValue(key, ValueOrNull(from, key));
}

// Takes a time in whatever form the record holds it: a QTime as it is, the time part of a
// QDateTime, or text. "08:30:00" is read by the first pattern, "08:30" fails it and is read by the
// second. Null gives midnight; text that fits neither pattern gives an invalid QTime.
QTime timeOf(const TAssociativeArray& record, const QString& key)
{
    if (IsNullValue(record, key))
        return QTime(0, 0);
    const QVariant v = record.GetValue(key);
    if (v.metaType().id() == QMetaType::QTime)
        return v.toTime();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().time();
    const QTime t = QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
    return t.isValid() ? t : QTime::fromString(v.toString(), QStringLiteral("hh:mm"));
}

// The drop-downs of the grid: the form lists the items and takes the choice.
class TCellChoiceDelegate : public QStyledItemDelegate
{
public:
    // The form is also the QObject parent, so the delegate is destroyed with it and m_form stays
    // valid for the delegate's life; the table itself does not take ownership of a delegate.
    explicit TCellChoiceDelegate(TScheduleCellEditor* form) : QStyledItemDelegate(form), m_form(form) {}

    // Builds the drop-down for one cell. Each item carries as its data the index of its record in
    // Subjects, Teachers or Rooms, not the id, and setModelData passes that index on. For subjects
    // the position in the box and the index differ, since SubjectOptions leaves records out:
    // options {0, 2} sit at positions 0 and 1. A column without choices gets no editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int row = index.row();
        const int column = index.column();
        auto* box = new QComboBox(parent);
        int current = -1;
        if (column == m_form->SubjectColumn()) {
            const int edit = m_form->SubjectEditValue(row);
            for (const int s : m_form->SubjectOptions(row)) {
                if (s == edit)
                    current = box->count();
                box->addItem(m_form->OptionText(*m_form->Subjects.GetItem(s)), s);
            }
        } else if (column == m_form->TeacherColumn() || column == m_form->RoomColumn()) {
            const bool teacher = column == m_form->TeacherColumn();
            const TAssociativeArrayList& list = teacher ? m_form->Teachers : m_form->Rooms;
            const QString idKey = teacher ? kTeacherId : kRoomId;
            const QString captionKey = teacher ? kTeacherCaption : kRoomCaption;
            // The record is found through the hidden index column, as groupIndex does for the
            // form's own methods. An index outside Groups counts as nothing chosen.
            const int group = index.sibling(row, m_form->IndexColumn()).data().toInt();
            const QVariant chosen = group >= 0 && group < m_form->Groups.GetCount()
                ? ValueOrNull(*m_form->Groups.GetItem(group), idKey)
                : QVariant(VarNull());
            for (int i = 0; i < list.GetCount(); ++i) {
                if (!VarIsNull(chosen) && SameId(list.GetItem(i)->GetValue(idKey), chosen))
                    current = i;
                box->addItem(TextOf(*list.GetItem(i), captionKey), i);
            }
        } else {
            delete box;
            return nullptr;
        }
        // With no match this is -1, so the box opens empty instead of suggesting the first item as
        // if it had been chosen.
        box->setCurrentIndex(current);
        auto* self = const_cast<TCellChoiceDelegate*>(this);
        // A pick takes effect at once, without waiting for the cell to lose focus. The commit must
        // come before the close, because setModelData still reads the choice from the box.
        connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }

    // Deliberately empty: createEditor has already selected the current item by id. The inherited
    // version would select by the cell's text, which cannot tell two records with the same caption
    // apart.
    void setEditorData(QWidget*, const QModelIndex&) const override {}

    // Leaves the model alone and hands the choice to the form, whose Choose methods change the
    // group record and then rewrite the row from it. A box closed with nothing selected changes
    // nothing.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box || box->currentIndex() < 0)
            return;
        const int item = box->currentData().toInt();
        if (index.column() == m_form->SubjectColumn())
            m_form->ChooseSubject(index.row(), item);
        else if (index.column() == m_form->TeacherColumn())
            m_form->ChooseTeacher(index.row(), item);
        else if (index.column() == m_form->RoomColumn())
            m_form->ChooseRoom(index.row(), item);
    }

private:
    TScheduleCellEditor* m_form;
};

} // namespace

// Builds the widgets only; the data comes with Open. The week kind shows subject and teacher in
// separate columns and lets the division be typed, while the template kind has one column for both
// and a plain list of divisions.
TScheduleCellEditor::TScheduleCellEditor(QWidget* owner, TAssociativeArray& cell, TChildDM& dm, TKind kind,
                                         const QString& formName)
    : QDialog(owner), m_cell(cell), m_dm(dm), m_kind(kind), m_formName(formName)
{
    setObjectName(formName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const bool week = kind == TKind::Week;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* groupCaption = new QLabel(
        week ? QStringLiteral("Группа")
             : QStringLiteral("Выберите весь учебный коллектив или деление учебного коллектива на группы"),
        this);
    layout->addWidget(groupCaption);
    cbGroup = new QComboBox(this);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    // Typing is for the week kind only. NoInsert keeps Enter from adding the typed text as a new
    // item, which would break the match between positions in the box and indexes in Divisions.
    cbGroup->setEditable(week);
    if (week)
        cbGroup->setInsertPolicy(QComboBox::NoInsert);
    groupCaption->setBuddy(cbGroup);
    layout->addWidget(cbGroup);

    layout->addWidget(new QLabel(QStringLiteral("Время"), this));
    auto* times = new QHBoxLayout;
    edTimeFrom = new QTimeEdit(this);
    edTimeFrom->setObjectName(QStringLiteral("edTimeFrom"));
    edTimeFrom->setDisplayFormat(QStringLiteral("HH:mm"));
    edTimeTo = new QTimeEdit(this);
    edTimeTo->setObjectName(QStringLiteral("edTimeTo"));
    edTimeTo->setDisplayFormat(QStringLiteral("HH:mm"));
    times->addWidget(edTimeFrom);
    times->addWidget(new QLabel(QStringLiteral("—"), this));
    times->addWidget(edTimeTo);
    times->addStretch(1);
    layout->addLayout(times);

    grDetail = new QTableWidget(this);
    grDetail->setObjectName(QStringLiteral("grDetail"));
    const QStringList columns = week
        ? QStringList{QStringLiteral("Деление группы"), QStringLiteral("Предмет"), QStringLiteral("Преподаватель"),
                      QStringLiteral("Кабинет"), QString()}
        : QStringList{QStringLiteral("Весь коллектив или деление группы"), QStringLiteral("Предмет, преподаватель"),
                      QStringLiteral("Кабинет"), QString()};
    grDetail->setColumnCount(int(columns.size()));
    grDetail->setHorizontalHeaderLabels(columns);
    // The last column holds each row's index in Groups for groupIndex and the delegate; the user
    // never sees it.
    grDetail->setColumnHidden(IndexColumn(), true);
    grDetail->setSortingEnabled(false);
    grDetail->horizontalHeader()->setSectionsMovable(false);
    grDetail->horizontalHeader()->setStretchLastSection(false);
    // The first column as wide as its caption and divisions, the room's as
    // its caption and rooms, the others sharing the rest; the grid never so
    // narrow that a caption is cut.
    QHeaderView* header = grDetail->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The room is the last visible column, just before the hidden index: 5 - 2 = 3 in the week
    // kind, 4 - 2 = 2 in the template kind. A new column after the room would break this count.
    const int room = int(columns.size()) - 2;
    header->setSectionResizeMode(room, QHeaderView::ResizeToContents);
    // Stretched sections get equal widths, so each must have room for the widest caption among
    // them. With hints of 90 and 120 the two columns need 2 * 120 = 240, not 210. The frame and a
    // scroll bar are added below, so that neither eats into the captions.
    int shared = 0, sharing = 0;
    for (int c = 1; c < room; ++c)
        if (!header->isSectionHidden(c)) {
            shared = std::max(shared, header->sectionSizeHint(c));
            ++sharing;
        }
    grDetail->setMinimumWidth(header->sectionSizeHint(0) + sharing * shared + header->sectionSizeHint(room)
                              + 2 * grDetail->frameWidth()
                              + grDetail->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grDetail));
    grDetail->verticalHeader()->hide();
    grDetail->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the drop-down as soon as an editable cell becomes current, without a
    // second click. The division column does not react, since fillRow leaves it without the
    // editable flag.
    grDetail->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    grDetail->setItemDelegate(new TCellChoiceDelegate(this));
    if (week)
        ShowNoDataText(*grDetail);
    layout->addWidget(grDetail, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(week);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TScheduleCellEditor::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TScheduleCellEditor::reject);
    // One pick in an editable box reports both a new index and a new text. Whichever handler runs
    // first stores m_division, and the other finds it unchanged and returns, so the lists are read
    // from the server once.
    connect(cbGroup, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == m_division)
            return;
        m_division = index;
        divisionChanged();
    });
    if (week)
        connect(cbGroup, &QComboBox::editTextChanged, this, &TScheduleCellEditor::boxTextEdited);

    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        if (!week)
            UserSettingsForm->ApplyCellHints(this);
    }
    m_modified = false;
    btnSave->setEnabled(false);

    // The lesson's editor is at least 640 by 300, and never narrower than its
    // grid's captions need.
    layout->activate();
    if (!week)
        setMinimumSize(std::max(640, layout->totalMinimumSize().width()), 300);
    // The height of 177 is only a start; the next line replaces it with the larger of the minimum
    // height and what the layout asks for plus 10.
    resize(std::max(week ? 600 : 640, minimumWidth()), 177);
    resize(width(), std::max(minimumHeight(), layout->sizeHint().height() + 10));

    // The same keys are used in done when the geometry is saved, so the two places must change
    // together.
    TGeometryKeys keys;
    keys.size = TGeometryKeys::Size::None;
    RestoreWindowGeometry(*this, m_formName, keys);
}

TScheduleCellEditor::~TScheduleCellEditor() = default;

// Callers see just two outcomes: anything other than mrOk is reported as mrCancel.
int TScheduleCellEditor::ShowModal()
{
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

// Fills the dialog from the cell. Divisions and Rooms are read once here, while the lists that
// depend on the division are read by divisionChanged. The division is selected last, because that
// step needs Divisions and the filled box.
void TScheduleCellEditor::Open()
{
    setWindowTitle(TextOf(m_cell, QStringLiteral("CLASS_CAPTION")) + QStringLiteral(" - ") +
                   TextOf(m_cell, QStringLiteral("DAY_CAPTION")) +
                   GetResourceText(QStringLiteral("RES#SCHEDULE_LESSON_CAPTION")) +
                   TextOf(m_cell, QStringLiteral("HOUR_NUMBER")));
    os::fitToTitle(this);
    edTimeFrom->setTime(timeOf(m_cell, kHourStart));
    edTimeTo->setTime(timeOf(m_cell, kHourEnd));

    readRows(QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_GRADE_LIST(:CLASS_ID)"),
             {{QStringLiteral("CLASS_ID"), ValueOrNull(m_cell, QStringLiteral("CLASS_ID"))}}, Divisions);
    readRows(QStringLiteral("SELECT * FROM TESSERAN_ROOMS_LIST(:OBJ_ID) WHERE IS_SERVICE_ROOM=0 ORDER BY ROOM_CAPTION"),
             {{QStringLiteral("OBJ_ID"), m_dm.FocusedObjID}}, Rooms);

    {
        // Filling the box moves its current index, as Qt selects the first item added to an empty
        // box. Unblocked, that would run divisionChanged and overwrite the cell's GROUP_ID before
        // it is looked up below.
        const QSignalBlocker blocker(cbGroup);
        cbGroup->clear();
        for (int i = 0; i < Divisions.GetCount(); ++i)
            cbGroup->addItem(TextOf(*Divisions.GetItem(i), QStringLiteral("GROUP_CAPTION")));
        cbGroup->setCurrentIndex(-1);
        if (cbGroup->isEditable())
            cbGroup->setEditText(QString());
    }
    m_division = -1;
    // A cell carrying the IS_DEL key is treated as having no division, whatever its GROUP_ID says;
    // the key's presence counts, not its value.
    if (!IsNullValue(m_cell, kGroupId) && !m_cell.HasKey(QStringLiteral("IS_DEL"))) {
        for (int i = 0; i < Divisions.GetCount(); ++i)
            if (SameId(Divisions.GetItem(i)->GetValue(kGroupId), m_cell.GetValue(kGroupId))) {
                SelectDivision(i);
                break;
            }
    }
    // Reached when the cell has no usable division or names one that is not in the list. With
    // divisions 7 and 9, a cell with 9 selects index 1, while a cell with 5 matches nothing and
    // falls back to index 0, taking 7 as its GROUP_ID.
    if (m_division < 0 && Divisions.GetCount() > 0) {
        m_cell.SetValue(kGroupId, Divisions.GetItem(0)->GetValue(kGroupId));
        SelectDivision(0);
    }
    // Selecting a division sets the flag through divisionChanged. Clearing it has to come after
    // that, or an untouched dialog would offer to save and ask on closing.
    m_modified = false;
    updateSave();
}

void TScheduleCellEditor::readRows(const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                                   TAssociativeArrayList& rows)
{
    m_dm.ReadRows(sql, params, rows, TDiscipline::ReadAndCommit);
}

// Runs one writing procedure inside the caller's transaction, without committing, and returns the
// id the server answers with. If there is no row, or its column is Null, the id passed as kept is
// returned: with kept 15 and an empty answer the result is 15. This lets an update keep its known
// id, while for a new record a Null result means that no id came back.
QVariant TScheduleCellEditor::writeRow(fb::Transaction& tr, const QString& sql,
                                       const QList<std::pair<QString, QVariant>>& params, const QString& column,
                                       const QVariant& kept)
{
    fb::Query q(tr, sql);
    for (const auto& [name, value] : params)
        q.setParam(name, fb::Value::fromVariant(value));
    q.execute();
    QVariant id = kept;
    if (q.next()) {
        if (!q.field(column).isNull())
            id = q.field(column).toVariant();
        // Fetched to the end: a failure after the row takes back the save.
        while (q.next()) {
        }
    }
    q.close();
    return id;
}

// The text of a subject line, used both for the options and for the group rows so that the two
// read alike. With subject "Алгебра" and parent "Математика" the week kind gives "Алгебра
// (Математика)"; the template kind also adds " - " and the teacher's caption. Without a subject
// the parent is left out too, and a template line shows the teacher alone.
QString TScheduleCellEditor::OptionText(const TAssociativeArray& option) const
{
    QString text;
    if (!IsNullValue(option, QStringLiteral("SUBJECT_CAPTION"))) {
        text = TextOf(option, QStringLiteral("SUBJECT_CAPTION"));
        if (!IsNullValue(option, QStringLiteral("PARENT_SMALL_SUBJECT_CAPTION")))
            text += QStringLiteral(" (") + TextOf(option, QStringLiteral("PARENT_SMALL_SUBJECT_CAPTION")) +
                    QStringLiteral(")");
    }
    if (m_kind == TKind::Template && !IsNullValue(option, kTeacherCaption)) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        text += TextOf(option, kTeacherCaption);
    }
    return text;
}

// Selects a division from code; an index out of range means none. The box is changed with its
// signals blocked and divisionChanged is called directly, so it runs exactly once, even when the
// index is the one already selected. Open relies on this to load the rows.
void TScheduleCellEditor::SelectDivision(int index)
{
    if (index < -1 || index >= Divisions.GetCount())
        index = -1;
    m_division = index;
    {
        const QSignalBlocker blocker(cbGroup);
        cbGroup->setCurrentIndex(index);
    }
    divisionChanged();
}

void TScheduleCellEditor::boxTextEdited(const QString& text)
{
    // A typed text selects the division it names, or none.
    int index = -1;
    for (int i = 0; i < cbGroup->count(); ++i)
        if (cbGroup->itemText(i) == text) {
            index = i;
            break;
        }
    // While a name is being typed, text after text matches nothing and the index stays at -1;
    // stopping here spares a round of queries for each key pressed.
    if (index == m_division)
        return;
    m_division = index;
    if (index >= 0) {
        const QSignalBlocker blocker(cbGroup);
        cbGroup->setCurrentIndex(index);
    }
    divisionChanged();
}

// Brings everything that depends on the division into line with m_division. The id goes into the
// cell first, since Save takes GROUP_ID from there; with no division it is Null. Groups is then
// read anew, so choices made in the rows but not yet saved are replaced by what the server returns
// for this element and division.
void TScheduleCellEditor::divisionChanged()
{
    const QVariant groupId =
        m_division >= 0 ? ValueOrNull(*Divisions.GetItem(m_division), kGroupId) : QVariant(VarNull());
    m_cell.SetValue(kGroupId, groupId);
    const QVariant elementId = ValueOrNull(m_cell, kElementId);
    readRows(m_kind == TKind::Week
                 ? QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_WGROUPS_LIST(:SCHEDULE_ELEMENT_ID,:GROUP_ID)")
                 : QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_GROUPS_LIST(:SCHEDULE_ELEMENT_ID,:GROUP_ID)"),
             {{kElementId, elementId}, {kGroupId, groupId}}, Groups);
    // The caption is put together here and stored under CAPTION, from which fillRow takes the text
    // of the subject column; ChooseSubject renews it after a choice.
    for (int i = 0; i < Groups.GetCount(); ++i)
        Groups.GetItem(i)->SetValue(kCaption, OptionText(*Groups.GetItem(i)));
    readRows(QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_SUBJECTS_LIST(:SCHEDULE_TEMPLATE_ID,:GROUP_ID) "
                            "ORDER BY SUBJECT_CAPTION"),
             {{QStringLiteral("SCHEDULE_TEMPLATE_ID"), m_dm.FocusedObjID}, {kGroupId, groupId}}, Subjects);
    // Only the week kind lets a teacher be chosen apart from the subject. In the template kind the
    // teacher comes with the subject line, so no list is read.
    if (m_kind == TKind::Week)
        readRows(QStringLiteral("SELECT * FROM TESSERAN_GRADE_TEACHERS_LIST(:SCHEDULE_TEMPLATE_ID) "
                                "ORDER BY TEACHER_CAPTION"),
                 {{QStringLiteral("SCHEDULE_TEMPLATE_ID"), m_dm.FocusedObjID}}, Teachers);
    fillGrid();
    // Set after the grid is filled, so the save button needs the second updateSave below; the one
    // inside fillGrid still saw the old flag.
    m_modified = true;
    updateSave();
}

void TScheduleCellEditor::fillGrid()
{
    grDetail->setUpdatesEnabled(false);
    const QSignalBlocker blocker(grDetail);
    // Going through zero rows drops the old items, so no text or index of the previous division is
    // left in the new rows.
    grDetail->setRowCount(0);
    grDetail->setRowCount(Groups.GetCount());
    for (int i = 0; i < Groups.GetCount(); ++i) {
        auto* index = new QTableWidgetItem(QString::number(i));
        // The index item must be in place before fillRow, which finds its record through
        // groupIndex.
        grDetail->setItem(i, IndexColumn(), index);
        fillRow(i);
    }
    grDetail->setUpdatesEnabled(true);
    updateSave();
}

// Repaints one row from its record; called for each row by fillGrid and again after each choice.
// Existing items are reused, and a negative column is skipped, which lets a kind go without one of
// the columns.
void TScheduleCellEditor::fillRow(int row)
{
    const TAssociativeArray& group = *Groups.GetItem(groupIndex(row));
    auto put = [&](int column, const QString& text, bool editable) {
        if (column < 0)
            return;
        QTableWidgetItem* item = grDetail->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            grDetail->setItem(row, column, item);
        }
        item->setText(text);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (editable)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
    };
    put(0, TextOf(group, QStringLiteral("SUBGROUP_CAPTION")), false);
    put(SubjectColumn(), TextOf(group, kCaption), true);
    put(TeacherColumn(), TextOf(group, kTeacherCaption), true);
    put(RoomColumn(), TextOf(group, kRoomCaption), true);
}

// Translates a grid row into an index in Groups. A row without an index item yet stands for the
// record of the same number.
int TScheduleCellEditor::groupIndex(int row) const
{
    const QTableWidgetItem* item = grDetail->item(row, IndexColumn());
    return item ? item->text().toInt() : row;
}

// Saving needs both a change and at least one group row. Whether the rows are complete is not
// tested here; Save does that and tells the user.
void TScheduleCellEditor::updateSave()
{
    btnSave->setEnabled(m_modified && Groups.GetCount() > 0);
}

// Returns the indexes in Subjects that a row may choose from: those of the row's subgroup and, in
// the template kind, also of the division's own subject if it has one. For a row of subgroup 1 and
// options of subgroups 1, 2, 1 the result is {0, 2}; if the division's subject is 40 and the
// options' parents are 40, 40, 41, only {0} remains.
QList<int> TScheduleCellEditor::SubjectOptions(int row) const
{
    QList<int> options;
    if (row < 0 || row >= Groups.GetCount())
        return options;
    const TAssociativeArray& group = *Groups.GetItem(groupIndex(row));
    QVariant subject = VarNull();
    if (m_kind == TKind::Template && m_division >= 0)
        subject = ValueOrNull(*Divisions.GetItem(m_division), QStringLiteral("GROUP_SUBJECT_ID"));
    for (int i = 0; i < Subjects.GetCount(); ++i) {
        const TAssociativeArray& option = *Subjects.GetItem(i);
        if (!SameId(ValueOrNull(option, kSubgroupId), ValueOrNull(group, kSubgroupId)))
            continue;
        if (!VarIsNull(subject) && !SameId(ValueOrNull(option, kParentSubjectId), subject))
            continue;
        options.append(i);
    }
    return options;
}

// The index in Subjects of the row's present choice, or -1 if none of its options fits. The
// loading line decides; the week kind also accepts an option with the same subject. The loop runs
// to the end, so of several matches the last one counts.
int TScheduleCellEditor::SubjectEditValue(int row) const
{
    if (row < 0 || row >= Groups.GetCount())
        return -1;
    const TAssociativeArray& group = *Groups.GetItem(groupIndex(row));
    int value = -1;
    for (const int i : SubjectOptions(row)) {
        const TAssociativeArray& option = *Subjects.GetItem(i);
        const bool sameLine = !IsNullValue(group, kLineId) && SameId(option.GetValue(kLineId), group.GetValue(kLineId));
        const bool sameSubject = m_kind == TKind::Week && !IsNullValue(group, kSubjectId) &&
                                 SameId(ValueOrNull(option, kSubjectId), group.GetValue(kSubjectId));
        if (sameLine || sameSubject)
            value = i;
    }
    return value;
}

void TScheduleCellEditor::ChooseSubject(int row, int subject)
{
    if (row < 0 || row >= Groups.GetCount() || subject < 0 || subject >= Subjects.GetCount())
        return;
    TAssociativeArray& group = *Groups.GetItem(groupIndex(row));
    const TAssociativeArray& option = *Subjects.GetItem(subject);
    // Compared before anything is copied, since copyKeys overwrites the group's line id and the
    // difference would be lost.
    const bool other = !SameId(ValueOrNull(option, kLineId), ValueOrNull(group, kLineId));
    const QStringList details{QStringLiteral("PARENT_SMALL_SUBJECT_CAPTION"), QStringLiteral("IS_PARENT_SUBJECT_OWNER"),
                              QStringLiteral("SMALL_SUBJECT_CAPTION"),        QStringLiteral("SUBJECT_CAPTION"),
                              QStringLiteral("STAGE_LOADING_PERIOD"),         QStringLiteral("LOADING_HOURS")};
    // In the template kind a line is subject and teacher together, so all its keys are copied as
    // one; choosing the same line again leaves the dialog unmodified.
    if (m_kind == TKind::Template) {
        if (!other)
            return;
        m_modified = true;
        copyKeys(group, option,
                 QStringList{kLineId, kSubjectId, kParentSubjectId, QStringLiteral("PARENT_SUBJECT_CAPTION"),
                             kTeacherId, kTeacherCaption} +
                     details);
    } else {
        // In the week kind only a different line counts as a change. The descriptive captions are
        // refreshed in either case.
        if (other) {
            m_modified = true;
            copyKeys(group, option, {kLineId, kSubjectId, kParentSubjectId});
        }
        // A teacher chosen already stays.
        if (IsNullValue(group, kTeacherId))
            copyKeys(group, option, {kTeacherId, kTeacherCaption});
        copyKeys(group, option, details);
    }
    group.SetValue(kCaption, OptionText(option));
    fillRow(row);
    updateSave();
}

// Changes the teacher alone: the row's subject and loading line stay, and Save sends the teacher's
// id beside the line's. Choosing the present teacher again does not mark the dialog as modified.
void TScheduleCellEditor::ChooseTeacher(int row, int teacher)
{
    if (m_kind != TKind::Week || row < 0 || row >= Groups.GetCount() || teacher < 0 ||
        teacher >= Teachers.GetCount())
        return;
    TAssociativeArray& group = *Groups.GetItem(groupIndex(row));
    const TAssociativeArray& chosen = *Teachers.GetItem(teacher);
    if (SameId(ValueOrNull(chosen, kTeacherId), ValueOrNull(group, kTeacherId)))
        return;
    m_modified = true;
    copyKeys(group, chosen, {kTeacherId, kTeacherCaption});
    fillRow(row);
    updateSave();
}

// Open to both kinds. The room's number is copied with its id and caption so that the three always
// describe the same room.
void TScheduleCellEditor::ChooseRoom(int row, int room)
{
    if (row < 0 || row >= Groups.GetCount() || room < 0 || room >= Rooms.GetCount())
        return;
    TAssociativeArray& group = *Groups.GetItem(groupIndex(row));
    const TAssociativeArray& chosen = *Rooms.GetItem(room);
    if (SameId(ValueOrNull(chosen, kRoomId), ValueOrNull(group, kRoomId)))
        return;
    m_modified = true;
    copyKeys(group, chosen, {kRoomId, kRoomCaption, QStringLiteral("ROOM_NUMBER")});
    fillRow(row);
    updateSave();
}

// Returns true only once everything is committed. The check comes first and stops at the first row
// lacking a subject line or a room, before the cell or the database is touched. A missing teacher
// does not stop it.
bool TScheduleCellEditor::Save()
{
    for (int i = 0; i < Groups.GetCount(); ++i) {
        const TAssociativeArray& group = *Groups.GetItem(i);
        if (IsNullValue(group, kLineId) || IsNullValue(group, kRoomId)) {
            ShowMessageBox(this, GetResourceText(QStringLiteral("RES#SCHEDULE_NOROOM")),
                           GetResourceText(QStringLiteral("RES#ERRORCAPTION")), kErrorIcon, kOkButton);
            return false;
        }
    }
    m_cell.SetValue(kHourStart, edTimeFrom->time());
    m_cell.SetValue(kHourEnd, edTimeTo->time());
    const TVelmorDMConnector& connector = m_dm.Connector();
    // The element and its group records are one save: the ids the server
    // gives are taken only once all of it is committed, so that a save
    // tried again after a failure writes everything anew.
    QVariant elementId = ValueOrNull(m_cell, kElementId);
    QList<QVariant> subelementIds;
    for (int i = 0; i < Groups.GetCount(); ++i)
        subelementIds.append(ValueOrNull(*Groups.GetItem(i), kSubelementId));
    // The lambda changes only the local ids, never the records, so a failed save leaves the cell
    // and the groups with the ids they had before.
    const bool saved = SaveInOneTransaction(this, m_dm, [&](fb::Transaction& tr) {
        // A Null element id goes in for a new lesson and the server's id comes back; a known id is
        // kept if the answer holds none. The element must be written first, because each group
        // record below refers to its id.
        elementId = writeRow(tr,
                             QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_DATA_ADD(:SCHEDULE_TEMPLATE_ID,"
                                            ":SCHEDULE_ELEMENT_ID,:DAY_ID,:HOUR_ID,:CLASS_ID,:GROUP_ID,:HOUR_START,"
                                            ":HOUR_END)"),
                             {{QStringLiteral("SCHEDULE_TEMPLATE_ID"), m_dm.FocusedObjID},
                              {kElementId, elementId},
                              {QStringLiteral("DAY_ID"), ValueOrNull(m_cell, QStringLiteral("DAY_ID"))},
                              {QStringLiteral("HOUR_ID"), ValueOrNull(m_cell, QStringLiteral("HOUR_ID"))},
                              {QStringLiteral("CLASS_ID"), ValueOrNull(m_cell, QStringLiteral("CLASS_ID"))},
                              {kGroupId, ValueOrNull(m_cell, kGroupId)},
                              {kHourStart, connector.TimeToText(edTimeFrom->time())},
                              {kHourEnd, connector.TimeToText(edTimeTo->time())}},
                             kElementId, elementId);
        // No element came back: nothing to hang the group records on.
        if (VarIsNullOrEmpty(elementId))
            throw os::Exception(GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
        for (int i = 0; i < Groups.GetCount(); ++i) {
            const TAssociativeArray& group = *Groups.GetItem(i);
            // The week's record stores the teacher and subgroup by themselves; the template's
            // stores only room and line.
            if (m_kind == TKind::Week)
                subelementIds[i] = writeRow(tr,
                                            QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_WGROUPS_ADD("
                                                           ":SCHEDULE_ELEMENT_ID,:SCHEDULE_SUBELEMENT_ID,:ROOM_ID,"
                                                           ":TEACHER_ID,:GRADE_LOADING_ID,:SUBGROUP_ID)"),
                                            {{kElementId, elementId},
                                             {kSubelementId, subelementIds[i]},
                                             {kRoomId, ValueOrNull(group, kRoomId)},
                                             {kTeacherId, ValueOrNull(group, kTeacherId)},
                                             {kLineId, ValueOrNull(group, kLineId)},
                                             {kSubgroupId, ValueOrNull(group, kSubgroupId)}},
                                            kSubelementId, subelementIds[i]);
            else
                subelementIds[i] = writeRow(tr,
                                            QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_GROUPS_ADD("
                                                           ":SCHEDULE_ELEMENT_ID,:SCHEDULE_SUBELEMENT_ID,:ROOM_ID,"
                                                           ":GRADE_LOADING_ID)"),
                                            {{kElementId, elementId},
                                             {kSubelementId, subelementIds[i]},
                                             {kRoomId, ValueOrNull(group, kRoomId)},
                                             {kLineId, ValueOrNull(group, kLineId)}},
                                            kSubelementId, subelementIds[i]);
        }
    });
    if (!saved)
        return false;
    m_cell.SetValue(kElementId, elementId);
    // The cell's caption is built from the short subject names, one line per group: "Алг" and
    // "Физ" give "Алг\r\nФиз". It starts empty, so the text of an earlier save does not linger.
    m_cell.SetValue(kCaption, QString());
    QStringList captions;
    for (int i = 0; i < Groups.GetCount(); ++i) {
        TAssociativeArray& group = *Groups.GetItem(i);
        group.SetValue(kElementId, elementId);
        group.SetValue(kSubelementId, subelementIds[i]);
        if (!IsNullValue(group, kRoomId)) {
            captions.append(TextOf(group, QStringLiteral("SMALL_SUBJECT_CAPTION")));
            m_cell.SetValue(kCaption, captions.join(QStringLiteral("\r\n")));
        }
    }
    // CloseQuery reads this flag to learn whether the save went through, so it may be cleared only
    // on success.
    m_modified = false;
    updateSave();
    return true;
}

// Closes through done and not reject, so no question is asked after a save. If Save fails, the
// dialog stays open with the choices intact.
void TScheduleCellEditor::btnSaveClick()
{
    if (Save()) {
        m_closeResult = mrOk;
        done(mrOk);
    }
}

// Tells whether the dialog may close. After Yes the answer depends on Save: success clears
// m_modified and turns the result into mrOk, while failure leaves the flag set and the dialog
// open. Any other answer drops the flag, and the dialog closes without saving.
bool TScheduleCellEditor::CloseQuery()
{
    if (!m_modified)
        return true;
    const int answer = ShowMessageBox(this, GetResourceText(QStringLiteral("RES#DATA_CHANGED")),
                                      GetResourceText(QStringLiteral("RES#DATA_CHANGED_CAPTION")), kQuestionIcon,
                                      kYesNoButtons);
    if (answer == velmor::mrYes) {
        if (Save())
            m_closeResult = mrOk;
    } else {
        m_modified = false;
        updateSave();
    }
    return !m_modified;
}

// Qt sends Esc and the window's close button here as well as Cancel. The result is set to mrCancel
// before CloseQuery, which may raise it to mrOk when the user chooses to save; the other order
// would lose that.
void TScheduleCellEditor::reject()
{
    m_closeResult = mrCancel;
    if (CloseQuery())
        done(m_closeResult);
}

// Both ways of closing, saving and cancelling, end here. The geometry is saved before
// QDialog::done, which hides the window; after that the visibility test would fail and nothing
// would be stored.
void TScheduleCellEditor::done(int result)
{
    if (isVisible()) {
        TGeometryKeys keys;
        keys.size = TGeometryKeys::Size::None;
        SaveWindowGeometry(*this, m_formName, keys);
    }
    QDialog::done(result);
}

} // namespace velmor
