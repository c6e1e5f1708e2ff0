#pragma once

// The start-up of Pellum, the course import program: find and open the
// environment database, bring its structure up to date and show the import
// window.

#include <QString>

#include <memory>

class TAutoImportForm;
class TdmStat;
namespace fb {
class Database;
}

inline const QString PellumTitle = QStringLiteral("Импорт учебных курсов");

namespace pellum {
inline const QString InstallText =
    QStringLiteral("Для импорта курсов на компьютере должна быть установлена\rлибо серверная, либо клиентская "
                   "часть ПК \"Quillon\" или \"Galdrin 2\".");
inline const QString NoDatabaseText = QStringLiteral("База данных не найдена.");
inline const QString NoClientText = QStringLiteral("Не найдена системная библиотека %1.");
inline const QString NoMetadataText = QStringLiteral(
    "База данных не содержит метаданных для работы ПК \"Quillon\".\rУбедитесь, что база данных обновлена.\r\rДля "
    "обновления необходимо запустить программу BaseUpdate_JX.exe\rиз папки BaseUpdate на компакт-диске.");
} // namespace pellum

// What the start-up makes; main frees it after the window closed.
struct TPellum
{
    std::unique_ptr<TdmStat> dm;
    std::unique_ptr<TAutoImportForm> form;
    TPellum();
    ~TPellum();
};

// The folder whose settings file names the database: the program's folder
// when the settings file lies there or one folder up, else the server part's
// or an installation's folder from OrrInfo.ini. False when none is known.
bool FindDatabaseFolder(const QString& ProgramDir, QString& Folder);

// Opens the database named by the settings file of the folder.
bool ConnectFromFolder(fb::Database& Database, const QString& Folder);

// Steps 1 to 10 up to the shown window; returns the exit code for main to
// pass on after the event loop. A failing step ends the process through
// FreeDataAndHalt (tests set a handler that throws), with exit code 1 when
// the database could not be found, opened or used.
int PellumStartup(TPellum& App, const QString& ProgramDir = {});
