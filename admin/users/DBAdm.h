#pragma once

// Table-style datasets of the administration programs: a dataset opened by
// naming a table, filtered by a condition, ordered by index fields and linked
// to a master dataset, that writes its own select text and its own write
// statements. Beside it a query dataset, a one-statement query, the database
// class and the one-value helpers. Everything attaches to one default
// database, the data module's dbSchool.

#include "platform/fb/DataSet.h"
#include "platform/fb/Database.h"
#include "platform/fb/Params.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/Value.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A database of the administration programs. Datasets and queries that are
// given no transaction use its default transaction: one set by the owner
// (the data module's dbTransaction), else one of its own.
class TAdmDataBase : public fb::Database
{
public:
    TAdmDataBase();
    ~TAdmDataBase();

    fb::Transaction& defaultTransaction();
    void setDefaultTransaction(fb::Transaction* transaction) { m_default = transaction; }

private:
    std::unique_ptr<fb::Transaction> m_own;
    fb::Transaction* m_default = nullptr;
};

// The select text of a table-style dataset, without any database: four
// lines (select list, from, where, order by) rendered from the table name,
// the filter, the index fields and the master link.
class TAdmSelectText
{
public:
    // ".DB" is cut (any case); the stored name is upper case, the one-line
    // select text keeps the caller's letter case.
    void setTableName(const QString& name);
    const QString& tableName() const { return m_tableName; }

    // The first "=NULL" becomes " IS NULL"; the text before the first TAB is
    // an extra from-list.
    void setFilter(const QString& filter);
    const QString& filter() const { return m_filter; }
    const QString& fromList() const { return m_fromList; }
    const QString& condition() const { return m_condition; }
    void setFiltered(bool filtered) { m_filtered = filtered; }
    bool filtered() const { return m_filtered; }

    // Commas become ";", a trailing separator is dropped.
    void setIndexFieldNames(const QString& names);
    const QString& indexFieldNames() const { return m_indexFieldNames; }

    // Recomputes the link from the master's presence and its ";"-separated
    // fields against the index fields. True when the select text must be
    // rebuilt: the linked state changed, or the condition changed while linked.
    bool updateMasterLink(bool hasMaster, const QString& masterFields);
    bool isLinked() const { return m_linked; }
    const QString& linkCondition() const { return m_linkCondition; }

    // Lines 0 and 1 for an open: the persistent fields as "Tbl.<name>", or
    // "Tbl.*" without any.
    void prepareOpen(const QStringList& persistentFields);
    // Lines 1 to 3 from the settings; nothing while the text has one line.
    // False when nothing was written.
    bool rebuild();

    const QStringList& lines() const { return m_lines; }
    QString text() const { return m_lines.join(QStringLiteral("\r\n")); }

private:
    bool filterApplies() const { return m_filtered && !m_condition.isEmpty(); }

    QString m_tableName;
    QString m_filter, m_fromList, m_condition;
    bool m_filtered = false;
    QString m_indexFieldNames;
    bool m_linked = false;
    QString m_linkCondition;
    QStringList m_lines;
};

// A dataset of the administration programs: an error box when the open
// fails, AutoCommit after a post or a delete, and protected edit (a row lock
// taken when editing starts).
class TAdmDataSet : public fb::DataSet
{
    Q_OBJECT

public:
    // Without a transaction the default database's default transaction.
    explicit TAdmDataSet(QObject* owner = nullptr, fb::Transaction* transaction = nullptr);
    ~TAdmDataSet() override;

    void open() override;
    void edit() override;
    void post() override;
    void cancel() override;
    void remove() override;
    void refresh() override;

    // Commits (retaining) after every post and delete.
    void setAutoCommit(bool on) { m_autoCommit = on; }
    bool autoCommit() const { return m_autoCommit; }

    // Editing a record first locks its row in the update table (select with
    // lock by the key fields). Give the dataset a transaction that does not
    // wait, so that a second editor is refused at once.
    void setProtectedEdit(bool on) { m_protectedEdit = on; }
    bool protectedEdit() const { return m_protectedEdit; }

    // The table that writes and row locks go to, and its key fields.
    void setUpdateTable(const QString& table) { m_updateTable = table.toUpper(); }
    const QString& updateTable() const { return m_updateTable; }
    void setKeyFields(const QStringList& fields);
    const QStringList& keyFields() const { return m_keyFields; }
    // The key fields' values of the current record; empty without one.
    QList<fb::Value> keyValues() const;

protected:
    // Runs before the engine is asked (the select text is made here).
    virtual void doBeforeOpen() {}

private:
    void lockCurrentRow();
    void commitIfAuto();

    bool m_autoCommit = false;
    bool m_protectedEdit = false;
    QString m_updateTable;
    QStringList m_keyFields;
};

// A table by name: filter, index order and master link written into its own
// select text; insert, update, delete and refresh statements generated from
// its columns and primary key.
class TAdmTable : public TAdmDataSet
{
    Q_OBJECT

public:
    explicit TAdmTable(QObject* owner = nullptr, fb::Transaction* transaction = nullptr);
    ~TAdmTable() override;

    void close() override;

    // Refused while open.
    void setTableName(const QString& name);
    const QString& tableName() const { return m_select.tableName(); }
    void setFilter(const QString& filter);
    const QString& filter() const { return m_select.filter(); }
    void setFiltered(bool filtered);
    bool filtered() const { return m_select.filtered(); }
    void setIndexFieldNames(const QString& names);
    const QString& indexFieldNames() const { return m_select.indexFieldNames(); }
    // The master's current record fills the parameters named after the
    // master fields; a change of that record reopens this table.
    void setMasterSource(fb::DataSet* master);
    fb::DataSet* masterSource() const { return m_master; }
    void setMasterFields(const QString& fields);
    const QString& masterFields() const { return m_masterFields; }
    // Read-only: no write statements.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }
    // The persistent fields: only these columns are selected.
    void setFields(const QStringList& fields) { m_fields = fields; }
    const QStringList& fields() const { return m_fields; }

    // Writes the select text again; an open table is reopened on the same
    // record, with the detail tables that were open.
    void rebuildSelectSQL();
    const TAdmSelectText& selectText() const { return m_select; }

protected:
    void doBeforeOpen() override;

private:
    struct TableInfo
    {
        bool read = false;
        QStringList writable; // columns that are no computed ones, in order
        QStringList primaryKey;
    };

    void readTableInfo();
    void generateStatements();
    void updateMasterLink(bool rebuildOnChange);
    void bindMasterParams();
    void masterCurrentChanged();
    void masterStateChanged();
    QList<TAdmTable*> openDetails() const;

    TAdmSelectText m_select;
    TableInfo m_info;
    QPointer<fb::DataSet> m_master;
    QString m_masterFields;
    QList<QPointer<TAdmTable>> m_details;
    QList<QMetaObject::Connection> m_masterConnections;
    QStringList m_fields;
    bool m_readOnly = false;
    bool m_closedByMaster = false;
};

// A dataset whose select text is set as a list of lines.
class TAdmQuery : public TAdmDataSet
{
    Q_OBJECT

public:
    explicit TAdmQuery(QObject* owner = nullptr, fb::Transaction* transaction = nullptr);
    // Refused while open.
    void setSQL(const QStringList& lines);
    const QStringList& SQL() const { return m_sql; }

private:
    QStringList m_sql;
};

// A one-statement query in the default database's default transaction.
class TAdmSimpleQuery : public fb::Query
{
public:
    TAdmSimpleQuery();
};

// The database that new datasets and queries attach to, with the private
// query and transaction of GetSQLValue and GetSQLList bound to it; nullptr
// releases them. Throws os::Exception when none is registered.
void SetDefaultAdmDatabase(TAdmDataBase* database);
TAdmDataBase& DefaultAdmDatabase();
bool HasDefaultAdmDatabase();
// The private transaction of GetSQLValue and GetSQLList (bound with the
// default database).
fb::Transaction& AdmPrivateTransaction();
// The AutoCommit setting that new tables take: false until the
// administration database has connected.
bool DefaultAdmAutoCommit();
void SetDefaultAdmAutoCommit(bool on);

TAdmTable* CreateAdmTable(QObject* owner, const QString& tableName);

// The integer of a value; the default for a null or an empty text.
int VarToIntDef(const fb::Value& value, int defaultValue);

// The names are bound upper-cased; a table without columns counts as absent.
bool IsTableExists(const QString& table);
bool IsFieldExists(const QString& table, const QString& field);

// The first column of the first row of a select, null without one (a blob
// read as text). Without a transaction the private one runs it: a statement
// other than a select commits it, also after a failure; after a select it
// stays open.
fb::Value GetSQLValue(const QString& sql, fb::Transaction* transaction = nullptr, const fb::Params& params = {});
// "%d" and "%s" of the format take the arguments in order ("%%" is a "%"):
// ids and constants of the program only; outside values go as parameters.
QString AdmFormat(const QString& format, const QVariantList& args);
fb::Value GetSQLValueFmt(const QString& format, const QVariantList& args, fb::Transaction* transaction = nullptr);
QString GetSQLStr(const QString& sql, const fb::Params& params = {});
int GetSQLInt(const QString& sql, int defaultValue, const fb::Params& params = {});
// Every row as column 1's text with column 0's integer; the private
// transaction commits after the last row.
QList<std::pair<QString, int>> GetSQLList(const QString& sql, const fb::Params& params = {});

// Puts the current record into edit (or appends one), makes the change and
// posts it; a failure cancels the edit and reaches the caller.
void EditAndPost(fb::DataSet& dataSet, bool append, const std::function<void()>& change);

namespace dbadm {
// The details of a failed open's box: the owner-qualified dataset name and
// the select text.
QString OpenFailedText(const std::optional<QString>& owner, const QString& dataSet, const QString& selectSql);
QString OpenDataSetError(const QString& operation);
} // namespace dbadm
