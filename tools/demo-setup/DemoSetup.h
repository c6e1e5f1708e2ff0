#pragma once

// Sets up the demo in a folder (the suite's var/): the environment database
// Orrery.fdb at the last structure version with the demo's accounts, the
// sample course imported from the catalogue demo/bases/ and a demo class,
// then the marker file .demo-ready. Everything is built beside the old
// database first and put in place at the end, so a set-up that fails leaves
// no marker and whatever database was there before.

#include <QDate>
#include <QString>

namespace demosetup {

inline const QString DatabaseName = QStringLiteral("Orrery.fdb");
inline const QString MarkerName = QStringLiteral(".demo-ready");
inline const QString CatalogueDir = QStringLiteral("demo/bases");

// The demo class and its pupils; the README names the passwords. The demo
// school (sql/demo/school) lists the same class and pupils with the same
// step, index, sex and birthday, so that Halvex's synchronisation finds them
// and keeps their rows and passwords.
inline const QString FormName = QStringLiteral("5А");
constexpr int FormNum = 5;
constexpr int FormStep = 2;
inline const QString FormIndex = QStringLiteral("А");
struct DemoPupil
{
    QString surname;
    QString name;
    QString password; // empty: none
    int sex;          // 1 male, 2 female
    QDate birthday;
};
const QList<DemoPupil>& DemoPupils();

// Runs the whole set-up into TargetDir with the scripts of SqlDir
// (environment/create.sql, demo/admin.sql). Throws os::Exception with the
// reason when anything fails, including a box that nobody expected.
void RunDemoSetup(const QString& TargetDir, const QString& SqlDir);

} // namespace demosetup
