#pragma once

// The list of archived school years: OldYears.fdb beside the administration
// database, one row per closed year, whose database is "<YEARCODE>.fdb" in
// the same folder.

#include "DBAdm.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Transaction.h"

#include <QObject>
#include <QString>

class TdmSrv : public QObject
{
    Q_OBJECT

public:
    explicit TdmSrv(QObject* owner = nullptr);
    ~TdmSrv() override; // disconnects

    TAdmDataBase dbYears;
    fb::Transaction tBI;
    // The years, latest first, with the caption BNAME.
    fb::DataSet qOldYears;

    // Connects to OldYears.fdb in the folder of dmMain's database (with the
    // wait dialog and the retry question); True when connected.
    bool OpenYears();
    // The database file of the current year row.
    QString YearDatabaseName() const;

private:
    void qOldYearsCalcFields(fb::DataSet& dataSet);
};

// Asks for an archived year (none: a warning; one: taken; several: the
// choice dialog) and gives its database in path. False when there is none
// or the user cancelled.
bool ChooseOldYear(QString& path);

namespace srvdata {
inline const QString YearsFile = QStringLiteral("OldYears.fdb");
}
