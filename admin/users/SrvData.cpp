/*
 * Opens the database that lists the archived years and works out the file of a chosen year. TdmSrv
 * sets up the dataset in its constructor but connects only in OpenYears, which takes folder, user
 * and password from dmMain's database, so dmMain must exist by then. ChooseOldYear runs the whole
 * course: connect, open, choose, build the path, close.
 */
#include "SrvData.h"

#include "ACommon.h"
#include "MainData.h"
#include "SelBase.h"
#include "common/mDialogs.h"
#include "testing/db/FBConnect.h"

#include <QFileInfo>

TdmSrv::TdmSrv(QObject* owner)
    : QObject(owner),
      tBI(dbYears, fb::TransactionOptions::readCommitted()),
      qOldYears(tBI)
{
    setObjectName(QStringLiteral("dmSrv"));
    qOldYears.setObjectName(QStringLiteral("qOldYears"));
    dbYears.setDefaultTransaction(&tBI);
    qOldYears.setSelectSql(QStringLiteral("SELECT * FROM OldYears ORDER BY YearCode DESC"));
    qOldYears.setInsertSql(QStringLiteral("INSERT INTO OLDYEARS (YEARID, YEARCODE) VALUES (:YEARID, :YEARCODE)"));
    qOldYears.setUpdateSql(QStringLiteral("UPDATE OLDYEARS SET YEARCODE = :YEARCODE WHERE YEARID = :OLD_YEARID"));
    qOldYears.setDeleteSql(QStringLiteral("DELETE FROM OLDYEARS WHERE YEARID = :OLD_YEARID"));
    qOldYears.setRefreshSql(QStringLiteral("SELECT * FROM OLDYEARS WHERE YEARID = :YEARID"));
    qOldYears.setKeyField(QStringLiteral("YEARID"));
    qOldYears.setGenerator(QStringLiteral("BASEGEN"));
    qOldYears.fieldInfo(QStringLiteral("YEARCODE")).size = 9;
    fb::DataSet::FieldInfo caption;
    caption.label = QStringLiteral("Название");
    caption.size = 100;
    qOldYears.addCalcField(QStringLiteral("BNAME"), caption);
    // BNAME is not stored; it is computed from YEARCODE by this handler.
    qOldYears.onCalcFields = [this](fb::DataSet& d) { qOldYearsCalcFields(d); };
}

TdmSrv::~TdmSrv()
{
    // The dataset is closed while its connection still exists.
    qOldYears.close();
    dbYears.disconnect();
}

void TdmSrv::qOldYearsCalcFields(fb::DataSet& dataSet)
{
    dataSet.setValue(QStringLiteral("BNAME"), YearCodeCaption(dataSet.value(QStringLiteral("YEARCODE")).toString()));
}

bool TdmSrv::OpenYears()
{
    const TAdmDataBase& school = dmMain->dbSchool;
    dbYears.setDatabaseName(ServerFolderOf(school.databaseName()) + srvdata::YearsFile);
    dbYears.setUser(school.params().user);
    dbYears.setPassword(school.params().password);
    // No archive beside a local database: no year was carried over yet. The
    // engine would only say that it cannot open the file, in English.
    QString server, path;
    SplitDBName(dbYears.databaseName(), server, path);
    // Only a path without a server part can be looked up on this machine. For a remote one the
    // connection attempt itself has to tell.
    if (server.isEmpty() && !QFileInfo::exists(path)) {
        Warning(maindata::NoOldYearsText);
        return false;
    }
    return ConnectWithRetry(dbYears, false);
}

QString TdmSrv::YearDatabaseName() const
{
    // Reads the dataset's current record, so qOldYears must be open and on the wanted row. The
    // code is trimmed to keep blanks out of the file name: "2020 " gives "2020.fdb".
    return ServerFolderOf(dbYears.databaseName()) + qOldYears.value(QStringLiteral("YEARCODE")).toString().trimmed() +
           QStringLiteral(".fdb");
}

bool ChooseOldYear(QString& path)
{
    TdmSrv srv;
    if (!srv.OpenYears())
        return false;
    srv.qOldYears.open();
    bool chosen = false;
    if (srv.qOldYears.isEmpty())
        Warning(maindata::NoOldYearsText);
    else if (srv.qOldYears.recordCount() == 1)
        chosen = true;
    else
        chosen = SelectBase(srv.qOldYears);
    // The path is taken before the dataset is closed, since it depends on the current record.
    // Without a choice the caller's path stays as it was.
    if (chosen)
        path = srv.YearDatabaseName();
    srv.qOldYears.close();
    if (srv.tBI.isActive())
        srv.tBI.commit();
    return chosen;
}
