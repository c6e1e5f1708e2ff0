/*
 * Keeps the whole result of a select in memory and lets a program walk it, edit it and write it
 * back through separate insert, update, delete and refresh statements. open() fetches the rows;
 * edits go to a one-row buffer, which post() sends and then copies into the row list and cancel()
 * discards. Moving, refreshing or starting another record first goes through checkBrowseMode(), so
 * at most one record is ever being edited. Statements run in the transaction the program supplies,
 * which is started when needed but neither committed nor rolled back here.
 */
#include "DataSet.h"

#include <exception>

#include "Error.h"
#include "Query.h"
#include "Transaction.h"

namespace fb {
namespace {

QList<Value> nulls(int count)
{
    return QList<Value>(count, Value());
}

const QString OldPrefix = QStringLiteral("OLD_");

} // namespace

DataSet::DataSet(Transaction& transaction, QObject* parent)
    : QObject(parent), m_transaction(&transaction)
{
}

DataSet::~DataSet() = default;

void DataSet::setTransaction(Transaction& transaction)
{
    m_transaction = &transaction;
}

void DataSet::setSelectSql(const QString& sql)
{
    if (isOpen())
        close();
    m_selectSql = sql;
}

// With this on, open() reuses one Query across openings; turning it off frees that query at once.
void DataSet::setKeepsPrepared(bool on)
{
    m_keepsPrepared = on;
    if (!on)
        m_keptSelect.reset();
}

void DataSet::setGenerator(const QString& name, int increment)
{
    m_generator = name;
    m_generatorIncrement = increment;
}

bool DataSet::canModify() const
{
    return !m_insertSql.isEmpty() || !m_updateSql.isEmpty() || !m_deleteSql.isEmpty();
}

// Names are stored in upper case, so a later call with another spelling replaces the value. A new
// value reaches the rows only at the next open.
void DataSet::setParam(const QString& name, const Value& value)
{
    const QString key = name.toUpper();
    for (auto& p : m_params) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    m_params.append({key, value});
}

Value DataSet::param(const QString& name) const
{
    const QString key = name.toUpper();
    for (const auto& p : m_params) {
        if (p.first == key)
            return p.second;
    }
    return {};
}

// Looks in the open fields first, then in the settings kept for closed ones, then in the
// calculated definitions, and adds an entry if none has the name. The reference points into a
// list, so it must not be kept across open(), close() or a call that adds an entry.
DataSet::FieldInfo& DataSet::fieldInfo(const QString& name)
{
    const QString key = name.toUpper();
    const int open = fieldIndex(key);
    if (open >= 0)
        return m_fields[open].info;
    for (auto& info : m_infos) {
        if (info.first == key)
            return info.second;
    }
    for (auto& calc : m_calcDefs) {
        if (calc.first == key)
            return calc.second;
    }
    m_infos.append({key, FieldInfo()});
    return m_infos.last().second;
}

const DataSet::FieldInfo& DataSet::fieldInfoAt(int field) const
{
    checkField(field);
    return m_fields.at(field).info;
}

void DataSet::addCalcField(const QString& name, const FieldInfo& info)
{
    // Rows get their width when they are fetched, so a field added later would have no slot in
    // them.
    if (isOpen())
        throw DataSetError(QStringLiteral("Вычисляемое поле %1 добавляется к открытому набору данных.").arg(name));
    m_calcDefs.append({name.toUpper(), info});
}

QString DataSet::fieldName(int field) const
{
    checkField(field);
    return m_fields.at(field).name;
}

int DataSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool DataSet::isCalcField(int field) const
{
    checkField(field);
    return m_fields.at(field).calculated;
}

bool DataSet::isTextField(int field) const
{
    checkField(field);
    return m_fields.at(field).text;
}

void DataSet::checkOpen() const
{
    if (!isOpen())
        throw DataSetError(QStringLiteral("Набор данных закрыт."));
}

void DataSet::checkField(int field) const
{
    if (field < 0 || field >= m_fields.size())
        throw DataSetError(QStringLiteral("Нет поля с номером %1.").arg(field));
}

void DataSet::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (notifying())
        emit stateChanged();
}

// An exception from a handler passes straight to the caller, so a before-event can stop the step
// it announces by throwing.
void DataSet::fire(const Event& event)
{
    if (event)
        event(*this);
}

void DataSet::startTransaction()
{
    if (!m_transaction->isActive())
        m_transaction->start();
}

// beforeOpen fires before the SQL and the parameters are read, so its handler may still set them.
// A parameter nobody set is bound as an empty Value.
void DataSet::open()
{
    if (isOpen())
        return;
    fire(beforeOpen);
    startTransaction();
    std::unique_ptr<Query> once;
    if (m_keepsPrepared) {
        if (!m_keptSelect)
            m_keptSelect = std::make_unique<Query>(*m_transaction, m_selectSql);
        m_keptSelect->setTransaction(*m_transaction);
        if (m_keptSelect->sql() != m_selectSql)
            m_keptSelect->setSql(m_selectSql);
    } else {
        once = std::make_unique<Query>(*m_transaction, m_selectSql);
    }
    Query& q = m_keepsPrepared ? *m_keptSelect : *once;
    const QStringList names = q.paramNames();
    for (int i = 0; i < names.size(); ++i)
        q.setParam(i, param(names.at(i)));
    q.execute();

    QList<Field> fields;
    for (const Column& c : q.columns()) {
        Field f;
        f.name = c.name.toUpper();
        f.text = c.isText() || c.isTextBlob();
        fields.append(f);
    }
    const int columnCount = static_cast<int>(fields.size());
    for (const auto& calc : m_calcDefs) {
        Field f;
        f.name = calc.first;
        f.calculated = true;
        f.text = true;
        f.info = calc.second;
        fields.append(f);
    }
    // Settings made by name while the set was closed replace the defaults, those of a calculated
    // field included.
    for (Field& f : fields) {
        for (const auto& info : m_infos) {
            if (info.first == f.name)
                f.info = info.second;
        }
    }

    // The fetch fills local lists only: if the query throws on the way, the set is still closed
    // and the views have heard nothing.
    QList<QList<Value>> rows;
    while (q.next()) {
        QList<Value> row;
        row.reserve(fields.size());
        for (int i = 0; i < columnCount; ++i)
            row.append(q.value(i));
        // Calculated fields follow the query's columns: 3 columns and 2 calculated fields give
        // rows of 5, the last two empty until calculate() fills them.
        row.resize(fields.size());
        rows.append(row);
    }

    if (notifying())
        emit aboutToReset();
    m_fields = fields;
    m_rows = rows;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_buffer.clear();
    m_old.clear();
    m_modified = false;
    m_state = State::Browse;
    std::exception_ptr failure;
    try {
        for (QList<Value>& row : m_rows)
            calculate(row);
    } catch (...) {
        // The open fails as a whole; the views still hear below that the
        // reset is over, or they would wait for it (and show nothing) for good.
        failure = std::current_exception();
        m_fields.clear();
        m_rows.clear();
        m_current = -1;
        m_state = State::Inactive;
    }
    if (notifying()) {
        emit resetDone();
        emit stateChanged();
        emit currentChanged(m_current);
    }
    if (failure)
        std::rethrow_exception(failure);
    fire(afterOpen);
}

// Drops an edit in progress without posting it; reopen() calls checkBrowseMode() first for that
// reason.
void DataSet::close()
{
    if (!isOpen())
        return;
    fire(beforeClose);
    if (notifying())
        emit aboutToReset();
    // The settings made on the open fields stay for the next open.
    for (const Field& f : m_fields) {
        // A calculated field's settings go back into its own definition in the loop below.
        if (f.calculated)
            continue;
        bool stored = false;
        for (auto& info : m_infos) {
            if (info.first == f.name) {
                info.second = f.info;
                stored = true;
            }
        }
        if (!stored)
            m_infos.append({f.name, f.info});
    }
    for (auto& calc : m_calcDefs) {
        const int i = fieldIndex(calc.first);
        if (i >= 0)
            calc.second = m_fields.at(i).info;
    }
    m_fields.clear();
    m_rows.clear();
    m_buffer.clear();
    m_old.clear();
    m_current = -1;
    m_modified = false;
    m_state = State::Inactive;
    if (notifying()) {
        emit resetDone();
        emit stateChanged();
        emit currentChanged(-1);
    }
    fire(afterClose);
}

// Returns to the same record by key where it can, otherwise to the same position, limited to the
// last row: from row 7 to row 4 if only 5 rows came back.
void DataSet::reopen()
{
    Value key;
    const int current = m_current;
    // The key has to be read now, because close() empties the rows.
    if (isOpen() && m_current >= 0 && !m_keyField.isEmpty() && fieldIndex(m_keyField) >= 0)
        key = value(m_keyField);
    checkBrowseMode();
    close();
    open();
    if (!key.isNull() && locate(m_keyField, key))
        return;
    if (current >= 0 && !m_rows.isEmpty())
        moveTo(qMin(current, recordCount() - 1));
}

void DataSet::first()
{
    checkOpen();
    if (!m_rows.isEmpty())
        moveTo(0);
}

void DataSet::last()
{
    checkOpen();
    if (!m_rows.isEmpty())
        moveTo(recordCount() - 1);
}

bool DataSet::next()
{
    checkOpen();
    if (m_current + 1 >= recordCount())
        return false;
    moveTo(m_current + 1);
    return true;
}

bool DataSet::prior()
{
    checkOpen();
    if (m_current <= 0)
        return false;
    moveTo(m_current - 1);
    return true;
}

// Every cursor move ends up here. The record being edited is posted or cancelled first, and if
// that post throws, the cursor stays where it is.
void DataSet::moveTo(int row)
{
    checkOpen();
    if (row < 0 || row >= recordCount())
        throw DataSetError(QStringLiteral("Нет записи с номером %1.").arg(row));
    // A move to the current row still goes on while editing, since it has to finish the edit.
    if (row == m_current && !isEditing())
        return;
    // Cancelling an untouched new record takes its row away: the rows after
    // it move up by one.
    const int inserted = m_state == State::Insert ? m_current : -1;
    const int before = recordCount();
    checkBrowseMode();
    // With an untouched new record at row 2 of 6, a move to row 4 cancels it, and the wanted
    // record is then at row 3.
    if (recordCount() < before && row > inserted)
        --row;
    // The target was the new record itself and it was the last one.
    row = qMin(row, recordCount() - 1);
    if (row == m_current || row < 0)
        return;
    fire(beforeScroll);
    m_current = row;
    if (notifying())
        emit currentChanged(m_current);
    fire(afterScroll);
}

bool DataSet::locate(const QString& field, const Value& value)
{
    return locate(QStringList{field}, QList<Value>{value});
}

// Searches from the first row and moves to the first match; without one the cursor and any edit
// stay as they are.
bool DataSet::locate(const QStringList& fields, const QList<Value>& values)
{
    checkOpen();
    if (fields.size() != values.size())
        throw DataSetError(QStringLiteral("Число полей и значений поиска не совпадает."));
    QList<int> indexes;
    for (const QString& name : fields) {
        const int f = fieldIndex(name);
        if (f < 0)
            throw DataSetError(QStringLiteral("Поле %1 не найдено.").arg(name));
        indexes.append(f);
    }
    for (int row = 0; row < recordCount(); ++row) {
        bool match = true;
        for (int i = 0; i < indexes.size() && match; ++i) {
            const Value v = this->value(row, indexes.at(i));
            // Values are compared as text, case included, so their kinds may differ. Null matches
            // only null, not an empty text.
            match = v.isNull() == values.at(i).isNull() && v.toString() == values.at(i).toString();
        }
        if (match) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

Value DataSet::value(const QString& name) const
{
    const int f = fieldIndex(name);
    if (f < 0)
        throw DataSetError(QStringLiteral("Поле %1 не найдено.").arg(name));
    return value(f);
}

// While onCalcFields runs, this reads the row being calculated, which need not be the current one.
// That lets one handler serve every row during open().
Value DataSet::value(int field) const
{
    checkField(field);
    if (m_calcRow)
        return m_calcRow->at(field);
    if (m_current < 0)
        return {};
    return value(m_current, field);
}

Value DataSet::value(int row, int field) const
{
    checkField(field);
    if (row < 0 || row >= recordCount())
        return {};
    // The edited record's new values are only in the buffer; the row list has the old ones until
    // post().
    if (isEditing() && row == m_current)
        return m_buffer.at(field);
    return m_rows.at(row).at(field);
}

QString DataSet::text(int row, int field, bool display) const
{
    const Value v = value(row, field);
    const GetTextEvent& getText = m_fields.at(field).info.getText;
    if (getText)
        return getText(*this, v, display);
    return v.toString();
}

void DataSet::setValue(const QString& name, const Value& value)
{
    const int f = fieldIndex(name);
    if (f < 0)
        throw DataSetError(QStringLiteral("Поле %1 не найдено.").arg(name));
    setValue(f, value);
}

void DataSet::setValue(int field, const Value& value)
{
    checkField(field);
    // Inside onCalcFields the value goes straight into the row, past the state and read-only
    // checks. It must not reach the calculate() call below, or the handler would call itself
    // without end.
    if (m_calcRow) {
        (*m_calcRow)[field] = value;
        return;
    }
    if (!isEditing())
        throw DataSetError(QStringLiteral("Набор данных не в режиме редактирования или вставки."));
    const Field& f = m_fields.at(field);
    if (f.calculated || f.info.readOnly)
        throw DataSetError(QStringLiteral("Поле '%1' нельзя изменить.").arg(f.info.label.isEmpty() ? f.name : f.info.label));
    // An empty text is no value, as the old data-aware fields had it.
    const bool empty = value.kind() == Value::Kind::String && value.toString().isEmpty();
    m_buffer[field] = empty ? Value() : value;
    m_modified = true;
    calculate(m_buffer);
    if (notifying())
        emit rowChanged(m_current);
}

// Points m_calcRow at the given row for the length of the handler, so value() and setValue() work
// on it. The former pointer is put back even on an exception; a stale one would send later reads
// to the wrong row.
void DataSet::calculate(QList<Value>& row)
{
    if (!onCalcFields || m_calcDefs.isEmpty())
        return;
    QList<Value>* saved = m_calcRow;
    m_calcRow = &row;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_calcRow = saved;
        throw;
    }
    m_calcRow = saved;
}

void DataSet::edit()
{
    checkOpen();
    if (isEditing())
        return;
    // With no record to edit, editing means starting the first one, which needs insert SQL rather
    // than update SQL.
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    if (m_updateSql.isEmpty())
        throw DataSetError(QStringLiteral("Набор данных нельзя изменять."));
    fire(beforeEdit);
    m_buffer = m_rows.at(m_current);
    // This copy supplies the OLD_ parameters, so an update can find the record by its former key
    // after the key was changed.
    m_old = m_buffer;
    m_modified = false;
    setState(State::Edit);
    if (notifying())
        emit rowChanged(m_current);
    fire(afterEdit);
}

void DataSet::append()
{
    startNewRecord(true);
}

void DataSet::insert()
{
    startNewRecord(false);
}

void DataSet::startNewRecord(bool atEnd)
{
    checkOpen();
    checkBrowseMode();
    if (m_insertSql.isEmpty())
        throw DataSetError(QStringLiteral("В набор данных нельзя добавлять записи."));
    fire(beforeInsert);
    fire(beforeScroll);
    // Inserting at row 2 puts the new record there and moves the old one to 3; in an empty set
    // both ways give row 0.
    const int row = atEnd || m_current < 0 ? recordCount() : m_current;
    if (notifying())
        emit aboutToInsertRow(row);
    // The list gets an empty placeholder so that row numbers already fit; the values are collected
    // in m_buffer.
    m_rows.insert(row, nulls(fieldCount()));
    m_buffer = nulls(fieldCount());
    m_old = nulls(fieldCount());
    m_current = row;
    m_state = State::Insert;
    if (notifying()) {
        emit rowInserted(row);
        emit stateChanged();
        emit currentChanged(row);
    }
    try {
        fire(onNewRecord);
        calculate(m_buffer);
    } catch (...) {
        // A new record that could not be set up is not kept.
        dropRow(row);
        throw;
    }
    // Defaults set by onNewRecord do not count as a change, so leaving the record untouched
    // cancels it. Values set in afterInsert do count.
    m_modified = false;
    fire(afterInsert);
    fire(afterScroll);
}

// If a check or a statement fails for good, the set stays in its editing state with the buffer
// kept, so the user can correct it and post again.
void DataSet::post()
{
    checkOpen();
    if (!isEditing())
        return;
    fire(beforePost);
    const bool inserting = m_state == State::Insert;
    runWithErrorEvent(onPostError, [&] {
        checkRequired();
        if (inserting)
            assignKey();
        // The statements work on a copy, and the buffer takes it over only when both have
        // succeeded; a retry thus starts from the entered values.
        QList<Value> values = m_buffer;
        runStatement(inserting ? m_insertSql : m_updateSql, values, m_old, false);
        if (!m_refreshSql.isEmpty())
            runStatement(m_refreshSql, values, m_old, true);
        m_buffer = values;
    });
    // The refresh statement may have brought values changed by the server, so the calculated
    // fields are worked out again.
    calculate(m_buffer);
    m_rows[m_current] = m_buffer;
    m_buffer.clear();
    m_old.clear();
    m_modified = false;
    setState(State::Browse);
    if (notifying())
        emit rowChanged(m_current);
    fire(afterPost);
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    fire(beforeCancel);
    if (m_state == State::Insert) {
        dropRow(m_current);
    } else {
        m_buffer.clear();
        m_old.clear();
        m_modified = false;
        m_state = State::Browse;
        if (notifying()) {
            emit rowChanged(m_current);
            emit stateChanged();
        }
    }
    fire(afterCancel);
}

void DataSet::remove()
{
    checkOpen();
    // A new record has not been sent yet, so there is nothing to delete in the database.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw DataSetError(QStringLiteral("Набор данных пуст."));
    if (m_deleteSql.isEmpty())
        throw DataSetError(QStringLiteral("Из набора данных нельзя удалять записи."));
    fire(beforeDelete);
    fire(beforeScroll);
    const int row = m_current;
    runWithErrorEvent(onDeleteError, [&] {
        QList<Value> values = m_rows.at(row);
        runStatement(m_deleteSql, values, m_rows.at(row), false);
    });
    dropRow(row);
    fire(afterDelete);
    fire(afterScroll);
}

// A failing post() throws from here, which stops the caller's move, refresh or insert before it
// begins.
void DataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void DataSet::refresh()
{
    checkOpen();
    checkBrowseMode();
    if (m_refreshSql.isEmpty()) {
        reopen();
        return;
    }
    if (m_current < 0)
        return;
    const int row = m_current;
    // The copy starts with the old values, so columns the refresh query does not return keep
    // theirs.
    QList<Value> values = m_rows.at(row);
    if (runStatement(m_refreshSql, values, m_rows.at(row), true)) {
        calculate(values);
        m_rows[row] = values;
        if (notifying())
            emit rowChanged(row);
        return;
    }
    // Somebody else deleted it.
    dropRow(row);
}

// Takes a row out of memory only, for a cancelled new record, a deletion or a row a refresh no
// longer finds. The cursor stays on the same number or falls back to the last row: dropping row 4
// of 5 gives 3, dropping the only row gives -1.
void DataSet::dropRow(int row)
{
    if (notifying())
        emit aboutToRemoveRow(row);
    m_rows.removeAt(row);
    m_buffer.clear();
    m_old.clear();
    m_modified = false;
    m_current = qMin(row, recordCount() - 1);
    m_state = State::Browse;
    if (notifying()) {
        emit rowRemoved(row);
        // The record count changed, whatever the state was.
        emit stateChanged();
        emit currentChanged(m_current);
    }
}

// Calls nest: only the first one announces a reset and only the matching last enableControls()
// ends it, so the views reload once for everything done in between.
void DataSet::disableControls()
{
    if (m_disabled++ == 0)
        emit aboutToReset();
}

void DataSet::enableControls()
{
    // An extra call is ignored; a negative count would upset the pairing of later calls.
    if (m_disabled == 0)
        return;
    if (--m_disabled == 0) {
        emit resetDone();
        emit stateChanged();
        emit currentChanged(m_current);
    }
}

void DataSet::checkRequired()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields.at(i);
        if (f.calculated || !f.info.required || !m_buffer.at(i).isNull())
            continue;
        throw DataSetError(QStringLiteral("Поле '%1' должно иметь значение.")
                               .arg(f.info.label.isEmpty() ? f.name : f.info.label));
    }
}

// Writes to the buffer directly, so a read-only key field can be filled too. A key that already
// has a value is kept, which also means a retried post does not draw a second number.
void DataSet::assignKey()
{
    if (m_keyField.isEmpty() || m_generator.isEmpty())
        return;
    const int key = fieldIndex(m_keyField);
    if (key < 0 || !m_buffer.at(key).isNull())
        return;
    startTransaction();
    // The generator's name is the program's own, never outside text.
    m_buffer[key] = m_transaction->queryValue(
        QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(m_generator).arg(m_generatorIncrement));
}

// Binds each parameter from the first source that knows its name: a query field, then an OLD_
// field, then the set's own parameters. A name found nowhere is an error. The result is true only
// when readBack was asked for and a row came.
bool DataSet::runStatement(const QString& sql, QList<Value>& values, const QList<Value>& old, bool readBack)
{
    if (sql.isEmpty())
        throw DataSetError(QStringLiteral("Нет запроса для этой операции."));
    startTransaction();
    Query q(*m_transaction, sql);
    const QStringList names = q.paramNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        int f = fieldIndex(name);
        if (f >= 0 && !m_fields.at(f).calculated) {
            q.setParam(i, values.at(f));
            continue;
        }
        // OLD_ID takes the former value of ID, unless the query itself has a field called OLD_ID,
        // which was matched above.
        if (name.startsWith(OldPrefix)) {
            f = fieldIndex(name.mid(OldPrefix.size()));
            if (f >= 0) {
                q.setParam(i, old.value(f));
                continue;
            }
        }
        bool found = false;
        for (const auto& p : m_params) {
            if (p.first == name) {
                q.setParam(i, p.second);
                found = true;
            }
        }
        if (!found)
            throw DataSetError(QStringLiteral("Параметр %1 не найден.").arg(name));
    }
    q.execute();
    if (!readBack)
        return false;
    if (!q.next())
        return false;
    const QList<Column>& columns = q.columns();
    for (int c = 0; c < columns.size(); ++c) {
        const int f = fieldIndex(columns.at(c).name);
        // Columns are matched by name, so the statement may return fewer of them or in another
        // order; unknown ones are skipped.
        if (f >= 0 && !m_fields.at(f).calculated)
            values[f] = q.value(c);
    }
    q.close();
    return true;
}

// Runs the operation until it succeeds or is given up. Any answer but Fail and Abort runs it again
// from the start, so the operation must be repeatable after a failure.
void DataSet::runWithErrorEvent(const ErrorEvent& handler, const std::function<void()>& operation)
{
    for (;;) {
        ErrorAction action = ErrorAction::Fail;
        try {
            operation();
            return;
        } catch (const os::EAbort&) {
            throw;
        } catch (const Error& e) {
            // A lost connection is not offered to the handler, since repeating the statement on it
            // could not succeed.
            if (e.isLostConnection() || !handler)
                throw;
            action = handler(*this, e);
            if (action == ErrorAction::Fail)
                throw;
        } catch (const DataSetError& e) {
            if (!handler)
                throw;
            action = handler(*this, e);
            if (action == ErrorAction::Fail)
                throw;
        }
        if (action == ErrorAction::Abort)
            os::Abort();
    }
}

} // namespace fb
