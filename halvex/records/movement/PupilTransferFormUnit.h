#pragma once

// "Перевод": moves the pupil that is current in the object browser into
// another class or group. One dialog in three modes: a transfer (reason,
// date, order and target class, TESSERAN_EDUCATION_TRANSFER), an admission
// to a level (the target class alone, TESSERAN_ENTERING_TRANSFER) and a
// return (a transfer whose reason is fixed to the return and whose captions
// speak of admission). After a move every browser window drops the pupil's
// node and reloads the target class.

#include "halvex/records/RecordDialog.h"

#include <QDate>

class QPlainTextEdit;

namespace velmor {

class NullableDateEdit;
class TRecordListField;

class TPupilTransferForm : public TRecordDialog
{
    Q_OBJECT

public:
    // The records' order.
    enum
    {
        kReason,
        kDate,
        kOrderNumber,
        kOrderDate,
        kTarget
    };

    // CreateWithMode: the admission to a level and the return flags; in the
    // transfer and return modes the pupil's last movement date is read here
    // (its error leaves the constructor).
    TPupilTransferForm(QWidget* owner, bool firstFlag, bool returnMode, TChildDM& dm);
    ~TPupilTransferForm() override;
    static std::unique_ptr<TPupilTransferForm> CreateWithMode(QWidget* owner, bool firstFlag, bool returnMode,
                                                              TChildDM& dm);

    bool IsFirst() const { return m_first; }
    bool IsReturn() const { return m_return; }
    QDate LastMovementDate() const { return m_lastDate; }
    QString Hint() const;
    // The hint above the fields; the group shows only with a text.
    void SetHint(const QString& hint);

    bool Validate() override;
    // The move on the server and the trees after it.
    void Transfer();
    void btnOkClick();

    TLayoutItem* lcgHint = nullptr;
    TLayoutItem* lciTransferReason = nullptr;
    TLayoutItem* lciActionDate = nullptr;
    TLayoutItem* lciClass = nullptr;
    TLayoutItem* lciOrderNumber = nullptr;
    TLayoutItem* lciOrderDate = nullptr;
    QPlainTextEdit* mmHint = nullptr;
    TRecordListField* cbTransferReason = nullptr;
    NullableDateEdit* edActionDate = nullptr;
    TRecordListField* cbClass = nullptr;
    QLineEdit* edOrderNumber = nullptr;
    NullableDateEdit* edOrderDate = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHint();
    void reasonClosed(bool chosen);
    void classInitPopup();

    bool m_first;
    bool m_return;
    QDate m_lastDate;
};

} // namespace velmor
