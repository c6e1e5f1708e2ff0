/*
 * Keeps a tree of keys and typed values in one JSON file and caches none of it: an object
 * remembers only the file name, the open key's path and the read-only flag. Reads go through
 * load() and a lookup that ignores case. Changes go through modify(), which takes the lock, loads
 * the store afresh, runs the caller's function on it and saves if that function returns true. Key
 * paths pass through resolve(), while values are always sought in the open key, which is the root
 * until another key is opened.
 */
#include "Registry.h"

#include "FileErrors.h"
#include "FileLock.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <functional>

namespace os {

namespace {

// Consulted only when a Registry is constructed without a file name; the object then keeps its own
// copy in m_file, so a later override does not redirect it.
QString g_defaultFile;

// Keys lie side by side under their full paths, not nested in one another: {"keys":
// {"Software\\JX": {"Size": {"type": "integer", "data": 5}}}}, the backslash doubled by JSON.
const QString kKeys = QStringLiteral("keys");
const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");

QString typeName(Registry::DataType t)
{
    switch (t) {
    case Registry::DataType::String: return QStringLiteral("string");
    case Registry::DataType::Integer: return QStringLiteral("integer");
    case Registry::DataType::Binary: return QStringLiteral("binary");
    case Registry::DataType::Unknown: break;
    }
    return QStringLiteral("unknown");
}

// A value that is no object, or whose type text is not one of the three, comes out as Unknown, so
// the typed readers reject it.
Registry::DataType typeOf(const QJsonValue& v)
{
    const QString t = v.toObject().value(kType).toString();
    if (t == QLatin1String("string"))
        return Registry::DataType::String;
    if (t == QLatin1String("integer"))
        return Registry::DataType::Integer;
    if (t == QLatin1String("binary"))
        return Registry::DataType::Binary;
    return Registry::DataType::Unknown;
}

// Skipping empty parts drops leading, trailing and doubled backslashes: "\Software\\JX\" becomes
// "Software\JX". The root comes out as an empty text.
QString normalized(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// The stored spelling of a name in a JSON object, compared without case.
QString findName(const QJsonObject& obj, const QString& name)
{
    // The root key is stored under "", and a null result means "not found":
    // a null name (the root as closeKey() leaves it) must come back non-null.
    if (obj.contains(name))
        return name.isNull() ? QStringLiteral("") : name;
    // Reached only when no name matches exactly, so an exact spelling wins over one that differs
    // in case.
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    return {};
}

// The character after the parent's length must be a backslash, so "Software\JX" is below
// "Software" but "SoftwareX" is not. A key is not below itself.
bool isBelow(const QString& path, const QString& parent)
{
    if (parent.isEmpty())
        return !path.isEmpty();
    return path.size() > parent.size() && path[parent.size()] == QLatin1Char('\\')
        && path.startsWith(parent, Qt::CaseInsensitive);
}

struct Store
{
    QJsonObject keys;
    // Set when the bytes are not a JSON object. Readers look at keys alone and see an empty store;
    // modify() is the one that acts on the flag.
    bool corrupt = false;
};

Store load(const QString& file)
{
    Store s;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray bytes = f.readAll();
    // A blank file counts as an empty store; the parser would report an error for it, and modify()
    // would then set it aside as corrupt.
    if (bytes.trimmed().isEmpty())
        return s;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        s.corrupt = true;
        return s;
    }
    s.keys = doc.object().value(kKeys).toObject();
    return s;
}

// The stored spelling of a key, or a null text when the key does not exist.
// A key exists when it is stored or when a stored key lies below it.
QString storedKey(const QJsonObject& keys, const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("");
    const QString name = findName(keys, path);
    if (!name.isNull())
        return name;
    // A parent may be missing as an entry of its own. With only "Software\JX\Tarnel" stored,
    // "software\jx" gives "Software\JX", the first 11 characters of the stored path.
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        if (isBelow(it.key(), path))
            return it.key().left(path.size());
    return {};
}

// The user's words for a store that cannot be written, and why.
QString storeWriteError(const QString& file, const QString& why)
{
    return QStringLiteral("Не удалось сохранить настройки в файл \"%1\": %2.")
        .arg(QDir::toNativeSeparators(file), why);
}

// Runs change() on the store under the lock file and writes it back.
void modify(const QString& file, const std::function<bool(QJsonObject&)>& change)
{
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        throw RegistryError(storeWriteError(
            file, QStringLiteral("не удалось создать папку \"%1\"").arg(QDir::toNativeSeparators(info.absolutePath()))));
    // A lock file beside the store, since the store itself is replaced on
    // every save; private, so that no other user can hold it.
    const QString lockFile = file + QStringLiteral(".lock");
    const FileLock lock(lockFile, 0600);
    if (!lock.ok())
        throw RegistryError(storeWriteError(file, lock.busy() ? QStringLiteral("файл занят другой программой")
                                                             : fileErrorText(lockFile, 0, true)));

    // Loaded only once the lock is held, so that the change builds on what the last writer saved
    // instead of overwriting it.
    Store s = load(file);
    if (s.corrupt) {
        // Keep the unreadable bytes for whoever wants them, start afresh.
        const QString aside = file + QStringLiteral(".corrupt");
        // QFile::rename() does not replace an existing file, so an earlier set-aside copy has to
        // go first.
        QFile::remove(aside);
        QFile::rename(file, aside);
        s.keys = {};
    }
    // A false result means there is nothing to save, which spares the rewrite.
    if (!change(s.keys))
        return;

    const bool existed = info.exists();
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("kestrova-registry-1"));
    root.insert(kKeys, s.keys);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file and puts it in place in commit(). Readers, which take
    // no lock, therefore find the old store or the new one, and a failed write leaves the old one
    // standing.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw RegistryError(storeWriteError(file, fileErrorText(file, 0, true)));
    // Narrowed to the owner for a new store only; QSaveFile carries over the permissions of a file
    // it replaces.
    if (!existed)
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Stores the key and every key above it, keeping spellings already stored.
QString createKey(QJsonObject& keys, const QString& path)
{
    // Holds the path so far in its stored spelling, and each further part is looked up below it.
    // With "Software\JX" stored, "software\jx\New" becomes "Software", "Software\JX" and at last
    // "Software\JX\New".
    QString done;
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const QString wanted = done.isEmpty() ? part : done + QLatin1Char('\\') + part;
        QString existing = storedKey(keys, wanted);
        if (existing.isNull())
            existing = wanted;
        // storedKey() also reports keys known only through a subkey; these get an entry of their
        // own here.
        if (!keys.contains(existing))
            keys.insert(existing, QJsonObject());
        done = existing;
    }
    return done;
}

} // namespace

Registry::Registry()
    : m_file(defaultStoreFile())
{
}

Registry::Registry(const QString& storeFile)
    : m_file(storeFile)
{
}

QString Registry::defaultStoreFile()
{
    if (!g_defaultFile.isEmpty())
        return g_defaultFile;
    const QString env = qEnvironmentVariable("KESTROVA_REGISTRY_FILE");
    if (!env.isEmpty())
        return env;
    return Paths::userConfigDir() + QStringLiteral("/registry.json");
}

void Registry::setDefaultStoreFile(const QString& fileName)
{
    g_defaultFile = fileName;
}

// A relative key is joined to the open one: "Tarnel" under "Software\JX" gives
// "Software\JX\Tarnel". At the root the joining backslash comes first and normalized() drops it.
// An empty key means the open key itself.
QString Registry::resolve(const QString& key) const
{
    if (key.startsWith(QLatin1Char('\\')))
        return normalized(key);
    return normalized(m_current + QLatin1Char('\\') + key);
}

// The open key and the read-only flag change only on success, so after a false result the object
// still stands where it was. The root always opens, as storedKey() never gives a null text for it.
bool Registry::openKey(const QString& key, bool canCreate)
{
    const QString path = resolve(key);
    QString stored = storedKey(load(m_file).keys, path);
    if (stored.isNull()) {
        if (!canCreate)
            return false;
        try {
            modify(m_file, [&](QJsonObject& keys) {
                stored = createKey(keys, path);
                return true;
            });
        } catch (const RegistryError&) {
            return false;
        }
    }
    m_current = stored;
    m_readOnly = false;
    return true;
}

bool Registry::openKeyReadOnly(const QString& key)
{
    const QString stored = storedKey(load(m_file).keys, resolve(key));
    if (stored.isNull())
        return false;
    m_current = stored;
    m_readOnly = true;
    return true;
}

void Registry::closeKey()
{
    m_current.clear();
    m_readOnly = false;
}

bool Registry::keyExists(const QString& key) const
{
    return !storedKey(load(m_file).keys, resolve(key)).isNull();
}

bool Registry::deleteKey(const QString& key)
{
    const QString path = resolve(key);
    // The root cannot be deleted. A missing key is turned away here, before modify() creates the
    // folder or takes the lock.
    if (path.isEmpty() || storedKey(load(m_file).keys, path).isNull())
        return false;
    bool deleted = false;
    modify(m_file, [&](QJsonObject& keys) {
        // keys() returns a separate list, so removing entries does not disturb the loop. If
        // another program deleted the key since the check above, deleted stays false and nothing
        // is saved.
        for (const QString& k : keys.keys()) {
            if (k.compare(path, Qt::CaseInsensitive) == 0 || isBelow(k, path)) {
                keys.remove(k);
                deleted = true;
            }
        }
        return deleted;
    });
    return deleted;
}

QStringList Registry::getKeyNames() const
{
    const QJsonObject keys = load(m_file).keys;
    QStringList names;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        if (!isBelow(it.key(), m_current))
            continue;
        // The rest of the path after the open key and its backslash, of which the first part is
        // the child. Under "Software", "Software\JX\Tarnel" leaves "JX\Tarnel" and gives "JX";
        // deeper keys repeat a child, hence the duplicate check.
        const QString rest = m_current.isEmpty() ? it.key() : it.key().mid(m_current.size() + 1);
        const QString child = rest.section(QLatin1Char('\\'), 0, 0);
        if (!names.contains(child, Qt::CaseInsensitive))
            names << child;
    }
    return names;
}

bool Registry::hasSubKeys() const
{
    return !getKeyNames().isEmpty();
}

QStringList Registry::getValueNames() const
{
    const QJsonObject keys = load(m_file).keys;
    // A key known only through its subkeys has no entry and so no values.
    const QString stored = findName(keys, m_current);
    return stored.isNull() ? QStringList() : keys.value(stored).toObject().keys();
}

namespace {

// Undefined stands for a missing key and a missing value alike.
QJsonValue findValue(const QString& file, const QString& key, const QString& name)
{
    const QJsonObject keys = load(file).keys;
    const QString k = findName(keys, key);
    if (k.isNull())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonObject values = keys.value(k).toObject();
    const QString v = findName(values, name);
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : values.value(v);
}

// Checks the type and unwraps the data. With missingOk an undefined value is handed back, which
// readString() turns into an empty text.
QJsonValue typedValue(const QString& file, const QString& key, const QString& name,
                      Registry::DataType type, bool missingOk)
{
    const QJsonValue v = findValue(file, key, name);
    if (v.isUndefined()) {
        if (missingOk)
            return v;
        throw RegistryError(QStringLiteral("В настройках нет значения \"%1\".").arg(name));
    }
    if (typeOf(v) != type)
        throw RegistryError(QStringLiteral("Значение настроек \"%1\" другого типа.").arg(name));
    return v.toObject().value(kData);
}

} // namespace

bool Registry::valueExists(const QString& name) const
{
    return !findValue(m_file, m_current, name).isUndefined();
}

Registry::DataType Registry::getDataType(const QString& name) const
{
    const QJsonValue v = findValue(m_file, m_current, name);
    return v.isUndefined() ? DataType::Unknown : typeOf(v);
}

bool Registry::deleteValue(const QString& name)
{
    if (m_readOnly)
        throw RegistryError(QStringLiteral("Раздел настроек \"%1\" открыт только для чтения.").arg(m_current));
    // Spares the lock and the rewrite when there is nothing to delete. The function below looks
    // again, since the value may vanish before the lock is held.
    if (!valueExists(name))
        return false;
    bool deleted = false;
    modify(m_file, [&](QJsonObject& keys) {
        const QString k = findName(keys, m_current);
        if (k.isNull())
            return false;
        QJsonObject values = keys.value(k).toObject();
        const QString v = findName(values, name);
        if (v.isNull())
            return false;
        values.remove(v);
        // values is a copy, so it must be put back for the removal to reach the store.
        keys.insert(k, values);
        deleted = true;
        return true;
    });
    return deleted;
}

QString Registry::readString(const QString& name) const
{
    return typedValue(m_file, m_current, name, DataType::String, true).toString();
}

int Registry::readInteger(const QString& name) const
{
    const QJsonValue v = typedValue(m_file, m_current, name, DataType::Integer, false);
    if (!v.isDouble())
        throw RegistryError(QStringLiteral("Значение настроек \"%1\" другого типа.").arg(name));
    // JSON numbers are read as double. Going through qint64 makes 4294967295 wrap to -1, where a
    // direct conversion from double to int would be undefined.
    return static_cast<int>(static_cast<qint64>(v.toDouble()));
}

bool Registry::readBool(const QString& name) const
{
    return readInteger(name) != 0;
}

QByteArray Registry::readBinary(const QString& name) const
{
    const QJsonValue v = typedValue(m_file, m_current, name, DataType::Binary, false);
    return QByteArray::fromBase64(v.toString().toLatin1());
}

void Registry::writeValue(const QString& name, DataType type, const QJsonValue& data)
{
    if (m_readOnly)
        throw RegistryError(QStringLiteral("Раздел настроек \"%1\" открыт только для чтения.").arg(m_current));
    modify(m_file, [&](QJsonObject& keys) {
        // Another program may have deleted the key meanwhile: the write brings it back.
        const QString k = m_current.isEmpty() ? QString(QStringLiteral("")) : createKey(keys, m_current);
        QJsonObject values = keys.value(k).toObject();
        // An existing value keeps its stored spelling: writing "size" over "Size" updates "Size"
        // instead of adding a second name. The whole entry is replaced, so the type may change
        // too.
        QString v = findName(values, name);
        if (v.isNull())
            v = name;
        QJsonObject entry;
        entry.insert(kType, typeName(type));
        entry.insert(kData, data);
        values.insert(v, entry);
        keys.insert(k, values);
        return true;
    });
}

void Registry::writeString(const QString& name, const QString& value)
{
    writeValue(name, DataType::String, value);
}

void Registry::writeInteger(const QString& name, int value)
{
    writeValue(name, DataType::Integer, value);
}

// Stored as an integer, so getDataType() reports Integer for it.
void Registry::writeBool(const QString& name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

// JSON has no type for raw bytes, so they are kept as Base64 text, which readBinary() decodes.
void Registry::writeBinary(const QString& name, const QByteArray& value)
{
    writeValue(name, DataType::Binary, QString::fromLatin1(value.toBase64()));
}

} // namespace os
