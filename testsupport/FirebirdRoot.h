#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A private Firebird root folder (fb::EngineRoot: the system's settings plus
// the given ones, which win) with its own lock and temporary folders. A
// process started with environment() uses it instead of the suite's shared
// root; the configuration is read when the client library starts, so the
// test process itself keeps the root it started with. Removed with the
// object.
class FirebirdRoot
{
public:
    explicit FirebirdRoot(const QStringList& configLines = {});
    FirebirdRoot(const FirebirdRoot&) = delete;
    FirebirdRoot& operator=(const FirebirdRoot&) = delete;

    // A root whose engine may call user-defined functions from `udfDir`.
    static QStringList udfConfig(const QString& udfDir);

    QString path() const { return m_dir.path(); }
    QString configFile() const;
    // FIREBIRD, FIREBIRD_LOCK and FIREBIRD_TMP set to this root.
    QProcessEnvironment environment() const;

    // The system's installed files the root links to.
    static QString systemLibDir();

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
