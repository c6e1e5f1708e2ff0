/*
 * Puts access letters into the captions of menus and menu bars, and turns Alt, F10 and Enter into
 * opened bars and pressed buttons. handleMenuKeys and handleButtonKeys run before an event is
 * delivered, and true from them ends its delivery; pressDefaultButton must run after it, since it
 * reads whether the event was accepted. A bar shown or changed goes through lettersBeside to
 * giveAccessKeys, which rewrites its captions. Two flags keep state between events: one stops that
 * rewriting from starting itself again, the other remembers an Alt pressed alone until its
 * release.
 */
#include "AccessKeys.h"

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

namespace os {

namespace {

// Where the caption's access letter stands (after its "&"), or -1.
int markAt(const QString& caption)
{
    // Stopping one short of the end means a trailing "&" marks nothing. A doubled "&" is stepped
    // over as a pair, so "A&&B&C" gives 5, the place of the C.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

bool shownItem(const QAction* a)
{
    return a && a->isVisible() && !a->isSeparator() && !a->text().isEmpty();
}

QMdiSubWindow* subWindowOf(const QWidget* widget)
{
    // The walk ends at the first ancestor that is a window, so a field in a dialog does not count
    // as part of the document window that owns the dialog.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

QString lettersOf(const QList<QAction*>& items, const QAction* except = nullptr)
{
    QString letters;
    for (const QAction* a : items)
        if (a != except && shownItem(a))
            if (const QChar c = accessLetter(a->text()); !c.isNull())
                letters += c;
    return letters;
}

// Set while the letters are given: each new caption comes back as a change
// of the bar that shows it.
bool g_giving = false;

} // namespace

// Drops each "&" that has a character after it and copies that character unseen, which is how "&&"
// leaves one "&"; a trailing "&" stays.
QString plainCaption(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        out += caption.at(i);
    }
    return out;
}

// plainCaption undoes this: "R&D" becomes "R&&D" and is shown as "R&D" again.
QString literalCaption(const QString& text)
{
    QString out = text;
    return out.replace(u'&', QStringLiteral("&&"));
}

QChar accessLetter(const QString& caption)
{
    const int at = markAt(caption);
    return at < 0 ? QChar() : caption.at(at).toUpper();
}

void giveAccessKeys(const QList<QAction*>& items, const QString& taken)
{
    if (g_giving)
        return;
    g_giving = true;
    // Letters already marked anywhere in the list are collected before any is given, so an early
    // item cannot take the letter of a later one.
    QString used = taken.toUpper() + lettersOf(items);
    for (QAction* a : items) {
        if (!shownItem(a) || markAt(a->text()) >= 0)
            continue;
        const QString text = a->text();
        // With nothing taken, "Open" becomes "&Open"; "Options" then finds its O used, has no
        // other word start, and becomes "O&ptions" in the second round.
        int pick = -1;
        // A word's first letter reads best; any free letter will do.
        for (const bool wordStart : {true, false}) {
            for (int i = 0; i < text.size() && pick < 0; ++i) {
                const QChar c = text.at(i);
                // An unmarked caption can still hold "&&", and a mark put before either of those
                // would break the pair.
                if (c == u'&' || !c.isLetterOrNumber() || used.contains(c.toUpper()))
                    continue;
                if (wordStart && i > 0 && text.at(i - 1).isLetterOrNumber())
                    continue;
                pick = i;
            }
            if (pick >= 0)
                break;
        }
        if (pick < 0)
            continue;
        used += text.at(pick).toUpper();
        a->setText(text.left(pick) + u'&' + text.mid(pick));
    }
    g_giving = false;
}

QString lettersBeside(const QMenuBar& bar)
{
    const QMdiSubWindow* own = subWindowOf(&bar);
    QString letters;
    for (const QMenuBar* other : bar.window()->findChildren<QMenuBar*>()) {
        if (other == &bar)
            continue;
        const QMdiSubWindow* theirs = subWindowOf(other);
        // A bar outside any document window answers along with every bar of the window, so its
        // letters count whichever bar is asking.
        if (!theirs || theirs == own)
            letters += lettersOf(other->actions());
    }
    return letters;
}

QMenuBar* menuBarFor(QWidget* widget)
{
    if (!widget)
        return nullptr;
    const auto shownBar = [](QMenuBar* bar) { return bar && bar->isVisible() ? bar : nullptr; };
    if (QMdiSubWindow* sub = subWindowOf(widget)) {
        // The search also reaches bars nested deeper, so each must have this very document window
        // as its nearest one.
        for (QMenuBar* bar : sub->findChildren<QMenuBar*>())
            if (subWindowOf(bar) == sub && shownBar(bar))
                return bar;
        widget = sub;
    }
    QWidget* top = widget->window();
    if (auto* main = qobject_cast<QMainWindow*>(top))
        if (QMenuBar* bar = shownBar(qobject_cast<QMenuBar*>(main->menuWidget())))
            return bar;
    // Bars inside document windows are passed over here: the widget belongs to none of them, or
    // its own has no visible bar.
    for (QMenuBar* bar : top->findChildren<QMenuBar*>())
        if (!subWindowOf(bar) && shownBar(bar))
            return bar;
    return nullptr;
}

namespace {

// Alt went down alone in a document window with its own bar, and nothing
// else came since.
bool g_altAlone = false;

bool isAltAlone(const QKeyEvent& key)
{
    // Alt's own modifier may or may not be set in its key event, so it is masked out; Shift, Ctrl
    // or another one still rules the key out.
    return key.key() == Qt::Key_Alt && (key.modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
}

// The bar of the document window the widget sits in, when it has one.
QMenuBar* documentBarFor(QWidget* widget)
{
    QMenuBar* bar = menuBarFor(widget);
    return bar && subWindowOf(bar) ? bar : nullptr;
}

// Opens the bar on its first item that can be had.
bool openBar(QMenuBar* bar)
{
    if (!bar)
        return false;
    for (QAction* a : bar->actions())
        if (shownItem(a) && a->isEnabled()) {
            bar->setActiveAction(a);
            return true;
        }
    return false;
}

} // namespace

bool handleMenuKeys(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (auto* menu = qobject_cast<QMenu*>(receiver))
            giveAccessKeys(menu->actions());
        else if (auto* bar = qobject_cast<QMenuBar*>(receiver))
            giveAccessKeys(bar->actions(), lettersBeside(*bar));
        return false;
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
        // A bar takes its letters once it stands in its window: before, it
        // cannot know the bars beside it.
        if (auto* bar = qobject_cast<QMenuBar*>(receiver); bar && bar->isVisible())
            giveAccessKeys(bar->actions(), lettersBeside(*bar));
        return false;
    case QEvent::ShortcutOverride: {
        // Alt pressed alone in a document window with a bar of its own is
        // that bar's: the bars of the main window never take it.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Each key asks for shortcuts before it is pressed, so any other key struck while Alt is
        // held clears the flag here.
        g_altAlone = false;
        if (!isAltAlone(*key) || !receiver->isWidgetType() || QApplication::activePopupWidget()
            || !documentBarFor(QApplication::focusWidget()))
            return false;
        g_altAlone = true;
        return true;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!isAltAlone(*key) && receiver->isWidgetType())
            g_altAlone = false;
        // An open popup keeps F10 for itself. Only delivery to a widget counts, because key events
        // also pass through window objects that are no widgets.
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
            || QApplication::activePopupWidget() || !receiver->isWidgetType())
            return false;
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(receiver);
        // Without a bar, or without an enabled item on it, this is false and F10 goes on to its
        // receiver.
        return openBar(menuBarFor(from));
    }
    case QEvent::KeyRelease: {
        // Alt let go with no key between opens the bar as F10 does.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!g_altAlone || key->key() != Qt::Key_Alt || !receiver->isWidgetType())
            return false;
        g_altAlone = false;
        openBar(documentBarFor(QApplication::focusWidget()));
        // The release is used up even when no item could be opened.
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::FocusOut:
        // Alt with a click, or a switch to another window while Alt is down, must not open the bar
        // on release.
        g_altAlone = false;
        return false;
    default:
        return false;
    }
}

bool handleButtonKeys(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat is left out so that Enter held down clicks once. The keypad modifier is ignored,
    // since the keypad's Enter carries it.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    auto* button = qobject_cast<QAbstractButton*>(receiver);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return false;
    // Other kinds of button, such as check boxes, are left to their usual handling.
    if (!qobject_cast<QToolButton*>(button)
        && !(qobject_cast<QPushButton*>(button) && !qobject_cast<QDialog*>(button->window())))
        return false;
    // A click can run code that deletes the button, so nothing touches it afterwards.
    button->click();
    return true;
}

bool pressDefaultButton(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || event->isAccepted() || !receiver->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    QWidget* window = static_cast<QWidget*>(receiver)->window();
    // A dialog presses its default button itself.
    if (!window || qobject_cast<QDialog*>(window))
        return false;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // findChildren also descends into child windows, so the button's own window is compared to
        // keep a dialog's default button from being pressed from its parent.
        if (button->isDefault() && button->isVisible() && button->isEnabled() && button->window() == window) {
            button->click();
            return true;
        }
    }
    return false;
}

} // namespace os
