#pragma once

// Environment databases in their starting state and a data module connected
// to one, for the administration units' tests.

#include "admin/users/MainData.h"

#include "platform/fb/Database.h"
#include "platform/fb/Params.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace admtest {

// A fresh environment database in its starting state, in a folder of its
// own (a copy of the template built from sql/environment/create.sql).
class EnvironmentDatabase
{
public:
    EnvironmentDatabase();
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    fb::ConnectParams params() const;
    std::unique_ptr<fb::Database> connect() const;
    // Work through an attachment of its own, committed at once.
    void exec(const QString& sql, const fb::Params& params = {}) const;
    // The first column of every row as text ("<null>" for null).
    QStringList column(const QString& sql, const fb::Params& params = {}) const;
    QString value(const QString& sql, const fb::Params& params = {}) const { return column(sql, params).value(0); }
    // Ends every other attachment of the database, as a server shutdown would.
    void dropOtherAttachments() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A data module over a fresh environment database; the process-wide state
// starts afresh and the module is connected.
class AdmTest : public ::testing::Test
{
protected:
    AdmTest();
    ~AdmTest() override;

    // A further attachment of the database, with the data module's settings.
    std::unique_ptr<TAdmDataBase> attach() const;

    EnvironmentDatabase db;
    std::unique_ptr<TdmMain> dm;
};

} // namespace admtest
