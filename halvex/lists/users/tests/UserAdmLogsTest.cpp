// The users' information window offscreen on the school fixture: one user
// connected now, the connection log over a period, the accounts of a role.

#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/lists/users/EmptyTextGrid.h"
#include "halvex/lists/users/UserAdmLogsUnit.h"

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>

using namespace velmor;

namespace {

struct LogsOnFixture : ::testing::Test
{
    browsertest::HostOnFixture f;
    QTemporaryDir iniDir;

    LogsOnFixture() { SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini"))); }
    ~LogsOnFixture() override { SetGeometryFileName({}); }

    testsupport::FixtureCall lastLogCall() const { return f.school.calls(QStringLiteral("USERADM_LOG_LIST")).last(); }
};

TEST_F(LogsOnFixture, ThePeriodRunsFromYesterdaysMidnightToTodaysLastSecond)
{
    TUserAdmLogsForm form(nullptr, QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    EXPECT_EQ(form.GetPeriodStart(), QStringLiteral("01.03.2026 00:00:00"));
    EXPECT_EQ(form.GetPeriodEnd(), QStringLiteral("02.03.2026 23:59:59"));
    ASSERT_EQ(form.grConnected->rowCount(), 1);
    EXPECT_EQ(form.grConnected->item(0, 2)->text(), QStringLiteral("ivanova"));
    EXPECT_EQ(form.grConnected->item(0, 3)->text(), QStringLiteral("КАБИНЕТ-12"));
    // The log of the period is read as the window opens.
    EXPECT_EQ(f.school.calls(QStringLiteral("USERADM_LOG_LIST")).size(), 1);
    EXPECT_EQ(form.grLog->rowCount(), 2);

    // A new end time reads the log again up to it.
    form.ETimeEdit->setTime(QTime(8, 0));
    EXPECT_EQ(lastLogCall().arg(QStringLiteral("DATA_END")).toString(), QStringLiteral("02.03.2026 08:00:00"));
    EXPECT_EQ(form.grLog->rowCount(), 1);

    // An emptied date leaves its end open.
    form.SDateEdit->setText(QString());
    form.SDateEditPropertiesEditValueChanged();
    const auto call = lastLogCall();
    EXPECT_EQ(call.arg(QStringLiteral("DATA_START")).toString(), QString());
    EXPECT_FALSE(call.arg(QStringLiteral("DATA_START")).isNull());
    EXPECT_EQ(form.grLog->rowCount(), 2);
}

TEST_F(LogsOnFixture, ARoleWithoutAccountsShowsNoData)
{
    TUserAdmLogsForm form(nullptr, QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
    const auto choose = [&](int role) {
        form.cbUserType->DropDown();
        form.Popup()->ChooseNode(form.Popup()->NodeOfKey(role));
    };
    choose(9);
    ASSERT_EQ(form.grRoles->rowCount(), 1);
    EXPECT_EQ(form.grRoles->item(0, 1)->text(), QStringLiteral("ivanova"));
    EXPECT_EQ(form.grRoles->item(0, 2)->text(), QStringLiteral("Активен"));
    choose(11);
    EXPECT_EQ(form.grRoles->rowCount(), 0);
    EXPECT_EQ(form.grRoles->EmptyText(), QStringLiteral("Нет данных"));
}

} // namespace
