/*
 * Loads the rows of a sheet, or the object trees read from an XML file, into the database as
 * objects with parameter values under a given parent. TImportRun decides what to create, find,
 * store or skip, and reaches the database through the IImportPort it is given; TChildDMImportPort
 * does that work with a data module and an open transaction. In the modes that look for existing
 * objects, TImportObjects holds their values in a comparable form and is kept in step with each
 * object created and value stored. A value the database cannot take is either counted for
 * SkippedText or stops the run with an EImportRunError that names the row or object. Commits are
 * left to the caller, and file contents have a transaction of their own.
 */
#include "ImportRun.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/TypedDate.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/exchange/editors/EditFileFormUnit.h"
#include "halvex/exchange/editors/ParamEditorErrors.h"
#include "platform/os/VisibleText.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/UserText.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <utility>

namespace velmor {

namespace {

const QString kParamId = QStringLiteral("PARAM_ID");
const QString kParamType = QStringLiteral("PARAM_TYPE");
const QString kObjId = QStringLiteral("OBJ_ID");
const QString kVal = QStringLiteral("VAL");
const QString kListId = QStringLiteral("LIST_ID");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kBlobContent = QStringLiteral("BLOB_CONTENT");

// The kind of a record, 0 for none or no number.
qint64 kindOf(const TAssociativeArray& record)
{
    const QVariant v = record.GetValue(kParamType);
    if (VarIsNullOrEmpty(v))
        return 0;
    bool ok = false;
    const qint64 kind = v.toLongLong(&ok);
    return ok ? kind : 0;
}

// Text of spaces alone counts as empty, so such a cell neither fills a key nor gets stored.
bool emptyText(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || v.toString().trimmed().isEmpty();
}

// Tries the default separators first and a decimal comma second, so "2,5" and "2.5" give the same
// number whatever format the user works in.
bool readNumber(const QString& text, double& value)
{
    TFormatSettings point, comma;
    comma.DecimalSeparator = u',';
    return TextToFloat(text, point, value) || TextToFloat(text, comma, value);
}

// The index of the first column with this parameter, or -1. Ids are compared by their VarKeyText,
// the same form the caches of the run use as keys.
int columnOf(const TAssociativeArrayList& columns, const QVariant& paramId)
{
    const QString key = VarKeyText(paramId);
    for (int i = 0; i < columns.GetCount(); ++i)
        if (VarKeyText(columns.GetItem(i)->GetValue(kParamId)) == key)
            return i;
    return -1;
}

const QString kParamCaption = QStringLiteral("PARAM_CAPTION");
const QString kName = QStringLiteral("NAME");
const QString kBlobId = QStringLiteral("BLOB_ID");

// The parts of an address as a value record holds them.
const char* const kAddressParts[] = {"REGION", "DISTRICT", "TOWN", "SETTLEMENT", "STREET",
                                     "HOUSE",  "LITER",    "CORP", "FLAT",       "POST_INDEX"};

// One filled part is enough. Parameters of kind 18 are stored only when this holds.
bool hasAddress(const TAssociativeArray& record)
{
    for (const char* part : kAddressParts)
        if (!emptyText(record.GetValue(QString::fromLatin1(part))))
            return true;
    return false;
}

// The server's reason without the engine's words around it: a database's
// own exception gives its text alone, not "exception 1", its name and the
// trace of procedures and lines; the engine's own refusals are worded.
QString serverReason(const std::exception& e)
{
    // The database's own exception has to be tested first: the next test takes any fb::Error and
    // would put general words in place of the text the database gave.
    if (const auto* error = dynamic_cast<const fb::Error*>(&e);
        error && error->isDatabaseException() && !error->exceptionMessage().trimmed().isEmpty())
        return error->exceptionMessage().trimmed();
    // Any other refusal of the engine is said in words, never in its English.
    if (const auto* error = dynamic_cast<const fb::Error*>(&e))
        return fb::userText(*error);
    // What is left is an error of another class that may carry the same layout as text. The lines
    // "exception 1", "-E_NAME", "-Class is full", "-At procedure P" come out as "Class is full":
    // the first sets nameNext, the second is dropped by it, the last begins with "At ".
    static const QRegularExpression exceptionNumber(QStringLiteral("^exception \\d+$"));
    QStringList kept;
    bool nameNext = false; // the exception's name follows its number
    for (const QString& line : os::exceptionMessage(e).split(u'\n')) {
        QString t = line.trimmed();
        if (t.startsWith(u'-'))
            t = t.mid(1).trimmed();
        // The flag is cleared as it is read, so just the one line after the number is dropped.
        if (std::exchange(nameNext, false))
            continue;
        if (exceptionNumber.match(t).hasMatch()) {
            nameNext = true;
            continue;
        }
        if (t.isEmpty() || t.startsWith(QLatin1String("At ")) || t.startsWith(QLatin1String("line:")))
            continue;
        kept << t;
    }
    return kept.join(u' ');
}

// How much of a long text a refusal shows of the row's names.
constexpr int kShownNameLength = 60;

// "1 значение", "2 значения", "5 значений".
QString valuesWord(int n)
{
    // The last two digits are looked at before the last one, because 11 to 14 break the rule of
    // the last digit: 12 and 112 take "значений", while 22 takes "значения" and 21 "значение".
    const int tens = n % 100, ones = n % 10;
    if (tens >= 11 && tens <= 14)
        return QStringLiteral("значений");
    if (ones == 1)
        return QStringLiteral("значение");
    if (ones >= 2 && ones <= 4)
        return QStringLiteral("значения");
    return QStringLiteral("значений");
}

} // namespace

IImportPort::~IImportPort() = default;

// ---- the data module's port ----

TChildDMImportPort::TChildDMImportPort(TChildDM& dm, fb::Transaction& tr)
    : m_dm(dm)
    , m_tr(tr)
{
    // Stays on for the life of the port; the destructor turns it off on the same data module,
    // which therefore has to outlive the port.
    m_dm.KeepRunStatements(true);
}

// File contents that CommitBlobs has not committed are rolled back here. An exception leaving a
// destructor would end the program, so a failed rollback is swallowed.
TChildDMImportPort::~TChildDMImportPort()
{
    m_dm.KeepRunStatements(false);
    try {
        if (m_blobTr && m_blobTr->isActive())
            m_blobTr->rollback();
    } catch (...) {
    }
}

void TChildDMImportPort::LoadColumns(const QVariant& typeId, TAssociativeArrayList& columns)
{
    m_dm.LoadObjectGridColumns(m_tr, typeId, columns);
}

void TChildDMImportPort::LoadObjects(const QVariant& parentId, const QVariant& typeId, int columnCount,
                                     TAssociativeArrayListList& objects)
{
    m_dm.LoadObjectGridValues(m_tr, parentId, typeId, columnCount, objects);
}

// The sheet import asks with forEdit true and the XML import with false, so the two may get
// different values for one list.
void TChildDMImportPort::LoadListValues(const QVariant& listId, bool forEdit, TAssociativeArrayList& values)
{
    if (forEdit)
        m_dm.GetListValuesForEdit(m_tr, listId, values);
    else
        m_dm.GetListValues(m_tr, listId, values);
}

QVariant TChildDMImportPort::CreateObject(const QVariant& parentId, const QVariant& typeId)
{
    // AddObject gets records that hold nothing but the two ids. When it declines, or gives back no
    // OBJ_ID, the result is Null, and the run then stores no values for that row or object.
    TAssociativeArray parent, type, row;
    parent.SetValue(kObjId, parentId);
    type.SetValue(QStringLiteral("TYPE_ID"), typeId);
    if (!m_dm.AddObject(m_tr, &parent, type, row) || !row.HasKey(kObjId))
        return VarNull();
    return row.GetValue(kObjId);
}

// The caller's own record is passed on, not a copy: storeXmlValue looks for BLOB_ID in it after
// this call.
void TChildDMImportPort::StoreValue(TAssociativeArray& record)
{
    m_dm.SaveParamValue(m_tr, record);
}

// The parameters a new object of the type has: all of the level's, with
// their kinds and lists.
void TChildDMImportPort::LoadTypeParams(const QVariant& typeId, TAssociativeArrayList& params)
{
    params.Clear();
    auto q = m_dm.NewQuery(m_tr, QStringLiteral("SELECT * FROM OBJECT_PARAMS_LIST(:USER_ID,NULL,:LEVEL_ID,NULL,:TYPE_ID)"));
    q->setParam(QStringLiteral("TYPE_ID"), fb::Value::fromVariant(typeId));
    q->execute();
    RowsToRecords(*q, params);
    q->close();
}

void TChildDMImportPort::StoreBlob(const QVariant& blobId, const QByteArray& content)
{
    // The transaction for contents is started at the first content, on the blob database and with
    // the options of trBlob. It is separate from m_tr, so committing m_tr does not commit the
    // contents.
    if (!m_blobTr) {
        TVelmorDMConnector& c = m_dm.Connector();
        m_blobTr = std::make_unique<fb::Transaction>(c.dbBlob, c.trBlob.options());
        m_blobTr->start();
    }
    TChildDM::WriteBlob(*m_blobTr, blobId, content);
}

// Belongs after the last StoreBlob of the run, since StoreBlob starts the transaction only when it
// makes it. Without any content stored there is no transaction and nothing happens.
void TChildDMImportPort::CommitBlobs()
{
    if (m_blobTr && m_blobTr->isActive())
        m_blobTr->commit();
}

// ---- values ----

QVariant ImportCellText(const QVariant& value, const TFormatSettings& fs)
{
    // Text comes back unchanged, so a value that has already been through here can go through
    // again, as happens when ImportKeyForm gets a cell RunSheet has converted.
    if (VarIsNullOrEmpty(value))
        return VarNull();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(value.toDouble(), fs);
    case QMetaType::QDate:
        return value.toDate().toString(fs.ShortDateFormat);
    case QMetaType::QTime:
        return value.toTime().toString(fs.LongTimeFormat);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A sheet may give a plain date as a date with time 00:00. Without this case its text
        // would carry a time and would no longer read as a date in ShortDateFormat.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(fs.ShortDateFormat);
        return dt.date().toString(fs.ShortDateFormat) + u' ' + dt.time().toString(fs.LongTimeFormat);
    }
    default:
        return value.toString();
    }
}

// Compares as text, then as numbers, then as dates, and the first test that applies decides.
// "1,50" equals "1.5" as a number though the texts differ. Two empty values are equal, an empty
// and a filled one are not.
bool ImportKeysEqual(const QVariant& stored, const QVariant& cell, const TFormatSettings& fs)
{
    const QString a = normalizedValue(stored);
    const QString b = normalizedValue(ImportCellText(cell, fs));
    if (a == b)
        return true;
    if (a.isEmpty() || b.isEmpty())
        return false;
    double x = 0, y = 0;
    if (readNumber(a, x) && readNumber(b, y))
        return x == y;
    const QDate da = QDate::fromString(a, fs.ShortDateFormat), db = QDate::fromString(b, fs.ShortDateFormat);
    return da.isValid() && db.isValid() && da == db;
}

// Makes the same tests as ImportKeysEqual in the same order, but gives a text that can be looked
// up, so equal values must come out as equal texts. The leading letter keeps numbers, dates and
// other texts apart: "1,50" and "1.5" both become "n1.5", and 01.05.2024 under dd.MM.yyyy becomes
// "d2024-05-01". An empty value has no letter.
QString ImportKeyForm(const QVariant& value, const TFormatSettings& fs)
{
    const QString text = normalizedValue(ImportCellText(value, fs));
    if (text.isEmpty())
        return QString();
    double x = 0;
    // Adding 0.0 turns a negative zero into a plain one, so "-0" and "0" share a key. With 17
    // significant digits two different doubles never get the same text.
    if (readNumber(text, x))
        return u'n' + QString::number(x + 0.0, 'g', 17);
    const QDate d = QDate::fromString(text, fs.ShortDateFormat);
    if (d.isValid())
        return u'd' + d.toString(Qt::ISODate);
    return u't' + text;
}

// Lowers A to Z alone and leaves every other letter as it is, Cyrillic capitals included. The
// small Latin letters lie 32 code points above the capitals.
QString ImportLowerLatin(QString text)
{
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

// The form in which list values are compared: " Abc " matches "abc", but "Да" does not match "да".
// A missing value becomes an empty text.
QString ImportListText(const QVariant& value)
{
    return ImportLowerLatin(VarIsNullOrEmpty(value) ? QString() : value.toString().trimmed());
}

// ---- the objects found by their keys ----

TImportObjects::TImportObjects(const TFormatSettings& fs, int columnCount)
    : m_fs(fs)
    , m_columnCount(columnCount)
{
}

// Takes one inner list per object, with one record per column in column order; the object's id is
// read from the first record. An inner list without records has no id and is passed over. The
// built indexes hold positions in m_objects, so they are dropped together with it.
void TImportObjects::Assign(const TAssociativeArrayListList& objects)
{
    m_objects.clear();
    m_byId.clear();
    m_indexes.clear();
    for (int o = 0; o < objects.GetCount(); ++o) {
        const TAssociativeArrayList& values = *objects.GetList(o);
        if (values.GetCount() == 0)
            continue;
        // All m_columnCount keys start empty, so an object with fewer records still has a key for
        // each column, and tupleOf may index without a check.
        Object object{values.GetItem(0)->GetValue(kObjId), std::vector<QString>(size_t(m_columnCount))};
        for (int c = 0; c < values.GetCount() && c < m_columnCount; ++c)
            object.Keys[size_t(c)] = ImportKeyForm(values.GetItem(c)->GetValue(kVal), m_fs);
        // The size before push_back is the position the object is about to get, so these two lines
        // must keep their order.
        m_byId.emplace(VarKeyText(object.Id), int(m_objects.size()));
        m_objects.push_back(std::move(object));
    }
}

QString TImportObjects::tupleOf(const Object& object, const std::vector<int>& columns) const
{
    QString tuple;
    for (int c : columns) {
        tuple += object.Keys[size_t(c)];
        // The separator marks where one key ends. Without it the keys "ta", "tb" and the keys
        // "tatb", "" would both give "tatb" and two different objects would look alike.
        tuple += QChar(0x1f);
    }
    return tuple;
}

// Only indexes already built need the object; one built later by Find goes over all of m_objects
// and picks it up there.
void TImportObjects::indexObject(int object)
{
    for (auto& [columns, index] : m_indexes)
        index[tupleOf(m_objects[size_t(object)], columns)].insert(object);
}

// Gives the id of an object whose keys equal the given ones in all the given columns, or Null when
// there is none. A key with an empty value matches objects that are empty in that column. Columns
// out of range are ignored, and with no column left the answer is Null, not just any object.
QVariant TImportObjects::Find(const std::vector<std::pair<int, QVariant>>& keys)
{
    std::vector<int> columns;
    Object wanted{VarNull(), std::vector<QString>(size_t(m_columnCount))};
    for (const auto& [c, value] : keys)
        if (c >= 0 && c < m_columnCount) {
            columns.push_back(c);
            wanted.Keys[size_t(c)] = ImportKeyForm(value, m_fs);
        }
    if (columns.empty())
        return VarNull();
    // The sorted list without repeats is the name of the index, so the same columns given in
    // another order use the same index. SetValue also relies on the order for its binary search.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    auto it = m_indexes.find(columns);
    // The index for a set of columns is built at its first search. After that each search is one
    // lookup, as Add and SetValue keep the index current.
    if (it == m_indexes.end()) {
        it = m_indexes.try_emplace(columns).first;
        for (int o = 0; o < int(m_objects.size()); ++o)
            it->second[tupleOf(m_objects[size_t(o)], columns)].insert(o);
    }
    const auto found = it->second.find(tupleOf(wanted, columns));
    if (found == it->second.end() || found->second.empty())
        return VarNull();
    return m_objects[size_t(*found->second.begin())].Id;
}

// The new object starts with empty keys and stands in the indexes under them; it can be found by
// its real keys once SetValue has been called for the values stored.
void TImportObjects::Add(const QVariant& objId)
{
    m_byId.emplace(VarKeyText(objId), int(m_objects.size()));
    m_objects.push_back({objId, std::vector<QString>(size_t(m_columnCount))});
    indexObject(int(m_objects.size()) - 1);
}

// Moves the object within each index that uses the column. An unknown id or a column outside the
// range changes nothing.
void TImportObjects::SetValue(const QVariant& objId, int column, const QVariant& value)
{
    const auto at = m_byId.find(VarKeyText(objId));
    if (at == m_byId.end() || column < 0 || column >= m_columnCount)
        return;
    Object& object = m_objects[size_t(at->second)];
    const QString key = ImportKeyForm(value, m_fs);
    if (object.Keys[size_t(column)] == key)
        return;
    // The old entries have to go before the key changes, because tupleOf builds the tuple from the
    // current keys. For an index on column 0, an object going from empty to 5 leaves the tuple of
    // "" here and enters that of "n5" below.
    for (auto& [columns, index] : m_indexes)
        if (std::binary_search(columns.begin(), columns.end(), column)) {
            const auto old = index.find(tupleOf(object, columns));
            if (old != index.end()) {
                old->second.erase(at->second);
                if (old->second.empty())
                    index.erase(old);
            }
        }
    object.Keys[size_t(column)] = key;
    for (auto& [columns, index] : m_indexes)
        if (std::binary_search(columns.begin(), columns.end(), column))
            index[tupleOf(object, columns)].insert(at->second);
}

// ---- the run ----

TImportRun::TImportRun(IImportPort& port, const TFormatSettings& fs)
    : m_port(port)
    , m_fs(fs)
{
}

// `whole` tells that the source can carry file contents and address parts, as XML does and a sheet
// cell does not; kinds 11, 12 and 18 depend on it. Kind 13 is refused from both, and so is 0,
// which kindOf gives for a missing or unreadable kind.
bool TImportRun::storableKind(qint64 kind, bool whole)
{
    if (kind == 11 || kind == 12 || kind == 18)
        return whole;
    return kind > 0 && kind != 13;
}

// Looks among the grid columns first and loads the full parameter list of the type only when the
// parameter is not there, once per type. The record returned belongs to these caches; nullptr
// means the type has no such parameter.
const TAssociativeArray* TImportRun::paramOf(const QVariant& typeId, const QVariant& paramId)
{
    const TAssociativeArrayList& columns = columnsOf(typeId);
    const int c = columnOf(columns, paramId);
    if (c >= 0)
        return columns.GetItem(c);
    const QString key = VarKeyText(typeId);
    auto it = m_typeParams.find(key);
    if (it == m_typeParams.end()) {
        it = m_typeParams.try_emplace(key).first;
        m_port.LoadTypeParams(typeId, it->second);
    }
    const int i = columnOf(it->second, paramId);
    return i >= 0 ? it->second.GetItem(i) : nullptr;
}

// Counts by caption in the order the captions first came up, which is the order SkippedText shows
// them in.
void TImportRun::skip(const QString& caption)
{
    for (auto& [name, count] : m_skipped)
        if (name == caption) {
            ++count;
            return;
        }
    m_skipped.emplace_back(caption, 1);
}

QString TImportRun::SkippedText() const
{
    if (m_skipped.empty())
        return QString();
    int total = 0;
    QStringList params;
    for (const auto& [name, count] : m_skipped) {
        total += count;
        params << QStringLiteral("«%1» (%2)").arg(name).arg(count);
    }
    // The last call of arg fills both of its places in one pass, so a percent sign inside a
    // parameter's caption is not taken for a place to fill.
    return QStringLiteral("не загружено: %1 %2 — параметры %3: их значения база данных не принимает или в ней "
                          "нет такого параметра либо значения списка.")
        .arg(total)
        .arg(valuesWord(total), params.join(QStringLiteral(", ")));
}

QString TImportRun::EmptyRowsText() const
{
    // The count is that of the latest RunSheet, which sets it back to zero when it starts.
    if (m_emptyRows == 0)
        return QString();
    return QStringLiteral("пустых строк пропущено: %1 (в них нет значения ни в одном сопоставленном столбце).")
        .arg(m_emptyRows);
}

// Runs the step and turns its exception into an EImportRunError made of `what` and the server's
// reason. An EImportRunError from inside passes unchanged, so a message is not wrapped twice.
template <typename F>
auto TImportRun::guardedAs(const QString& what, F&& step) -> decltype(step())
{
    try {
        return step();
    } catch (const EImportRunError&) {
        throw;
    } catch (const std::exception& e) {
        // The server's words may quote the value refused.
        QStringList lines = serverReason(e).split(u'\n');
        // Done line by line so that the line breaks stay out of visibleText and can be put back
        // afterwards.
        for (QString& line : lines)
            line = os::visibleText(line);
        const QString reason = lines.join(u'\n');
        throw EImportRunError(reason.isEmpty() ? what : what + QStringLiteral("\nОтвет сервера: ") + reason);
    }
}

// An empty `param` stands for the creation of an object, and `value` is then not used.
template <typename F>
auto TImportRun::guarded(const QString& place, const QString& param, const QVariant& value, F&& step)
    -> decltype(step())
{
    const QString what = param.isEmpty()
        ? QStringLiteral("%1: не удалось создать объект.").arg(place)
        : QStringLiteral("%1: не удалось сохранить значение «%2» параметра «%3».")
              .arg(place, os::visibleText(VarKeyText(value)), param);
    return guardedAs(what, std::forward<F>(step));
}

// The columns are read once per type and shared by the key search, the parameter lookup and the
// storing, so a column number means the same in all three.
const TAssociativeArrayList& TImportRun::columnsOf(const QVariant& typeId)
{
    const QString key = VarKeyText(typeId);
    auto it = m_columns.find(key);
    if (it == m_columns.end()) {
        it = m_columns.try_emplace(key).first;
        m_port.LoadColumns(typeId, it->second);
    }
    return it->second;
}

TImportObjects& TImportRun::objectsOf(const QVariant& parentId, const QVariant& typeId, int columnCount)
{
    // There is one set of objects for each pair of parent and type. It sits behind a pointer, so
    // the reference given out stays valid while further pairs are added.
    auto& slot = m_objects[{VarKeyText(parentId), VarKeyText(typeId)}];
    if (!slot) {
        slot = std::make_unique<TImportObjects>(m_fs, columnCount);
        TAssociativeArrayListList read;
        m_port.LoadObjects(parentId, typeId, columnCount, read);
        slot->Assign(read);
    }
    return *slot;
}

// On a match the record gets the LISTVAL_ID while its VAL stays as the source gave it. The first
// match wins, and the pointer returned belongs to `values`. Without a match the record is left
// untouched.
const TAssociativeArray* TImportRun::placeListValue(TAssociativeArray& record, const TAssociativeArrayList& values) const
{
    const QString wanted = ImportListText(record.GetValue(kVal));
    for (int i = 0; i < values.GetCount(); ++i) {
        const TAssociativeArray& value = *values.GetItem(i);
        if (ImportListText(value.GetValue(kVal)) == wanted) {
            record.SetValue(kListvalId, value.GetValue(kListvalId));
            return &value;
        }
    }
    return nullptr;
}

// Checks the whole row before RunSheet creates or changes its object, so a refused value does not
// leave the row half stored. Parameters the type lacks are passed over here, as RunSheet counts
// them as skipped later.
void TImportRun::refuseUnstorable(const QString& place, const QVariant& typeId,
                                  const std::vector<TImportMatch>& matches,
                                  const std::function<QVariant(int column)>& text)
{
    for (const TImportMatch& m : matches) {
        const QVariant val = text(m.Column);
        if (emptyText(val))
            continue;
        const TAssociativeArray* param = paramOf(typeId, m.ParamId);
        if (!param)
            continue;
        const QString caption = VarKeyText(param->GetValue(kParamCaption));
        const QString value = val.toString();
        // The length is that of the untrimmed text, and a value of exactly the limit still passes.
        if (value.size() > kImportMaxValueLength)
            throw EImportRunError(QStringLiteral("%1: значение параметра «%2» длиннее %3 знаков (в нём %4), такое "
                                                 "база данных не хранит. Сократите его на странице проверки данных.")
                                      .arg(place, caption)
                                      .arg(kImportMaxValueLength)
                                      .arg(value.size()));
        // A date is read as a date box reads it (a date cell comes as a text
        // in the connector's format).
        const qint64 kind = kindOf(*param);
        // DateRefusalText is asked only when the run's date format is the one typed dates use;
        // under another format a correct date could be refused.
        if ((kind == 3 || kind == 4) && m_fs.ShortDateFormat == TypedDateFormat())
            if (const QString refusal = DateRefusalText(caption, value); !refusal.isEmpty())
                throw EImportRunError(QStringLiteral("%1: %2").arg(place, refusal));
    }
}

// Add creates an object for each row it accepts, Update only changes objects it finds, and any
// other mode creates what it does not find. A row passes through the same steps in each:
// emptiness, keys, search, checks, creation, values.
void TImportRun::RunSheet(int mode, const QVariant& parentId, const QVariant& typeId,
                          const std::vector<TImportMatch>& matches, int rowCount,
                          const std::function<QVariant(int row, int column)>& cell)
{
    if (ShowProgress)
        ShowProgress(GetResourceText(QStringLiteral("RES#EXCEL_IMPORT_PROCESS")), rowCount);
    const TAssociativeArrayList& columns = columnsOf(typeId);
    // The add mode compares no keys and reads no objects; the update modes
    // read them once: objects this run creates are not among them.
    std::unique_ptr<TImportObjects> objects;
    if (mode != Add) {
        objects = std::make_unique<TImportObjects>(m_fs, columns.GetCount());
        TAssociativeArrayListList read;
        m_port.LoadObjects(parentId, typeId, columns.GetCount(), read);
        objects->Assign(read);
    }

    const auto text = [&](int row, int column) { return ImportCellText(cell(row, column), m_fs); };
    m_emptyRows = 0;
    for (int p = 0; p < rowCount; ++p) {
        // A row with no value in any matched column makes no object.
        bool empty = true;
        // With no matches at all `empty` stays true, so every row counts as empty and nothing is
        // created.
        for (const TImportMatch& m : matches)
            empty = empty && emptyText(text(p, m.Column));
        if (empty) {
            ++m_emptyRows;
            // The `continue` below jumps over the report at the end of the loop, so an empty row
            // has to report its progress here.
            if (SetWrappedProgress)
                SetWrappedProgress(p);
            continue;
        }
        // A row with some value but an empty key column is passed over in every mode, Add
        // included, and enters neither the count of empty rows nor that of skipped values.
        bool keysFilled = true;
        for (const TImportMatch& m : matches)
            if (m.Key && emptyText(text(p, m.Column)))
                keysFilled = false;
        if (keysFilled) {
            QVariant objId = VarNull();
            if (objects) {
                // A key column's value: the first key match of its parameter.
                std::vector<std::pair<int, QVariant>> keys;
                // Goes by columns, not by matches, so a column gets one key even when two matches
                // name its parameter. A key parameter that is not a grid column takes no part in
                // the search.
                for (int c = 0; c < columns.GetCount(); ++c) {
                    const QString paramKey = VarKeyText(columns.GetItem(c)->GetValue(kParamId));
                    for (const TImportMatch& m : matches)
                        if (m.Key && VarKeyText(m.ParamId) == paramKey) {
                            keys.emplace_back(c, text(p, m.Column));
                            break;
                        }
                }
                objId = objects->Find(keys);
            }
            // The row as the check page numbers it, with the object's first
            // two texts (a pupil's surname and name): the user finds it there.
            QStringList names;
            for (const TImportMatch& m : matches) {
                const TAssociativeArray* param = paramOf(typeId, m.ParamId);
                const qint64 kind = param ? kindOf(*param) : 0;
                const QVariant v = text(p, m.Column);
                if ((kind == 8 || kind == 9) && !emptyText(v) && names.size() < 2) {
                    const QString name = v.toString().trimmed();
                    // A text of 75 characters shows its first 60 and an ellipsis, which keeps the
                    // message readable.
                    names << (name.size() > kShownNameLength ? name.left(kShownNameLength) + u'…' : name);
                }
            }
            QString place = QStringLiteral("Строка %1").arg(p + 1);
            if (!names.isEmpty())
                place += QStringLiteral(" (%1)").arg(names.join(u' '));
            refuseUnstorable(place, typeId, matches, [&](int column) { return text(p, column); });
            if (VarIsNull(objId) && mode != Update) {
                objId = guarded(place, QString(), QVariant(), [&] { return m_port.CreateObject(parentId, typeId); });
                // A later row with the same keys finds this object.
                if (objects && !VarIsNullOrEmpty(objId))
                    objects->Add(objId);
            }
            // The id is still Null when Update found nothing or when CreateObject declined; the
            // row then stores nothing.
            if (!VarIsNullOrEmpty(objId)) {
                for (const TImportMatch& m : matches) {
                    const QVariant val = text(p, m.Column);
                    if (emptyText(val))
                        continue;
                    const TAssociativeArray* param = paramOf(typeId, m.ParamId);
                    const QString caption = param ? VarKeyText(param->GetValue(kParamCaption))
                                                  : QStringLiteral("параметр %1").arg(VarKeyText(m.ParamId));
                    // A cell holds no file's content and no address's parts.
                    if (!param || !storableKind(kindOf(*param), false)) {
                        skip(caption);
                        continue;
                    }
                    // Is -1 for a parameter known only from the full list of the type: it is
                    // stored, but plays no part in finding objects.
                    const int c = columnOf(columns, m.ParamId);
                    TAssociativeArray record;
                    // The record starts as the parameter's definition, which brings its kind and
                    // list. The row's value and object id are set after that so that they win over
                    // anything of the same name in the definition.
                    record.AddFrom(param);
                    const qint64 kind = kindOf(record);
                    record.SetValue(kVal, val);
                    record.SetValue(kObjId, objId);
                    if (kind == 6) {
                        const QString listKey = VarKeyText(record.GetValue(kListId));
                        auto it = m_lists.find(listKey);
                        if (it == m_lists.end()) {
                            // A failed read leaves no half list behind for the next row.
                            TAssociativeArrayList values;
                            guardedAs(QStringLiteral("%1: не удалось прочитать значения списка параметра «%2».")
                                          .arg(place, caption),
                                      [&] { m_port.LoadListValues(record.GetValue(kListId), true, values); });
                            it = m_lists.try_emplace(listKey).first;
                            it->second.Assign(&values);
                        }
                        if (!placeListValue(record, it->second)) {
                            skip(caption);
                            continue;
                        }
                    } else if (kind == 2) {
                        // Numbers go to the database with a decimal point: "3,5" is stored as
                        // "3.5".
                        record.SetValue(kVal, val.toString().replace(u',', u'.'));
                    }
                    // The keys follow only after the value is stored, so a later row is compared
                    // with what has really been saved.
                    guarded(place, caption, val, [&] { m_port.StoreValue(record); });
                    if (objects && c >= 0)
                        objects->SetValue(objId, c, record.GetValue(kVal));
                }
            }
        }
        if (SetWrappedProgress)
            SetWrappedProgress(p);
    }
}

void TImportRun::RunXml(int mode, const QVariant& parentId, const TXMLImportObjectTreeList& objects)
{
    m_xmlNumber = 0;
    if (ShowProgress)
        ShowProgress(QStringLiteral("Импорт данных из XML"), objects.GetTotalCount());
    importXmlList(mode, parentId, objects);
}

// Goes depth first, since children need the id of their parent. The number and the progress step
// are taken before Load is looked at, so an object not chosen still counts, while its subtree is
// left out. The subtree is also left out when the object got no id, as when Update does not find
// it.
void TImportRun::importXmlList(int mode, const QVariant& parentId, const TXMLImportObjectTreeList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const TXMLImportObjectTree& object = *list.GetTree(i);
        ++m_xmlNumber;
        if (StepProgress)
            StepProgress(1);
        if (!object.Load)
            continue;
        const QVariant objId = importXmlObject(mode, parentId, object);
        if (!VarIsNullOrEmpty(objId))
            importXmlList(mode, objId, object.Children);
    }
}

// Finds or creates one object and stores its parameters, giving back its id for the children, or
// Null when there is none.
QVariant TImportRun::importXmlObject(int mode, const QVariant& parentId, const TXMLImportObjectTree& object)
{
    const TAssociativeArrayList& columns = columnsOf(object.TypeKey);
    // The update modes find objects made earlier in the run: the objects of
    // the parent are read once and kept as a new read would give them.
    TImportObjects* objects = mode == Add ? nullptr : &objectsOf(parentId, object.TypeKey, columns.GetCount());
    QVariant objId = VarNull();
    if (objects) {
        std::vector<std::pair<int, QVariant>> keys;
        // As in RunSheet the first key parameter of each column is taken, but an empty key does
        // not drop the object here: it is searched for as an empty value.
        for (int c = 0; c < columns.GetCount(); ++c) {
            const QString paramKey = VarKeyText(columns.GetItem(c)->GetValue(kParamId));
            for (const TXMLImportParam& param : object.Params) {
                if (param.UseAsKey && VarKeyText(param.ParamId) == paramKey) {
                    keys.emplace_back(c, param.Val);
                    break;
                }
            }
        }
        objId = objects->Find(keys);
    }
    QString place = QStringLiteral("Объект «%1» № %2 в файле").arg(os::visibleText(object.Caption)).arg(m_xmlNumber);
    // Adds the value of the first parameter, because many objects in a file can share one caption.
    if (!object.Params.empty() && !emptyText(object.Params.front().Val))
        place += QStringLiteral(" («%1»)").arg(os::visibleText(object.Params.front().Val.trimmed()));
    if (VarIsNull(objId) && mode != Update) {
        objId = guarded(place, QString(), QVariant(), [&] { return m_port.CreateObject(parentId, object.TypeKey); });
        if (objects && !VarIsNullOrEmpty(objId))
            objects->Add(objId);
    }
    if (VarIsNullOrEmpty(objId))
        return VarNull();

    for (const TXMLImportParam& p : object.Params) {
        TAssociativeArray param;
        p.FillRecord(param);
        storeXmlValue(place, object.TypeKey, objId, param, objects, columns);
    }
    return objId;
}

// Stores one parameter of an XML object. The definition of the type, not the file, decides the
// kind, and a parameter the type lacks or cannot store is counted as skipped.
void TImportRun::storeXmlValue(const QString& place, const QVariant& typeId, const QVariant& objId,
                               const TAssociativeArray& param, TImportObjects* objects,
                               const TAssociativeArrayList& columns)
{
    const TAssociativeArray* known = paramOf(typeId, param.GetValue(kParamId));
    const qint64 kind = known ? kindOf(*known) : 0;
    const QByteArray content = param.GetValue(kBlobContent).toByteArray();
    // With no text, address part or content there is nothing to store, and it is not counted as
    // skipped. An empty value in the file therefore does not clear a stored one.
    if (emptyText(param.GetValue(kVal)) && !hasAddress(param) && content.isEmpty())
        return;
    QString caption = VarKeyText(param.GetValue(kName));
    if (caption.isEmpty())
        caption = known ? VarKeyText(known->GetValue(kParamCaption))
                        : QStringLiteral("параметр %1").arg(VarKeyText(param.GetValue(kParamId)));
    // An address is stored from its parts: its text alone cannot be.
    if (!known || !storableKind(kind, true) || (kind == 18 && !hasAddress(param))) {
        skip(caption);
        return;
    }
    // Unlike the sheet's record this one starts from the file's parameter, which brings the
    // address parts along. The kind and, where the type names one, the list are then replaced by
    // those of the type. The content is taken out because it goes to StoreBlob on its own.
    TAssociativeArray record;
    record.AddFrom(&param);
    record.DeleteKey(kBlobContent);
    record.SetValue(kParamType, kind);
    record.SetValue(kObjId, objId);
    if (!VarIsNullOrEmpty(known->GetValue(kListId)))
        record.SetValue(kListId, known->GetValue(kListId));
    // The text the object's key is set from at the end. For a list it becomes the list's own text,
    // so that the key equals what a new read of the object would give, even if the file writes the
    // value in another case.
    QVariant shown = record.GetValue(kVal);
    if (kind == 6) {
        // m_lists is not used here: it holds lists read with forEdit true, and this read is made
        // with false.
        TAssociativeArrayList values;
        guardedAs(QStringLiteral("%1: не удалось прочитать значения списка параметра «%2».").arg(place, caption),
                  [&] { m_port.LoadListValues(record.GetValue(kListId), false, values); });
        const TAssociativeArray* value = placeListValue(record, values);
        if (!value) {
            skip(caption);
            return;
        }
        shown = value->GetValue(kVal);
    } else if (kind == 2) {
        record.SetValue(kVal, record.GetValue(kVal).toString().replace(u',', u'.'));
        shown = record.GetValue(kVal);
    }
    // A picture goes through the checks of the picture editor, as one chosen
    // there would: refused, it stops the import before its value is stored.
    // Taken, it is stored as the file gives it.
    if (kind == 12 && !content.isEmpty()) {
        try {
            TEditFileForm::PictureBytes(content, VarKeyText(param.GetValue(kVal)));
        } catch (const EPictureNotSupported& e) {
            throw EImportRunError(QStringLiteral("%1: картинка параметра «%2» не загружена. %3")
                                      .arg(place, os::visibleText(caption), e.message()));
        }
    }
    guarded(place, caption, param.GetValue(kVal), [&] { m_port.StoreValue(record); });
    // BLOB_ID is looked up only after StoreValue has had the record, so the two calls must stay in
    // this order. Without an id there is no place for the content and it is not written.
    if ((kind == 11 || kind == 12) && !content.isEmpty() && !VarIsNullOrEmpty(record.GetValue(kBlobId)))
        guarded(place, caption, param.GetValue(kVal), [&] { m_port.StoreBlob(record.GetValue(kBlobId), content); });
    // A parameter outside the grid columns has no key to update, and in the add mode `objects` is
    // null.
    const int c = columnOf(columns, param.GetValue(kParamId));
    if (objects && c >= 0)
        objects->SetValue(objId, c, shown);
}

} // namespace velmor
