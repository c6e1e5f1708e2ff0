#pragma once

// The teacher-based timetable as its editor keeps it, apart from any widget:
// the timetable's classes, teachers, days, lesson hours, rooms (in the data
// module's scratch list, which the lesson cell editor reads), teaching-load
// lines and element rows, and one cell array per tab (teachers, classes,
// rooms), each cell a list of copies of the element rows placed there. The
// editor's grid is a view over it; the commands of the teachers tab act on
// it, each after its server call succeeded.
//
// Grid columns: column 0 holds the row captions, column c the cell column
// c - 1 = day index x hours + hour index.

#include "halvex/base/VelmorUtils.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

namespace velmor {

class TChildDM;

class TTeacherScheduleModel
{
public:
    enum TTab { TeacherTab = 0, ClassTab = 1, RoomTab = 2 };
    static constexpr int kTabs = 3;
    static constexpr qint64 kTemplateType = 59;

    // The colours (BGR): the load line placed exactly, not yet, too often.
    static constexpr qint64 kPlaced = 0xCCFFD3;
    static constexpr qint64 kUnderPlaced = 0xFFFFB3;
    static constexpr qint64 kOverPlaced = 0xE6E7FF;
    static constexpr qint64 kRed = 0x0000FF;

    // The lesson cell editor of an input: given the cell record, it shows
    // the editor and returns true on OK (the record then holds the saved
    // element's SCHEDULE_ELEMENT_ID).
    using TCellEditor = std::function<bool(TAssociativeArray& cell)>;

    TTeacherScheduleModel(TChildDM& dm, const QVariant& timetableId, const QVariant& typeId);
    ~TTeacherScheduleModel();

    TChildDM& DM() const { return m_dm; }
    QVariant TimetableId() const { return m_timetableId; }
    qint64 TypeId() const { return m_typeId; }
    bool IsTemplate() const { return m_typeId == kTemplateType; }

    TAssociativeArrayList FClasses;
    TAssociativeArrayList FTeachers;
    TAssociativeArrayList FDays;
    TAssociativeArrayList FHours;
    TAssociativeArrayList FLoads;
    TAssociativeArrayList FElements;
    TAssociativeArrayListDim2 FTeacherCells;
    TAssociativeArrayListDim2 FClassCells;
    TAssociativeArrayListDim2 FRoomCells;
    std::array<bool, kTabs> FBuilt{false, false, false};
    int FStoredCol = -1; // the remembered cell's cell column and row
    int FStoredRow = -1;

    // The rooms: the data module's scratch list.
    TAssociativeArrayList& Rooms() const;

    // Reads the timetable (the seven lists) and clears the built flags.
    void Load();
    // Builds the tab's cell array when its flag is clear.
    void BuildCells(int tab);
    // Builds again the teacher's row of the teachers tab alone (every flag
    // was cleared by the edit before).
    void RebuildTeacherRow(int row);
    // Marks the element's rows deleted and appends its current rows.
    void ReloadElement(const QVariant& elementId);

    TAssociativeArrayListDim2& Cells(int tab);
    const TAssociativeArrayListDim2& Cells(int tab) const;
    const TAssociativeArrayList& Rows(int tab) const;
    int RowCount(int tab) const { return Rows(tab).GetCount(); }
    int CellColumns() const { return FDays.GetCount() * FHours.GetCount(); }
    int ColumnCount() const { return 1 + CellColumns(); }
    QString RowCaption(int tab, int row) const;
    // The cell of a cell column (none outside the array).
    TAssociativeArrayList* Cell(int tab, int cellColumn, int row) const;
    int DayIndex(int cellColumn) const;
    int HourIndex(int cellColumn) const;
    // The lesson hour of a grid column (the first column has none).
    int HourOfGridColumn(int gridColumn) const;

    QString GetCellText(int tab, int cellColumn, int row) const;
    // The memo's lines of the cell and the check's message.
    QStringList CellDetails(int tab, int cellColumn, int row, QString& message) const;
    // The background (BGR, Null for the grid's own) and whether the text is red.
    QVariant CellColor(int tab, int cellColumn, int row, bool& redText) const;

    static QString CheckClassCell(const TAssociativeArrayList& cell);
    static QString CheckRoomSubjects(const TAssociativeArrayList& cell);
    static QString CheckRoomTeachers(const TAssociativeArrayList& cell);
    QString CheckLoadingCell(const TAssociativeArrayList& cell) const;

    // Command enabling on the focused grid cell (-1 for none).
    bool CanInput(int gridColumn, int row) const;
    bool CanClear(int gridColumn, int row) const;
    bool CanExchange(int gridColumn, int row) const;

    // The cell record handed to the lesson cell editor; false when the slot
    // or the teacher is unknown.
    bool MakeCellRecord(int cellColumn, int row, TAssociativeArray& record) const;

    // The commands of the teachers tab on a cell column; each returns true
    // when it changed the model. A failing server call is rolled back and
    // propagates with the model unchanged.
    bool Input(int cellColumn, int row, const TCellEditor& editor);
    bool Clear(int cellColumn, int row);
    void Store(int gridColumn, int row);
    bool Exchange(int cellColumn, int row);

private:
    void readRows(const QString& sql, TAssociativeArrayList& rows,
                  const QList<std::pair<QString, QVariant>>& extra = {}) const;
    void index();
    // Steps 3 and 4 of a build for one element row.
    void countRow(TAssociativeArray& row, int tab);
    void placeRow(const TAssociativeArray& row, int tab, int onlyRow);
    void clearFlags() { FBuilt = {false, false, false}; }

    TChildDM& m_dm;
    QVariant m_timetableId;
    qint64 m_typeId = 0;
    QHash<qint64, int> m_dayIndex, m_hourIndex, m_loadIndex, m_teacherIndex, m_classIndex, m_roomIndex;
};

} // namespace velmor
