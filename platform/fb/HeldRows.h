#pragma once

// Long writes (packet loads, course imports, the synchronisation) meeting a
// row that another user's program holds. Such a write waits for the row as
// long as a user's own write would (defaultLockTimeoutSeconds), but in short
// tries of the engine's, so that between two tries it can show that it
// waits for another user and hear a stop. Past that time the write gives up
// with HeldRowError, and its caller rolls the whole run back and says why:
// a long write never skips a held row and goes on.

#include "Error.h"
#include "Transaction.h"

#include <functional>

namespace fb {

// How long one try of a long write waits for a held row in the engine.
constexpr int HeldRowTrySeconds = 1;

// A long write's transaction: read committed, so that a row another user
// let go is written by the next try, and waiting HeldRowTrySeconds a try.
TransactionOptions longWriteOptions();

// The write gave up on a held row: kind() is Conflict, message() the
// engine's text of the last try, seconds() how long it waited.
class HeldRowError : public Error
{
public:
    HeldRowError(const Error& last, int seconds);
    int seconds() const { return m_seconds; }

private:
    int m_seconds;
};

// Whether an error says that the row is held by another transaction: a
// conflict, or a unique or foreign-key refusal that came only after the
// engine had waited for the other transaction (the key it holds uncommitted).
bool isHeldRow(const Error& error, qint64 elapsedMs, int engineWaitSeconds);

struct HeldRowWait
{
    // Called each time a try found the row held (first: the first time for
    // this write, also when the wait is then over); shows that the run waits
    // for another user, and may throw to stop the run.
    std::function<void(bool first)> waiting;
    // Called when a write that waited went through.
    std::function<void()> resumed;
    // The whole wait; 0 takes defaultLockTimeoutSeconds().
    int seconds = 0;
    // The caller has made sure that no committed row holds the key it
    // writes: a unique refusal then means another transaction holds it
    // uncommitted (the engine may refuse such a key at once, without a wait).
    bool keyChecked = false;

    // Runs write (one statement, undone by the engine when it fails) in tr.
    // A held row is tried again until the wait is over, then HeldRowError.
    // Any other error passes on at once.
    void run(const Transaction& tr, const std::function<void()>& write) const;
};

} // namespace fb
