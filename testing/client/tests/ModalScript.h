#pragma once

// Drives the modal windows of a routine under test: every time a window of
// the given class is shown, the next scripted action runs on it from the
// event loop of its exec(). A show with no action left rejects the window
// and fails the test, so a routine that shows its window once too often
// cannot hang.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

template <class TForm>
class ModalScript : public QObject
{
public:
    using Action = std::function<void(TForm&)>;

    ModalScript() { qApp->installEventFilter(this); }
    ~ModalScript() override
    {
        qApp->removeEventFilter(this);
        EXPECT_TRUE(m_actions.empty()) << m_actions.size() << " scripted window actions were never used";
    }

    ModalScript& then(Action action)
    {
        m_actions.push_back(std::move(action));
        return *this;
    }
    int shows() const { return m_shows; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* form = qobject_cast<TForm*>(watched)) {
                ++m_shows;
                QPointer<TForm> guarded(form);
                QTimer::singleShot(0, this, [this, guarded] {
                    if (!guarded)
                        return;
                    if (m_actions.empty()) {
                        ADD_FAILURE() << "the window was shown once more than scripted";
                        guarded->reject();
                        return;
                    }
                    Action next = std::move(m_actions.front());
                    m_actions.pop_front();
                    next(*guarded);
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::deque<Action> m_actions;
    int m_shows = 0;
};
