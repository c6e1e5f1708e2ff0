/*
 * Keeps a timetable in memory as one grid of cells per view (classes, teachers, rooms) and carries
 * out the edits of the class view. LoadView reads the rows, days, lessons and data of a view, and
 * placeRows files each data record under its day, lesson and row. Days and Hours are shared by the
 * views, while cells and loaded flags are kept per view. Class view changes also feed WeekHours,
 * which compares planned with placed lessons for each class and parent subject and supplies the
 * cell colours and messages. Planned hours have to be set before RecountWeekHours, because the
 * recount derives the colours from them. Grid columns count from 1 for lessons, with column 0 for
 * the caption, while the stored cells count from 0.
 */
#include "ScheduleEditorModel.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/records/RecordStatements.h"
#include "halvex/records/RecordValues.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"

#include <QTime>

namespace velmor {

namespace {

// Field names of the query results; several double as parameter names in the statements run
// further down.
const QString kElementId = QStringLiteral("SCHEDULE_ELEMENT_ID");
const QString kSubelementId = QStringLiteral("SCHEDULE_SUBELEMENT_ID");
const QString kClassId = QStringLiteral("CLASS_ID");
const QString kClassCaption = QStringLiteral("CLASS_CAPTION");
const QString kDayId = QStringLiteral("DAY_ID");
const QString kHourId = QStringLiteral("HOUR_ID");
const QString kHourStart = QStringLiteral("HOUR_START");
const QString kHourEnd = QStringLiteral("HOUR_END");
const QString kGroupId = QStringLiteral("GROUP_ID");
const QString kSubgroupId = QStringLiteral("SUBGROUP_ID");
const QString kSubgroupCaption = QStringLiteral("SUBGROUP_CAPTION");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
const QString kParentSubjectId = QStringLiteral("PARENT_SUBJECT_ID");
const QString kTeacherId = QStringLiteral("TEACHER_ID");
const QString kRoomId = QStringLiteral("ROOM_ID");
const QString kWeekHours = QStringLiteral("WEEK_HOURS");
const QString kRealWeekHours = QStringLiteral("REAL_WEEK_HOURS");
const QString kColor = QStringLiteral("COLOR");

// Indexed by view number, so the order must match kRowCaption below and the row queries in
// LoadView.
const QString kRowId[TScheduleModel::kViews] = {QStringLiteral("CLASS_ID"), QStringLiteral("TEACHER_ID"),
                                                 QStringLiteral("ROOM_ID")};
const QString kRowCaption[TScheduleModel::kViews] = {QStringLiteral("CLASS_CAPTION"),
                                                      QStringLiteral("TEACHER_CAPTION"),
                                                      QStringLiteral("ROOM_CAPTION")};

// The first record whose key equals the id; -1 for none (or a Null id).
int indexOfId(const TAssociativeArrayList& list, const QString& key, const QVariant& id)
{
    // A data record without a teacher or room therefore finds no row in that view and is left out
    // of it by placeRows.
    if (!id.isValid() || VarIsNull(id))
        return -1;
    for (int i = 0; i < list.GetCount(); ++i)
        if (SameId(ValueOrNull(*list.GetItem(i), key), id))
            return i;
    return -1;
}

bool hasAll(const TAssociativeArray& record, std::initializer_list<QString> keys)
{
    for (const QString& key : keys)
        if (IsNullValue(record, key))
            return false;
    return true;
}

// Takes a time held as a time, as a date with time, or as text. Text must read like "08:30:00";
// other forms, and an empty value, give an invalid QTime.
QTime timeOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QTime)
        return v.toTime();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().time();
    return QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
}

} // namespace

// A Null type is held as 0, so the type can be tested as a plain number.
TScheduleModel::TScheduleModel(TChildDM& dm, const QVariant& timetableId, const QVariant& typeId)
    : m_dm(dm), m_timetableId(timetableId), m_typeId(VarIsNull(typeId) ? 0 : typeId.toLongLong())
{
}

TScheduleModel::~TScheduleModel() = default;

void TScheduleModel::readRows(const QString& sql, TAssociativeArrayList& rows) const
{
    m_dm.ReadRows(sql, {{QStringLiteral("SCHEDULE_TEMPLATE_ID"), m_timetableId}}, rows, TDiscipline::PlainRead);
}

// Reads everything a view needs and rebuilds its cells. Days and Hours are read again each time
// although the other views use them too, so a view already loaded keeps cells sized by the earlier
// counts.
void TScheduleModel::LoadView(int view)
{
    static const QString rowQueries[kViews] = {
        QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_CLASSES_LIST(:SCHEDULE_TEMPLATE_ID) "
                       "ORDER BY SORT_ORDER,CLASS_CAPTION"),
        QStringLiteral("SELECT DISTINCT * FROM TESSERAN_SCHEDULE_TEACHERS_LIST(:SCHEDULE_TEMPLATE_ID) "
                       "ORDER BY TEACHER_CAPTION"),
        QStringLiteral("SELECT DISTINCT * FROM TESSERAN_SCHEDULE_ROOMS2_LIST(:SCHEDULE_TEMPLATE_ID) "
                       "ORDER BY ROOM_CAPTION")};
    // Cleared first and set again on the last line, so an exception from a read in between leaves
    // the view marked as not loaded.
    Loaded[view] = false;
    readRows(rowQueries[view], Rows[view]);
    readRows(QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_DAYS_LIST(:SCHEDULE_TEMPLATE_ID) "
                            "ORDER BY DAY_DATE,DAY_INDEX"),
             Days);
    // In a week timetable the days carry dates, and the caption is rebuilt from the date and the
    // caption read. A day without a date keeps its caption.
    if (IsWeek())
        for (int i = 0; i < Days.GetCount(); ++i) {
            TAssociativeArray& day = *Days.GetItem(i);
            if (!IsNullValue(day, QStringLiteral("DAY_DATE")))
                day.SetValue(QStringLiteral("DAY_CAPTION"),
                             WeekDayCaption(day.GetValue(QStringLiteral("DAY_DATE")).toDate(),
                                            TextOf(day, QStringLiteral("DAY_CAPTION"))));
        }
    readRows(QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_HOURS_LIST(:SCHEDULE_TEMPLATE_ID) ORDER BY HOUR_NUMBER"),
             Hours);
    TAssociativeArrayList data;
    readRows(QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_DATA_LIST(:SCHEDULE_TEMPLATE_ID)"), data);

    // One stored column for each lesson of each day: 6 days of 8 lessons make 48 columns. This
    // must precede placeRows, which writes straight into the cells.
    Cells[view].SetSize(Days.GetCount() * Hours.GetCount(), Rows[view].GetCount());
    placeRows(view, data, [](int, int) { return true; });
    Loaded[view] = true;
}

// Appends a copy of each matching data record to its cell, so several records with the same day,
// lesson and row share one cell, as subgroups do. Records whose day, lesson or row is not in the
// lists are skipped. The caller's `wanted` can narrow the work to certain cells.
void TScheduleModel::placeRows(int view, const TAssociativeArrayList& data,
                               const std::function<bool(int column, int row)>& wanted)
{
    const int lessons = Hours.GetCount();
    QList<const TAssociativeArray*> placed;
    for (int i = 0; i < data.GetCount(); ++i) {
        const TAssociativeArray& row = *data.GetItem(i);
        const int day = indexOfId(Days, kDayId, ValueOrNull(row, kDayId));
        const int hour = indexOfId(Hours, kHourId, ValueOrNull(row, kHourId));
        const int r = indexOfId(Rows[view], kRowId[view], ValueOrNull(row, kRowId[view]));
        // `wanted` is given the grid column, one more than the stored one. With 8 lessons a day,
        // day index 2 and hour index 3 are stored column 2 * 8 + 3 = 19, which is grid column 20.
        if (day < 0 || hour < 0 || r < 0 || !wanted(1 + day * lessons + hour, r))
            continue;
        Cells[view].GetCell(day * lessons + hour, r)->Add()->AddFrom(&row);
        placed.append(&row);
    }
    if (view == ClassView) {
        // Planned hours are updated just from the records placed in this call, but the recount
        // goes over the whole class grid, since one moved lesson can change the colour of other
        // cells with the same subject. The pointers in `placed` stay valid because the caller's
        // data outlives this call.
        for (const TAssociativeArray* row : std::as_const(placed))
            SetPlannedWeekHours(*row);
        RecountWeekHours();
    }
}

// Refreshes a few class cells from the database without rebuilding the view. The data is read
// before the cells are cleared, so a failed read leaves them as they were. The cells must exist in
// the grid: the pointer from Cell is used here without a test.
void TScheduleModel::reloadClassCells(const QList<std::pair<int, int>>& cells)
{
    TAssociativeArrayList data;
    readRows(QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_DATA_LIST(:SCHEDULE_TEMPLATE_ID)"), data);
    // placeRows appends, so without this the old records would stay beside the new ones.
    for (const auto& [column, row] : cells)
        Cell(ClassView, column, row)->Clear();
    placeRows(ClassView, data, [&](int column, int row) { return cells.contains({column, row}); });
}

QString TScheduleModel::RowCaption(int view, int row) const
{
    if (row < 0 || row >= Rows[view].GetCount())
        return QString();
    return TextOf(*Rows[view].GetItem(row), kRowCaption[view]);
}

// Turns a grid column back into a day. With 8 lessons a day, column 20 gives (20 - 1) / 8 = 2, the
// third day. The caption column, a grid without lessons and a column past the last day give -1.
int TScheduleModel::DayIndex(int column) const
{
    const int lessons = Hours.GetCount();
    if (column < 1 || lessons == 0)
        return -1;
    const int day = (column - 1) / lessons;
    return day < Days.GetCount() ? day : -1;
}

int TScheduleModel::HourIndex(int column) const
{
    const int lessons = Hours.GetCount();
    if (column < 1 || lessons == 0 || DayIndex(column) < 0)
        return -1;
    // The remainder is the lesson within the day: column 20 with 8 lessons gives 19 % 8 = 3, the
    // fourth lesson.
    return (column - 1) % lessons;
}

// The one place where a grid column becomes a stored column. Null is returned for the caption
// column and for positions outside the grid, including the -1 of a missing focus, so callers can
// pass the focused cell unchecked and test the result. The cell stays owned by the model, and the
// pointer allows changes even though the method is const.
TAssociativeArrayList* TScheduleModel::Cell(int view, int column, int row) const
{
    TAssociativeArrayListDim2& cells = const_cast<TAssociativeArrayListDim2&>(Cells[view]);
    if (column < 1 || column - 1 >= cells.ColCount() || row < 0 || row >= cells.RowCount())
        return nullptr;
    return cells.GetCell(column - 1, row);
}

TAssociativeArray* TScheduleModel::FirstRecord(int view, int column, int row) const
{
    TAssociativeArrayList* cell = Cell(view, column, row);
    if (!cell)
        return nullptr;
    // An empty cell gains a record with a Null element id, so callers have something to read from.
    // After that a count above zero does not mean the cell holds a lesson; the element id has to
    // be looked at, as Clear, Exchange and Restore do.
    if (cell->GetCount() == 0)
        cell->Add()->SetValue(kElementId, VarNull());
    return cell->GetItem(0);
}

// Builds the text from complete records, those with a room, a teacher and a subject. A cleared
// cell still holds a record but gives an empty text, which is what CanClearOrStore and CellColor
// rely on.
QString TScheduleModel::CellText(int view, int column, int row) const
{
    const TAssociativeArrayList* cell = Cell(view, column, row);
    if (!cell)
        return QString();
    QStringList parts;
    for (int i = 0; i < cell->GetCount(); ++i) {
        const TAssociativeArray& record = *cell->GetItem(i);
        if (!hasAll(record, {kRoomId, kTeacherId, kSubjectId}))
            continue;
        if (view == ClassView) {
            parts << TextOf(record, QStringLiteral("SMALL_SUBJECT_CAPTION"));
        } else {
            QString text = TextOf(record, kClassCaption);
            const QString subgroup = TextOf(record, kSubgroupCaption);
            // A subgroup captioned like its class adds nothing and is left out; a different one
            // follows in brackets, as in "5A (group 1)".
            if (subgroup != text)
                text += QStringLiteral(" (") + subgroup + QStringLiteral(")");
            parts << text;
        }
    }
    return parts.join(view == ClassView ? QStringLiteral(",\r") : QStringLiteral("\r"));
}

// A teacher may have several classes or subgroups in one lesson as long as they share a room. Each
// record is compared with the first, which is enough to find a difference, and the result is empty
// when there is no conflict.
QString TScheduleModel::CheckTeacherCell(const TAssociativeArrayList& cell)
{
    if (cell.GetCount() < 2)
        return QString();
    const QVariant room = ValueOrNull(*cell.GetItem(0), kRoomId);
    for (int i = 1; i < cell.GetCount(); ++i)
        if (!SameId(ValueOrNull(*cell.GetItem(i), kRoomId), room))
            return GetResourceText(QStringLiteral("RES#SCHEDULETEACHERERROR"));
    return QString();
}

// A room may hold several classes or subgroups in one lesson only if they have the same subject
// and the same teacher; a difference in either one gives the message.
QString TScheduleModel::CheckRoomCell(const TAssociativeArrayList& cell)
{
    if (cell.GetCount() < 2)
        return QString();
    const TAssociativeArray& first = *cell.GetItem(0);
    for (int i = 1; i < cell.GetCount(); ++i) {
        const TAssociativeArray& record = *cell.GetItem(i);
        if (!SameId(ValueOrNull(record, kSubjectId), ValueOrNull(first, kSubjectId)) ||
            !SameId(ValueOrNull(record, kTeacherId), ValueOrNull(first, kTeacherId)))
            return GetResourceText(QStringLiteral("RES#SCHEDULEROOMERROR"));
    }
    return QString();
}

// In the class view the colour tells how the week's count for the subject stands against the plan,
// so cells of one class with the same parent subject look alike. In the other views it marks a
// conflict, or a filled cell without one. Null means the cell has no colour of its own.
QVariant TScheduleModel::CellColor(int view, int column, int row) const
{
    const TAssociativeArrayList* cell = Cell(view, column, row);
    if (!cell)
        return VarNull();
    if (view == ClassView) {
        if (cell->GetCount() == 0)
            return VarNull();
        const TAssociativeArray& first = *cell->GetItem(0);
        if (!hasAll(first, {kClassId, kSubjectId}))
            return VarNull();
        // Looked up without creating, so painting a cell adds no records to WeekHours; that is
        // also why the const_cast changes nothing here.
        const TAssociativeArray* hours = const_cast<TScheduleModel*>(this)->WeekHoursRecord(
            first.GetValue(kClassId), ValueOrNull(first, kParentSubjectId), false);
        return hours ? ValueOrNull(*hours, kColor) : QVariant(VarNull());
    }
    const QString conflict = view == TeacherView ? CheckTeacherCell(*cell) : CheckRoomCell(*cell);
    // Conflicts borrow the colour the class view uses for too many lessons.
    if (!conflict.isEmpty())
        return qlonglong(kTooMany);
    if (!CellText(view, column, row).isEmpty())
        return qlonglong(kAsPlanned);
    return VarNull();
}

// Finds the count for a class and subject; callers in this file pass the parent subject, under
// which the lessons of its sub-subjects are added up. A record made here starts with zero hours
// and no colour until RecountWeekHours runs. The pointer belongs to WeekHours.
TAssociativeArray* TScheduleModel::WeekHoursRecord(const QVariant& classId, const QVariant& subjectId, bool create)
{
    for (int i = 0; i < WeekHours.GetCount(); ++i) {
        TAssociativeArray& record = *WeekHours.GetItem(i);
        if (SameId(record.GetValue(kClassId), classId) && SameId(record.GetValue(kSubjectId), subjectId))
            return &record;
    }
    if (!create)
        return nullptr;
    TAssociativeArray* record = WeekHours.Add();
    record->SetValue(kClassId, classId);
    record->SetValue(kSubjectId, subjectId);
    record->SetValue(kWeekHours, 0);
    record->SetValue(kRealWeekHours, 0);
    record->SetValue(kColor, VarNull());
    return record;
}

// Derives the planned lessons per week by dividing the loading hours by the loading period,
// rounded half to even: 68 hours over 34 give 2, and 85 over 34 are 2.5 and also give 2. When
// several records share a class and parent subject, the last one handled decides.
void TScheduleModel::SetPlannedWeekHours(const TAssociativeArray& record)
{
    if (IsNullValue(record, kParentSubjectId))
        return;
    TAssociativeArray* hours = WeekHoursRecord(ValueOrNull(record, kClassId), record.GetValue(kParentSubjectId), true);
    // Reset first, so missing hours or a missing or zero period leave a plan of 0, and the
    // division below never has a zero divisor.
    hours->SetValue(kWeekHours, 0);
    const QString period = QStringLiteral("STAGE_LOADING_PERIOD");
    const QString loading = QStringLiteral("LOADING_HOURS");
    if (!IsNullValue(record, period) && !IsNullValue(record, loading) && record.GetValue(period).toDouble() != 0)
        hours->SetValue(kWeekHours,
                        RoundHalfEvenToInt(record.GetValue(loading).toDouble() / record.GetValue(period).toDouble()));
}

// Counts the placed lessons afresh from all class cells and then sets the colours. Counting from
// zero each time saves the edits from having to track what they added or removed.
void TScheduleModel::RecountWeekHours()
{
    for (int i = 0; i < WeekHours.GetCount(); ++i)
        WeekHours.GetItem(i)->SetValue(kRealWeekHours, 0);
    TAssociativeArrayListDim2& cells = Cells[ClassView];
    for (int c = 0; c < cells.ColCount(); ++c)
        for (int r = 0; r < cells.RowCount(); ++r) {
            const TAssociativeArrayList& cell = *cells.GetCell(c, r);
            for (int i = 0; i < cell.GetCount(); ++i) {
                const TAssociativeArray& record = *cell.GetItem(i);
                if (!hasAll(record, {kClassId, kSubjectId, kParentSubjectId}))
                    continue;
                TAssociativeArray* hours =
                    WeekHoursRecord(record.GetValue(kClassId), record.GetValue(kParentSubjectId), true);
                hours->SetValue(kRealWeekHours, hours->GetValue(kRealWeekHours).toLongLong() + 1);
                // A cell counts as one lesson, however many records it has. A class split into two
                // subgroups adds 1, not 2, under the parent subject of the first complete record.
                break;
            }
        }
    for (int i = 0; i < WeekHours.GetCount(); ++i) {
        TAssociativeArray& hours = *WeekHours.GetItem(i);
        const qint64 real = hours.GetValue(kRealWeekHours).toLongLong();
        const qint64 planned = hours.GetValue(kWeekHours).toLongLong();
        // With 3 planned, 2 placed lessons are too few, 3 are as planned and 4 are too many.
        hours.SetValue(kColor, qlonglong(real < planned ? kTooFew : real == planned ? kAsPlanned : kTooMany));
    }
}

// Gives text only when count and plan differ: 4 placed against 3 planned reads "4 из 3 (много)",
// and 2 against 3 reads "2 из 3 (мало)". Equal numbers, or a pair with no count yet, give an empty
// string.
QString TScheduleModel::WeekHoursMessage(const QVariant& classId, const QVariant& subjectId) const
{
    const TAssociativeArray* hours = const_cast<TScheduleModel*>(this)->WeekHoursRecord(classId, subjectId, false);
    if (!hours)
        return QString();
    const qint64 real = hours->GetValue(kRealWeekHours).toLongLong();
    const qint64 planned = hours->GetValue(kWeekHours).toLongLong();
    if (real > planned)
        return QString::number(real) + QStringLiteral(" из ") + QString::number(planned) + QStringLiteral(" (много)");
    if (real < planned)
        return QString::number(RoundHalfEven(double(real) * 100) / 100) + QStringLiteral(" из ") +
               QString::number(planned) + QStringLiteral(" (мало)");
    return QString();
}

// Returns one line per record of the cell and puts the warning in `label`, which is emptied first
// so that no text from an earlier cell remains. A conflict concerns the whole cell and is set as
// it is, while the class view gathers a message for each record, as subgroups can have different
// subjects.
QStringList TScheduleModel::CellDetails(int view, int column, int row, QString& label) const
{
    label.clear();
    QStringList lines;
    const TAssociativeArrayList* cell = Cell(view, column, row);
    // A cell that was cleared or only given an empty record has no subelement id and so shows no
    // details.
    if (!cell || cell->GetCount() == 0 || IsNullValue(*cell->GetItem(0), kSubelementId))
        return lines;
    const TVelmorDMConnector& connector = m_dm.Connector();
    for (int i = 0; i < cell->GetCount(); ++i) {
        const TAssociativeArray& record = *cell->GetItem(i);
        QString line = TextOf(record, kClassCaption) + QLatin1Char(' ');
        // Equal ids mean the lesson is for the whole group, and the subgroup is then not named.
        if (!SameId(ValueOrNull(record, kSubgroupId), ValueOrNull(record, kGroupId)))
            line += QStringLiteral("(") + TextOf(record, kSubgroupCaption) + QStringLiteral(") ");
        line += connector.TimeToText(timeOf(record.GetValue(kHourStart))) + QStringLiteral(" - ") +
                connector.TimeToText(timeOf(record.GetValue(kHourEnd))) + QLatin1Char(' ') +
                TextOf(record, QStringLiteral("SUBJECT_CAPTION")) + QStringLiteral(" (") +
                TextOf(record, QStringLiteral("ROOM_NUMBER")) + QStringLiteral(") ") +
                TextOf(record, QStringLiteral("TEACHER_CAPTION"));
        lines << line;
        if (view == TeacherView || view == RoomView) {
            const QString conflict = view == TeacherView ? CheckTeacherCell(*cell) : CheckRoomCell(*cell);
            if (!conflict.isEmpty())
                label = conflict;
        } else {
            const QString message =
                WeekHoursMessage(ValueOrNull(record, kClassId), ValueOrNull(record, kParentSubjectId));
            if (!message.isEmpty())
                label += TextOf(record, QStringLiteral("PARENT_SUBJECT_CAPTION")) + QStringLiteral(": ") + message +
                         QStringLiteral("\r");
        }
    }
    return lines;
}

bool TScheduleModel::CanInput(int column, int row) const
{
    return column >= 0 && column < ColumnCount() && row >= 0 && row < Rows[ClassView].GetCount();
}

bool TScheduleModel::CanClearOrStore(int column, int row) const
{
    // CanInput lets the caption column through, so it is ruled out here. The text test also
    // rejects cells whose records are all incomplete.
    return CanInput(column, row) && column >= 1 && !CellText(ClassView, column, row).isEmpty();
}

// Lessons change places only within one row, that is within one class, and not with themselves.
// While nothing is remembered the column is -1, which fails the test.
bool TScheduleModel::CanExchange(int column, int row) const
{
    return CanInput(column, row) && column >= 1 && RememberedColumn >= 1 && RememberedRow == row &&
           RememberedColumn != column;
}

// Gathers the slot's class, day and lesson into one record, lets the editor turn it into a list of
// groups, and puts that list in place of the cell's records. False means the editor did not accept
// or the cell cannot be edited; the lesson already in the cell is then kept.
bool TScheduleModel::Input(int column, int row, const TCellEditor& editor)
{
    TAssociativeArrayList* cell = Cell(ClassView, column, row);
    if (!cell || !editor)
        return false;
    const int day = DayIndex(column);
    const int hour = HourIndex(column);
    const TAssociativeArray& classRow = *Rows[ClassView].GetItem(row);
    TAssociativeArray record;
    record.SetValue(kClassId, ValueOrNull(classRow, kClassId));
    record.SetValue(kClassCaption, ValueOrNull(classRow, kClassCaption));
    const TAssociativeArray* dayRow = day >= 0 ? Days.GetItem(day) : nullptr;
    const TAssociativeArray* hourRow = hour >= 0 ? Hours.GetItem(hour) : nullptr;
    record.SetValue(kDayId, dayRow ? ValueOrNull(*dayRow, kDayId) : QVariant(VarNull()));
    record.SetValue(QStringLiteral("DAY_CAPTION"),
                    dayRow ? ValueOrNull(*dayRow, QStringLiteral("DAY_CAPTION")) : QVariant(VarNull()));
    record.SetValue(kHourId, hourRow ? ValueOrNull(*hourRow, kHourId) : QVariant(VarNull()));
    record.SetValue(QStringLiteral("HOUR_NUMBER"),
                    hourRow ? ValueOrNull(*hourRow, QStringLiteral("HOUR_NUMBER")) : QVariant(VarNull()));
    record.SetValue(kHourStart, hourRow ? ValueOrNull(*hourRow, kHourStart) : QVariant(VarNull()));
    record.SetValue(kHourEnd, hourRow ? ValueOrNull(*hourRow, kHourEnd) : QVariant(VarNull()));
    // Tested before FirstRecord is called, so a slot that cannot be identified does not get an
    // empty record added to its cell.
    if (IsNullValue(record, kHourId) || IsNullValue(record, kDayId) || IsNullValue(record, kClassId))
        return false;
    record.SetValue(kElementId, VarNull());
    record.AddFrom(FirstRecord(ClassView, column, row));

    TAssociativeArrayList groups;
    if (!editor(record, groups))
        return false;
    cell->Assign(&groups);
    // The other two views were built from data read before this edit, so they are marked to be
    // loaded again.
    Loaded[TeacherView] = false;
    Loaded[RoomView] = false;
    // These fields differ from group to group. They are removed so that the merge below brings
    // each group just the shared part, such as the slot and the element id, and none of the values
    // the cell had before the edit.
    for (const char* key :
         {"SCHEDULE_SUBELEMENT_ID", "SUBGROUP_ID", "TEACHER_ID", "ROOM_ID", "GRADE_LOADING_ID", "SUBJECT_ID",
          "PARENT_SUBJECT_ID", "SUBGROUP_CAPTION", "TEACHER_CAPTION", "ROOM_CAPTION", "ROOM_NUMBER",
          "SUBJECT_CAPTION", "SMALL_SUBJECT_CAPTION", "PARENT_SMALL_SUBJECT_CAPTION", "IS_PARENT_SUBJECT_OWNER",
          "STAGE_LOADING_PERIOD", "LOADING_HOURS"})
        record.DeleteKey(QString::fromLatin1(key));
    for (int i = 0; i < cell->GetCount(); ++i)
        cell->GetItem(i)->AddFrom(&record);
    // Plans first, then the count, as the colours compare the two. When the editor returned no
    // groups this loop does nothing, and the recount alone takes the lesson off.
    for (int i = 0; i < cell->GetCount(); ++i)
        SetPlannedWeekHours(*cell->GetItem(i));
    RecountWeekHours();
    return true;
}

// Deletes the lesson's groups in the database and blanks the cell. The statement runs first, so if
// it throws, the cell in memory is still unchanged.
bool TScheduleModel::Clear(int column, int row)
{
    TAssociativeArrayList* cell = Cell(ClassView, column, row);
    // A cell without an element clears nothing.
    if (!cell || cell->GetCount() == 0 || IsNullValue(*cell->GetItem(0), kElementId))
        return false;
    RunWriteStatement(m_dm, QStringLiteral("EXECUTE PROCEDURE TESSERAN_SCHEDULE_GROUPS_DEL(:SCHEDULE_ELEMENT_ID)"),
                   {{kElementId, cell->GetItem(0)->GetValue(kElementId)}});
    // One record is kept with its element id and slot, so a later Input or Exchange on this cell
    // works on the same element.
    while (cell->GetCount() > 1)
        cell->Delete(1);
    TAssociativeArray& first = *cell->GetItem(0);
    for (const char* key : {"SCHEDULE_SUBELEMENT_ID", "TEACHER_ID", "ROOM_ID", "GRADE_LOADING_ID", "SUBJECT_ID",
                            "PARENT_SUBJECT_ID", "ROOM_NUMBER"})
        first.SetValue(QString::fromLatin1(key), VarNull());
    for (const char* key :
         {"TEACHER_CAPTION", "ROOM_CAPTION", "SUBJECT_CAPTION", "SMALL_SUBJECT_CAPTION", "PARENT_SMALL_SUBJECT_CAPTION"})
        first.SetValue(QString::fromLatin1(key), QString());
    for (const char* key : {"IS_PARENT_SUBJECT_OWNER", "STAGE_LOADING_PERIOD", "LOADING_HOURS"})
        first.SetValue(QString::fromLatin1(key), 0);
    // The plan does not change here, only the count: clearing one of 3 lessons with 3 planned
    // leaves 2 and turns the subject's other cells to too few.
    RecountWeekHours();
    return true;
}

// Remembers only the position, not the contents, so a later Exchange works with whatever the cell
// holds by then. A position outside the lessons makes the model forget the earlier one.
void TScheduleModel::Store(int column, int row)
{
    if (column >= 1 && Cell(ClassView, column, row)) {
        RememberedColumn = column;
        RememberedRow = row;
    } else {
        RememberedColumn = -1;
        RememberedRow = -1;
    }
}

// Swaps the remembered cell with the given one through a database procedure. The remembered cell
// must hold an element, while the target may be empty. The cells in memory are not swapped here
// but read again afterwards.
bool TScheduleModel::Exchange(int column, int row)
{
    if (!CanExchange(column, row))
        return false;
    TAssociativeArrayList* sourceCell = Cell(ClassView, RememberedColumn, RememberedRow);
    TAssociativeArrayList* targetCell = Cell(ClassView, column, row);
    if (!sourceCell || !targetCell || sourceCell->GetCount() == 0 || IsNullValue(*sourceCell->GetItem(0), kElementId))
        return false;
    const TAssociativeArray& source = *sourceCell->GetItem(0);
    // FirstRecord guarantees a record even for an empty target, so the dereference is valid. The
    // source reference is not disturbed, because CanExchange made sure the two columns differ.
    const TAssociativeArray& target = *FirstRecord(ClassView, column, row);
    // An empty target takes its slot from the grid: its day, lesson and
    // class, and the lesson's times.
    const int day = DayIndex(column);
    const int hour = HourIndex(column);
    // A value in the target's own record wins; the grid's value is used only where that record has
    // none.
    auto slotValue = [&](const QString& key, const QVariant& fallback) {
        return IsNullValue(target, key) ? fallback : target.GetValue(key);
    };
    const QVariant targetDay = slotValue(kDayId, day >= 0 ? ValueOrNull(*Days.GetItem(day), kDayId) : VarNull());
    const QVariant targetHour = slotValue(kHourId, hour >= 0 ? ValueOrNull(*Hours.GetItem(hour), kHourId) : VarNull());
    const QVariant targetClass = slotValue(kClassId, ValueOrNull(*Rows[ClassView].GetItem(row), kClassId));
    const QVariant targetStart =
        slotValue(kHourStart, hour >= 0 ? ValueOrNull(*Hours.GetItem(hour), kHourStart) : VarNull());
    const QVariant targetEnd = slotValue(kHourEnd, hour >= 0 ? ValueOrNull(*Hours.GetItem(hour), kHourEnd) : VarNull());
    const TVelmorDMConnector& connector = m_dm.Connector();
    // Times are sent as text in the connector's format, and a missing time stays Null and is not
    // formatted.
    auto timeText = [&](const QVariant& v) -> QVariant {
        return VarIsNull(v) ? QVariant(VarNull()) : QVariant(connector.TimeToText(timeOf(v)));
    };
    RunWriteStatement(m_dm, QStringLiteral("SELECT * FROM TESSERAN_SCHEDULE_DATA_EXCHANGE(:FROM_SCHEDULE_ELEMENT_ID,"
                                  ":TO_SCHEDULE_ELEMENT_ID,:SCHEDULE_TEMPLATE_ID,:DAY_ID,:HOUR_ID,:CLASS_ID,"
                                  ":GROUP_ID,:HOUR_START,:HOUR_END)"),
                   {{QStringLiteral("FROM_SCHEDULE_ELEMENT_ID"), source.GetValue(kElementId)},
                    {QStringLiteral("TO_SCHEDULE_ELEMENT_ID"), ValueOrNull(target, kElementId)},
                    {QStringLiteral("SCHEDULE_TEMPLATE_ID"), m_timetableId},
                    {kDayId, targetDay},
                    {kHourId, targetHour},
                    {kClassId, targetClass},
                    {kGroupId, ValueOrNull(target, kGroupId)},
                    {kHourStart, timeText(targetStart)},
                    {kHourEnd, timeText(targetEnd)}});

    // The server decides what the exchange did to the two elements (a swap
    // of their groups, or a move into an empty slot that keeps the moved
    // element's id): both cells take its rows again.
    reloadClassCells({{RememberedColumn, RememberedRow}, {column, row}});
    // One exchange uses up the remembered cell, so CanExchange refuses until Store is called
    // again. `source` and `target` refer to records of cells that were just cleared and must not
    // be used from here on.
    RememberedColumn = -1;
    RememberedRow = -1;
    return true;
}

// Applies to week timetables only, and only to a cell that has an element. The data module does
// the restoring; when it reports false, nothing in the model is touched.
bool TScheduleModel::Restore(int column, int row)
{
    TAssociativeArrayList* cell = Cell(ClassView, column, row);
    if (!IsWeek() || !cell || cell->GetCount() == 0 || IsNullValue(*cell->GetItem(0), kElementId))
        return false;
    if (!m_dm.RestoreScheduleElement(m_timetableId, cell->GetItem(0)->GetValue(kElementId)))
        return false;
    Loaded[ClassView] = false;
    // The whole class view is read again, rows, days and lessons included, so record pointers a
    // caller took from it earlier must not be used after this.
    LoadView(ClassView);
    return true;
}

} // namespace velmor
