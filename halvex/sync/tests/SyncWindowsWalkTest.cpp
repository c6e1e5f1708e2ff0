// Halvex's window and its password window fit the screen they open on and
// show their texts whole, with the desktop font at 9 and at 11 points. Run
// on a 1024x768 and an 800x600 screen ("<screen>:HalvexWindowsWalk.…").
#include "halvex/sync/MainUnt.h"
#include "halvex/sync/PwdUnit.h"
#include "testsupport/TextFit.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

TEST(HalvexWindowsWalk, BothWindowsFitTheScreenAndShowTheirTextsWhole)
{
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        const textfit::DesktopFont font(points);
        TMainForm main;
        TPwdForm password;
        for (QWidget* window : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&password)}) {
            SCOPED_TRACE(window->metaObject()->className());
            window->show();
            QCoreApplication::processEvents();
            const QStringList cut = textfit::walkWindow(window);
            EXPECT_TRUE(textfit::whole(cut));
            window->hide();
        }
    }
}
