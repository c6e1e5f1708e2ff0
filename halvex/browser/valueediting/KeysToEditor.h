#pragma once

// Keys typed on a cell whose value is edited in a window of its own.

#include "platform/os/HeldKeys.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class QKeyEvent;
class QTimer;
class QWidget;

namespace velmor {

// The first key typed on such a cell opens the editor; that key and every
// key typed after it, until a field of the editor has the focus, go to that
// field in the order typed, once the field has taken the focus (and with it
// whatever it selects on coming in). The editor opens from the event loop,
// so that a run of keys typed faster than it opens opens it once; a key
// meant for it never reaches the cell or a window the editor blocks. If the
// editor closes without a field taking the focus, the keys are dropped.
// Keys that the window system sends to the blocked cell's window while the
// editor waits for the focus are held too, and follow in order; text an
// input method commits on the way counts as typed.
class TKeysToEditor : public QObject
{
public:
    explicit TKeysToEditor(QWidget* cells);
    ~TKeysToEditor() override;

    // The key typed on the cell, and how the cell's editor is run (modally:
    // it returns once the editor is closed). While an editor is on its way,
    // a further key joins the keys already typed.
    void Start(const QKeyEvent& key, std::function<void()> open);
    bool Pending() const { return m_pending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key
    {
        int code;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    void add(const QKeyEvent& key);
    void openEditor();
    QWidget* editorField() const;
    void deliverWhenReady();
    void finish();

    QPointer<QWidget> m_cells;
    QVector<Key> m_keys;
    std::function<void()> m_open;
    QTimer* m_poll = nullptr;
    bool m_pending = false;
    os::HeldKeys m_heldKeys;
};

} // namespace velmor
