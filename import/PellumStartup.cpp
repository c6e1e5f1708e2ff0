#include "PellumStartup.h"

#include "AutoImport.h"
#include "common/mDialogs.h"
#include "platform/os/Application.h"
#include "testing/db/BaseVerUpdate.h"
#include "testing/db/BlobZlibExFilters.h"
#include "testing/db/Data.h"
#include "testing/db/FBCheck.h"
#include "testing/db/FBConnect.h"
#include "testing/db/Global.h"
#include "testing/db/UpdateSteps.h"

#include "platform/fb/ClientLibrary.h"
#include "platform/os/Paths.h"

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
        FreeDataAndHalt(1);
    }
    // FBCheck has made sure of the library already; the check stays as the
    // program's own, with its own text.
    if (!ClientLibraryLoads()) {
        Err(pellum::NoClientText.arg(QString::fromLatin1(fb::ClientLibrary::DefaultName)) + QStringLiteral("\r\r") +
            pellum::InstallText);
        FreeDataAndHalt(); // the code of the client check, FBCheck's
    }

    App.dm = std::make_unique<TdmStat>();
    TdmStat& dm = *App.dm;
    if (!ConnectFromFolder(dm.dbStat, folder))
        FreeDataAndHalt(1);
    // Shown before UpdateDatabase, whose own check of the same column then
    // never speaks.
    if (!dm.FieldExists(QStringLiteral("jx_Question"), QStringLiteral("AnswerHint"))) {
        Warning(pellum::NoMetadataText);
        FreeDataAndHalt(1);
    }
    if (!dm.UpdateDatabase())
        FreeDataAndHalt(1);
    RegisterZipBlobFilter(dm.dbStat, 0);

    App.form = std::make_unique<TAutoImportForm>();
    App.form->show();
    return 0;
}
