#include "PellumStartup.h"

#include "Application.h"
#include "AutoImport.h"
#include "BaseVerUpdate.h"
#include "BlobZlibExFilters.h"
#include "Data.h"
#include "FBCheck.h"
#include "FBConnect.h"
#include "Global.h"
#include "UpdateSteps.h"
#include "mDialogs.h"

#include <ClientLibrary.h>
#include <Paths.h>

#include <QFileInfo>

TPellum::TPellum() = default;
TPellum::~TPellum() = default;

bool FindDatabaseFolder(const QString& ProgramDir, QString& Folder)
{
    Folder = ProgramDir;
    if (QFileInfo::exists(GetOrreryIniPath(ProgramDir)))
        return true;
    return GetServerDBPath(Folder) || GetProgramDBPath(QStringLiteral("JX"), Folder) ||
           GetProgramDBPath(QStringLiteral("teacher"), Folder);
}

bool ConnectFromFolder(fb::Database& Database, const QString& Folder)
{
    return ConnectBySettingsFile(Database, GetOrreryIniPath(Folder));
}

int PellumStartup(TPellum& App, const QString& ProgramDir)
{
    // The caption of the boxes; not Qt's display name, which Qt would append
    // to every window title.
    os::setApplicationTitle(PellumTitle);
    ProgCode = QStringLiteral("JX");
    SetBaseUpdateFlavour(TBaseUpdateFlavour::CourseImport);
    FreeBaseUpdates();
    RegisterPellumUpdates();

    QString folder;
    if (!FindDatabaseFolder(ProgramDir.isEmpty() ? os::Paths::programDir() : ProgramDir, folder)) {
        Warning(pellum::NoDatabaseText + QStringLiteral("\r\r") + pellum::InstallText);
        FreeDataAndHalt();
    }
    // FBCheck has made sure of the library already; the check stays as the
    // program's own, with its own text.
    if (!ClientLibraryLoads()) {
        Err(pellum::NoClientText.arg(QString::fromLatin1(fb::ClientLibrary::DefaultName)) + QStringLiteral("\r\r") +
            pellum::InstallText);
        FreeDataAndHalt();
    }

    App.dm = std::make_unique<TdmStat>();
    TdmStat& dm = *App.dm;
    if (!ConnectFromFolder(dm.dbStat, folder))
        FreeDataAndHalt();
    // Shown before UpdateDatabase, whose own check of the same column then
    // never speaks.
    if (!dm.FieldExists(QStringLiteral("jx_Question"), QStringLiteral("AnswerHint"))) {
        Warning(pellum::NoMetadataText);
        FreeDataAndHalt();
    }
    if (!dm.UpdateDatabase())
        FreeDataAndHalt();
    RegisterZipBlobFilter(dm.dbStat, 0);

    App.form = std::make_unique<TAutoImportForm>();
    App.form->show();
    return 0;
}
