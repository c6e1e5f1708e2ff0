/*
 * Finds the settings file and turns it into a THostIni, or stops the start with an EHostStartError
 * whose message names the file. ReadHostIni first makes sure the file opens, then reads the two
 * connections, copies the User, Settings and Organization sections key by key, and builds a task
 * from each numbered task section. Values copied into records pass through IniValue, apart from
 * the task captions, which stay text.
 */
#include "HostIni.h"

#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "platform/os/SiteSecrets.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace halvexhost {

using velmor::TAssociativeArray;

namespace {

const QString DatabasesSection = QStringLiteral("Databases");

// Whole numbers become integers, so that ids bind as numbers; any other text
// stays text.
QVariant IniValue(const QString& text)
{
    // "12" and " 12 " both become 12, and "007" becomes 7, losing its zeros. A number too large
    // for 64 bits stays text, as does an empty value.
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(text);
}

void ReadSectionInto(const os::IniFile& ini, const QString& section, TAssociativeArray& record)
{
    for (const QString& key : ini.readSection(section))
        record.SetValue(key, IniValue(ini.readString(section, key)));
}

// Only the database name depends on the key: User and Password are read from the same two keys for
// both connections.
fb::ConnectParams Connection(const os::IniFile& ini, const QString& key)
{
    fb::ConnectParams p;
    p.databaseName = ini.readString(DatabasesSection, key);
    if (p.databaseName.isEmpty())
        throw EHostStartError(QStringLiteral("В файле настроек «%1» не указана база данных: раздел [%2], ключ %3.")
                                  .arg(ini.fileName(), DatabasesSection, key));
    p.user = ini.readString(DatabasesSection, QStringLiteral("User"), QStringLiteral("SYSDBA"));
    // The key's presence decides, not its text: a Password that is there is used as written, and
    // only a missing one falls back to the site's password.
    p.password = ini.valueExists(DatabasesSection, QStringLiteral("Password"))
                     ? ini.readString(DatabasesSection, QStringLiteral("Password"))
                     : os::SiteSecrets::sysdbaPassword();
    return p;
}

THostTask ReadTask(const os::IniFile& ini, const QString& section)
{
    THostTask task;
    task.Section = section;
    task.Record = std::make_unique<TAssociativeArray>();
    // Read without IniValue, so a caption made of digits stays text.
    const QString caption = ini.readString(section, QStringLiteral("TASK_CAPTION"));
    if (caption.isEmpty())
        throw EHostStartError(QStringLiteral("В файле настроек «%1» у задачи [%2] нет названия (TASK_CAPTION).")
                                  .arg(ini.fileName(), section));
    task.Record->SetValue(QStringLiteral("TASK_CAPTION"), caption);
    for (const char* key : {"LEVEL_ID", "ROOT_ID", "ICON16", "ICON_ID"}) {
        const QString name = QString::fromLatin1(key);
        const QString text = ini.readString(section, name);
        // A missing or empty key is left out of the record, so that HasKey can later tell whether
        // the task has an icon to load.
        if (text.isEmpty())
            continue;
        const QVariant value = IniValue(text);
        // IniValue gives a LongLong only when the whole text is a number, so "12a" is caught here
        // and stops the start.
        if (value.typeId() != QMetaType::LongLong)
            throw EHostStartError(QStringLiteral("В файле настроек «%1» у задачи [%2] ключ %3 не число: «%4».")
                                      .arg(ini.fileName(), section, name, text));
        task.Record->SetValue(name, value);
    }
    task.OpenAtStart = ini.readBool(section, QStringLiteral("Open"), false);
    return task;
}

} // namespace

QString HostIniPath(const QStringList& arguments)
{
    static const QString prefix = QStringLiteral("/ini=");
    for (const QString& arg : arguments.mid(1))
        if (arg.startsWith(prefix, Qt::CaseInsensitive))
            return arg.mid(prefix.size());
    // Only the last suffix is replaced: "host.v2.exe" looks for "host.v2.ini".
    return os::Paths::programDir() + u'/' + QFileInfo(os::Paths::programFile()).completeBaseName()
           + QStringLiteral(".ini");
}

std::unique_ptr<THostIni> ReadHostIni(const QString& fileName)
{
    // A missing file would read as an empty one.
    QFile file(fileName);
    if (!file.exists())
        throw EHostStartError(QStringLiteral("Файл настроек «%1» не найден.").arg(fileName));
    // Opened only to learn whether it can be read and, if not, the system's reason; the ini reader
    // below gets the name, not this handle.
    if (!file.open(QIODevice::ReadOnly))
        throw EHostStartError(QStringLiteral("Файл настроек «%1» не читается: %2").arg(fileName, file.errorString()));
    file.close();

    const os::IniFile ini(fileName, os::IniFile::Encoding::Utf8WhenValid);
    auto result = std::make_unique<THostIni>();
    THostIni& r = *result;
    r.FileName = fileName;
    r.Base = Connection(ini, QStringLiteral("Base"));
    r.Blob = Connection(ini, QStringLiteral("Blob"));
    ReadSectionInto(ini, QStringLiteral("User"), r.User);
    ReadSectionInto(ini, QStringLiteral("Settings"), r.Settings);
    ReadSectionInto(ini, QStringLiteral("Organization"), r.Organization);
    const QString host = QStringLiteral("Host");
    r.DataFolder = ini.readString(host, QStringLiteral("DataFolder"));
    r.ExchangeFolder = ini.readString(host, QStringLiteral("ExchangeFolder"));
    // A negative level becomes 0 before the cast, which would otherwise turn -1 into 4294967295.
    r.DatabaseLevel = static_cast<unsigned>(std::max(0, ini.readInteger(host, QStringLiteral("DatabaseLevel"), 0)));

    // Matches "Task1" and "task12", but neither "Task" nor "Task1a".
    static const QRegularExpression taskSection(QStringLiteral("^Task\\d+$"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The number in a section's name does not sort the tasks: a Task10 listed before Task2 stays
    // before it. One faulty task stops the whole start.
    for (const QString& section : ini.readSections())
        if (taskSection.match(section).hasMatch())
            r.Tasks.push_back(ReadTask(ini, section));
    return result;
}

} // namespace halvexhost
