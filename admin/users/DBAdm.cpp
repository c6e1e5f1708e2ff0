/*
 * Puts table-style data sets on top of Firebird queries and keeps one default database for the
 * program. A table holds its select as lines and rebuilds them from filter, index fields and
 * master link; opening it reads the system tables, generates the insert, update, delete and
 * refresh statements and binds the master's values. Tables linked as master and detail close and
 * reopen together through signals. The free functions at the end run single statements on one
 * shared private query, so SetDefaultAdmDatabase must be called before them and before data sets
 * that are given no transaction.
 */
#include "DBAdm.h"

#include "platform/fb/Error.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Prompts.h"

#include <algorithm>

namespace {

// The unit's state: the default database, the private query and transaction
// bound to it, and the AutoCommit setting of new tables.
struct UnitState
{
    // Not owned: the database clears this pointer itself in its destructor, through
    // SetDefaultAdmDatabase(nullptr).
    TAdmDataBase* database = nullptr;
    std::unique_ptr<fb::Transaction> transaction;
    std::unique_ptr<fb::Query> query;
    bool defaultAutoCommit = false;
};

UnitState& unit()
{
    static UnitState state;
    return state;
}

// Identifiers in generated statements come from the system tables; quoted,
// so that a column named like a keyword ("VALUE") still works.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// "K1"=:PREFIXK1 AND "K2"=:PREFIXK2, with an optional table alias.
QString keyCondition(const QStringList& keys, const QString& paramPrefix, const QString& alias = {})
{
    QStringList terms;
    for (const QString& k : keys)
        terms << alias + quoted(k) + QStringLiteral("=:") + paramPrefix + k;
    return terms.join(QStringLiteral(" AND "));
}

// Field lists come from the program in whatever case they were written, while the system tables
// usually give upper case, so the comparison ignores it.
bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// Starts a transaction that is idle and ends it again: committed by
// finish(), rolled back when left without (an error on the way). A
// transaction that was already running is left alone.
class OwnStart
{
public:
    // The idle state has to be noted before start(), because afterwards every transaction looks
    // active and finish() could not tell whether ending it is its job.
    explicit OwnStart(fb::Transaction& t) : m_t(t), m_started(!t.isActive()) { m_t.start(); }
    ~OwnStart()
    {
        if (m_started && !m_done)
            m_t.rollbackQuietly();
    }
    OwnStart(const OwnStart&) = delete;
    OwnStart& operator=(const OwnStart&) = delete;
    void finish()
    {
        m_done = true;
        if (m_started && m_t.isActive())
            m_t.commit();
    }

private:
    fb::Transaction& m_t;
    bool m_started;
    bool m_done = false;
};

bool countAboveZero(const QString& sql, const fb::Params& params)
{
    // The query is declared before the guard, so on an exception the guard's rollback comes first
    // and the query is destroyed after it.
    TAdmSimpleQuery q;
    OwnStart run(q.transaction());
    q.setSql(sql);
    q.setParams(params);
    q.execute();
    const bool found = q.next() && q.field(0).toInt() > 0;
    q.close();
    run.finish();
    return found;
}

} // namespace

// ---------------------------------------------------------------------------
// TAdmDataBase

TAdmDataBase::TAdmDataBase() = default;

TAdmDataBase::~TAdmDataBase()
{
    // The own transaction goes before the attachment it runs on.
    m_own.reset();
    // Drops the private query and transaction while the database they are bound to still exists.
    // If another database has become the default meanwhile, its state stays untouched.
    if (unit().database == this)
        SetDefaultAdmDatabase(nullptr);
}

// A transaction set from outside wins; otherwise one is created on first request and reused. Data
// sets built without a transaction therefore share it, and a commit or rollback by one of them
// covers the pending changes of the others.
fb::Transaction& TAdmDataBase::defaultTransaction()
{
    if (m_default)
        return *m_default;
    if (!m_own)
        m_own = std::make_unique<fb::Transaction>(*this, fb::TransactionOptions::readCommitted());
    return *m_own;
}

// ---------------------------------------------------------------------------
// TAdmSelectText

void TAdmSelectText::setTableName(const QString& name)
{
    QString given = name;
    if (given.endsWith(QStringLiteral(".DB"), Qt::CaseInsensitive))
        given.chop(3);
    // "users.db" gives the table name USERS and the single line "select * from users Tbl". A
    // single line marks a select that is not prepared yet: rebuild() leaves it alone until
    // prepareOpen() has made it two.
    m_tableName = given.toUpper();
    m_lines = QStringList{QStringLiteral("select * from ") + given + QStringLiteral(" Tbl")};
}

void TAdmSelectText::setFilter(const QString& filter)
{
    QString text = filter;
    // SQL never finds a row with "=NULL", so "ParentID=NULL" becomes "ParentID IS NULL". Only the
    // first occurrence is replaced, and only when written without spaces.
    const int null = text.toUpper().indexOf(QStringLiteral("=NULL"));
    if (null >= 0)
        text.replace(null, 5, QStringLiteral(" IS NULL"));
    m_filter = text;
    // A tab separates extra tables from the condition: "Groups G", tab, "G.ID=Tbl.GroupID" gives
    // the from-list "Groups G" and the rest as condition. Without a tab the whole text is the
    // condition.
    const int tab = text.indexOf(QLatin1Char('\t'));
    m_fromList = tab >= 0 ? text.left(tab) : QString();
    m_condition = tab >= 0 ? text.mid(tab + 1) : text;
}

void TAdmSelectText::setIndexFieldNames(const QString& names)
{
    QString text = names;
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    if (text.size() >= 2 && text.endsWith(QLatin1Char(';')))
        text.chop(1);
    m_indexFieldNames = text;
}

// Pairs the fields by position: index fields "DeptID;Name" with master field "ID" give
// "DEPTID=:ID", the parameter being named after the master's field. With fewer index fields than
// master fields there is no link. The result tells whether the where clause would differ, so that
// callers can spare a needless reopen.
bool TAdmSelectText::updateMasterLink(bool hasMaster, const QString& masterFields)
{
    bool linked = hasMaster && !masterFields.isEmpty();
    QString condition;
    if (linked) {
        const QStringList details = m_indexFieldNames.split(QLatin1Char(';'));
        const QStringList masters = masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (masters.isEmpty() || details.size() < masters.size()) {
            linked = false;
        } else {
            QStringList terms;
            for (int i = 0; i < masters.size(); ++i)
                terms << details.at(i).trimmed().toUpper() + QStringLiteral("=:") + masters.at(i).trimmed().toUpper();
            condition = terms.join(QStringLiteral(" and "));
        }
    }
    const bool changed = linked != m_linked || (linked && condition != m_linkCondition);
    m_linked = linked;
    m_linkCondition = condition;
    return changed;
}

void TAdmSelectText::prepareOpen(const QStringList& persistentFields)
{
    QString list = QStringLiteral("Tbl.*");
    if (!persistentFields.isEmpty()) {
        QStringList names;
        for (const QString& f : persistentFields)
            names << QStringLiteral("Tbl.") + f;
        list = names.join(QLatin1Char(','));
    }
    // Two lines are what lets rebuild() work from here on. The first one, such as "select
    // Tbl.ID,Tbl.NAME", is kept by rebuild() and also starts the refresh statement of
    // generateStatements().
    m_lines = QStringList{QStringLiteral("select ") + list, QStringLiteral("from ") + m_tableName + QStringLiteral(" Tbl")};
}

bool TAdmSelectText::rebuild()
{
    if (m_lines.size() <= 1)
        return false;
    QString where;
    if (filterApplies() && m_linked)
        where = QStringLiteral("where (") + m_condition + QStringLiteral(") and (") + m_linkCondition + QLatin1Char(')');
    else if (filterApplies())
        where = QStringLiteral("where ") + m_condition;
    else if (m_linked)
        where = QStringLiteral("where ") + m_linkCondition;

    QString order;
    if (!m_indexFieldNames.isEmpty()) {
        QString fields = m_indexFieldNames;
        fields.replace(QLatin1Char(';'), QLatin1Char(','));
        if (fields.endsWith(QLatin1Char(',')))
            fields.chop(1);
        order = QStringLiteral(" order by ") + fields;
    }

    // The extra from-list is a join that the filter's condition completes:
    // without that condition it would multiply the rows, so it goes with it.
    QString from = QStringLiteral("from ") + m_tableName + QStringLiteral(" Tbl");
    if (filterApplies() && !m_fromList.isEmpty())
        from += QLatin1Char(',') + m_fromList;

    // The lines have fixed places: select, from, where, order by. Padding to four makes the
    // assignments below valid, and since each place is overwritten whole, repeated rebuilds don't
    // pile up conditions.
    while (m_lines.size() < 4)
        m_lines.append(QString());
    m_lines[1] = from;
    m_lines[2] = where;
    m_lines[3] = order;
    return true;
}

// ---------------------------------------------------------------------------
// TAdmDataSet

TAdmDataSet::TAdmDataSet(QObject* owner, fb::Transaction* transaction)
    : fb::DataSet(transaction ? *transaction : DefaultAdmDatabase().defaultTransaction(), owner)
{
}

TAdmDataSet::~TAdmDataSet() = default;

void TAdmDataSet::open()
{
    if (isOpen())
        return;
    // Stands outside the try: an error while the statements are being prepared reaches the caller
    // without the message box below. An EAbort is passed on without the box too; other failures
    // show the select and are then thrown again.
    doBeforeOpen();
    try {
        fb::DataSet::open();
    } catch (const os::EAbort&) {
        throw;
    } catch (const std::exception&) {
        os::MessageRequest box;
        const QString name = (parent() ? parent()->objectName() + QLatin1Char('.') : QString()) + objectName();
        box.text = QStringLiteral("Данные «%1» не прочитаны из базы данных.").arg(name);
        box.details = dbadm::OpenFailedText(parent() ? std::optional<QString>(parent()->objectName()) : std::nullopt,
                                             objectName(), selectSql());
        box.type = os::MsgType::Custom;
        box.buttons = os::Button::OK;
        os::prompts().message(box);
        throw;
    }
}

void TAdmDataSet::setKeyFields(const QStringList& fields)
{
    m_keyFields.clear();
    // Key names end up in double quotes in the lock statement, where Firebird compares them
    // case-sensitively, so they are stored in the upper case of ordinary identifiers.
    for (const QString& f : fields)
        m_keyFields << f.toUpper();
}

QList<fb::Value> TAdmDataSet::keyValues() const
{
    QList<fb::Value> values;
    if (!isOpen() || recNo() < 0)
        return values;
    // A key field that the result lacks yields a null instead of being skipped, so values and
    // m_keyFields keep matching by position.
    for (const QString& k : m_keyFields)
        values << (fieldIndex(k) >= 0 ? value(k) : fb::Value());
    return values;
}

// Needs a current row, since keyValues() is otherwise empty and has nothing to index; edit()
// checks for open and not empty first. For key USERID of USERDICT the statement is SELECT "USERID"
// FROM "USERDICT" WHERE "USERID"=:KUSERID WITH LOCK.
void TAdmDataSet::lockCurrentRow()
{
    if (m_updateTable.isEmpty() || m_keyFields.isEmpty())
        throw fb::DataSetError(QStringLiteral("Нет ключа для блокировки записи таблицы %1.").arg(m_updateTable));
    fb::Params params;
    const QList<fb::Value> key = keyValues();
    for (int i = 0; i < m_keyFields.size(); ++i)
        params.add(QStringLiteral("K") + m_keyFields.at(i), key.at(i));
    const QString sql = QStringLiteral("SELECT ") + quoted(m_keyFields.first()) + QStringLiteral(" FROM ") +
                        quoted(m_updateTable) + QStringLiteral(" WHERE ") +
                        keyCondition(m_keyFields, QStringLiteral("K")) + QStringLiteral(" WITH LOCK");
    fb::Transaction& t = transaction();
    t.start();
    // The row is locked when it is fetched; a row held by another editor
    // fails here with the engine's lock conflict.
    t.queryOptionalValue(sql, params);
}

void TAdmDataSet::edit()
{
    // The lock comes before the base class enters the edit state, so a conflict leaves the set as
    // it was. A row already being edited is not locked a second time.
    if (m_protectedEdit && isOpen() && !isEditing() && !isEmpty())
        lockCurrentRow();
    fb::DataSet::edit();
}

void TAdmDataSet::commitIfAuto()
{
    // The retaining commit makes the changes permanent but keeps the transaction's context, so the
    // open data sets on it need not be reopened.
    if (m_autoCommit && transaction().isActive())
        transaction().commitRetaining();
}

void TAdmDataSet::post()
{
    // Noted beforehand because posting ends the edit state. Without a pending edit nothing is
    // committed, and a post that throws never reaches the commit.
    const bool editing = isEditing();
    fb::DataSet::post();
    if (editing)
        commitIfAuto();
}

// The retaining rollback undoes everything since the transaction's last commit, not just this row:
// uncommitted changes of other data sets on the same transaction go with it.
void TAdmDataSet::cancel()
{
    const bool editing = isEditing();
    fb::DataSet::cancel();
    // The update transaction is the read transaction here: undo keeping its
    // context, which also gives the row lock back.
    if (editing && m_protectedEdit && transaction().isActive())
        transaction().rollbackRetaining();
}

void TAdmDataSet::remove()
{
    // Decided before the removal, which may leave the set empty. A row still being inserted is not
    // in the database yet, so dropping it calls for no commit.
    const bool deleting = isOpen() && !isEmpty() && state() != State::Insert;
    fb::DataSet::remove();
    if (deleting)
        commitIfAuto();
}

void TAdmDataSet::refresh()
{
    if (!isOpen() || recNo() < 0)
        return;
    fb::DataSet::refresh();
}

// ---------------------------------------------------------------------------
// TAdmTable

TAdmTable::TAdmTable(QObject* owner, fb::Transaction* transaction)
    : TAdmDataSet(owner, transaction)
{
    // The default is read once, at construction; changing it later affects only tables created
    // afterwards.
    setAutoCommit(DefaultAdmAutoCommit());
}

TAdmTable::~TAdmTable() = default;

void TAdmTable::close()
{
    // An explicit close cancels the automatic reopening, so the table stays closed when the master
    // moves on. masterStateChanged() sets the flag again after its own call.
    m_closedByMaster = false;
    TAdmDataSet::close();
}

void TAdmTable::setTableName(const QString& name)
{
    if (isOpen())
        throw fb::DataSetError(dbadm::OpenDataSetError(QStringLiteral("Change TableName")));
    m_select.setTableName(name);
    setUpdateTable(m_select.tableName());
    // Columns and primary key belong to the previous table; clearing them makes the next open read
    // the system tables again.
    m_info = TableInfo();
    setKeyFields({});
    setSelectSql(m_select.text());
}

void TAdmTable::setFilter(const QString& filter)
{
    m_select.setFilter(filter);
    if (filtered())
        rebuildSelectSQL();
}

void TAdmTable::setFiltered(bool on)
{
    if (on == filtered())
        return;
    m_select.setFiltered(on);
    // Switching a blank filter on or off doesn't alter the select, so an open table isn't reopened
    // for it.
    if (!filter().trimmed().isEmpty())
        rebuildSelectSQL();
}

void TAdmTable::setIndexFieldNames(const QString& names)
{
    m_select.setIndexFieldNames(names);
    // The link condition pairs master fields with index fields and must follow the new list. False
    // avoids a rebuild here, as one comes below in any case.
    if (m_select.isLinked())
        updateMasterLink(false);
    disableControls();
    // Reopening can throw, and the guard's destructor enables the controls again on that path too.
    struct Enable
    {
        TAdmTable* t;
        ~Enable() { t->enableControls(); }
    } enable{this};
    rebuildSelectSQL();
}

void TAdmTable::setMasterSource(fb::DataSet* master)
{
    // The old master has to forget this table on both sides: its signals would still reopen it,
    // and its m_details would bring it back after a rebuild.
    for (const QMetaObject::Connection& c : m_masterConnections)
        disconnect(c);
    m_masterConnections.clear();
    if (auto* old = qobject_cast<TAdmTable*>(m_master.data()))
        old->m_details.removeAll(QPointer<TAdmTable>(this));
    m_master = master;
    if (master) {
        m_masterConnections << connect(master, &fb::DataSet::currentChanged, this, &TAdmTable::masterCurrentChanged)
                            << connect(master, &fb::DataSet::stateChanged, this, &TAdmTable::masterStateChanged);
        if (auto* table = qobject_cast<TAdmTable*>(master))
            table->m_details.append(QPointer<TAdmTable>(this));
    }
    // An open table is requeried at once; a closed one only notes the link, which doBeforeOpen()
    // works out again when it opens.
    updateMasterLink(isOpen());
}

void TAdmTable::setMasterFields(const QString& fields)
{
    m_masterFields = fields;
    updateMasterLink(isOpen());
}

void TAdmTable::updateMasterLink(bool rebuildOnChange)
{
    if (m_select.updateMasterLink(m_master != nullptr, m_masterFields) && rebuildOnChange)
        rebuildSelectSQL();
}

void TAdmTable::bindMasterParams()
{
    if (!m_master)
        return;
    const bool current = m_master->isOpen() && m_master->recNo() >= 0;
    for (const QString& f : m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = f.trimmed().toUpper();
        // Names match those in the link condition. Without a current master row the value is null,
        // and as "DEPTID=:ID" is never true for null, the detail opens empty.
        setParam(name, current && m_master->fieldIndex(name) >= 0 ? m_master->value(name) : fb::Value());
    }
}

void TAdmTable::masterCurrentChanged()
{
    if (!m_master || !m_master->isOpen() || !m_select.isLinked())
        return;
    // A closed detail is reopened only if its master's closing had closed it, not if the program
    // closed it itself.
    if (!isOpen() && !m_closedByMaster)
        return;
    close();
    open();
}

void TAdmTable::masterStateChanged()
{
    // A detail closes with its master and comes back when the master has a
    // record again.
    if (m_master && !m_master->isOpen() && isOpen()) {
        // close() clears m_closedByMaster, so the flag can only be set after it.
        close();
        m_closedByMaster = true;
    }
}

QList<TAdmTable*> TAdmTable::openDetails() const
{
    QList<TAdmTable*> open;
    // The list holds guarded pointers, and a detail destroyed meanwhile shows up as null.
    for (const QPointer<TAdmTable>& d : m_details) {
        if (d && d->isOpen())
            open << d.data();
    }
    return open;
}

void TAdmTable::rebuildSelectSQL()
{
    if (m_select.lines().size() <= 1)
        return;
    // Details, key and open state must be collected before close(): closing this table makes its
    // linked details close through masterStateChanged(), and the current row is lost.
    const QList<TAdmTable*> details = openDetails();
    const bool wasOpen = isOpen();
    const QList<fb::Value> key = wasOpen ? keyValues() : QList<fb::Value>();
    close();
    m_select.rebuild();
    setSelectSql(m_select.text());
    if (!wasOpen)
        return;
    open();
    // With no key, or only nulls in it, there is nothing to search for and the table stays where
    // open() put it.
    const bool hasKey = std::any_of(key.begin(), key.end(), [](const fb::Value& v) { return !v.isNull(); });
    if (hasKey)
        locate(keyFields(), key);
    // Details that the master's signals have already reopened are skipped, because open() returns
    // at once on an open set.
    for (TAdmTable* d : details)
        d->open();
}

// The order matters: prepareOpen() resets the lines, generateStatements() needs the first of them
// and the table info, the link must be current before rebuild() writes the where clause, and the
// parameters are bound once the final text is set.
void TAdmTable::doBeforeOpen()
{
    m_select.prepareOpen(m_fields);
    readTableInfo();
    generateStatements();
    updateMasterLink(false);
    m_select.rebuild();
    setSelectSql(m_select.text());
    bindMasterParams();
}

void TAdmTable::readTableInfo()
{
    // The system tables are read once per table name, and the result is kept across closing and
    // reopening.
    if (m_info.read || m_select.tableName().isEmpty())
        return;
    fb::Transaction& t = transaction();
    t.start();
    const fb::Params table{{QStringLiteral("T"), m_select.tableName()}};
    TableInfo info;
    for (const fb::Row& r : t.queryRows(QStringLiteral(
             "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$COMPUTED_BLR FROM RDB$RELATION_FIELDS RF "
             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
             "WHERE RF.RDB$RELATION_NAME = :T ORDER BY RF.RDB$FIELD_POSITION"),
             table)) {
        // A computed column has an expression here and can't be written, so it is left out of the
        // insert and update.
        if (r[1].isNull())
            info.writable << r[0].toString();
    }
    for (const fb::Row& r : t.queryRows(QStringLiteral(
             "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
             "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
             "WHERE C.RDB$RELATION_NAME = :T AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
             "ORDER BY S.RDB$FIELD_POSITION"),
             table))
        info.primaryKey << r[0].toString();
    info.read = true;
    // Taken over only after both queries succeeded; a failure in between leaves the info unread
    // and the next open tries again.
    m_info = info;
}

void TAdmTable::generateStatements()
{
    // Cleared first, so that each early return leaves no statement from an earlier open. A
    // read-only table ends up with none, one without a usable primary key with the insert alone.
    setInsertSql({});
    setUpdateSql({});
    setDeleteSql({});
    setRefreshSql({});
    setKeyFields(m_info.primaryKey);
    if (m_readOnly || m_select.tableName().isEmpty())
        return;

    QStringList columns;
    for (const QString& c : m_info.writable) {
        if (m_fields.isEmpty() || containsName(m_fields, c))
            columns << c;
    }
    if (columns.isEmpty())
        return;
    const QString table = quoted(m_select.tableName());
    QStringList names, values, sets;
    for (const QString& c : columns) {
        names << quoted(c);
        values << QLatin1Char(':') + c;
        sets << quoted(c) + QStringLiteral("=:") + c;
    }
    setInsertSql(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
                 QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QLatin1Char(')'));

    // Rows are found again by the primary key, which must be among the fields.
    const QStringList& key = m_info.primaryKey;
    if (key.isEmpty() || !std::all_of(key.begin(), key.end(), [&](const QString& k) { return containsName(columns, k); }))
        return;
    // The OLD_ parameters stand for the key before the edit, so the row is found even when its key
    // is changed: UPDATE "T" SET "ID"=:ID,"NAME"=:NAME WHERE "ID"=:OLD_ID.
    setUpdateSql(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                 QStringLiteral(" WHERE ") + keyCondition(key, QStringLiteral("OLD_")));
    setDeleteSql(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") +
                 keyCondition(key, QStringLiteral("OLD_")));
    // Selects by key alone, without filter or master link, so a row that no longer meets the
    // filter after an edit can still be reread.
    setRefreshSql(m_select.lines().first() + QStringLiteral(" FROM ") + table + QStringLiteral(" Tbl WHERE ") +
                  keyCondition(key, QString(), QStringLiteral("Tbl.")));
}

// ---------------------------------------------------------------------------
// TAdmQuery, TAdmSimpleQuery

TAdmQuery::TAdmQuery(QObject* owner, fb::Transaction* transaction)
    : TAdmDataSet(owner, transaction)
{
}

void TAdmQuery::setSQL(const QStringList& lines)
{
    if (isOpen())
        throw fb::DataSetError(dbadm::OpenDataSetError(QStringLiteral("OnSQLChange")));
    m_sql = lines;
    setSelectSql(lines.join(QStringLiteral("\r\n")));
}

TAdmSimpleQuery::TAdmSimpleQuery()
    : fb::Query(DefaultAdmDatabase().defaultTransaction())
{
    setStartsTransaction(true);
}

// ---------------------------------------------------------------------------
// Unit functions

void SetDefaultAdmDatabase(TAdmDataBase* database)
{
    UnitState& u = unit();
    // The query is bound to the transaction and the transaction to the old database, so they are
    // released in that order before the new database takes over.
    u.query.reset();
    u.transaction.reset();
    u.database = database;
    if (database) {
        u.transaction = std::make_unique<fb::Transaction>(*database, fb::TransactionOptions::readCommitted());
        u.query = std::make_unique<fb::Query>(*u.transaction);
    }
}

TAdmDataBase& DefaultAdmDatabase()
{
    if (!unit().database)
        throw os::Exception(QStringLiteral("Не задана база данных администрирования."));
    return *unit().database;
}

bool HasDefaultAdmDatabase()
{
    return unit().database != nullptr;
}

fb::Transaction& AdmPrivateTransaction()
{
    // Called for its exception: without a default database there is no private transaction to
    // dereference.
    DefaultAdmDatabase();
    return *unit().transaction;
}

bool DefaultAdmAutoCommit()
{
    return unit().defaultAutoCommit;
}

void SetDefaultAdmAutoCommit(bool on)
{
    unit().defaultAutoCommit = on;
}

TAdmTable* CreateAdmTable(QObject* owner, const QString& tableName)
{
    auto* table = new TAdmTable(owner);
    table->setTableName(tableName);
    return table;
}

int VarToIntDef(const fb::Value& value, int defaultValue)
{
    if (value.isNull() || (value.kind() == fb::Value::Kind::String && value.toString().isEmpty()))
        return defaultValue;
    return value.toInt();
}

bool IsTableExists(const QString& table)
{
    // Counts columns, not tables, so views are found as well. The name is raised to upper case, so
    // one created in quotes with small letters isn't found.
    return countAboveZero(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME=:T"),
                          {{QStringLiteral("T"), table.toUpper()}});
}

bool IsFieldExists(const QString& table, const QString& field)
{
    return countAboveZero(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:T) "
                                         "AND (RDB$FIELD_NAME = :F)"),
                          {{QStringLiteral("T"), table.toUpper()}, {QStringLiteral("F"), field.toUpper()}});
}

fb::Value GetSQLValue(const QString& sql, fb::Transaction* transaction, const fb::Params& params)
{
    DefaultAdmDatabase();
    UnitState& u = unit();
    // With a transaction passed in, committing stays the caller's business; only the private one
    // is ended here.
    fb::Transaction& t = transaction ? *transaction : *u.transaction;
    fb::Query& q = *u.query;
    q.close();
    q.setTransaction(t);
    bool select = false;
    // The private transaction ends with a statement that changes something,
    // whether it worked or not; a select leaves it running.
    auto commitPrivate = [&] {
        if (!transaction && !select && u.transaction->isActive())
            u.transaction->commit();
    };
    try {
        t.start();
        q.setSql(sql);
        q.setParams(params);
        const fb::StatementType type = q.statementType();
        select = type == fb::StatementType::Select || type == fb::StatementType::SelectForUpdate;
        q.execute();
        fb::Value value;
        if (select && q.next()) {
            value = q.value(0);
            if (q.column(0).isBlob() && value.kind() == fb::Value::Kind::Bytes)
                value = value.toString();
        }
        q.close();
        commitPrivate();
        return value;
    } catch (...) {
        // The cursor is closed before the transaction ends. If the private commit fails too, its
        // error is replaced by a rollback, so the caller gets the original one.
        q.close();
        try {
            commitPrivate();
        } catch (const std::exception&) {
            u.transaction->rollbackQuietly();
        }
        throw;
    }
}

QString AdmFormat(const QString& format, const QVariantList& args)
{
    QString result;
    int next = 0;
    // "ID=%d, %s, 5%%" with 7 and "A" gives "ID=7, A, 5%". Other letters after a percent sign and
    // a lone one at the end are copied unchanged; surplus arguments are ignored, missing ones
    // throw.
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        const QChar spec = format.at(++i);
        if (spec == QLatin1Char('%')) {
            result += spec;
        } else if (spec == QLatin1Char('d') || spec == QLatin1Char('s')) {
            if (next >= args.size())
                throw os::Exception(QStringLiteral("Формат \"%1\": не хватает аргументов.").arg(format));
            const QVariant& a = args.at(next++);
            result += spec == QLatin1Char('d') ? QString::number(a.toLongLong()) : a.toString();
        } else {
            result += c;
            result += spec;
        }
    }
    return result;
}

fb::Value GetSQLValueFmt(const QString& format, const QVariantList& args, fb::Transaction* transaction)
{
    return GetSQLValue(AdmFormat(format, args), transaction);
}

QString GetSQLStr(const QString& sql, const fb::Params& params)
{
    const fb::Value v = GetSQLValue(sql, nullptr, params);
    return v.isNull() ? QString() : v.toString();
}

int GetSQLInt(const QString& sql, int defaultValue, const fb::Params& params)
{
    return VarToIntDef(GetSQLValue(sql, nullptr, params), defaultValue);
}

QList<std::pair<QString, int>> GetSQLList(const QString& sql, const fb::Params& params)
{
    DefaultAdmDatabase();
    UnitState& u = unit();
    fb::Query& q = *u.query;
    q.close();
    // An earlier GetSQLValue() may have left the shared query on its caller's transaction, so it
    // is bound to the private one again.
    q.setTransaction(*u.transaction);
    OwnStart run(*u.transaction);
    q.setSql(sql);
    q.setParams(params);
    q.execute();
    QList<std::pair<QString, int>> lines;
    while (q.next())
        lines.append({q.field(1).toString(), q.field(0).toInt()});
    q.close();
    // Committed after the last row, also when a select had left it running.
    if (u.transaction->isActive())
        u.transaction->commit();
    // The transaction is idle by now, so this commits nothing more and only keeps the guard from
    // rolling back.
    run.finish();
    return lines;
}

void EditAndPost(fb::DataSet& dataSet, bool append, const std::function<void()>& change)
{
    if (append)
        dataSet.append();
    else
        dataSet.edit();
    try {
        change();
        dataSet.post();
    } catch (...) {
        // The post may have gone through before a later step such as the automatic commit threw;
        // then there is no edit left to cancel.
        if (dataSet.isEditing())
            dataSet.cancel();
        throw;
    }
}

namespace dbadm {

QString OpenFailedText(const std::optional<QString>& owner, const QString& dataSet, const QString& selectSql)
{
    QString text;
    if (owner)
        text = *owner + QLatin1Char('.');
    return text + dataSet + QStringLiteral(":\r\n") + selectSql;
}

QString OpenDataSetError(const QString& operation)
{
    return QStringLiteral("Операция \"%1\" невозможна: набор данных открыт.").arg(operation);
}

} // namespace dbadm
