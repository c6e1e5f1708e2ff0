#pragma once

// The school-management fixture: fresh copies of BASE.FDB and BLOB.FDB (built
// once per build from sql/fixtures/school) in a temporary folder per test,
// the connection parameters of the client's three connections, the stand-ins'
// call log and failure injection, and a few seed routines. Tests may run SQL
// on the copies directly.
//
//   testsupport::SchoolFixture school;
//   auto db = std::make_unique<fb::Database>(school.baseParams());
//   ...
//   const auto calls = school.calls("OBJECT_ADD");
//   EXPECT_EQ(calls.at(0).arg("PARENT_ID").toInt64(), testsupport::school::kClass5A);

#include "SchoolSeed.h"
#include "platform/fb/Database.h"
#include "platform/fb/Params.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/Value.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

namespace testsupport {

// One call of a stand-in, as its log row recorded it. Arguments are texts
// under the callers' names for them (the engine's text form: dates
// YYYY-MM-DD); a Null argument is a Null value, apart from the empty text.
struct FixtureCall
{
    qint64 id = 0;
    QString proc;
    QList<std::pair<QString, fb::Value>> args;
    qint64 transactionId = 0; // the caller's transaction
    qint64 attachmentId = 0;

    bool hasArg(const QString& name) const;
    // The argument of that name; Null when the call had none (see hasArg).
    fb::Value arg(const QString& name) const;
};

class SchoolFixture
{
public:
    SchoolFixture();
    ~SchoolFixture();
    SchoolFixture(const SchoolFixture&) = delete;
    SchoolFixture& operator=(const SchoolFixture&) = delete;

    QString dir() const { return m_dir.path(); }
    QString basePath() const { return m_basePath; }
    QString blobPath() const { return m_blobPath; }

    // dbBase and dbBin (a second connection to BASE.FDB) and dbBlob, as the
    // client opens them: role KESTROVA_ROLE, dialect 3 (WIN1251 is the layer's).
    fb::ConnectParams baseParams() const;
    fb::ConnectParams binParams() const { return baseParams(); }
    fb::ConnectParams blobParams() const;
    std::unique_ptr<fb::Database> connectBase() const;
    std::unique_ptr<fb::Database> connectBlob() const;

    // Work on BASE.FDB through the fixture's own attachment, each call in a
    // transaction of its own, committed at once.
    void exec(const QString& sql, const fb::Params& params = {}) const;
    QList<fb::Row> rows(const QString& sql, const fb::Params& params = {}) const;
    fb::Value value(const QString& sql, const fb::Params& params = {}) const;
    // Closes the fixture's own attachment (it opens again on the next use).
    void disconnect() const;

    // The call log in call order, of one procedure or of all.
    QList<FixtureCall> calls(const QString& proc = {}) const;
    void clearCalls() const;
    // "raise" (FX_REFUSED with the message, before anything is written),
    // "late" (the stand-in writes and returns its row, then raises
    // FX_REFUSED: the caller's transaction holds the writes, so a caller that
    // fetches to the end must roll back; only stand-ins ending in FX_LEAVE,
    // others run normally) or "empty" (no row, no effect); without a count
    // until cleared, else for the next `remaining` calls.
    void setBehaviour(const QString& proc, const QString& mode, const QString& message = {},
                      std::optional<int> remaining = std::nullopt) const;
    void clearBehaviours() const;

    // Seed routines; they log no call.
    // A new object with a link under the parent (none: top level); its id.
    qint64 addObject(std::optional<qint64> parentId, qint64 typeId) const;
    // A value from its text in the host's formats (list and link kinds: the id).
    void setValue(qint64 objId, qint64 paramId, const QString& text, qint64 userId = school::kSeedUser) const;
    qint64 addListValue(int listId, const QString& val, std::optional<qint64> parentId = std::nullopt) const;
    // A row of a canned table (FX_SYNC_PUPIL, FX_VERIFY, FX_FILTER_APPLY3, ...):
    // every named parameter is a column.
    void addRow(const QString& table, const fb::Params& columns) const;

private:
    fb::Database& admin() const;

    QTemporaryDir m_dir;
    QString m_basePath;
    QString m_blobPath;
    mutable std::unique_ptr<fb::Database> m_admin;
};

} // namespace testsupport
