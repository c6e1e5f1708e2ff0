/*
 * Puts a window into a waiting state and brings it back no sooner than a minimum time later, then
 * runs a follow-up call. Begin() takes the cursor, the window and the bar's timer, and finish()
 * gives them back, reached from End() directly, from End() through the clock's single shot, or
 * from Abandon(). The replaceable clock governs the minimum time only, while the bar moves on a
 * QTimer of its own.
 */
#include "WaitDisplay.h"

#include "halvex/base/ProgressFormUnit.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace velmor {

namespace {

class SystemClock : public IWaitClock
{
public:
    qint64 NowMs() override { return QDateTime::currentMSecsSinceEpoch(); }
    void SingleShot(int ms, QObject* context, std::function<void()> function) override
    {
        QTimer::singleShot(ms, context, std::move(function));
    }
};

} // namespace

IWaitClock::~IWaitClock() = default;

IWaitClock& SystemWaitClock()
{
    static SystemClock clock;
    return clock;
}

TWaitDisplay::TWaitDisplay(QWidget& window, std::function<QWidget*()> centreOver)
    : QObject(&window), m_window(window), m_centreOver(std::move(centreOver)),
      m_progress(new TProgressForm(&window)), m_timer(new QTimer(this)), m_clock(&SystemWaitClock())
{
    m_timer->setInterval(1);
    connect(m_timer, &QTimer::timeout, this, [this] { Step(++m_ticks); });
}

// The override cursor belongs to the whole application, so it would outlive a window destroyed in
// the middle of a wait.
TWaitDisplay::~TWaitDisplay()
{
    if (m_waiting)
        QGuiApplication::restoreOverrideCursor();
}

void TWaitDisplay::SetClock(IWaitClock* clock)
{
    m_clock = clock ? clock : &SystemWaitClock();
}

void TWaitDisplay::Begin(const QString& text, int maximum, int minimum)
{
    if (m_progress->isVisible())
        return;
    m_ticks = 0;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QProgressBar* bar = m_progress->ProgressBar();
    bar->setFormat(text);
    bar->setRange(minimum, maximum);
    bar->setValue(0);
    m_waiting = true;
    if (m_window.isVisible())
        m_window.setEnabled(false);
    m_progress->show();
    Centre();
    m_timer->start();
    m_start = m_clock->NowMs();
}

void TWaitDisplay::Step(int counter)
{
    QProgressBar* bar = m_progress->ProgressBar();
    const int span = bar->maximum() - bar->minimum();
    // The counter's remainder over the span: on a bar of 0 to 100, 250 gives 250 - 100 * 2 = 50.
    // An empty span gives 0 and avoids a division by zero.
    bar->setValue(span > 0 ? counter - span * (counter / span) : 0);
}

void TWaitDisplay::Centre()
{
    QWidget* reference = m_centreOver ? m_centreOver() : nullptr;
    if (!reference)
        reference = &m_window;
    const QRect r = reference->frameGeometry();
    m_progress->move(r.left() + (r.width() - m_progress->width()) / 2,
                     r.top() + (r.height() - m_progress->height()) / 2);
}

void TWaitDisplay::End(std::function<void()> then)
{
    // Stored before the time is checked, because finish() takes it from here on both paths. With
    // 700 ms elapsed, the single shot waits the remaining 1028.
    m_afterWait = std::move(then);
    const qint64 elapsed = m_clock->NowMs() - m_start;
    if (elapsed >= kMinimumWaitMs) {
        finish();
        return;
    }
    // The rest of the shortest wait on a timer; the window stays disabled.
    m_clock->SingleShot(int(kMinimumWaitMs - elapsed), this, [this] { finish(); });
}

void TWaitDisplay::Abandon()
{
    m_afterWait = {};
    finish();
}

void TWaitDisplay::finish()
{
    if (m_waiting) {
        m_waiting = false;
        m_window.setEnabled(true);
        if (m_window.isVisible())
            m_window.activateWindow();
        QGuiApplication::restoreOverrideCursor();
        m_progress->hide();
        m_timer->stop();
    }
    // Emptied before the call, so a follow-up that begins and ends another wait can store its own
    // without it being overwritten.
    if (auto then = std::exchange(m_afterWait, {}))
        then();
}

} // namespace velmor
