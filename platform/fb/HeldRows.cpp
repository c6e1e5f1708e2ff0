#include "HeldRows.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace fb {

namespace {

// A try that failed at once is tried again after this pause, so that a row
// held in another way (a snapshot that cannot see it) does not spin.
constexpr int kPauseMs = 200;

} // namespace

TransactionOptions longWriteOptions()
{
    return TransactionOptions::readCommitted(HeldRowTrySeconds);
}

HeldRowError::HeldRowError(const Error& last, int seconds)
    : Error(Kind::Conflict, last.message(), last.sqlCode(), last.statusCodes(), last.exceptionName(),
            last.exceptionMessage(), last.sql())
    , m_seconds(seconds)
{
}

bool isHeldRow(const Error& error, qint64 elapsedMs, int engineWaitSeconds)
{
    if (error.isConflict())
        return true;
    if (!error.isUniqueViolation() && !error.hasStatusCode(status::ForeignKey))
        return false;
    // Without a wait the key is really there (or really missing).
    return engineWaitSeconds > 0 && elapsedMs >= qint64(engineWaitSeconds) * 1000 - 100;
}

void HeldRowWait::run(const Transaction& tr, const std::function<void()>& write) const
{
    const int total = seconds > 0 ? seconds : std::max(defaultLockTimeoutSeconds(), 1);
    const int engineWait = tr.options().effectiveLockTimeoutSeconds();
    qint64 waitedMs = 0;
    bool waited = false;
    for (;;) {
        QElapsedTimer attempt;
        attempt.start();
        try {
            write();
            if (waited && resumed)
                resumed();
            return;
        } catch (const Error& e) {
            if (!isHeldRow(e, attempt.elapsed(), engineWait) && !(keyChecked && e.isUniqueViolation()))
                throw;
            // Said as soon as the row is found held, also when that try was
            // the last.
            if (waiting)
                waiting(!waited);
            waited = true;
            waitedMs += std::max<qint64>(attempt.elapsed(), kPauseMs);
            if (waitedMs >= qint64(total) * 1000)
                throw HeldRowError(e, total);
            if (attempt.elapsed() < kPauseMs)
                QThread::msleep(static_cast<unsigned long>(kPauseMs - attempt.elapsed()));
        }
    }
}

} // namespace fb
