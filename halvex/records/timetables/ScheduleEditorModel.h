#pragma once

// The class-based timetable as the editor keeps it, apart from any widget:
// the rows of the three views (classes, teachers, rooms), the days and lesson
// numbers, one cell array per view (column = slot, row = row of the view;
// each cell a list of lesson records), the week hours of every class and
// curriculum subject, the loaded flags and the remembered cell. The editor's
// grid is a view over it; the cell commands act on it.
//
// Columns are the grid's: column 0 holds the row captions, column s + 1 the
// slot s = day index x lessons + lesson index.

#include "halvex/base/VelmorUtils.h"

#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

namespace velmor {

class TChildDM;

class TScheduleModel
{
public:
    enum TView { ClassView = 0, TeacherView = 1, RoomView = 2 };
    static constexpr int kViews = 3;
    static constexpr qint64 kTemplateType = 59;
    static constexpr qint64 kWeekType = 63;

    // The colours of the week hours (BGR): too few, as planned, too many.
    static constexpr qint64 kTooFew = 16776960;
    static constexpr qint64 kAsPlanned = 65280;
    static constexpr qint64 kTooMany = 255;

    // The cell editor of an input: given the cell record, it shows the
    // editor of the timetable's kind and, on OK, fills the group list and
    // returns true.
    using TCellEditor = std::function<bool(TAssociativeArray& cell, TAssociativeArrayList& groups)>;

    TScheduleModel(TChildDM& dm, const QVariant& timetableId, const QVariant& typeId);
    ~TScheduleModel();

    TChildDM& DM() const { return m_dm; }
    QVariant TimetableId() const { return m_timetableId; }
    bool IsWeek() const { return m_typeId == kWeekType; }
    qint64 TypeId() const { return m_typeId; }

    std::array<TAssociativeArrayList, kViews> Rows;
    TAssociativeArrayList Days;
    TAssociativeArrayList Hours;
    TAssociativeArrayList WeekHours;
    std::array<TAssociativeArrayListDim2, kViews> Cells;
    std::array<bool, kViews> Loaded{false, false, false};
    int RememberedColumn = -1;
    int RememberedRow = -1;

    // Loads the view from the server; its flag is set only when the load
    // succeeded. The reads run in the connector's main transaction as the
    // data module runs its reads (started when idle, never ended here).
    void LoadView(int view);

    int ColumnCount() const { return 1 + int(Days.GetCount()) * int(Hours.GetCount()); }
    int RowCount(int view) const { return Rows[view].GetCount(); }
    // The row's caption (column 0).
    QString RowCaption(int view, int row) const;
    // The cell of a data column; none for column 0 or outside the grid.
    TAssociativeArrayList* Cell(int view, int column, int row) const;
    // The cell's first record; an empty cell first gets one holding only
    // SCHEDULE_ELEMENT_ID Null.
    TAssociativeArray* FirstRecord(int view, int column, int row) const;
    // The day and lesson of a data column (-1 outside the lists).
    int DayIndex(int column) const;
    int HourIndex(int column) const;

    QString CellText(int view, int column, int row) const;
    // The cell's background as a BGR colour; Null for the normal one.
    QVariant CellColor(int view, int column, int row) const;
    static QString CheckTeacherCell(const TAssociativeArrayList& cell);
    static QString CheckRoomCell(const TAssociativeArrayList& cell);

    // The planned week hours of the record's class and curriculum subject.
    void SetPlannedWeekHours(const TAssociativeArray& record);
    void RecountWeekHours();
    // The week-hours record of a class and curriculum subject (created when
    // asked and missing); none otherwise.
    TAssociativeArray* WeekHoursRecord(const QVariant& classId, const QVariant& subjectId, bool create);
    QString WeekHoursMessage(const QVariant& classId, const QVariant& subjectId) const;

    // The details of a cell: the memo's lines and the label's text.
    QStringList CellDetails(int view, int column, int row, QString& label) const;

    // Command enabling on the class view.
    bool CanInput(int column, int row) const;
    bool CanClearOrStore(int column, int row) const;
    bool CanExchange(int column, int row) const;

    // The commands of the class view; each returns true when it changed the
    // model. A failing server call is rolled back and propagates, the model
    // unchanged.
    bool Input(int column, int row, const TCellEditor& editor);
    bool Clear(int column, int row);
    void Store(int column, int row);
    bool Exchange(int column, int row);
    bool Restore(int column, int row);

private:
    void readRows(const QString& sql, TAssociativeArrayList& rows) const;
    // Puts the data rows of the wanted cells of a view into them (the class
    // view also plans and counts their week hours).
    void placeRows(int view, const TAssociativeArrayList& data, const std::function<bool(int column, int row)>& wanted);
    // Empties the class cells and fills them from the server's lesson records.
    void reloadClassCells(const QList<std::pair<int, int>>& cells);

    TChildDM& m_dm;
    QVariant m_timetableId;
    qint64 m_typeId = 0;
};

} // namespace velmor
