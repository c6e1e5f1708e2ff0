#pragma once

#include "Value.h"
#include "platform/os/Exceptions.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

namespace fb {

class Query;
class Transaction;

// A refusal of the dataset itself (a required field left empty, editing a
// dataset that cannot be edited); engine failures stay fb::Error.
class DataSetError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// An editable result set in the manner of the old data-aware components: a
// select read whole into memory, a current record, and statements that write
// the edited record back.
//
// The write statements name fields as parameters: ":NAME" takes the edited
// value, ":OLD_NAME" the value the record had before the edit (null for a new
// record); a name that is no field takes the select parameter of that name.
//
//   fb::DataSet q(tr);
//   q.setSelectSql("SELECT ID, NAME FROM T WHERE KIND = ?KIND ORDER BY NAME");
//   q.setInsertSql("INSERT INTO T (ID, KIND, NAME) VALUES (:ID, :KIND, :NAME)");
//   q.setUpdateSql("UPDATE T SET NAME = :NAME WHERE ID = :OLD_ID");
//   q.setDeleteSql("DELETE FROM T WHERE ID = :OLD_ID");
//   q.setKeyField("ID"); q.setGenerator("GEN_T");
//   q.setParam("KIND", 3); q.open();
//   q.append(); q.setValue("NAME", "x"); q.post();
//
// Events are plain callbacks that run inside the operation; one that throws
// (os::EAbort for a silent refusal) stops the operation there, as the old
// components' events did. Everything runs on the thread that owns the
// transaction's database.
class DataSet : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    // What becomes of a failed post or delete.
    enum class ErrorAction {
        Fail,  // the error reaches the caller
        Abort, // a silent abort (os::EAbort); the record stays as it was (still in edit)
        Retry, // the operation runs again
    };

    using Event = std::function<void(DataSet&)>;
    using ErrorEvent = std::function<ErrorAction(DataSet&, const std::exception&)>;
    // The text of a value: for display (a grid cell) or for editing.
    using GetTextEvent = std::function<QString(const DataSet&, const Value&, bool display)>;

    struct FieldInfo
    {
        QString label;         // grid caption; empty: the field name
        int size = 0;          // length of a text field, for editors (0: none)
        bool required = false; // post refuses a null value
        bool readOnly = false; // never edited (computed columns)
        bool visible = true;   // shown as a grid column
        GetTextEvent getText;  // empty: the value's own text
    };

    explicit DataSet(Transaction& transaction, QObject* parent = nullptr);
    ~DataSet() override;
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    Transaction& transaction() const { return *m_transaction; }
    // Reading and writing use the same transaction; it is started on demand.
    void setTransaction(Transaction& transaction);

    void setSelectSql(const QString& sql);
    const QString& selectSql() const { return m_selectSql; }
    // Keeps the select prepared from one open to the next (a dataset opened
    // again and again with new parameters). The statement holds its tables
    // in use while the dataset lives.
    void setKeepsPrepared(bool on);
    void setInsertSql(const QString& sql) { m_insertSql = sql; }
    void setUpdateSql(const QString& sql) { m_updateSql = sql; }
    void setDeleteSql(const QString& sql) { m_deleteSql = sql; }
    // Re-reads a posted record (computed columns, trigger values); its
    // parameters follow the write statements' rules.
    void setRefreshSql(const QString& sql) { m_refreshSql = sql; }
    // A new record whose key is null at post gets the generator's next value.
    void setKeyField(const QString& name) { m_keyField = name.toUpper(); }
    void setGenerator(const QString& name, int increment = 1);
    // Without insert, update and delete statements the dataset is read-only.
    bool canModify() const;
    bool canInsert() const { return !m_insertSql.isEmpty(); }
    bool canDelete() const { return !m_deleteSql.isEmpty(); }

    // Parameters of the select (and fallbacks of the write statements).
    void setParam(const QString& name, const Value& value);
    Value param(const QString& name) const;

    // Field settings, by name; may be set before the dataset is opened.
    FieldInfo& fieldInfo(const QString& name);
    const FieldInfo& fieldInfoAt(int field) const;
    // A field of no column, filled by onCalcFields for each record.
    void addCalcField(const QString& name, const FieldInfo& info);

    // Fields of the open dataset: the select's columns, then the calculated ones.
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    QString fieldName(int field) const;
    int fieldIndex(const QString& name) const; // -1 when there is none
    bool isCalcField(int field) const;
    bool isTextField(int field) const;

    // The operations below are virtual so that a dataset kind of a program can
    // add its own steps around them (building its select text, committing
    // after a post), as the old components' internal methods allowed.
    virtual void open();
    virtual void close();
    // Reads the select again, keeping the current record when it is still there.
    void reopen();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isModified() const { return m_modified; }

    // Records, counting a new record being inserted.
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The current record, -1 for none.
    int recNo() const { return m_current; }
    void first();
    void last();
    bool next();  // false at the last record
    bool prior(); // false at the first record
    // Makes the record current: pending edits are posted (or cancelled when
    // nothing was changed) and the scroll events run.
    void moveTo(int row);
    bool locate(const QString& field, const Value& value);
    // The first record whose fields all hold the values (a key of several
    // columns); false, the current record kept, when there is none.
    bool locate(const QStringList& fields, const QList<Value>& values);

    // The current record (with the edits of an edit or insert).
    Value value(const QString& name) const;
    Value value(int field) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }
    // Any record, as a grid shows it.
    Value value(int row, int field) const;
    QString text(int row, int field, bool display) const;
    // Changes a field of the record being edited (or a calculated field while
    // onCalcFields runs). An empty text is stored as null.
    void setValue(const QString& name, const Value& value);
    void setValue(int field, const Value& value);

    virtual void edit();
    void append(); // a new record at the end
    void insert(); // a new record before the current one
    virtual void post();
    virtual void cancel();
    virtual void remove(); // deletes the current record
    // Posts a modified record, cancels an unmodified edit.
    void checkBrowseMode();
    // Re-reads the current record through the refresh statement.
    virtual void refresh();

    // While disabled (counted) the dataset sends no change notices; enabling
    // again sends one reset.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeScroll, afterScroll;
    Event beforeInsert, onNewRecord, afterInsert;
    Event beforeEdit, afterEdit;
    Event beforePost, afterPost;
    Event beforeCancel, afterCancel;
    Event beforeDelete, afterDelete;
    Event onCalcFields;
    // Failed post or delete. A lost connection is no refusal of the record
    // and never comes here: it reaches the caller (and the database's own
    // lost-connection handling).
    ErrorEvent onPostError, onDeleteError;

signals:
    void aboutToReset();
    void resetDone();
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();

private:
    struct Field
    {
        QString name;
        bool calculated = false;
        bool text = false;
        FieldInfo info;
    };

    void checkOpen() const;
    void checkField(int field) const;
    void setState(State state);
    void fire(const Event& event);
    void runWithErrorEvent(const ErrorEvent& handler, const std::function<void()>& operation);
    void calculate(QList<Value>& row);
    void startNewRecord(bool atEnd);
    void checkRequired();
    void assignKey();
    void startTransaction();
    // Runs a write or refresh statement with the parameters taken from
    // Values (":NAME") and Old (":OLD_NAME"); true when it gave a row, which
    // is then copied into Values.
    bool runStatement(const QString& sql, QList<Value>& values, const QList<Value>& old, bool readBack);
    // Takes the row out of the records, leaves any edit and tells the views;
    // the current record is the one that took its place, else the new last.
    void dropRow(int row);
    bool notifying() const { return m_disabled == 0; }

    Transaction* m_transaction;
    std::unique_ptr<Query> m_keptSelect; // only when the select is kept prepared
    bool m_keepsPrepared = false;
    QString m_selectSql, m_insertSql, m_updateSql, m_deleteSql, m_refreshSql;
    QString m_keyField, m_generator;
    int m_generatorIncrement = 1;
    QList<std::pair<QString, Value>> m_params;
    QList<std::pair<QString, FieldInfo>> m_infos;   // settings by name, before or after open
    QList<std::pair<QString, FieldInfo>> m_calcDefs; // calculated fields by name

    QList<Field> m_fields;
    QList<QList<Value>> m_rows;
    int m_current = -1;
    State m_state = State::Inactive;
    QList<Value> m_buffer;    // the record being edited or inserted
    QList<Value> m_old;       // its values before the edit
    QList<Value>* m_calcRow = nullptr;
    bool m_modified = false;
    int m_disabled = 0;
};

} // namespace fb
