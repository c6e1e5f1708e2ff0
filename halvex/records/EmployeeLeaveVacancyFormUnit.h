#pragma once

// "Уволить с должности": releases the current employee from one post with
// the date, the order and the reason and basis of the release, through
// TESSERAN_EMPLOYEE_VACANCY_LEAVE. Opened by the custom button for the
// current employee (the post chosen in the dialog) or by the posts window
// for a post already chosen there.

#include "RecordDialog.h"

namespace velmor {

class NullableDateEdit;
class TRecordListField;

class TEmployeeLeaveVacancyForm : public TRecordDialog
{
    Q_OBJECT

public:
    // The records' order.
    enum
    {
        kLeaveDate,
        kOrderNumber,
        kOrderDate,
        kVacancy,
        kReason,
        kBasis
    };

    // CreateWithDM: the post is chosen in the dialog.
    TEmployeeLeaveVacancyForm(QWidget* owner, TChildDM& dm);
    ~TEmployeeLeaveVacancyForm() override;
    // For a post assignment chosen elsewhere: no chooser, the post named in
    // the caption.
    static std::unique_ptr<TEmployeeLeaveVacancyForm> CreateForPost(QWidget* owner, TChildDM& dm,
                                                                    const QVariant& movementId,
                                                                    const QString& postCaption);

    bool Validate() override;
    void ReleasePost();
    void btnOKClick();

    bool IsPostFixed() const { return m_postFixed; }

    TLayoutItem* lciEmployeeVacancies = nullptr;
    TLayoutItem* lciLeaveDate = nullptr;
    TLayoutItem* lciLeaveOrderNumber = nullptr;
    TLayoutItem* lciLeaveOrderDate = nullptr;
    TLayoutItem* lciLeaveReason = nullptr;
    TLayoutItem* lciLeaveBasement = nullptr;
    TRecordListField* cbEmployeeVacancies = nullptr;
    NullableDateEdit* edLeaveDate = nullptr;
    QLineEdit* edLeaveOrderNumber = nullptr;
    NullableDateEdit* edLeaveOrderDate = nullptr;
    TRecordListField* cbLeaveReason = nullptr;
    TRecordListField* cbLeaveBasement = nullptr;

private:
    void cbEmployeeVacanciesPropertiesInitPopup();
    void cbEmployeeVacanciesPropertiesCloseUp();

    bool m_postFixed = false;
    QVariant m_movementId;
};

} // namespace velmor
