#pragma once

// The exchange tests' wait for the host's worker threads: up to a minute,
// handling the events their ends post to the GUI thread; the test fails
// when some still run.

#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace exchangetest {

inline void WaitForHostThreads(browsertest::HostOnFixture& h)
{
    QDeadlineTimer deadline(60000);
    while (!h.host->MainData().RunningThreads.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(h.host->MainData().RunningThreads.isEmpty());
}

} // namespace exchangetest
