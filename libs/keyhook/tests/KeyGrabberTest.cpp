/*
 * Runs the grabber against a private X server and uses a second client's grab attempts to see
 * which combinations are taken. The tests cover holding and releasing the grabs, refusal of all of
 * them, and a display that cannot be opened.
 */
#include "XFixtures.h"
#include "libs/keyhook/KeyGrabber.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

using keshal::KeyGrabber;


TEST(KeyGrabber, HoldsTheFilteredCombinationsUntilStopped)
{
    ScratchXServer server;
    SKIP_WITHOUT_XVFB(server);
    OtherClient other(server.name());
    ASSERT_TRUE(other.connected());

    KeyGrabber grabber;
    ASSERT_EQ(grabber.start(server.name()), KeyGrabber::Result::Grabbed);

    // Xvfb's default map: Alt on Mod1, NumLock on Mod2.
    EXPECT_FALSE(other.canGrab(XK_Tab, Mod1Mask));
    EXPECT_FALSE(other.canGrab(XK_Tab, Mod1Mask | ShiftMask | Mod2Mask));
    EXPECT_FALSE(other.canGrab(XK_Escape, ControlMask));
    EXPECT_FALSE(other.canGrab(XK_Escape, Mod1Mask | LockMask));
    EXPECT_FALSE(other.canGrab(XK_Super_L, 0));
    EXPECT_FALSE(other.canGrab(XK_Super_R, ControlMask | Mod1Mask));

    // These fail if the grabs reach wider than the filter, for instance if a key were grabbed with
    // AnyModifier.
    EXPECT_TRUE(other.canGrab(XK_Tab, 0));
    EXPECT_TRUE(other.canGrab(XK_Escape, 0));
    EXPECT_TRUE(other.canGrab(XK_F4, Mod1Mask));
    EXPECT_TRUE(other.canGrab(XK_Delete, ControlMask | Mod1Mask));

    grabber.stop();
    EXPECT_FALSE(grabber.active());
    EXPECT_TRUE(other.canGrab(XK_Tab, Mod1Mask));
    EXPECT_TRUE(other.canGrab(XK_Super_L, 0));
}

TEST(KeyGrabber, RefusedWhenAnotherClientHoldsEveryKey)
{
    ScratchXServer server;
    SKIP_WITHOUT_XVFB(server);
    OtherClient other(server.name());
    ASSERT_TRUE(other.connected());
    // A grab of AnyKey with AnyModifier conflicts with each single grab requested later, so
    // refusals equal requests and start() gives up.
    ASSERT_TRUE(other.grab(AnyKey, AnyModifier));

    KeyGrabber grabber;
    EXPECT_EQ(grabber.start(server.name()), KeyGrabber::Result::Refused);
    EXPECT_FALSE(grabber.active());
}

TEST(KeyGrabber, NoDisplay)
{
    KeyGrabber grabber;
    EXPECT_EQ(grabber.start("unix:/nonexistent-kestrova-display"), KeyGrabber::Result::NoDisplay);
    EXPECT_FALSE(grabber.active());
}
