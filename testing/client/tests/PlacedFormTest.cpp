#include "PlacedForm.h"

#include "Global.h"

#include "ScratchRegistry.h"

#include <gtest/gtest.h>

namespace {

class PlacedFormTest : public ::testing::Test
{
protected:
    PlacedFormTest()
    {
        ProgCode = QStringLiteral("JX");
        ProgID = QStringLiteral("Tarnel");
    }

    ScratchRegistry registry;
};

TEST_F(PlacedFormTest, SizeAndStateComeBackNextTime)
{
    {
        TPlacedForm form(QStringLiteral("ProbeForm"));
        form.resize(420, 310);
        form.show();
        form.reject();
    }
    EXPECT_EQ(ReadRegInt(QStringLiteral("ProbeForm\\Placement"), QStringLiteral("Width"), 0), 420);
    {
        TPlacedForm form(QStringLiteral("ProbeForm"));
        form.setMinimumSize(450, 100);
        form.show();
        // Never smaller than the form allows.
        EXPECT_EQ(form.size(), QSize(450, 310));
        form.showMaximized();
        form.accept();
    }
    TPlacedForm again(QStringLiteral("ProbeForm"));
    again.show();
    EXPECT_TRUE(again.isMaximized());
    // Another form's placement is its own.
    TPlacedForm other(QStringLiteral("OtherForm"));
    other.resize(200, 150);
    other.show();
    EXPECT_EQ(other.size(), QSize(200, 150));
    EXPECT_FALSE(other.isMaximized());
}

} // namespace
