#pragma once

// The wait display of the list windows whose run fills their rows on a
// thread (the filtered list, the search result): the wait cursor, the
// progress window centred over the window (or, while that is hidden, over
// another) with its bar moving round, and the window disabled while it is
// shown. A wait ends no sooner than its shortest time after it began.

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

namespace velmor {

class TProgressForm;

// The clock of the wait display: the time now and a single-shot timer.
// Tests put a clock of their own in its place.
class IWaitClock
{
public:
    virtual ~IWaitClock();
    virtual qint64 NowMs() = 0;
    // Calls the function once after the time, unless the context is gone.
    virtual void SingleShot(int ms, QObject* context, std::function<void()> function) = 0;
};

// The machine's clock and Qt's timers.
IWaitClock& SystemWaitClock();

class TWaitDisplay : public QObject
{
    Q_OBJECT

public:
    // The shortest wait display.
    static constexpr int kMinimumWaitMs = 1728;

    // centreOver names the widget the progress window is centred over.
    TWaitDisplay(QWidget& window, std::function<QWidget*()> centreOver);
    ~TWaitDisplay() override;

    // None: the machine's clock.
    void SetClock(IWaitClock* clock);
    IWaitClock& Clock() const { return *m_clock; }

    bool IsWaiting() const { return m_waiting; }
    TProgressForm* Progress() const { return m_progress; }
    // Moves the bar while the wait is shown.
    QTimer* Timer() const { return m_timer; }

    // Nothing happens while the progress window is already shown.
    void Begin(const QString& text, int maximum, int minimum);
    // The bar at the counter, going round between its ends.
    void Step(int counter);
    // Ends the wait when its shortest time has passed and then calls
    // `then`; a wait that began earlier than that ends on a timer.
    void End(std::function<void()> then);
    // Ends the wait at once; nothing is called after it.
    void Abandon();
    void Centre();

private:
    void finish();

    QWidget& m_window;
    std::function<QWidget*()> m_centreOver;
    TProgressForm* m_progress;
    QTimer* m_timer;
    IWaitClock* m_clock;
    qint64 m_start = 0;
    int m_ticks = 0;
    bool m_waiting = false;
    std::function<void()> m_afterWait;
};

} // namespace velmor
