#pragma once

// The wait display's clock for tests and benchmarks: time stands still
// until the caller moves it, and the single-shot timers fire then.

#include "halvex/lists/windows/ObjectFilterFormUnit.h"

#include <QPointer>

#include <vector>

namespace liststest {

struct FakeWaitClock : velmor::IWaitClock
{
    qint64 now = 100000;
    struct Pending
    {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> function;
    };
    std::vector<Pending> pending;

    qint64 NowMs() override { return now; }
    void SingleShot(int ms, QObject* context, std::function<void()> function) override
    {
        pending.push_back({now + ms, context, std::move(function)});
    }
    // Moves the time on and fires what has come due.
    void advance(qint64 ms)
    {
        now += ms;
        for (size_t i = 0; i < pending.size();) {
            if (pending[i].due > now) {
                ++i;
                continue;
            }
            Pending p = std::move(pending[i]);
            pending.erase(pending.begin() + qsizetype(i));
            if (p.context)
                p.function();
        }
    }
};

} // namespace liststest
