#pragma once

// The base of the two lesson cell editors of the class-based timetable: one
// class at one day and lesson number. The user picks how the class is taught
// (the whole class or one of its divisions), the lesson's times, and for every
// subgroup a teaching-load line, a room and, on a week timetable, a teacher.
// "Сохранить" writes the element and its group records in one transaction. The editor
// reads and writes the caller's cell record without owning it; its result is
// its group list, whose records carry the saved ids.
//
// The template and week editors differ only as TKind says: the text of a
// subject option, the teacher column, the group procedures and what choosing
// a subject copies.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimeEdit;

namespace fb {
class Transaction;
} // namespace fb

namespace velmor {

class TChildDM;

class TScheduleCellEditor : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    enum class TKind { Template, Week };
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    ~TScheduleCellEditor() override;

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // 1 after OK, 2 otherwise.
    int ShowModal() override;

    TKind Kind() const { return m_kind; }
    TAssociativeArray& Cell() const { return m_cell; }
    bool IsModified() const { return m_modified; }

    // The divisions of the class, the rooms (no service room), the group
    // records of the chosen division (the result), the subject options of the
    // division and, on a week timetable, the teachers.
    TAssociativeArrayList Divisions;
    TAssociativeArrayList Rooms;
    TAssociativeArrayList Groups;
    TAssociativeArrayList Subjects;
    TAssociativeArrayList Teachers;

    // The grid's columns (-1: the kind has none).
    int SubjectColumn() const { return 1; }
    int TeacherColumn() const { return m_kind == TKind::Week ? 2 : -1; }
    int RoomColumn() const { return m_kind == TKind::Week ? 3 : 2; }
    int IndexColumn() const { return RoomColumn() + 1; }

    // The text a subject option (or a group record) shows.
    QString OptionText(const TAssociativeArray& option) const;

    // The division chosen in the box; -1 for none.
    int SelectedDivision() const { return m_division; }
    // Selects a division as the box does (-1: none), running the change.
    void SelectDivision(int index);

    // The subject drop-down of a grid row: the indexes into Subjects it lists
    // and the one its edit value names (-1 for none).
    QList<int> SubjectOptions(int row) const;
    int SubjectEditValue(int row) const;
    // A choice in a drop-down of the row (indexes into Subjects, Teachers or
    // Rooms). The same line, teacher or room again changes nothing.
    void ChooseSubject(int row, int subject);
    void ChooseTeacher(int row, int teacher);
    void ChooseRoom(int row, int room);

    // Writes the element and the group records; false when a check or a
    // call failed (shown), the editor then staying open and modified.
    bool Save();
    void btnSaveClick();
    // The close query: true when the editor may close (a changed one asks
    // whether to save first).
    bool CloseQuery();

    QComboBox* cbGroup = nullptr;
    QTimeEdit* edTimeFrom = nullptr;
    QTimeEdit* edTimeTo = nullptr;
    QTableWidget* grDetail = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    TScheduleCellEditor(QWidget* owner, TAssociativeArray& cell, TChildDM& dm, TKind kind,
                        const QString& formName);
    // The caption, the times, the divisions and rooms, the box and the grid.
    void Open();

    void reject() override;
    void done(int result) override;

private:
    void divisionChanged();
    void boxTextEdited(const QString& text);
    void fillGrid();
    void fillRow(int row);
    void updateSave();
    int groupIndex(int row) const;
    void readRows(const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                  TAssociativeArrayList& rows);
    // One call of the save in its transaction: the column of its row, or
    // the kept id when it gives none.
    QVariant writeRow(fb::Transaction& tr, const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                      const QString& column, const QVariant& kept);

    TAssociativeArray& m_cell;
    TChildDM& m_dm;
    TKind m_kind;
    QString m_formName;
    int m_division = -1;
    bool m_modified = false;
    int m_closeResult = mrCancel;
};

} // namespace velmor
