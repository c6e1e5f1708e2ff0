#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "Exceptions.h"

class QJsonValue;

namespace os {

class RegistryError : public Exception
{
public:
    using Exception::Exception;
};

// The current user's registry (HKEY_CURRENT_USER) with the Windows key paths
// ("Software\Kestrova\Orrery\JX\Tarnel"), kept in a per-user JSON file:
// $KESTROVA_REGISTRY_FILE when set, else registry.json in
// os::Paths::userConfigDir(). Works like the Windows registry classes: open a
// key (relative to the open key, or absolute with a leading backslash), then
// read and write its values. Key and value names are compared without regard
// to case. Every call reads the file as it is now and every change rewrites it
// at once, atomically and under a lock file, so several programs can share it.
class Registry
{
public:
    enum class DataType { Unknown, String, Integer, Binary };

    Registry();
    explicit Registry(const QString& storeFile);

    // The store of Registry(): the override of setDefaultStoreFile(), else
    // $KESTROVA_REGISTRY_FILE, else <userConfigDir>/registry.json.
    static QString defaultStoreFile();
    // For tests; an empty name removes the override.
    static void setDefaultStoreFile(const QString& fileName);
    QString storeFile() const { return m_file; }

    // False when the key does not exist and canCreate is False (or creating fails).
    bool openKey(const QString& key, bool canCreate);
    // Writes through a read-only key throw RegistryError.
    bool openKeyReadOnly(const QString& key);
    // Back to the root (HKEY_CURRENT_USER itself).
    void closeKey();
    // The open key's path without leading backslash; empty at the root.
    QString currentPath() const { return m_current; }

    bool keyExists(const QString& key) const;
    // Deletes the key with all its subkeys and values; False when it did not exist.
    bool deleteKey(const QString& key);
    bool hasSubKeys() const;
    // Names of the open key's direct subkeys, and of its values.
    QStringList getKeyNames() const;
    QStringList getValueNames() const;

    bool valueExists(const QString& name) const;
    DataType getDataType(const QString& name) const;
    bool deleteValue(const QString& name);

    // readString gives an empty text for a missing value; the other readers
    // throw RegistryError for a missing value. All throw for a value of
    // another type.
    QString readString(const QString& name) const;
    int readInteger(const QString& name) const;
    bool readBool(const QString& name) const; // readInteger() != 0
    QByteArray readBinary(const QString& name) const;

    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, int value);
    void writeBool(const QString& name, bool value);
    void writeBinary(const QString& name, const QByteArray& value);

private:
    QString resolve(const QString& key) const;
    void writeValue(const QString& name, DataType type, const QJsonValue& data);

    QString m_file;
    QString m_current;
    bool m_readOnly = false;
};

} // namespace os
