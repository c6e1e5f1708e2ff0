#pragma once

// The lesson cell editor of a timetable template: a subject option shows its
// subject with the teacher of its line, and choosing one takes the line's
// teacher.

#include "ScheduleCellEditor.h"

#include <memory>

namespace velmor {

class TSchedulerGradeTaskEditorForm : public TScheduleCellEditor
{
    Q_OBJECT

public:
    TSchedulerGradeTaskEditorForm(QWidget* owner, TAssociativeArray& cell, TChildDM& dm);
    ~TSchedulerGradeTaskEditorForm() override;

    // The editor of the cell, loaded and ready to show.
    static std::unique_ptr<TSchedulerGradeTaskEditorForm> CreateForCell(QWidget* owner, TAssociativeArray& cell,
                                                                        TChildDM& dm);
};

} // namespace velmor
