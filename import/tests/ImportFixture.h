#pragma once

// Databases at the course import's structure version (32), a data module
// connected to one, and course files written into its folder.

#include "import/ExtBuilder.h"
#include "testing/db/Data.h"

#include "platform/fb/Params.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace importtest {

// A fresh copy of the template that the course import's update chain built.
class PellumDatabase
{
public:
    PellumDatabase();
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Work through an attachment of its own, committed at once. Rows read
    // their blobs as stored (raw) unless plain is asked for.
    void exec(const QString& sql, const fb::Params& params = {}) const;
    QStringList rows(const QString& sql, const fb::Params& params = {}, bool plain = true) const;
    QString value(const QString& sql, const fb::Params& params = {}) const { return rows(sql, params).value(0); }
    QByteArray rawBlob(const QString& sql, const fb::Params& params = {}) const;
    int count(const QString& table) const;
    // Row counts of every table the import writes.
    QMap<QString, int> counts() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The tables the import writes.
const QStringList& ImportTables();

// A data module over a fresh copy, as Pellum connects it.
class ImportTest : public ::testing::Test
{
protected:
    ImportTest();
    ~ImportTest() override;

    // Writes the course into the database's folder and returns its path.
    QString writeCourse(const ExtBuilder& course, const QString& name = QStringLiteral("course.dat"));

    PellumDatabase db;
    TdmStat dm;
};

} // namespace importtest
