#pragma once

// The guard of users' texts in tests: what a message box, a status bar, a
// progress or wait window and a log view show their user is read as it is
// shown, and a text that is not in the user's words fails the running test.

#include <QString>

class QWidget;

namespace testsupport {

// Fails the running test when a text shown to the user (a message box's
// main text, not its details; a status bar's, a wait or progress window's
// text; a log's line) is not in the user's words, wherever it stands: the
// engine's own text (a trace line, an engine's message, the label «Сообщение
// сервера:»), the name of a C++ exception, or what foreignTextIn finds. That
// goes only to the details. Every recorder of the tests' message boxes calls
// it, so each test that shows a box checks that its user reads words, not a
// trace. `where` names the place in the failure.
void expectUsersText(const QString& text, const char* where = "a message box");

// The first piece of text that a Russian text for users never holds in its
// main part, or an empty text. The words are judged, not the marks around
// them:
// - an engine's or the system's token (SQLCODE, SQLSTATE, gds, isc_…, an
//   errno name, a hex address, a C++ name with "::");
// - a run of two or more English words one after another, in any letter
//   case and in quotes too («Permission denied», "Input/output error",
//   PERMISSION DENIED, OUT OF MEMORY), unless every word of it is a name
//   (written with a capital, none of them a common English word: «John
//   Smith», MS Excel);
// - a common English word of the system's messages standing alone
//   («Success», Error, Failed).
// Allowed: single Latin words (Firebird, Excel, Enter, F10, «soffice»),
// names in capitals (VALS, SQL), paths (from "/", "\", "~" or a drive, or
// with an extension) and file names, links, e-mail addresses, keys (Ctrl+V)
// and the programs named in two words (Microsoft Excel, LibreOffice Calc);
// a slash between two words («Input/output») is no path.
QString foreignTextIn(const QString& mainText);

// From now on every message box the process shows on the screen (a
// QMessageBox or the framework's box), modal or not, has its text checked
// by expectUsersText, and so do the texts of status bars (their messages and
// labels), of wait and progress windows and progress bars as they are
// painted, and each line a log view (a read-only QPlainTextEdit) gets. The
// tests' main() calls it once the application object is up.
void watchMessageBoxes();
// True for a window that watchMessageBoxes() checks as a message box.
bool isMessageBox(const QWidget* window);

} // namespace testsupport
