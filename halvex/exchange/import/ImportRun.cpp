#include "ImportRun.h"

#include "ChildDMUnit.h"
#include "VelmorResources.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace velmor {

namespace {

const QString kParamId = QStringLiteral("PARAM_ID");
const QString kParamType = QStringLiteral("PARAM_TYPE");
const QString kObjId = QStringLiteral("OBJ_ID");
const QString kVal = QStringLiteral("VAL");
const QString kListId = QStringLiteral("LIST_ID");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kUseAsKey = QStringLiteral("USE_AS_KEY");

QString lowerLatin(QString text)
{
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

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

bool emptyText(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || v.toString().trimmed().isEmpty();
}

bool readNumber(const QString& text, double& value)
{
    TFormatSettings point, comma;
    comma.DecimalSeparator = u',';
    return TextToFloat(text, point, value) || TextToFloat(text, comma, value);
}

int columnOf(const TAssociativeArrayList& columns, const QVariant& paramId)
{
    const QString key = VarKeyText(paramId);
    for (int i = 0; i < columns.GetCount(); ++i)
        if (VarKeyText(columns.GetItem(i)->GetValue(kParamId)) == key)
            return i;
    return -1;
}

} // namespace

IImportPort::~IImportPort() = default;

// ---- the data module's port ----

TChildDMImportPort::TChildDMImportPort(TChildDM& dm, fb::Transaction& tr)
    : m_dm(dm)
    , m_tr(tr)
{
    m_dm.KeepRunStatements(true);
}

TChildDMImportPort::~TChildDMImportPort()
{
    m_dm.KeepRunStatements(false);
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

void TChildDMImportPort::LoadListValues(const QVariant& listId, bool forEdit, TAssociativeArrayList& values)
{
    if (forEdit)
        m_dm.GetListValuesForEdit(m_tr, listId, values);
    else
        m_dm.GetListValues(m_tr, listId, values);
}

QVariant TChildDMImportPort::CreateObject(const QVariant& parentId, const QVariant& typeId)
{
    TAssociativeArray parent, type, row;
    parent.SetValue(kObjId, parentId);
    type.SetValue(QStringLiteral("TYPE_ID"), typeId);
    if (!m_dm.AddObject(m_tr, &parent, type, row) || !row.HasKey(kObjId))
        return VarNull();
    return row.GetValue(kObjId);
}

void TChildDMImportPort::StoreValue(TAssociativeArray& record)
{
    m_dm.SaveParamValue(m_tr, record);
}

// ---- values ----

QVariant ImportCellText(const QVariant& value, const TFormatSettings& fs)
{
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
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(fs.ShortDateFormat);
        return dt.date().toString(fs.ShortDateFormat) + u' ' + dt.time().toString(fs.LongTimeFormat);
    }
    default:
        return value.toString();
    }
}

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

QString ImportKeyForm(const QVariant& value, const TFormatSettings& fs)
{
    const QString text = normalizedValue(ImportCellText(value, fs));
    if (text.isEmpty())
        return QString();
    double x = 0;
    if (readNumber(text, x))
        return u'n' + QString::number(x + 0.0, 'g', 17);
    const QDate d = QDate::fromString(text, fs.ShortDateFormat);
    if (d.isValid())
        return u'd' + d.toString(Qt::ISODate);
    return u't' + text;
}

QString ImportListText(const QVariant& value)
{
    return lowerLatin(VarIsNullOrEmpty(value) ? QString() : value.toString().trimmed());
}

// ---- the objects found by their keys ----

TImportObjects::TImportObjects(const TFormatSettings& fs, int columnCount)
    : m_fs(fs)
    , m_columnCount(columnCount)
{
}

void TImportObjects::Assign(const TAssociativeArrayListList& objects)
{
    m_objects.clear();
    m_byId.clear();
    m_indexes.clear();
    for (int o = 0; o < objects.GetCount(); ++o) {
        const TAssociativeArrayList& values = *objects.GetList(o);
        if (values.GetCount() == 0)
            continue;
        Object object{values.GetItem(0)->GetValue(kObjId), std::vector<QString>(size_t(m_columnCount))};
        for (int c = 0; c < values.GetCount() && c < m_columnCount; ++c)
            object.Keys[size_t(c)] = ImportKeyForm(values.GetItem(c)->GetValue(kVal), m_fs);
        m_byId.emplace(VarKeyText(object.Id), int(m_objects.size()));
        m_objects.push_back(std::move(object));
    }
}

QString TImportObjects::tupleOf(const Object& object, const std::vector<int>& columns) const
{
    QString tuple;
    for (int c : columns) {
        tuple += object.Keys[size_t(c)];
        tuple += QChar(0x1f);
    }
    return tuple;
}

void TImportObjects::indexObject(int object)
{
    for (auto& [columns, index] : m_indexes)
        index[tupleOf(m_objects[size_t(object)], columns)].insert(object);
}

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
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    auto it = m_indexes.find(columns);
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

void TImportObjects::Add(const QVariant& objId)
{
    m_byId.emplace(VarKeyText(objId), int(m_objects.size()));
    m_objects.push_back({objId, std::vector<QString>(size_t(m_columnCount))});
    indexObject(int(m_objects.size()) - 1);
}

void TImportObjects::SetValue(const QVariant& objId, int column, const QVariant& value)
{
    const auto at = m_byId.find(VarKeyText(objId));
    if (at == m_byId.end() || column < 0 || column >= m_columnCount)
        return;
    Object& object = m_objects[size_t(at->second)];
    const QString key = ImportKeyForm(value, m_fs);
    if (object.Keys[size_t(column)] == key)
        return;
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

bool TImportRun::storableKind(qint64 kind)
{
    return kind > 0 && kind != 11 && kind != 12 && kind != 13 && kind != 18;
}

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
    auto& slot = m_objects[{VarKeyText(parentId), VarKeyText(typeId)}];
    if (!slot) {
        slot = std::make_unique<TImportObjects>(m_fs, columnCount);
        TAssociativeArrayListList read;
        m_port.LoadObjects(parentId, typeId, columnCount, read);
        slot->Assign(read);
    }
    return *slot;
}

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
    for (int p = 0; p < rowCount; ++p) {
        bool keysFilled = true;
        for (const TImportMatch& m : matches)
            if (m.Key && emptyText(text(p, m.Column)))
                keysFilled = false;
        if (keysFilled) {
            QVariant objId = VarNull();
            if (objects) {
                // A key column's value: the first key match of its parameter.
                std::vector<std::pair<int, QVariant>> keys;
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
            if (VarIsNull(objId) && mode != Update)
                objId = m_port.CreateObject(parentId, typeId);
            if (!VarIsNullOrEmpty(objId)) {
                for (const TImportMatch& m : matches) {
                    const int c = columnOf(columns, m.ParamId);
                    if (c < 0)
                        continue;
                    TAssociativeArray record;
                    record.AddFrom(columns.GetItem(c));
                    const QVariant val = text(p, m.Column);
                    const qint64 kind = kindOf(record);
                    if (emptyText(val) || !storableKind(kind))
                        continue;
                    record.SetValue(kVal, val);
                    record.SetValue(kObjId, objId);
                    if (kind == 6) {
                        const QString listKey = VarKeyText(record.GetValue(kListId));
                        auto it = m_lists.find(listKey);
                        if (it == m_lists.end()) {
                            it = m_lists.try_emplace(listKey).first;
                            m_port.LoadListValues(record.GetValue(kListId), true, it->second);
                        }
                        if (!placeListValue(record, it->second))
                            continue;
                    } else if (kind == 2) {
                        record.SetValue(kVal, val.toString().replace(u',', u'.'));
                    }
                    m_port.StoreValue(record);
                }
            }
        }
        if (SetWrappedProgress)
            SetWrappedProgress(p);
    }
}

void TImportRun::RunXml(int mode, const QVariant& parentId, const TXMLImportObjectTreeList& objects)
{
    if (ShowProgress)
        ShowProgress(QStringLiteral("Импорт данных из XML"), objects.GetTotalCount());
    importXmlList(mode, parentId, objects);
}

void TImportRun::importXmlList(int mode, const QVariant& parentId, const TXMLImportObjectTreeList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const TXMLImportObjectTree& object = *list.GetTree(i);
        if (StepProgress)
            StepProgress(1);
        if (!object.Load)
            continue;
        const QVariant objId = importXmlObject(mode, parentId, object);
        if (!VarIsNullOrEmpty(objId))
            importXmlList(mode, objId, *object.Children);
    }
}

QVariant TImportRun::importXmlObject(int mode, const QVariant& parentId, const TXMLImportObjectTree& object)
{
    const TAssociativeArrayList& columns = columnsOf(object.TypeKey);
    // The update modes find objects made earlier in the run: the objects of
    // the parent are read once and kept as a new read would give them.
    TImportObjects* objects = mode == Add ? nullptr : &objectsOf(parentId, object.TypeKey, columns.GetCount());
    QVariant objId = VarNull();
    if (objects) {
        std::vector<std::pair<int, QVariant>> keys;
        for (int c = 0; c < columns.GetCount(); ++c) {
            const QString paramKey = VarKeyText(columns.GetItem(c)->GetValue(kParamId));
            for (int p = 0; p < object.Params.GetCount(); ++p) {
                const TAssociativeArray& param = *object.Params.GetItem(p);
                if (VarKeyText(param.GetValue(kParamId)) == paramKey && param.HasKey(kUseAsKey)
                    && param.GetValue(kUseAsKey).toBool()) {
                    keys.emplace_back(c, param.GetValue(kVal));
                    break;
                }
            }
        }
        objId = objects->Find(keys);
    }
    if (VarIsNull(objId) && mode != Update) {
        objId = m_port.CreateObject(parentId, object.TypeKey);
        if (objects && !VarIsNullOrEmpty(objId))
            objects->Add(objId);
    }
    if (VarIsNullOrEmpty(objId))
        return VarNull();

    for (int p = 0; p < object.Params.GetCount(); ++p) {
        const TAssociativeArray& param = *object.Params.GetItem(p);
        const int c = columnOf(columns, param.GetValue(kParamId));
        const qint64 kind = c < 0 ? 0 : kindOf(*columns.GetItem(c));
        if (emptyText(param.GetValue(kVal)) || !storableKind(kind))
            continue;
        TAssociativeArray record;
        record.AddFrom(&param);
        record.SetValue(kParamType, kind);
        record.SetValue(kObjId, objId);
        QVariant shown = record.GetValue(kVal);
        if (kind == 6) {
            TAssociativeArrayList values;
            m_port.LoadListValues(record.GetValue(kListId), false, values);
            const TAssociativeArray* value = placeListValue(record, values);
            if (!value)
                continue;
            shown = value->GetValue(kVal);
        } else if (kind == 2) {
            record.SetValue(kVal, record.GetValue(kVal).toString().replace(u',', u'.'));
            shown = record.GetValue(kVal);
        }
        m_port.StoreValue(record);
        if (objects)
            objects->SetValue(objId, c, shown);
    }
    return objId;
}

} // namespace velmor
