#pragma once

// The lesson cell editor of a week timetable: every subgroup's teacher is
// chosen in a column of its own, a subject option shows no teacher, and the
// division box takes typed text.

#include "ScheduleCellEditor.h"

#include <memory>

namespace velmor {

class TSchedulerWeekGradeTaskEditorForm : public TScheduleCellEditor
{
    Q_OBJECT

public:
    TSchedulerWeekGradeTaskEditorForm(QWidget* owner, TAssociativeArray& cell, TChildDM& dm);
    ~TSchedulerWeekGradeTaskEditorForm() override;

    // The editor of the cell, loaded and ready to show.
    static std::unique_ptr<TSchedulerWeekGradeTaskEditorForm> CreateForCell(QWidget* owner, TAssociativeArray& cell,
                                                                            TChildDM& dm);
};

} // namespace velmor
