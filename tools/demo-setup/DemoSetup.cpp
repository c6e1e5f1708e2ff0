/*
 * Sets up a complete demo in a target folder: a course file, a database of the latest structure
 * holding the imported course, and a class with pupils. RunDemoSetup drives the steps and builds
 * the database under a temporary name, which it changes to the real one only after all of them
 * succeed. The marker file is removed first and written last, so it stands only after a full run.
 * The update steps use global state (program code, flavour, list of steps), which createDatabase
 * sets before each of its two runs.
 */
#include "DemoSetup.h"

#include "DemoCourse.h"
#include "admin/users/CorrantUpdate.h"
#include "import/TestImport.h"
#include "testing/db/BaseVerUpdate.h"
#include "testing/db/BlobZlibExFilters.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"
#include "testing/db/UnattendedPrompts.h"
#include "testing/db/UpdateSteps.h"

#include "platform/fb/Database.h"
#include "platform/fb/SqlScript.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace demosetup {

const QList<DemoPupil>& DemoPupils()
{
    // Built once, on the first call, so the returned reference stays valid. Анна has no password;
    // the number after the password is the sex, 1 for Илья and 2 for the girls.
    static const QList<DemoPupil> pupils = {
        {QStringLiteral("Соколова"), QStringLiteral("Анна"), {}, 2, QDate(2014, 2, 18)},
        {QStringLiteral("Морозов"), QStringLiteral("Илья"), QStringLiteral("kedr"), 1, QDate(2013, 10, 7)},
        {QStringLiteral("Лебедева"), QStringLiteral("Мария"), QStringLiteral("sosna"), 2, QDate(2014, 5, 25)},
    };
    return pupils;
}

namespace {

[[noreturn]] void fail(const QString& reason)
{
    throw os::Exception(reason);
}

QString readScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Не удалось прочитать сценарий \"%1\": %2").arg(path, file.errorString()));
    // Scripts are read as UTF-8; Cyrillic text in another encoding would reach the database
    // garbled.
    return QString::fromUtf8(file.readAll());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an earlier
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, file.errorString()));
}

// The starting state with the demo's accounts, brought to the last structure
// version by the testing client's and the user manager's update steps.
void createDatabase(const QString& path, const QString& sqlDir)
{
    // Both scripts are read before the database is created, so a missing script leaves no
    // half-made file.
    const QString create = readScript(sqlDir + QStringLiteral("/environment/create.sql"));
    const QString accounts = readScript(sqlDir + QStringLiteral("/demo/admin.sql"));
    fb::ConnectParams params;
    params.databaseName = path;
    fb::Database::create(params, 8192, true);
    fb::Database db(params);
    db.connect();
    fb::SqlScript::run(db, create);
    fb::SqlScript::run(db, accounts);

    ProgCode = QStringLiteral("JX");
    SetBaseUpdateFlavour(TBaseUpdateFlavour::Testing);
    // Empties the global list, so that the run below sees only the steps registered next.
    FreeBaseUpdates();
    RegisterTarnelUpdates();
    bool done = false;
    {
        fb::Transaction tr(db);
        done = RunBaseUpdates(0, tr);
    }
    // The user manager's own steps too, so that Corrant does not ask for an
    // update on the demo's first start.
    SetBaseUpdateFlavour(TBaseUpdateFlavour::UserManager);
    FreeBaseUpdates();
    RegisterCorrantUpdates();
    // The second run is skipped if the first did not finish, so done ends up true only when both
    // did.
    if (done) {
        fb::Transaction tr(db);
        done = RunBaseUpdates(0, tr);
    }
    FreeBaseUpdates();
    SetBaseUpdateFlavour(TBaseUpdateFlavour::Testing);
    // Closes the database before the failure is raised, as the caller then deletes the file.
    db.disconnect();
    if (!done)
        fail(QStringLiteral("Обновление структуры базы данных не выполнено."));
}

void addDemoClass(fb::Database& db)
{
    {
        // The class index column, as Halvex's synchronisation adds it.
        fb::Transaction ddl(db);
        // The new column has its own transaction, because Firebird needs the change committed
        // before the INSERT below can name it.
        fb::TransactionGuard guard(ddl);
        ddl.execute(QStringLiteral("ALTER TABLE FORMDICT ADD FORMINDEX VARCHAR(3)"));
        guard.commit();
    }
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    // No trigger keys the classes: the code comes from the dictionaries'
    // generator, as the pupils' does.
    const int form = tr.queryValue(QStringLiteral("SELECT GEN_ID(DICT_GEN, 1) FROM RDB$DATABASE")).toInt();
    // The class belongs to the first school found; with an empty SCHOOLDICT the subquery would
    // give NULL.
    tr.execute(QStringLiteral("INSERT INTO FORMDICT (FORMCODE, FORMNAME, FORMNUM, FORMSTEP, FORMINDEX, SCHOOL) "
                              "VALUES (?, ?, ?, ?, ?, (SELECT FIRST 1 CODE FROM SCHOOLDICT))"),
               fb::Params::positional({form, FormName, FormNum, FormStep, FormIndex}));
    for (const DemoPupil& pupil : DemoPupils())
        tr.execute(QStringLiteral("INSERT INTO SCBOYDIC (FIRSTNAME, NAME, FORM, UPASSWORD, S_SEX, S_BIRTHDAY) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   fb::Params::positional({pupil.surname, pupil.name, form,
                                           pupil.password.isEmpty() ? fb::Value() : fb::Value(pupil.password),
                                           pupil.sex, pupil.birthday}));
    // The class and its pupils are committed together, so there is never a class with only some of
    // them.
    guard.commit();
}

// Pellum's "Импорт" of the course file, then the class.
void fillDatabase(const QString& path, const QString& courseFile)
{
    TdmStat dm;
    dm.dbStat.setDatabaseName(path);
    // The filter is registered before the connection is opened.
    RegisterZipBlobFilter(dm.dbStat, 0);
    dm.dbStat.connect();
    try {
        ImportCourseFile(courseFile);
        // Runs after the import, when the questions are in the database.
        dm.UpdateQuestionStatistics();
    } catch (const EFOpenError& e) {
        fail(e.message());
    } catch (const os::EAbort&) {
        fail(QStringLiteral("Импорт курса прерван."));
    }
    addDemoClass(dm.dbStat);
    dm.dbStat.disconnect();
}

QByteArray catalogue()
{
    // The file is named without a folder, since list.ini lies beside the course file.
    return QStringLiteral("[1]\r\nname=%1\r\nfile=%2\r\n").arg(democourse::CourseName, democourse::FileName).toUtf8();
}

} // namespace

void RunDemoSetup(const QString& TargetDir, const QString& SqlDir)
{
    const QDir target(TargetDir);
    const QString marker = target.filePath(MarkerName);
    // Goes first, so that a run that breaks off later cannot leave an old marker claiming success.
    if (QFile::exists(marker) && !QFile::remove(marker))
        fail(QStringLiteral("Не удалось удалить \"%1\".").arg(marker));
    const QString catalogueDir = target.filePath(CatalogueDir);
    if (!QDir().mkpath(catalogueDir))
        fail(QStringLiteral("Не удалось создать папку \"%1\".").arg(catalogueDir));

    const QString database = target.filePath(DatabaseName);
    const QString building = database + QStringLiteral(".new");
    // Clears what an interrupted earlier run may have left.
    QFile::remove(building);
    // Yes to the update's exclusive access and to the import's confirmation.
    UnattendedPrompts prompts({baseupdate::ConfirmQuestion.section(u'\r', 0, 0),
                               courseimport::ConfirmText.section(u'\r', -1)});
    // Reads the prompts when it is called, so a failure message also shows the questions nobody
    // had an answer for; with none it adds nothing.
    auto unexpected = [&] {
        return prompts.Failed() ? QStringLiteral("\n") + prompts.Unexpected().join(u'\n') : QString();
    };
    try {
        const QString courseFile = QDir(catalogueDir).filePath(democourse::FileName);
        writeFile(courseFile, democourse::Build().build());
        createDatabase(building, SqlDir);
        fillDatabase(building, courseFile);
        // Work that went through still counts as failed if an unknown question came up. Thrown
        // inside the try, it takes the same clean-up path as other errors.
        if (prompts.Failed())
            fail(QStringLiteral("Неожиданный вопрос."));
    } catch (const os::Exception& e) {
        // The database objects of the helpers are already destroyed by unwinding when the file is
        // removed.
        QFile::remove(building);
        fail(e.message() + unexpected());
    } catch (const std::exception& e) {
        QFile::remove(building);
        fail(QString::fromLocal8Bit(e.what()) + unexpected());
    }

    // The old database is kept until the new one is complete. It has to go now, because
    // QFile::rename does not overwrite.
    if (QFile::exists(database) && !QFile::remove(database)) {
        QFile::remove(building);
        fail(QStringLiteral("Не удалось заменить \"%1\".").arg(database));
    }
    if (!QFile::rename(building, database))
        fail(QStringLiteral("Не удалось переименовать \"%1\".").arg(building));
    writeFile(QDir(catalogueDir).filePath(QStringLiteral("list.ini")), catalogue());
    // Must stay the last step, since the marker stands for everything before it.
    writeFile(marker, QByteArray("The demo is set up; delete this file (or var/) to set it up again.\n"));
}

} // namespace demosetup
