#pragma once

// The keyboard's way into the menus of every window: each item of a menu
// and each title of a menu bar has an access letter (Alt+letter on a bar,
// the letter in an open menu), and F10 opens the bar of the window the
// user works in; so does Alt pressed and let go alone in a document window
// with a bar of its own. A tool button reached by Tab is pressed by Enter.

#include <QList>
#include <QString>

class QAction;
class QEvent;
class QMenuBar;
class QObject;
class QWidget;

namespace os {

// The caption as it is shown: its access letter's mark gone, "&&" one "&".
QString plainCaption(const QString& caption);
// A text from data made a caption: an "&" in it is shown as written.
QString literalCaption(const QString& text);
// The caption's access letter, in upper case; null when it has none.
QChar accessLetter(const QString& caption);

// Gives each shown item of the list that has no access letter one: the
// first letter of one of its words that no other item has, else any letter
// of it no other has; an item whose letters are all taken goes without.
// Letters in `taken` count as had. An item that has one keeps it.
void giveAccessKeys(const QList<QAction*>& items, const QString& taken = {});

// The letters a bar's Alt+letter must not take: those of the other bars
// that answer the keys at the same time, the bars of the window itself
// (a main window's) and those in the same window of a multiple document
// area. The bars of other document windows are never active with it.
QString lettersBeside(const QMenuBar& bar);

// The bar F10 opens from the widget: the bar of the document window it
// sits in, else its window's own; none when there is none.
QMenuBar* menuBarFor(QWidget* widget);

// What os::Application does with every event before it is delivered: a
// menu about to show and a bar whose titles change get their access
// letters; F10 opens the bar of the window that has the focus, on its
// first item, and Alt alone that of the document window that has it (the
// main window's bar never takes that Alt). True when the event was used up.
bool handleMenuKeys(QObject* receiver, QEvent* event);

// Enter on a button that has the focus presses it, as Space does: a tool
// button, instead of the dialog's default button behind it, and a push
// button of a window that is no dialog (a dialog's takes Enter by itself).
// Also done by os::Application. True when the event was used up.
bool handleButtonKeys(QObject* receiver, QEvent* event);

// Enter that nothing in a window took (a field's Return, a list that makes
// nothing of it) presses the button the window draws as its default, as a
// dialog does: a main window's too. Done by os::Application once the key has
// gone its way; true when a button was pressed.
bool pressDefaultButton(QObject* receiver, QEvent* event);

} // namespace os
