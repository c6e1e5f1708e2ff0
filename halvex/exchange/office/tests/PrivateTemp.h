#pragma once

// The system's temporary folder moved to a folder of the test's own, to see
// what a call leaves there.

#include "testsupport/EnvGuard.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

class PrivateTemp
{
public:
    PrivateTemp() = default;
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;
    QStringList left() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_dir;
    // Put back as it was, unset included: an empty TMPDIR left behind makes
    // every later LibreOffice run of the process fail to load its source.
    testsupport::EnvGuard m_tmp{"TMPDIR", m_dir.path().toLocal8Bit()};
};
