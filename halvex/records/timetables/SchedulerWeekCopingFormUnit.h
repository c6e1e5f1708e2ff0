#pragma once

// "Недельная выписка из расписания": a week timetable made from a chosen
// template for the week that begins on a typed date (ScheduleCopyFormUnit.h
// has the shared part).

#include "ScheduleCopyFormUnit.h"

#include <QDateTime>

namespace velmor {

class TSchedulerWeekCopingForm : public TScheduleCopyDialog
{
    Q_OBJECT

public:
    enum { kWeekStart = 1, kNote = 2 };

    // CreateWithDM.
    TSchedulerWeekCopingForm(QWidget* owner, TChildDM& dm);
    ~TSchedulerWeekCopingForm() override;

    bool Validate() override;
    // The typed week start; a null date-time when the text is no date.
    QDateTime GetWeekStartDate() const;

    TLayoutItem* lciWeekFromDate = nullptr;
    NullableDateEdit* edWeekFromDate = nullptr;

protected:
    bool RunCopy(QVariant& copyId, QVariant& linkId) override;

private:
    // A complete date that is no Monday: the recommendation, once per date.
    void edWeekFromDatePropertiesChange();

    QSet<QDate> m_warned;
};

} // namespace velmor
