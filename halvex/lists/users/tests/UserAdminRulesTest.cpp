// The account dialogs' decisions without a window: the colour of an
// application row for a role, which fields stop a save and in what order,
// and the password that goes out.

#include "halvex/lists/users/UserAdminRules.h"
#include "halvex/base/VelmorVariants.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Goes through pairs of role and application and compares the row's colour with the one for
// recommended or plain applications.
TEST(UserAdminRules, ARoleRecommendsItsApplications)
{
    struct Case
    {
        QVariant role, level;
        bool recommended;
    };
    // A recommendation depends on the pair, not on the application alone: 46 is recommended for
    // role 9 but not for role 7, and 50 the other way round. Role 5 accepts even level 999, and a
    // null on either side gives the plain colour.
    const Case cases[] = {
        {9, 46, true},        {9, 50, false},       {5, 15, true},  {5, 999, true},  {1, 46, true},
        {6, 90, true},        {7, 50, true},        {7, 46, false}, {8, 46, true},   {8, 15, false},
        {10, 57, true},       {10, 23, false},      {11, 90, true}, {11, 46, false}, {12, 46, false},
        {VarNull(), 46, false}, {9, VarNull(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarKeyText(c.role).toStdString() + " / " + VarKeyText(c.level).toStdString());
        EXPECT_EQ(GetAppColor(c.role, c.level), c.recommended ? RecommendedAppColor() : PlainAppColor());
    }
    EXPECT_EQ(RecommendedAppColor(), QColor(211, 255, 204));
    EXPECT_EQ(PlainAppColor(), QColor(255, 255, 240));
}

TEST(UserAdminRules, EveryFailingFieldIsNamedInCheckingOrder)
{
    using F = TAccountField;
    // A default input counts its login as free and does not ask for names, so the empty login is
    // what fails here.
    TAccountInput empty;
    EXPECT_EQ(FailingAccountFields(empty), (QList<F>{F::Login, F::Password, F::Role}));
    empty.withNames = true;
    // The three names are checked between the password and the role, and this order is part of
    // what is tested.
    EXPECT_EQ(FailingAccountFields(empty),
              (QList<F>{F::Login, F::Password, F::LastName, F::FirstName, F::MiddleName, F::Role}));

    TAccountInput full;
    full.login = QStringLiteral("ivanova");
    full.password = QStringLiteral("123456");
    full.role = QStringLiteral("Учитель");
    EXPECT_TRUE(FailingAccountFields(full).isEmpty());
    // A login that is filled in still fails when it is known to be taken.
    full.loginFree = false;
    EXPECT_EQ(FailingAccountFields(full), QList<F>{F::Login});
    full.loginFree = true;
    // Five characters are too short while the six of "123456" passed. "Пароль" below passes too,
    // so letters are counted and not bytes.
    full.password = QStringLiteral("12345");
    EXPECT_EQ(FailingAccountFields(full), QList<F>{F::Password});
    full.password = QStringLiteral("Пароль");
    full.withNames = true;
    full.lastName = QStringLiteral("Петров");
    full.firstName = QStringLiteral("Сергей");
    EXPECT_EQ(FailingAccountFields(full), QList<F>{F::MiddleName});
}

TEST(UserAdminRules, OnlyAChangedPasswordGoesOutAsItsDigest)
{
    const QString stored = QStringLiteral("e10adc3949ba59abbe56e057f20f883e");
    // The dialog shows the stored digest in the password field, so text equal to it means no
    // change and an empty string is sent.
    EXPECT_EQ(PasswordToSend(stored, stored), QString());
    EXPECT_EQ(PasswordToSend(QStringLiteral("Пароль"), stored), QStringLiteral("085a3db4990ed360a7673bff8a92e940"));
    // A new account has no stored digest: whatever is typed is sent.
    EXPECT_EQ(PasswordToSend(QStringLiteral("Пароль"), VarNull()), QStringLiteral("085a3db4990ed360a7673bff8a92e940"));
}

} // namespace
