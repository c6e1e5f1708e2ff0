#pragma once

// The host program's settings file: the three connections, the user, the
// settings, the folders, the institution and the tasks of the menu
// "Приложения". The README describes the format.

#include "halvex/base/VelmorUtils.h"
#include "platform/fb/Database.h"
#include "platform/os/Exceptions.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace halvexhost {

// A start-up that cannot go on; the message says why.
class EHostStartError : public os::Exception
{
public:
    using os::Exception::Exception;
};

struct THostTask
{
    QString Section; // "Task1", ...
    // TASK_CAPTION, LEVEL_ID, ROOT_ID, ICON16, ICON_ID as far as the ini
    // gives them; a window's data module borrows it, so it never moves.
    std::unique_ptr<velmor::TAssociativeArray> Record;
    bool OpenAtStart = false;
};

struct THostIni
{
    QString FileName;
    fb::ConnectParams Base; // dbBase and dbBin
    fb::ConnectParams Blob;
    velmor::TAssociativeArray User;
    velmor::TAssociativeArray Settings;
    velmor::TAssociativeArray Organization;
    QString DataFolder;
    QString ExchangeFolder;
    unsigned DatabaseLevel = 0;
    std::vector<THostTask> Tasks; // in file order
};

// "/ini=<path>" among the arguments (the first one wins), else
// "<program name>.ini" in the program's folder.
QString HostIniPath(const QStringList& arguments);

// Raises EHostStartError for a file that is missing or cannot be read, and
// for one that names no database.
std::unique_ptr<THostIni> ReadHostIni(const QString& fileName);

} // namespace halvexhost
