#pragma once

#include "platform/os/DesktopLock.h"

#include <QStringList>

namespace testsupport {

// A desktop lock double: no window, no grab; every call is listed, in order,
// as "lock" or "unlock", in its own list or in one the test shares with other
// recording doubles (to see the order of everything).
class RecordingDesktopLock : public os::DesktopLock
{
public:
    explicit RecordingDesktopLock(QStringList* log = nullptr) : m_log(log ? log : &m_own) {}

    void lock() override { m_log->append(QStringLiteral("lock")); }
    void unlock() override { m_log->append(QStringLiteral("unlock")); }
    QWidget* backdrop() const override { return nullptr; }

    const QStringList& calls() const { return *m_log; }

private:
    QStringList m_own;
    QStringList* m_log;
};

} // namespace testsupport
