#include "KeysToEditor.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace velmor {

TKeysToEditor::TKeysToEditor(QWidget* cells) : QObject(cells), m_cells(cells)
{
    m_poll = new QTimer(this);
    m_poll->setInterval(10);
    connect(m_poll, &QTimer::timeout, this, &TKeysToEditor::deliverWhenReady);
}

TKeysToEditor::~TKeysToEditor()
{
    if (m_pending)
        qApp->removeEventFilter(this);
}

void TKeysToEditor::add(const QKeyEvent& key)
{
    m_keys.append({key.key(), key.modifiers(), key.text()});
}

void TKeysToEditor::Start(const QKeyEvent& key, std::function<void()> open)
{
    add(key);
    if (m_pending)
        return;
    m_pending = true;
    m_open = std::move(open);
    // Every key from here on is the editor's, whichever window Qt would give
    // it to: the cell's, or the editor's before its field has the focus.
    qApp->installEventFilter(this);
    m_heldKeys.Hold();
    QTimer::singleShot(0, this, &TKeysToEditor::openEditor);
}

bool TKeysToEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pending && event->type() == QEvent::KeyPress) {
        add(*static_cast<QKeyEvent*>(event));
        return true;
    }
    if (m_pending && event->type() == QEvent::InputMethod) {
        const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
        if (!text.isEmpty())
            m_keys.append({0, Qt::NoModifier, text});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TKeysToEditor::openEditor()
{
    // The cells (and this with them) may go while the editor runs.
    const QPointer<TKeysToEditor> self(this);
    const auto done = qScopeGuard([self] {
        if (self)
            self->finish();
    });
    if (!m_cells || !m_open)
        return;
    m_poll->start();
    const std::function<void()> open = std::move(m_open);
    m_open = nullptr;
    open();
}

QWidget* TKeysToEditor::editorField() const
{
    if (!m_cells)
        return nullptr;
    QWidget* field = QApplication::activePopupWidget();
    field = field ? field->focusWidget() : QApplication::focusWidget();
    if (!field || !field->isVisible() || field->window() == m_cells->window())
        return nullptr;
    return field;
}

void TKeysToEditor::deliverWhenReady()
{
    if (!m_pending || !editorField())
        return;
    // From here keys go where Qt sends them: to the field, after these.
    m_poll->stop();
    qApp->removeEventFilter(this);
    m_pending = false;
    const QVector<Key> keys = std::exchange(m_keys, {});
    const auto sendHeld = qScopeGuard([this] {
        if (QWidget* field = editorField())
            m_heldKeys.SendTo(*field);
        else
            m_heldKeys.Drop();
    });
    for (const Key& k : keys) {
        // Each key goes where the focus is in the editor by then; a key that
        // closed it (Enter, Escape) leaves the rest nowhere to go.
        const QPointer<QWidget> target(editorField());
        if (!target)
            break;
        QKeyEvent press(QEvent::KeyPress, k.code, k.modifiers, k.text);
        QApplication::sendEvent(target, &press);
        if (!target)
            continue;
        QKeyEvent release(QEvent::KeyRelease, k.code, k.modifiers, k.text);
        QApplication::sendEvent(target, &release);
    }
}

void TKeysToEditor::finish()
{
    m_poll->stop();
    if (m_pending)
        qApp->removeEventFilter(this);
    m_pending = false;
    m_keys.clear();
    m_heldKeys.Drop();
    m_open = nullptr;
}

} // namespace velmor
