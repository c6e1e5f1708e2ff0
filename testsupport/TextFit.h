#pragma once

#include "platform/os/TitleFit.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QWidget;

// Looks at a shown window the way a reader does: every visible label, button,
// group title, column header, combo entry and the window's caption must show
// its text whole at the window's present size, and every line edit must be
// wide enough for what is typed into it. Measured with each widget's own font
// and style, so a finding holds on the platform the test runs on.
//
//   const QStringList cut = textfit::findCutTexts(&window);
//   EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
namespace textfit {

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
};

// The texts shown cut in top and its children, one readable line each
// ("QLabel 'lName' text '…' needs 230 px, has 180"); empty when all fit.
QStringList findCutTexts(QWidget* top, const Options& options = {});

// A widget's dynamic property of this name (an int) sets the characters its
// line edit should hold, where the test cannot name it.
inline constexpr const char* kExpectedCharsProperty = "textFitChars";

} // namespace textfit
