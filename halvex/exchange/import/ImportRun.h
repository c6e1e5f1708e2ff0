#pragma once

// The import run: the rows of the wizard's data page, or the ticked objects
// of an object XML file, written under a parent object: objects created or
// found by their key fields, then their values stored. The run knows the
// database only through a small port, so that it needs no widget and no
// connection of its own; the wizard gives a port over the data module and
// the run's transaction.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorUtils.h"
#include "halvex/exchange/import/XMLImportObjectTree.h"
#include "platform/os/Exceptions.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace fb {
class Transaction;
}

namespace velmor {

class TChildDM;

// What the run reads and writes. A failure raises and ends the run.
class IImportPort
{
public:
    virtual ~IImportPort();
    // The parameter columns of the type (OBJECT_GRID_PARAMS rows).
    virtual void LoadColumns(const QVariant& typeId, TAssociativeArrayList& columns) = 0;
    // The objects of the type under the parent, each a list of value
    // records in column order.
    virtual void LoadObjects(const QVariant& parentId, const QVariant& typeId, int columnCount,
                             TAssociativeArrayListList& objects) = 0;
    // The values of a list; forEdit: the editor's form of the list.
    virtual void LoadListValues(const QVariant& listId, bool forEdit, TAssociativeArrayList& values) = 0;
    // The new object's id, Null when the server gave none.
    virtual QVariant CreateObject(const QVariant& parentId, const QVariant& typeId) = 0;
    virtual void StoreValue(TAssociativeArray& record) = 0;
    // Every parameter of the type (PARAM_ID, PARAM_CAPTION, PARAM_TYPE,
    // LIST_ID), also those that are no grid column.
    virtual void LoadTypeParams(const QVariant& typeId, TAssociativeArrayList& params) = 0;
    // The content of a stored file or picture under the BLOB_ID its value got.
    virtual void StoreBlob(const QVariant& blobId, const QByteArray& content) = 0;
};

// The port of the wizard: the data module's forms that work in the run's
// transaction and raise their failures.
class TChildDMImportPort : public IImportPort
{
public:
    // The module keeps the run's statements prepared while the port lives.
    TChildDMImportPort(TChildDM& dm, fb::Transaction& tr);
    ~TChildDMImportPort() override;
    TChildDMImportPort(const TChildDMImportPort&) = delete;
    TChildDMImportPort& operator=(const TChildDMImportPort&) = delete;
    void LoadColumns(const QVariant& typeId, TAssociativeArrayList& columns) override;
    void LoadObjects(const QVariant& parentId, const QVariant& typeId, int columnCount,
                     TAssociativeArrayListList& objects) override;
    void LoadListValues(const QVariant& listId, bool forEdit, TAssociativeArrayList& values) override;
    QVariant CreateObject(const QVariant& parentId, const QVariant& typeId) override;
    void StoreValue(TAssociativeArray& record) override;
    void LoadTypeParams(const QVariant& typeId, TAssociativeArrayList& params) override;
    // The contents go into the blob database in a transaction of their own,
    // committed by CommitBlobs just before the run's transaction; a port
    // destroyed before rolls them back.
    void StoreBlob(const QVariant& blobId, const QByteArray& content) override;
    void CommitBlobs();

private:
    TChildDM& m_dm;
    fb::Transaction& m_tr;
    std::unique_ptr<fb::Transaction> m_blobTr;
};

// A run that failed: what it was doing, in words of the user's, and the
// server's reason after them. The run's transaction is rolled back.
class EImportRunError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The longest value a parameter's value takes (the value procedure's text).
constexpr int kImportMaxValueLength = 4000;

// One column of the data paired with a parameter.
struct TImportMatch
{
    QVariant ParamId;
    int Column = -1; // 0-based in the data
    bool Key = false;
};

// A cell as the text the server takes: numbers, dates and times in the
// connector's formats, texts as they stand, Null for nothing.
QVariant ImportCellText(const QVariant& value, const TFormatSettings& fs);
// A stored value and a cell's text are the same key: equal texts once
// normalised, or equal numbers (either decimal mark), or equal dates in the
// short date format.
bool ImportKeysEqual(const QVariant& stored, const QVariant& cell, const TFormatSettings& fs);
// The text with Latin A-Z lowered: how the wizard compares names.
QString ImportLowerLatin(QString text);
// A list value's text as the run compares it: trimmed, Latin A-Z lowered.
QString ImportListText(const QVariant& value);

// A key's value in the form under which equal keys are equal texts: a
// number, a date in the short date format or the normalised text.
QString ImportKeyForm(const QVariant& value, const TFormatSettings& fs);

// The objects of a type under a parent as the run finds them by their keys:
// read once, then kept as a new read would give them (the objects the run
// makes are appended, the values it stores replace the read ones), with an
// index per set of key columns.
class TImportObjects
{
public:
    TImportObjects(const TFormatSettings& fs, int columnCount);
    // The read objects, each its value records in column order.
    void Assign(const TAssociativeArrayListList& objects);
    // The first object, in order, whose values equal the keys (column,
    // value); Null for none or no keys.
    QVariant Find(const std::vector<std::pair<int, QVariant>>& keys);
    // A new object without values at the end.
    void Add(const QVariant& objId);
    void SetValue(const QVariant& objId, int column, const QVariant& value);

private:
    struct Object
    {
        QVariant Id;
        std::vector<QString> Keys; // by column, in key form
    };
    // Objects in order by their values in the columns of one key set.
    using TIndex = std::map<QString, std::set<int>>;
    QString tupleOf(const Object& object, const std::vector<int>& columns) const;
    void indexObject(int object);

    TFormatSettings m_fs;
    int m_columnCount;
    std::vector<Object> m_objects;
    std::map<QString, int> m_byId;
    std::map<std::vector<int>, TIndex> m_indexes;
};

class TImportRun
{
public:
    enum TMode { Add = 0, Update = 1, UpdateAndAdd = 2 };

    TImportRun(IImportPort& port, const TFormatSettings& fs);

    // The host's progress; any may be empty.
    std::function<void(const QString& text, int maximum)> ShowProgress;
    std::function<void(double amount)> StepProgress;
    std::function<void(qint64 count)> SetWrappedProgress;

    // The data rows (a cell by row and column) under the parent as objects
    // of the type. A failure names its row as the wizard's check page
    // numbers it (the first data row is row 1) with the row's first values,
    // and says why. A row is refused before anything of it is written when
    // a value is longer than the database stores or a date text is no date.
    void RunSheet(int mode, const QVariant& parentId, const QVariant& typeId, const std::vector<TImportMatch>& matches,
                  int rowCount, const std::function<QVariant(int row, int column)>& cell);
    // The loaded objects of the list under the parent, the nested ones
    // under the objects they belong to.
    void RunXml(int mode, const QVariant& parentId, const TXMLImportObjectTreeList& objects);

    // The values the run could not store, by parameter caption in the order
    // first met, with their counts; empty when everything went in.
    const std::vector<std::pair<QString, int>>& Skipped() const { return m_skipped; }
    // "не загружено: N значений ..." with the parameters; empty for none.
    QString SkippedText() const;
    // The rows of the last sheet run with no value in any matched column:
    // no object is made for them.
    int EmptyRows() const { return m_emptyRows; }
    // "пустых строк пропущено: N ..."; empty for none.
    QString EmptyRowsText() const;

private:
    // The kind, list and caption of a parameter of the type: its grid
    // column, else its record among the type's parameters; null for none.
    const TAssociativeArray* paramOf(const QVariant& typeId, const QVariant& paramId);
    // Raises EImportRunError for the first value of the row the database
    // would not store as it stands; `text` gives a column's value as it is
    // stored.
    void refuseUnstorable(const QString& place, const QVariant& typeId, const std::vector<TImportMatch>& matches,
                          const std::function<QVariant(int column)>& text);
    void skip(const QString& caption);
    // Runs a step of the port; a failure becomes EImportRunError that names
    // the place and, when given, the parameter.
    template <typename F>
    auto guarded(const QString& place, const QString& param, const QVariant& value, F&& step) -> decltype(step());
    // Runs a step of the port; a failure becomes EImportRunError that says
    // `what` and the server's reason.
    template <typename F>
    auto guardedAs(const QString& what, F&& step) -> decltype(step());
    const TAssociativeArrayList& columnsOf(const QVariant& typeId);
    // The objects of the type under the parent; an XML run keeps them for
    // the whole run.
    TImportObjects& objectsOf(const QVariant& parentId, const QVariant& typeId, int columnCount);
    // Fills LISTVAL_ID from the list's values; the value taken, none when
    // no value matches.
    const TAssociativeArray* placeListValue(TAssociativeArray& record, const TAssociativeArrayList& values) const;
    // The kinds the run stores: not the object links; files, pictures and
    // addresses only from a source that carries them whole (an object XML
    // file: the content and the address's parts).
    static bool storableKind(qint64 kind, bool whole);
    void importXmlList(int mode, const QVariant& parentId, const TXMLImportObjectTreeList& list);
    QVariant importXmlObject(int mode, const QVariant& parentId, const TXMLImportObjectTree& object);
    // Stores one value of an XML object; false when it was left out.
    void storeXmlValue(const QString& place, const QVariant& typeId, const QVariant& objId,
                       const TAssociativeArray& param, TImportObjects* objects, const TAssociativeArrayList& columns);

    IImportPort& m_port;
    TFormatSettings m_fs;
    std::map<QString, TAssociativeArrayList> m_typeParams; // by type key
    std::vector<std::pair<QString, int>> m_skipped;
    int m_xmlNumber = 0; // the object's number in the file, depth first
    int m_emptyRows = 0;
    std::map<QString, TAssociativeArrayList> m_columns; // by type key
    std::map<QString, TAssociativeArrayList> m_lists;   // a spreadsheet run's lists by LIST_ID
    std::map<std::pair<QString, QString>, std::unique_ptr<TImportObjects>> m_objects; // by parent and type
};

} // namespace velmor
