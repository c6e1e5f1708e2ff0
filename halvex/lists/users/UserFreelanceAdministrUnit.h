#pragma once

// "Администрирование пользователя" of a non-staff user: the account dialog
// with the person's names and a deleted mark, filled from a row of the
// non-staff list.

#include "UserAccountForm.h"

#include <memory>

namespace velmor {

class TUserFreelanceAdministrForm : public TUserAccountForm
{
    Q_OBJECT

public:
    // The row of the list's rows to edit; -1 for a new user.
    static std::unique_ptr<TUserFreelanceAdministrForm> CreateForUser(QWidget* owner, int row, TChildDM& dm,
                                                                      const TAssociativeArrayList& rows);
    TUserFreelanceAdministrForm(QWidget* owner, int row, TChildDM& dm, const TAssociativeArrayList& rows);
    ~TUserFreelanceAdministrForm() override;

protected:
    QVariant storeAccount(fb::Transaction& tr, const QString& password) override;
};

} // namespace velmor
