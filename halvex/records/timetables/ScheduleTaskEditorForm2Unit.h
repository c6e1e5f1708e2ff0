#pragma once

// The lesson cell editor of the teacher-based timetable: one teacher at one
// day and lesson number. The user picks a subject, ticks the teaching-load
// lines (classes or subgroups) of that subject the lesson serves and picks a
// room; "Сохранить" creates or updates the element and links it to the
// ticked lines, or deletes it when nothing is ticked. The editor reads and
// writes the caller's cell record without owning it; after OK the record
// holds the saved element's SCHEDULE_ELEMENT_ID.
//
// Every statement runs in a transaction of its own: a failing one is rolled
// back and shown, and the dialog stays open. The element's id goes into the
// record as soon as it is made, and the lines linked in this dialog are
// remembered, so that "Сохранить" again updates that element and links only
// the lines not linked yet.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>
#include <QSet>

#include <memory>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace velmor {

class TChildDM;

class TSchedulerGradeTaskEditorForm2 : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    // The highest numbered key of the cell record read for the linked lines.
    static constexpr int kLastLinkKey = 200;

    TSchedulerGradeTaskEditorForm2(QWidget* owner, TAssociativeArray& cell, TChildDM& dm);
    ~TSchedulerGradeTaskEditorForm2() override;
    static std::unique_ptr<TSchedulerGradeTaskEditorForm2> CreateForCell(QWidget* owner, TAssociativeArray& cell,
                                                                         TChildDM& dm);

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // The background (BGR) of a subject or a line from its lessons placed
    // against its lessons a week.
    static qint64 LoadColor(qint64 placed, qint64 load);

    TAssociativeArrayList FSubjects;
    TAssociativeArrayList FGradeLoads;
    TAssociativeArrayList& Rooms() const;
    TAssociativeArray& Cell() const { return m_cell; }

    // The handlers (tests call them directly).
    void FormShow();
    void grSubjectTableView1FocusedRecordChanged();
    void cbRoomPropertiesChange();
    // Writes the lesson; false when a call failed (shown).
    bool Save();
    void btnSaveClick();

    // The load grid's rows: the line's index in FGradeLoads and its tick.
    int DetailCount() const;
    int DetailLine(int row) const;
    bool IsTicked(int row) const;
    void SetTicked(int row, bool ticked);
    // Focuses the subject grid's row (-1: none).
    void FocusSubject(int row);

    QTableWidget* grSubject = nullptr;
    QTableWidget* grDetail = nullptr;
    QComboBox* cbRoom = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void load();
    void fillSubjects();
    void chooseRoom();
    QVariant teacherFilter() const;
    // How the deletion question names the lesson.
    QString lessonCaption() const;

    TAssociativeArray& m_cell;
    TChildDM& m_dm;
    QVariant m_subjectId; // as given
    QVariant m_roomId;
    QVariant m_teacherId;
    QSet<qint64> m_linked; // the lines linked by this dialog
    bool m_shown = false;
};

} // namespace velmor
