#pragma once

// "Администрирование пользователя": the login account of the employee that
// is the object window's current object.

#include "UserAccountForm.h"

#include <memory>

namespace velmor {

class TUserAdministrationForm : public TUserAccountForm
{
    Q_OBJECT

public:
    static std::unique_ptr<TUserAdministrationForm> CreateWithDM(QWidget* owner, TChildDM& dm);
    // Reads the employee's account and the applications.
    TUserAdministrationForm(QWidget* owner, TChildDM& dm);
    ~TUserAdministrationForm() override;

    void btnDeleteClick();

protected:
    QVariant storeAccount(fb::Transaction& tr, const QString& password) override;
};

} // namespace velmor
