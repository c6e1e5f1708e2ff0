/*
 * Holds a timetable in memory and arranges its lessons into grids of cells by teacher, class or
 * room. Load reads the lists and indexes them by id; BuildCells then fills one tab, counting the
 * lessons placed for each load line before copying the element rows into cells. Texts, colours and
 * checks work from those copies, so the tab has to be built first. Input, Clear and Exchange
 * change one teacher's lessons, refresh the rows in FElements, call clearFlags and rebuild that
 * teacher's row. A grid column is one higher than its cell column, because grid column 0 holds no
 * lesson.
 */
#include "TeacherScheduleModel.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/records/RecordStatements.h"
#include "halvex/records/RecordValues.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorVariants.h"

namespace velmor {

namespace {

const QString kTemplateId = QStringLiteral("SCHEDULE_TEMPLATE_ID");
const QString kElementId = QStringLiteral("SCHEDULE_ELEMENT_ID");
const QString kDayId = QStringLiteral("DAY_ID");
const QString kDayCaption = QStringLiteral("DAY_CAPTION");
const QString kHourId = QStringLiteral("HOUR_ID");
const QString kHourNumber = QStringLiteral("HOUR_NUMBER");
const QString kTeacherId = QStringLiteral("TEACHER_ID");
const QString kTeacherCaption = QStringLiteral("TEACHER_CAPTION");
const QString kClassId = QStringLiteral("CLASS_ID");
const QString kClassCaption = QStringLiteral("CLASS_CAPTION");
const QString kSubgroupId = QStringLiteral("SUBGROUP_ID");
const QString kSubgroupCaption = QStringLiteral("SUBGROUP_CAPTION");
const QString kSubjectId = QStringLiteral("SUBJECT_ID");
const QString kSubjectCaption = QStringLiteral("SUBJECT_CAPTION");
const QString kSubjectSmall = QStringLiteral("SUBJECT_SMALL_CAPTION");
const QString kRoomId = QStringLiteral("ROOM_ID");
const QString kRoomCaption = QStringLiteral("ROOM_CAPTION");
const QString kLoadId = QStringLiteral("GRADE_LOADING_ID");
const QString kLoadCount = QStringLiteral("LOADING_COUNT");
// Not to be confused with LOADING_COUNT: that one is the load to be placed, while this one is the
// number of lessons placed so far, which the model zeroes and counts itself.
const QString kPlacedCount = QStringLiteral("GRADE_LOADING_COUNT");
const QString kIsDel = QStringLiteral("IS_DEL");
const QString kIncorrect = QStringLiteral("IS_INCORRECT_BY_LOADING");

constexpr qint64 kWeekType = 63;
// The grid's own content colour, darkened on odd days like any other.
constexpr qint64 kContent = 0xFFFFFF;

// Both arrays are indexed by the tab number, so their order has to follow the tab enumerators.
const QString kRowId[TTeacherScheduleModel::kTabs] = {kTeacherId, kClassId, kRoomId};
const QString kRowCaption[TTeacherScheduleModel::kTabs] = {kTeacherCaption, kClassCaption, kRoomCaption};

// Replaced and deleted element rows stay in FElements with IS_DEL set, so a pass that counts or
// places elements has to ask this first.
bool present(const TAssociativeArray& row)
{
    return IntOf(row, kIsDel) == 0;
}

// The index of the id in the map; -1 for a Null or unknown id.
int find(const QHash<qint64, int>& map, const TAssociativeArray& record, const QString& key)
{
    if (IsNullValue(record, key))
        return -1;
    return map.value(record.GetValue(key).toLongLong(), -1);
}

// The map holds positions in the list, so it is valid only until the list is read again or
// reordered.
void indexList(QHash<qint64, int>& map, const TAssociativeArrayList& list, const QString& key)
{
    map.clear();
    for (int i = list.GetCount() - 1; i >= 0; --i) // the first of equal ids wins
        if (!IsNullValue(*list.GetItem(i), key))
            map.insert(list.GetItem(i)->GetValue(key).toLongLong(), i);
}

} // namespace

// A Null type becomes 0 and so does not count as a week timetable in Load.
TTeacherScheduleModel::TTeacherScheduleModel(TChildDM& dm, const QVariant& timetableId, const QVariant& typeId)
    : m_dm(dm), m_timetableId(timetableId), m_typeId(VarIsNull(typeId) ? 0 : typeId.toLongLong())
{
}

TTeacherScheduleModel::~TTeacherScheduleModel() = default;

// The rooms live in the data module's ScratchList, not in the model. m_roomIndex points into that
// list by position, so its contents must stay as Load left them for as long as the index is used.
TAssociativeArrayList& TTeacherScheduleModel::Rooms() const
{
    return m_dm.ScratchList;
}

// Each query gets the timetable's id as SCHEDULE_TEMPLATE_ID; further parameters, such as the
// element id in ReloadElement, follow it.
void TTeacherScheduleModel::readRows(const QString& sql, TAssociativeArrayList& rows,
                                     const QList<std::pair<QString, QVariant>>& extra) const
{
    QList<std::pair<QString, QVariant>> params{{kTemplateId, m_timetableId}};
    params.append(extra);
    m_dm.ReadRows(sql, params, rows, TDiscipline::PlainRead);
}

// Reads the data but fills no cells; that is left to BuildCells. The lists have to be read before
// index(), and index() has to run before the loop over the load lines, which finds teachers
// through m_teacherIndex.
void TTeacherScheduleModel::Load()
{
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_CLASSES_LIST(:SCHEDULE_TEMPLATE_ID) ORDER BY SORT_ORDER, "
                            "CLASS_CAPTION"),
             FClasses);
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_TEACHERS_LIST(:SCHEDULE_TEMPLATE_ID) ORDER BY TEACHER_CAPTION"),
             FTeachers);
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_DAYS_LIST(:SCHEDULE_TEMPLATE_ID) ORDER BY DAY_DATE, DAY_ORDER"),
             FDays);
    // Only a week timetable gets day captions made from the date; a day without DAY_DATE keeps the
    // caption it was read with.
    if (m_typeId == kWeekType)
        for (int i = 0; i < FDays.GetCount(); ++i) {
            TAssociativeArray& day = *FDays.GetItem(i);
            if (!IsNullValue(day, QStringLiteral("DAY_DATE")))
                day.SetValue(kDayCaption, WeekDayCaption(day.GetValue(QStringLiteral("DAY_DATE")).toDate(),
                                                         TextOf(day, kDayCaption)));
        }
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_HOURS_LIST(:SCHEDULE_TEMPLATE_ID) ORDER BY HOUR_NUMBER"), FHours);
    // Read into a local list first, so ScratchList is replaced in one step once the query is done.
    TAssociativeArrayList rooms;
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_ROOMS_LIST(:SCHEDULE_TEMPLATE_ID) ORDER BY ROOM_NUMBER, "
                            "ROOM_CAPTION"),
             rooms);
    Rooms().Assign(&rooms);
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_LOADING_LIST(:SCHEDULE_TEMPLATE_ID)"), FLoads);
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_DATA_LIST(:SCHEDULE_TEMPLATE_ID)"), FElements);
    index();
    // A teacher's load is the sum over the teacher's lines: starting from 0, lines of 3 and 2 give
    // 5. A line whose teacher is Null or not listed adds to nobody.
    for (int i = 0; i < FLoads.GetCount(); ++i) {
        const TAssociativeArray& line = *FLoads.GetItem(i);
        const int t = find(m_teacherIndex, line, kTeacherId);
        if (t >= 0) {
            TAssociativeArray& teacher = *FTeachers.GetItem(t);
            teacher.SetValue(kLoadCount, IntOf(teacher, kLoadCount) + IntOf(line, kLoadCount));
        }
    }
    clearFlags();
    // The stored cell is known only by its position, which may mean another teacher or lesson
    // after a reload.
    FStoredCol = FStoredRow = -1;
}

// FElements gets no index: several of its rows can share one element id, and ReloadElement appends
// to it, so it is scanned instead.
void TTeacherScheduleModel::index()
{
    indexList(m_dayIndex, FDays, kDayId);
    indexList(m_hourIndex, FHours, kHourId);
    indexList(m_loadIndex, FLoads, kLoadId);
    indexList(m_teacherIndex, FTeachers, kTeacherId);
    indexList(m_classIndex, FClasses, kClassId);
    indexList(m_roomIndex, Rooms(), kRoomId);
}

TAssociativeArrayListDim2& TTeacherScheduleModel::Cells(int tab)
{
    return tab == ClassTab ? FClassCells : tab == RoomTab ? FRoomCells : FTeacherCells;
}

const TAssociativeArrayListDim2& TTeacherScheduleModel::Cells(int tab) const
{
    return tab == ClassTab ? FClassCells : tab == RoomTab ? FRoomCells : FTeacherCells;
}

const TAssociativeArrayList& TTeacherScheduleModel::Rows(int tab) const
{
    return tab == ClassTab ? FClasses : tab == RoomTab ? Rooms() : FTeachers;
}

QString TTeacherScheduleModel::RowCaption(int tab, int row) const
{
    const TAssociativeArray* r = row >= 0 && row < RowCount(tab) ? Rows(tab).GetItem(row) : nullptr;
    return r ? TextOf(*r, kRowCaption[tab]) : QString();
}

// The limits come from the cells' own size, not from the row lists, so a position the grid does
// not hold gives nullptr. The const_cast lets placeRow fill cells through the same lookup; the
// grid keeps ownership of the returned list.
TAssociativeArrayList* TTeacherScheduleModel::Cell(int tab, int cellColumn, int row) const
{
    auto& cells = const_cast<TAssociativeArrayListDim2&>(Cells(tab));
    if (cellColumn < 0 || row < 0 || cellColumn >= cells.ColCount() || row >= cells.RowCount())
        return nullptr;
    return cells.GetCell(cellColumn, row);
}

// Cell columns run through the hours of the first day, then those of the second, and so on: with 8
// hours, column 19 is day 19 / 8 = 2 and, in HourIndex, hour 19 % 8 = 3, both counted from zero.
// The test for no hours also prevents a division by zero.
int TTeacherScheduleModel::DayIndex(int cellColumn) const
{
    const int hours = FHours.GetCount();
    if (hours == 0 || cellColumn < 0 || cellColumn >= CellColumns())
        return -1;
    return cellColumn / hours;
}

int TTeacherScheduleModel::HourIndex(int cellColumn) const
{
    const int hours = FHours.GetCount();
    if (hours == 0 || cellColumn < 0 || cellColumn >= CellColumns())
        return -1;
    return cellColumn % hours;
}

// Grid column 1 is the first hour, so with 8 hours column 10 gives (10 - 1) % 8 = 1, the second
// hour. Unlike HourIndex, this sets no upper limit on the column.
int TTeacherScheduleModel::HourOfGridColumn(int gridColumn) const
{
    const int hours = FHours.GetCount();
    if (hours == 0 || gridColumn < 1)
        return -1;
    return (gridColumn - 1) % hours;
}

// ---- building ----

void TTeacherScheduleModel::countRow(TAssociativeArray& row, int tab)
{
    // Adds to the counts as they stand, so the caller has to zero them before the first row of a
    // pass.
    const int l = find(m_loadIndex, row, kLoadId);
    if (l >= 0) {
        TAssociativeArray& line = *FLoads.GetItem(l);
        line.SetValue(kPlacedCount, IntOf(line, kPlacedCount) + 1);
        // The mark is set on the element row itself, before placeRow copies the row;
        // CheckLoadingCell later finds it in the copy.
        if (!SameId(ValueOrNull(line, kTeacherId), ValueOrNull(row, kTeacherId)))
            row.SetValue(kIncorrect, 1);
    }
    // Teacher totals are counted for the teacher tab only, as BuildCells zeroes them only there;
    // counting them for the other tabs would add the same lessons again.
    if (tab == TeacherTab) {
        const int t = find(m_teacherIndex, row, kTeacherId);
        if (t >= 0) {
            TAssociativeArray& teacher = *FTeachers.GetItem(t);
            teacher.SetValue(kPlacedCount, IntOf(teacher, kPlacedCount) + 1);
        }
    }
}

// Copies the row into its cell. A row whose day, hour, load line or tab record is not found is
// left out, such as a lesson without a room on the room tab. An onlyRow of 0 or more limits the
// work to that grid row; -1 accepts them all.
void TTeacherScheduleModel::placeRow(const TAssociativeArray& row, int tab, int onlyRow)
{
    const int day = find(m_dayIndex, row, kDayId);
    const int hour = find(m_hourIndex, row, kHourId);
    const int l = find(m_loadIndex, row, kLoadId);
    if (day < 0 || hour < 0 || l < 0)
        return;
    const QHash<qint64, int>& rowIndex = tab == ClassTab ? m_classIndex : tab == RoomTab ? m_roomIndex : m_teacherIndex;
    const int r = find(rowIndex, row, kRowId[tab]);
    if (r < 0 || (onlyRow >= 0 && r != onlyRow))
        return;
    // The reverse of DayIndex and HourIndex: with 8 hours, day 2 and hour 3 give column 2 * 8 + 3
    // = 19.
    TAssociativeArrayList* cell = Cell(tab, day * FHours.GetCount() + hour, r);
    if (!cell)
        return;
    const TAssociativeArray& line = *FLoads.GetItem(l);
    TAssociativeArray* copy = cell->Add();
    copy->AddFrom(&row);
    // The copy keeps the counts of this moment; a later change to the line reaches the cell only
    // when it is built again.
    copy->SetValue(kPlacedCount, ValueOrNull(line, kPlacedCount));
    copy->SetValue(kLoadCount, ValueOrNull(line, kLoadCount));
}

void TTeacherScheduleModel::BuildCells(int tab)
{
    if (tab < 0 || tab >= kTabs || FBuilt[tab])
        return;
    Cells(tab).SetSize(CellColumns(), RowCount(tab));
    // The tabs share the load lines, so each build counts from zero; otherwise a line with 3
    // lessons would stand at 6 after a second tab is built.
    for (int i = 0; i < FLoads.GetCount(); ++i)
        FLoads.GetItem(i)->SetValue(kPlacedCount, 0);
    if (tab == TeacherTab)
        for (int i = 0; i < FTeachers.GetCount(); ++i)
            FTeachers.GetItem(i)->SetValue(kPlacedCount, 0);
    // Every row is counted before the first one is placed, because placeRow copies the count as it
    // stands: in a single pass, three lessons of one line would carry 1, 2 and 3 instead of 3
    // each.
    for (int i = 0; i < FElements.GetCount(); ++i)
        if (present(*FElements.GetItem(i)))
            countRow(*FElements.GetItem(i), tab);
    for (int i = 0; i < FElements.GetCount(); ++i)
        if (present(*FElements.GetItem(i)))
            placeRow(*FElements.GetItem(i), tab, -1);
    FBuilt[tab] = true;
}

// Refills the cells of one teacher after an edit. It returns at once while FBuilt[TeacherTab] is
// set, so callers have to run clearFlags first.
void TTeacherScheduleModel::RebuildTeacherRow(int row)
{
    if (FBuilt[TeacherTab] || row < 0 || row >= FTeachers.GetCount())
        return;
    // Cells of a different size do not match the present lists, so one row cannot be renewed by
    // itself and the whole tab is built.
    if (FTeacherCells.RowCount() != FTeachers.GetCount() || FTeacherCells.ColCount() != CellColumns()) {
        BuildCells(TeacherTab);
        return;
    }
    TAssociativeArray& teacher = *FTeachers.GetItem(row);
    const QVariant teacherId = ValueOrNull(teacher, kTeacherId);
    for (int c = 0; c < CellColumns(); ++c)
        FTeacherCells.GetCell(c, row)->Clear();
    teacher.SetValue(kPlacedCount, 0);
    // countRow only adds, so this teacher's lines have to start again from zero, or their earlier
    // lessons would count twice.
    for (int i = 0; i < FLoads.GetCount(); ++i) {
        TAssociativeArray& line = *FLoads.GetItem(i);
        if (SameId(ValueOrNull(line, kTeacherId), teacherId))
            line.SetValue(kPlacedCount, 0);
    }
    // Counted first, then placed, as a whole build does: the copies carry
    // the final counts.
    QList<int> own;
    for (int i = 0; i < FElements.GetCount(); ++i) {
        TAssociativeArray& element = *FElements.GetItem(i);
        if (present(element) && SameId(ValueOrNull(element, kTeacherId), teacherId)) {
            own.append(i);
            countRow(element, TeacherTab);
        }
    }
    for (const int i : own)
        placeRow(*FElements.GetItem(i), TeacherTab, row);
    // The other rows keep the cells they already had, so the tab as a whole is taken as built.
    FBuilt[TeacherTab] = true;
}

// Swaps all rows of one element for those the database returns now; if it returns none, the
// element simply drops out of the next build. A Null id does nothing, which Exchange relies on
// when its target cell is empty.
void TTeacherScheduleModel::ReloadElement(const QVariant& elementId)
{
    if (!elementId.isValid() || VarIsNull(elementId))
        return;
    TAssociativeArrayList rows;
    readRows(QStringLiteral("SELECT * FROM SCHEDULE_DATA_LIST(:SCHEDULE_TEMPLATE_ID, :SCHEDULE_ELEMENT_ID)"), rows,
             {{kElementId, elementId}});
    // The old rows are marked before the new ones are appended, since the new ones carry the same
    // id and would be marked as well.
    for (int i = 0; i < FElements.GetCount(); ++i)
        if (SameId(ValueOrNull(*FElements.GetItem(i), kElementId), elementId))
            FElements.GetItem(i)->SetValue(kIsDel, 1);
    for (int i = 0; i < rows.GetCount(); ++i)
        FElements.Add()->AddFrom(rows.GetItem(i));
}

// ---- what a cell shows ----

QString TTeacherScheduleModel::GetCellText(int tab, int cellColumn, int row) const
{
    // Each lesson takes a line of its own: the short subject on the class tab, the class on the
    // others. A lesson with a subgroup caption gets its class in brackets, so "7A" is the class
    // and "(7A)" a part of it. CanClear treats an empty text as nothing to clear.
    const TAssociativeArrayList* cell = Cell(tab, cellColumn, row);
    QString text;
    if (!cell)
        return text;
    for (int i = 0; i < cell->GetCount(); ++i) {
        const TAssociativeArray& r = *cell->GetItem(i);
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        if (tab == ClassTab) {
            if (!IsNullValue(r, kSubjectSmall))
                text += TextOf(r, kSubjectSmall);
        } else if (!IsNullValue(r, kClassCaption)) {
            const QString caption = TextOf(r, kClassCaption);
            text += TextOf(r, kSubgroupCaption).isEmpty() ? caption : QStringLiteral("(") + caption + u')';
        }
    }
    return text;
}

// Reports the mark countRow sets when the element's teacher is not the teacher of its load line.
// Only templates are checked; for other timetables the result is empty.
QString TTeacherScheduleModel::CheckLoadingCell(const TAssociativeArrayList& cell) const
{
    if (!IsTemplate())
        return {};
    for (int i = 0; i < cell.GetCount(); ++i)
        if (IntOf(*cell.GetItem(i), kIncorrect) == 1)
            return QStringLiteral("Элемент не соответствует нагрузке");
    return {};
}

// Two lessons of a class at one hour are accepted for different subgroups. With class 10,
// subgroups 11 and 12 give no message, while 11 and 11 do.
QString TTeacherScheduleModel::CheckClassCell(const TAssociativeArrayList& cell)
{
    if (cell.GetCount() <= 1)
        return {};
    const QVariant first = ValueOrNull(*cell.GetItem(0), kSubgroupId);
    for (int i = 1; i < cell.GetCount(); ++i)
        if (SameId(ValueOrNull(*cell.GetItem(i), kSubgroupId), first))
            return QStringLiteral("Учащиеся направлены в разные кабинеты");
    // A subgroup id equal to the class id means the whole class, which cannot share the hour with
    // another lesson: for class 10, subgroups 11 and 10 give the message.
    for (int i = 0; i < cell.GetCount(); ++i) {
        const TAssociativeArray& r = *cell.GetItem(i);
        if (SameId(ValueOrNull(r, kClassId), ValueOrNull(r, kSubgroupId)))
            return QStringLiteral("Учащиеся направлены в разные кабинеты");
    }
    return {};
}

QString TTeacherScheduleModel::CheckRoomSubjects(const TAssociativeArrayList& cell)
{
    if (cell.GetCount() <= 1)
        return {};
    // Comparing with the first row is enough: if none differs from it, they all have the same
    // subject.
    const QVariant first = ValueOrNull(*cell.GetItem(0), kSubjectId);
    for (int i = 1; i < cell.GetCount(); ++i)
        if (!SameId(ValueOrNull(*cell.GetItem(i), kSubjectId), first))
            return QStringLiteral("Разные предметы в одном кабинете");
    return {};
}

QString TTeacherScheduleModel::CheckRoomTeachers(const TAssociativeArrayList& cell)
{
    if (cell.GetCount() <= 1)
        return {};
    const QVariant first = ValueOrNull(*cell.GetItem(0), kTeacherId);
    for (int i = 1; i < cell.GetCount(); ++i)
        if (!SameId(ValueOrNull(*cell.GetItem(i), kTeacherId), first))
            return QStringLiteral("Несколько учителей в одном кабинете");
    return {};
}

// Gives one line for each lesson and, through message, the warning that fits the tab; message is
// emptied first, so a position outside the grid leaves no old text in it.
QStringList TTeacherScheduleModel::CellDetails(int tab, int cellColumn, int row, QString& message) const
{
    QStringList lines;
    message.clear();
    const TAssociativeArrayList* cell = Cell(tab, cellColumn, row);
    if (!cell)
        return lines;
    for (int i = 0; i < cell->GetCount(); ++i) {
        const TAssociativeArray& r = *cell->GetItem(i);
        QString line = TextOf(r, kClassCaption) + u' ';
        if (!IsNullValue(r, kSubgroupId) && !SameId(r.GetValue(kSubgroupId), ValueOrNull(r, kClassId)))
            line += u'(' + TextOf(r, kSubgroupCaption) + QStringLiteral(") ");
        line += QStringLiteral(" - ") + TextOf(r, kSubjectCaption);
        // The counts appear only when both are known: 2 lessons placed against a load of 3 read
        // "[2 из 3]".
        if (!IsNullValue(r, kPlacedCount) && !IsNullValue(r, kLoadCount))
            line += QStringLiteral(" [") + TextOf(r, kPlacedCount) + QStringLiteral(" из ") + TextOf(r, kLoadCount) +
                    QStringLiteral("] ");
        line += QStringLiteral(";  ") + TextOf(r, kTeacherCaption);
        if (!IsNullValue(r, kRoomId))
            line += QStringLiteral("  (") + TextOf(r, kRoomCaption) + QStringLiteral(") ");
        lines << line;
    }
    if (tab == TeacherTab)
        message = CheckLoadingCell(*cell);
    else if (tab == ClassTab)
        message = CheckClassCell(*cell);
    else {
        // Only one message fits, so different subjects take precedence and the teachers are looked
        // at only when the subjects agree.
        message = CheckRoomSubjects(*cell);
        if (message.isEmpty())
            message = CheckRoomTeachers(*cell);
    }
    return lines;
}

// The background is settled in steps, each overriding the one before: the counts, then the tab's
// check, then the darkening of odd days. A Null result means that no colour of its own applies.
QVariant TTeacherScheduleModel::CellColor(int tab, int cellColumn, int row, bool& redText) const
{
    redText = false;
    const TAssociativeArrayList* cell = Cell(tab, cellColumn, row);
    QVariant color = VarNull();
    if (cell && cell->GetCount() > 0) {
        const auto pass = [&](auto holds, qint64 value) {
            for (int i = 0; i < cell->GetCount(); ++i) {
                const TAssociativeArray& r = *cell->GetItem(i);
                if (!IsNullValue(r, kLoadCount) && !IsNullValue(r, kPlacedCount) &&
                    holds(IntOf(r, kPlacedCount), IntOf(r, kLoadCount)))
                    color = value;
            }
        };
        // The order of the passes sets the priority, as a later match overwrites an earlier one: a
        // cell with lessons at 3 of 3 and 2 of 4 ends as kUnderPlaced, and a single line above its
        // load turns it into kOverPlaced.
        pass([](qint64 placed, qint64 load) { return placed == load; }, kPlaced);
        pass([](qint64 placed, qint64 load) { return placed < load; }, kUnderPlaced);
        pass([](qint64 placed, qint64 load) { return placed > load; }, kOverPlaced);
        if (tab == TeacherTab && !CheckLoadingCell(*cell).isEmpty())
            color = kRed;
        else if (tab == ClassTab && !CheckClassCell(*cell).isEmpty())
            color = kRed;
        else if (tab == RoomTab) {
            if (!CheckRoomSubjects(*cell).isEmpty())
                color = kRed;
            // Red text would be lost on a red background, so it is used only when the cell is not
            // already kRed. This has to be decided before the darkening below changes the colour
            // value.
            if (!CheckRoomTeachers(*cell).isEmpty() && !(!VarIsNull(color) && color.toLongLong() == kRed))
                redText = true;
        }
    } else if (tab == TeacherTab && row >= 0 && row < FTeachers.GetCount()) {
        // An empty cell is coloured too while its teacher has lessons left to place, for instance
        // 4 placed of 5.
        const TAssociativeArray& teacher = *FTeachers.GetItem(row);
        if (IntOf(teacher, kPlacedCount) < IntOf(teacher, kLoadCount))
            color = kUnderPlaced;
    }
    // Days count from zero, so the second, fourth and sixth are darkened. A cell without a colour
    // starts from kContent, so empty cells show the stripe as well.
    const int day = DayIndex(cellColumn);
    if (day >= 0 && day % 2 == 1)
        color = DarkenOddDay(VarIsNull(color) ? kContent : color.toLongLong());
    return color;
}

// ---- commands ----

bool TTeacherScheduleModel::CanInput(int gridColumn, int row) const
{
    // Column 0 passes here too, but Input refuses it: its cell column is -1, for which
    // MakeCellRecord returns false.
    Q_UNUSED(gridColumn);
    return row >= 0 && row < RowCount(TeacherTab);
}

bool TTeacherScheduleModel::CanClear(int gridColumn, int row) const
{
    return CanInput(gridColumn, row) && gridColumn > 0 && !GetCellText(TeacherTab, gridColumn - 1, row).isEmpty();
}

// FStoredCol is a cell column, hence the - 1. Lessons change places only within one teacher's row,
// never with themselves.
bool TTeacherScheduleModel::CanExchange(int gridColumn, int row) const
{
    return CanInput(gridColumn, row) && gridColumn > 0 && FStoredCol >= 0 && gridColumn - 1 != FStoredCol &&
           row == FStoredRow;
}

// Prepares the record the editor works on. All the refusals come before record.Clear(), so a false
// result leaves the caller's record untouched.
bool TTeacherScheduleModel::MakeCellRecord(int cellColumn, int row, TAssociativeArray& record) const
{
    const int day = DayIndex(cellColumn);
    const int hour = HourIndex(cellColumn);
    if (day < 0 || hour < 0 || row < 0 || row >= FTeachers.GetCount())
        return false;
    const TAssociativeArray& teacher = *FTeachers.GetItem(row);
    const TAssociativeArray& d = *FDays.GetItem(day);
    const TAssociativeArray& h = *FHours.GetItem(hour);
    if (IsNullValue(h, kHourId) || IsNullValue(d, kDayId) || IsNullValue(teacher, kTeacherId))
        return false;
    record.Clear();
    record.SetValue(kDayId, d.GetValue(kDayId));
    record.SetValue(kDayCaption, ValueOrNull(d, kDayCaption));
    record.SetValue(kHourId, h.GetValue(kHourId));
    record.SetValue(kHourNumber, ValueOrNull(h, kHourNumber));
    record.SetValue(kTeacherId, teacher.GetValue(kTeacherId));
    record.SetValue(kTeacherCaption, ValueOrNull(teacher, kTeacherCaption));
    const TAssociativeArrayList* cell = Cell(TeacherTab, cellColumn, row);
    const TAssociativeArray* first = cell && cell->GetCount() > 0 ? cell->GetItem(0) : nullptr;
    // Subject, room and element come from the first lesson of the cell; an empty cell gives Null
    // for all three, so the editor starts without an element.
    for (const QString& key : {kElementId, kSubjectId, kRoomId})
        record.SetValue(key, first ? ValueOrNull(*first, key) : VarNull());
    // The load lines go under the keys "0", "1", "2" and so on, by position in the cell. A lesson
    // without a line leaves a gap, so a reader must not stop at the first missing number.
    for (int i = 0; cell && i < cell->GetCount(); ++i)
        if (!IsNullValue(*cell->GetItem(i), kLoadId))
            record.SetValue(QString::number(i), cell->GetItem(i)->GetValue(kLoadId));
    return true;
}

// The editor gets a local record and returns false when nothing is to be refreshed. Otherwise the
// element id it left there decides which rows are read again, and only then is the teacher's row
// rebuilt from them.
bool TTeacherScheduleModel::Input(int cellColumn, int row, const TCellEditor& editor)
{
    TAssociativeArray record;
    if (!MakeCellRecord(cellColumn, row, record) || !editor(record))
        return false;
    ReloadElement(ValueOrNull(record, kElementId));
    clearFlags();
    RebuildTeacherRow(row);
    return true;
}

// Deletes the element of the cell's first lesson; its other rows, one for each linked load line,
// are marked along with it. The id is copied out beforehand because RebuildTeacherRow empties the
// cell it came from.
bool TTeacherScheduleModel::Clear(int cellColumn, int row)
{
    const TAssociativeArrayList* cell = Cell(TeacherTab, cellColumn, row);
    if (!cell || cell->GetCount() == 0)
        return false;
    const QVariant elementId = ValueOrNull(*cell->GetItem(0), kElementId);
    RunWriteStatement(m_dm, QStringLiteral("EXECUTE PROCEDURE SCHEDULE_ELEMENT_DEL(:SCHEDULE_ELEMENT_ID)"),
                   {{kElementId, elementId}});
    for (int i = 0; i < FElements.GetCount(); ++i)
        if (SameId(ValueOrNull(*FElements.GetItem(i), kElementId), elementId))
            FElements.GetItem(i)->SetValue(kIsDel, 1);
    clearFlags();
    RebuildTeacherRow(row);
    return true;
}

// Takes a grid column and keeps the cell column, so grid column 5 is stored as 4. Column 0 drops
// the stored cell instead.
void TTeacherScheduleModel::Store(int gridColumn, int row)
{
    if (gridColumn < 1) {
        FStoredCol = FStoredRow = -1;
        return;
    }
    FStoredCol = gridColumn - 1;
    FStoredRow = row;
}

// Moves the stored lesson to an empty cell or swaps it with the lesson there.
bool TTeacherScheduleModel::Exchange(int cellColumn, int row)
{
    if (cellColumn < 0 || row < 0 || FStoredCol < 0 || row != FStoredRow || cellColumn == FStoredCol)
        return false;
    const TAssociativeArrayList* from = Cell(TeacherTab, FStoredCol, FStoredRow);
    if (!from || from->GetCount() == 0)
        return false;
    const TAssociativeArray& source = *from->GetItem(0);
    if (IsNullValue(source, kElementId))
        return false;
    QVariant toElement = VarNull(), toDay = VarNull(), toHour = VarNull();
    const TAssociativeArrayList* to = Cell(TeacherTab, cellColumn, row);
    // An empty target has no element to give its place, so day and hour come from the column and
    // toElement stays Null. An occupied target without an element id leaves both Null, and the
    // exchange is refused below.
    if (!to || to->GetCount() == 0) {
        const int day = DayIndex(cellColumn);
        const int hour = HourIndex(cellColumn);
        if (day >= 0 && hour >= 0) {
            toDay = ValueOrNull(*FDays.GetItem(day), kDayId);
            toHour = ValueOrNull(*FHours.GetItem(hour), kHourId);
        }
    } else if (!IsNullValue(*to->GetItem(0), kElementId)) {
        const TAssociativeArray& target = *to->GetItem(0);
        toElement = target.GetValue(kElementId);
        toDay = ValueOrNull(target, kDayId);
        toHour = ValueOrNull(target, kHourId);
    }
    if (VarIsNull(toDay) || VarIsNull(toHour))
        return false;
    // Held as a copy, since source refers into a cell that the rebuild below empties.
    const QVariant fromElement = source.GetValue(kElementId);
    RunWriteStatement(m_dm, QStringLiteral("SELECT * FROM SCHEDULE_ELEMENT_EXCHANGE(:FROM_SCHEDULE_ELEMENT_ID, :FROM_DAY_ID, "
                                  ":FROM_HOUR_ID, :TO_SCHEDULE_ELEMENT_ID, :TO_DAY_ID, :TO_HOUR_ID)"),
                   {{QStringLiteral("FROM_SCHEDULE_ELEMENT_ID"), fromElement},
                    {QStringLiteral("FROM_DAY_ID"), ValueOrNull(source, kDayId)},
                    {QStringLiteral("FROM_HOUR_ID"), ValueOrNull(source, kHourId)},
                    {QStringLiteral("TO_SCHEDULE_ELEMENT_ID"), toElement},
                    {QStringLiteral("TO_DAY_ID"), toDay},
                    {QStringLiteral("TO_HOUR_ID"), toHour}});
    // Both elements have changed place and are read again. They sit in the same teacher row, so
    // rebuilding that one row is enough.
    ReloadElement(fromElement);
    ReloadElement(toElement);
    clearFlags();
    RebuildTeacherRow(row);
    // The stored position no longer holds the lesson that was picked, so a further exchange needs
    // a new Store.
    FStoredCol = FStoredRow = -1;
    return true;
}

} // namespace velmor
