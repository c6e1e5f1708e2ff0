#include "FirstField.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace os {

namespace {

// The field a focusable widget belongs to (an editable list box's line is
// its box's), or none when it takes no input.
QWidget* fieldOf(QWidget* w)
{
    if (auto* box = qobject_cast<QComboBox*>(w->parentWidget()))
        return box;
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isReadOnly() ? nullptr : w;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->isReadOnly() ? nullptr : w;
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return text->isReadOnly() ? nullptr : w;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->isReadOnly() ? nullptr : w;
    return qobject_cast<QComboBox*>(w);
}

} // namespace

QWidget* firstField(QWidget& window)
{
    QWidget* choice = nullptr;
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        if (w->window() != &window || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
            !w->isVisibleTo(&window))
            continue;
        if (QWidget* field = fieldOf(w))
            return field;
        // A read-only line is a choice made from its popup by the keys.
        if (auto* line = qobject_cast<QLineEdit*>(w); line && !choice)
            choice = line;
    }
    return choice;
}

bool focusFirstField(QWidget& window)
{
    if (QWidget* focused = window.focusWidget(); focused && focused->window() == &window && fieldOf(focused))
        return true;
    QWidget* field = firstField(window);
    if (!field)
        return false;
    field->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace os
