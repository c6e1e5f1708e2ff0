#pragma once

#include "Params.h"
#include "Value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace fb {

class Database;
class Query;
class Transaction;
class Row;

enum class StatementType { Unknown, Select, SelectForUpdate, Insert, Update, Delete, Ddl,
                           ExecProcedure, SetGenerator, Other };

// A column of the current row of a query; valid while the query stays on that row.
class Field
{
public:
    Field(const Query& q, int index) : m_q(&q), m_index(index) {}
    bool isNull() const;
    int toInt() const;
    qint64 toInt64() const;
    double toDouble() const;
    bool toBool() const;
    Numeric toNumeric() const;
    QString toString() const; // text form, as Value::toString
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const; // blob content after the sub_type's filter
    Value value() const;
    QVariant toVariant() const; // as Value::toVariant
    const Column& column() const;
    int index() const { return m_index; }

private:
    const Query* m_q;
    int m_index;
};

// A prepared statement in a transaction. Set the text, bind parameters by
// name or position, execute; a select then gives its rows through next().
// Prepared once and reused: set new values and execute again for bulk work.
// The parameters are known from the text, so values can be set while the
// transaction is idle; the statement is prepared when it first needs the
// engine (execute(), columns, parameter types), which needs an active
// transaction (or setStartsTransaction for execute()).
//
//   fb::Query q(tr, "INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
//   const int id = q.paramIndex("ID"), name = q.paramIndex("NAME");
//   tr.start();
//   for (...) { q.setParam(id, n); q.setParam(name, text); q.execute(); }
//
//   fb::Query s(tr, "SELECT ID, NAME FROM T WHERE NAME = ?NAME OR ALIAS = ?NAME");
//   s.setParam("name", "x"); s.execute();
//   while (s.next()) use(s.field(0).toInt64(), s.field("NAME").toString());
//
// Parameters never bound, or cleared, go as NULL. An empty text bound to a
// non-text parameter goes as NULL too (the engine refuses "" for numbers and
// dates). Other values are sent in their own type and the engine converts
// them to the parameter's type (a text '06.09.2008' into a DATE); a value it
// cannot convert fails with the engine's message. Values for blob parameters
// are written as blobs through the database's filter for the parameter's
// sub_type.
class Query
{
public:
    explicit Query(Transaction& transaction);
    Query(Transaction& transaction, const QString& sql, ParamParsing parsing = ParamParsing::Named);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Transaction& transaction() const;
    void setTransaction(Transaction& transaction); // closes an open cursor
    // Changing the text unprepares the statement and clears the parameters.
    void setSql(const QString& sql, ParamParsing parsing = ParamParsing::Named);
    const QString& sql() const;
    // When set, execute() starts an idle transaction instead of failing.
    void setStartsTransaction(bool on);

    void prepare(); // also done on demand by everything below
    bool isPrepared() const;
    void unprepare();
    StatementType statementType();

    // Parameters: one entry per distinct name (or per bare "?"), in order of
    // first use. Names are upper case; lookups ignore case. Known from the
    // text without preparing, except for texts sent unparsed (ParamParsing::Off,
    // DDL), whose bare "?" the engine counts once the transaction is active.
    int paramCount();
    QStringList paramNames();
    int paramIndex(const QString& name); // -1 when there is none
    // The description of the parameter's first position.
    Column paramInfo(int index);
    // Throws Error (Usage) for an unknown name or index.
    void setParam(int index, const Value& value);
    void setParam(const QString& name, const Value& value);
    void setParams(const Params& params);
    Value paramValue(int index);
    Value paramValue(const QString& name);
    void clearParams(); // all parameters back to NULL

    // Runs the statement. A select (or selectable procedure) opens a cursor;
    // a statement with output values (EXECUTE PROCEDURE, RETURNING) gives
    // one row. Both are read with next().
    void execute();
    // Moves to the next row; false at the end (the cursor closes). Throws
    // Error (Usage) when the transaction ended since execute().
    bool next();
    void close(); // closes an open cursor (never throws for a finished transaction)
    bool isOpen() const;     // a cursor is open
    bool hasRow() const;     // next() returned true and the row is current
    int rowsAffected();      // inserted + updated + deleted rows of the last execute

    // Result columns (prepares on demand; Error (Usage) while the
    // transaction is idle).
    int columnCount();
    const QList<Column>& columns();
    const Column& column(int index);
    int columnIndex(const QString& name); // case-insensitive; -1 when there is none

    // The current row.
    Field field(int index) const;
    Field field(const QString& name) const; // throws Error (Usage) for an unknown name
    Value value(int index) const;
    Value value(const QString& name) const { return field(name).value(); }
    Row row() const;

    // Implementation, shared with Field and Transaction.
    struct Impl;
    const Impl& impl() const { return *d; }
    void transactionGone() noexcept;
    void transactionEnded() noexcept;

private:
    std::unique_ptr<Impl> d;
};

} // namespace fb
