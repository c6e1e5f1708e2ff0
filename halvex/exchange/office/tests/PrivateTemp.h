#pragma once

// The system's temporary folder moved to a folder of the test's own, to see
// what a call leaves there.

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

class PrivateTemp
{
public:
    PrivateTemp() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_dir.path().toLocal8Bit()); }
    ~PrivateTemp() { qputenv("TMPDIR", m_old); }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;
    QStringList left() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};
