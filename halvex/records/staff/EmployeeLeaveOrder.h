#pragma once

// What the dismissal and the release from a post share: the records and
// fields of the order (the date, the order's number and date, the reason
// and the basis), their checks and the values their procedures take.

#include "halvex/records/RecordDialog.h"

namespace velmor {

class NullableDateEdit;
class TRecordListField;

class TEmployeeLeaveOrderForm : public TRecordDialog
{
    Q_OBJECT

public:
    // The records' order; the fourth is the dialog's own.
    enum
    {
        kLeaveDate,
        kOrderNumber,
        kOrderDate,
        kOwnRecord,
        kReason,
        kBasis
    };

    ~TEmployeeLeaveOrderForm() override;

    TLayoutItem* lciLeaveDate = nullptr;
    TLayoutItem* lciLeaveOrderNumber = nullptr;
    TLayoutItem* lciLeaveOrderDate = nullptr;
    TLayoutItem* lciLeaveReason = nullptr;
    TLayoutItem* lciLeaveBasement = nullptr;
    NullableDateEdit* edLeaveDate = nullptr;
    QLineEdit* edLeaveOrderNumber = nullptr;
    NullableDateEdit* edLeaveOrderDate = nullptr;
    TRecordListField* cbLeaveReason = nullptr;
    TRecordListField* cbLeaveBasement = nullptr;

protected:
    // The records, the dialog's own without keys.
    TEmployeeLeaveOrderForm(QWidget* owner, TChildDM& dm, const QString& formName);
    // A row of the date, the order's number and the order's date.
    void AddOrderRow();
    // The reason and the basis below each other.
    void AddReasonItems();
    // The order's checks, their values into the records: the number as
    // typed, the two dates (the leave date not after `latest` when one is
    // given) and a chosen basis.
    bool ValidateOrder(const QDate& latest = {});
    // LEAVEDATE, LEAVEORDERNUMBER, LEAVEORDERDATE, LEAVEREASON and
    // LEAVEBASEMENT.
    QList<std::pair<QString, QVariant>> OrderParams() const;
    // The day the post assignment began (TESSERAN_EMPLOYEE_VACANCY_GET); a
    // null date when none is known.
    QDate PostStart(const QVariant& movementId);
    // A leave dated before the day a post began: the leave date is focused
    // and os::Exception names both dates (and the post when one is given).
    [[noreturn]] void RefuseLeaveBeforeStart(const QString& leaveWhat, const QDate& leave, const QString& post,
                                             const QDate& start);
};

} // namespace velmor
