#pragma once

#include "platform/os/TitleFit.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

// Looks at a shown window the way a reader does: every visible label, button,
// group title, tab caption, column header, combo entry, list or tree cell
// and the window's caption must show its text whole at the window's present
// size, and no tab drawn over another; buttons, fields and lists must be as
// high as their font needs, and every line edit wide enough for what is typed
// into it. Measured with each widget's own font and style, so a finding holds
// on the platform the test runs on.
//
//   EXPECT_TRUE(textfit::showsWhole(&window));
namespace textfit {

// A text longer than the whole screen is wide is not counted as cut when its
// widget's tip shows it whole: there is no room anywhere else for it. A
// field's value counts so when even a row of its own in a window as wide as
// the screen would cut it; cut or not, a value shows its beginning.
struct Options
{
    // Known exceptions: an object name or a text (exactly as shown, or the
    // window's title) mapped to the reason it may be cut.
    QHash<QString, QString> exceptions;
    // What a line edit should hold when nothing else is said: this many
    // average characters of its font.
    int lineEditChars = 10;
    // Per line edit (by object name), the characters it should hold.
    QHash<QString, int> lineEditCharsByName;
    // The part of a title bar a window manager keeps for its icon and
    // buttons, and its margins: what is left is for the caption.
    int titleBarAllowance = os::TitleBarExtras;
    bool checkTitle = true;
    // Opens every combo box's popup to measure its entries.
    bool openPopups = true;
    // Looks at every row of the lists and tables, and of a tree at every
    // level that is open: each cell's text whole within its column.
    bool checkCells = true;
    // Buttons, fields and lists at least as high as their font needs (a
    // list: its first row).
    bool checkHeights = true;
    // Widgets of these classes (as their meta-object names them) are left to
    // their own tests: fields that size themselves to what is typed.
    QStringList skippedClasses;
};

// The texts shown cut in top and its children, one readable line each
// ("QLabel 'lName' text '…' needs 230 px, has 180"); empty when all fit.
QStringList findCutTexts(QWidget* top, const Options& options = {});

// For EXPECT_TRUE: nothing is cut, else the cut texts as its message, a line
// each; showsWhole looks at the window (findCutTexts), whole at what a look
// found.
::testing::AssertionResult whole(const QStringList& cut);
::testing::AssertionResult showsWhole(QWidget* top, const Options& options = {});

// What keeps a shown window from fitting the screen it is on, one line each:
// its frame past the screen's free area, a button out of sight within it.
// Empty when the window and all its buttons can be seen.
QStringList findOffScreen(QWidget* window);

// One line of a walk's table on the output: the screen, the font, the
// window's class, caption and size, and whether it was whole.
void printWalkLine(const QWidget* window, bool whole);

// A walk's look at a shown window: findCutTexts and findOffScreen, and the
// window's line of the table.
QStringList walkWindow(QWidget* window, const Options& options = {});

// The desktop's font at a size while it lives, as a user's desktop sets it:
// every window opened meanwhile takes it.
class DesktopFont
{
public:
    explicit DesktopFont(int points);
    ~DesktopFont();
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont m_before;
};

// The desktop font sizes every window is looked at in.
inline constexpr int kDesktopFontPoints[] = {9, 11};

// "1024x768": the size of the screen windows open on.
QString screenName();

// A widget's dynamic property of this name (an int) sets the characters its
// line edit should hold, where the test cannot name it.
inline constexpr const char* kExpectedCharsProperty = "textFitChars";

} // namespace textfit
