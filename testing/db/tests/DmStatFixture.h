#pragma once

// Databases at the last structure version for the data module's tests, and a
// data module connected to one of them.

#include "Data.h"

#include "EnvGuard.h"
#include "ScriptedPrompts.h"
#include "mFuncs.h"

#include <Database.h>
#include <Params.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace dmtest {

// A copy of the template built by the update chain, in a folder of its own.
class TestingDatabase
{
public:
    TestingDatabase();
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    // Work through an attachment of its own, committed at once.
    void exec(const QString& sql, const fb::Params& params = {}) const;
    QStringList rows(const QString& sql, const fb::Params& params = {}) const;
    QString value(const QString& sql, const fb::Params& params = {}) const { return rows(sql, params).value(0); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Row cells joined by "|", nulls as "<null>".
QString rowText(const QList<fb::Value>& values);

// A data module over a fresh copy; the switch "/DBName" points the connection there.
class DmStatTest : public ::testing::Test
{
protected:
    DmStatTest();
    ~DmStatTest() override;

    // ConnectAndCheck of the testing client, no box expected.
    void connect();

    TestingDatabase db;
    testsupport::EnvGuard sysDir;
    std::unique_ptr<ScopedCmdLineParams> switches;
    TdmStat dm;
};

} // namespace dmtest
