#pragma once

// The per-user registry of a test: a store file in a folder of its own,
// the process's registry for the life of the object.

#include "platform/os/Registry.h"

#include <QTemporaryDir>

class ScratchRegistry
{
public:
    ScratchRegistry() { os::Registry::setDefaultStoreFile(file(QStringLiteral("registry.json"))); }
    ~ScratchRegistry() { os::Registry::setDefaultStoreFile({}); }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // Another file in the same folder (a store for a program the test starts).
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
