#include "testing/client/PlacedForm.h"

#include "testing/db/Global.h"

#include "testing/client/tests/ScratchRegistry.h"

#include <QGuiApplication>
#include <QScreen>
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

// A placement stored on a larger screen and a window larger than the screen
// both end up whole on it, frame included.
TEST_F(PlacedFormTest, KeptOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(area.width(), 1000);
    struct Case
    {
        const char* name;
        QRect stored;
    };
    const Case cases[] = {
        {"off the right and bottom", QRect(area.right() - 50, area.bottom() - 20, 300, 200)},
        {"off the left and top", QRect(area.left() - 400, area.top() - 300, 300, 200)},
        {"larger than the screen", QRect(900, 700, 1000, 1200)},
    };
    const QString key = QStringLiteral("FitForm\\Placement");
    const auto store = [&](const QRect& r) {
        WriteRegInt(key, QStringLiteral("Left"), r.x());
        WriteRegInt(key, QStringLiteral("Top"), r.y());
        WriteRegInt(key, QStringLiteral("Width"), r.width());
        WriteRegInt(key, QStringLiteral("Height"), r.height());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        TPlacedForm form(QStringLiteral("FitForm"));
        form.show();
        EXPECT_TRUE(area.contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y()
                                                         << " " << form.frameGeometry().width() << "x"
                                                         << form.frameGeometry().height();
        if (c.stored.width() <= area.width() && c.stored.height() <= area.height()) {
            EXPECT_EQ(form.size(), c.stored.size());
        }
        form.reject();
    }
    // A placement on the screen comes back as it was stored, and what is
    // stored is the same rectangle again: nothing creeps from start to start.
    const QRect inside(area.left() + 40, area.top() + 60, 300, 200);
    store(inside);
    for (int start = 0; start < 2; ++start) {
        TPlacedForm form(QStringLiteral("FitForm"));
        form.show();
        EXPECT_EQ(form.geometry(), inside);
        form.reject();
        EXPECT_EQ(QRect(ReadRegInt(key, QStringLiteral("Left"), 0), ReadRegInt(key, QStringLiteral("Top"), 0),
                        ReadRegInt(key, QStringLiteral("Width"), 0), ReadRegInt(key, QStringLiteral("Height"), 0)),
                  inside);
    }

    QWidget big;
    big.resize(area.width() + 200, area.height() + 120);
    CentreOnScreen(&big);
    EXPECT_TRUE(area.contains(QRect(big.pos(), big.size())));
}

// A form fitted onto a screen smaller than its placement (or its designed
// size) keeps the placement it stands for: on a larger screen it opens as the
// user left it there. What the user changes on the small screen is stored.
TEST_F(PlacedFormTest, ASizeFittedToASmallScreenIsNotStoredAsTheUsersChoice)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString key = QStringLiteral("BigForm\\Placement");
    const auto stored = [&] {
        return QRect(ReadRegInt(key, QStringLiteral("Left"), -1), ReadRegInt(key, QStringLiteral("Top"), -1),
                     ReadRegInt(key, QStringLiteral("Width"), -1), ReadRegInt(key, QStringLiteral("Height"), -1));
    };
    // Never stored: made for more than the screen, centred, fitted.
    {
        TPlacedForm form(QStringLiteral("BigForm"));
        form.resize(area.width() + 300, area.height() + 200);
        CentreOnScreen(&form);
        form.show();
        EXPECT_TRUE(area.contains(form.frameGeometry()));
        form.reject();
    }
    EXPECT_EQ(stored(), QRect(-1, -1, -1, -1)) << "nothing is the user's choice yet";

    // Stored on a larger screen.
    const QRect large(150, 120, area.width() + 200, area.height() + 100);
    WriteRegInt(key, QStringLiteral("Left"), large.x());
    WriteRegInt(key, QStringLiteral("Top"), large.y());
    WriteRegInt(key, QStringLiteral("Width"), large.width());
    WriteRegInt(key, QStringLiteral("Height"), large.height());
    for (int start = 0; start < 2; ++start) {
        TPlacedForm form(QStringLiteral("BigForm"));
        form.show();
        EXPECT_TRUE(area.contains(form.frameGeometry()));
        form.reject();
        EXPECT_EQ(stored(), large);
    }
    // Resized and moved on the small screen: both are the user's.
    {
        TPlacedForm form(QStringLiteral("BigForm"));
        form.show();
        form.resize(form.width() - 100, form.height() - 50);
        form.move(form.x() + 40, form.y() + 30);
        const QRect chosen = form.geometry();
        form.reject();
        EXPECT_EQ(stored(), chosen);
    }
}

// A form with no place of its own yet opens centred on the window it
// belongs to, or on the screen when it belongs to none: never at 0,0.
TEST_F(PlacedFormTest, WithoutAStoredPlaceItOpensCentred)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 30, area.top() + 20, 500, 400);
    owner.show();
    TPlacedForm form(QStringLiteral("OwnedForm"), &owner);
    form.resize(200, 100);
    form.show();
    EXPECT_LE((form.geometry().center() - owner.geometry().center()).manhattanLength(), 1);
    TPlacedForm alone(QStringLiteral("AloneForm"));
    alone.resize(200, 100);
    alone.show();
    EXPECT_LE((alone.geometry().center() - area.center()).manhattanLength(), 1);
}

} // namespace
