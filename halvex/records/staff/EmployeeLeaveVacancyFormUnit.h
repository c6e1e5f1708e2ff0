#pragma once

// "Уволить с должности": releases the current employee from one post with
// the date, the order and the reason and basis of the release, through
// TESSERAN_EMPLOYEE_VACANCY_LEAVE. Opened by the custom button for the
// current employee (the post chosen in the dialog) or by the posts window
// for a post already chosen there.

#include "EmployeeLeaveOrder.h"

namespace velmor {

class TEmployeeLeaveVacancyForm : public TEmployeeLeaveOrderForm
{
    Q_OBJECT

public:
    // The post assignment released.
    static constexpr int kVacancy = kOwnRecord;

    // CreateWithDM: the post is chosen in the dialog.
    TEmployeeLeaveVacancyForm(QWidget* owner, TChildDM& dm);
    ~TEmployeeLeaveVacancyForm() override;
    // For a post assignment chosen elsewhere: no chooser, the post named in
    // the caption.
    static std::unique_ptr<TEmployeeLeaveVacancyForm> CreateForPost(QWidget* owner, TChildDM& dm,
                                                                    const QVariant& movementId,
                                                                    const QString& postCaption);

    bool Validate() override;
    // Refuses (os::Exception naming both dates) a release dated before the
    // post assignment began, then releases the post.
    void ReleasePost();
    void btnOKClick();

    bool IsPostFixed() const { return m_postFixed; }

    TLayoutItem* lciEmployeeVacancies = nullptr;
    TRecordListField* cbEmployeeVacancies = nullptr;

private:
    void CheckLeaveAfterStart(const QVariant& movementId);
    void cbEmployeeVacanciesPropertiesInitPopup();
    void cbEmployeeVacanciesPropertiesCloseUp();

    bool m_postFixed = false;
    QVariant m_movementId;
};

} // namespace velmor
