// A second, unchanged synchronisation run over a school of 3,000 pupils in
// 120 classes against reading the same two pupil lists (the environment's
// and the school's) through the database layer. The run must take at most
// twice the time of the reads.
//
//   bench_sync [--rounds N]

#include "DBConnector.h"
#include "SyncSteps.h"

#include "EnvGuard.h"
#include "SchoolFixture.h"
#include "TempDatabase.h"

#include <Fb.h>
#include <Prompts.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kLimit = 2.0;
constexpr int kClasses = 120;
constexpr int kPupilsPerClass = 25;

// Keeps both settings files' paths and gives the password.
class BenchPrompts : public os::Prompts
{
public:
    os::ModalResult message(const os::MessageRequest&) override { return os::ModalResult::No; }
    bool password(const QString&, const QString&, QString& value, int) override
    {
        value = QStringLiteral("bench");
        return true;
    }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

void fillSchool(testsupport::SchoolFixture& school)
{
    school.exec(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, VAL) VALUES (12, 6, 'Гимназия')"));
    school.exec(QStringLiteral("INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, VAL) VALUES (13, 4, 'Бюджетное')"));
    school.setValue(testsupport::school::kSchool, 10, QStringLiteral("12"));
    school.setValue(testsupport::school::kSchool, 11, QStringLiteral("13"));
    const QString letters = QStringLiteral("АБВГДЕЖЗИК");
    fb::Database db(school.baseParams());
    db.connect();
    fb::Transaction tr(db);
    tr.start();
    fb::Query cls(tr, QStringLiteral("INSERT INTO FX_SYNC_CLASS (ID, FORMSTEP, FORMNUM, FORMINDEX, KEYFIELD) "
                                     "VALUES (?, ?, ?, ?, ?)"));
    fb::Query pupil(tr, QStringLiteral("INSERT INTO FX_SYNC_PUPIL (ID, FIRSTNAME, NAME, LASTNAME, S_SEX, S_BIRTHDAY, "
                                       "KEYFIELD) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    int pupilId = 0;
    for (int c = 0; c < kClasses; ++c) {
        const int num = c / 10 + 1;
        const QString key = QStringLiteral("CLASS-%1").arg(c);
        cls.setParams(fb::Params::positional({c + 1, num <= 4 ? 1 : num <= 9 ? 2 : 3, num,
                                              QString(letters.at(c % 10)), key}));
        cls.execute();
        for (int p = 0; p < kPupilsPerClass; ++p) {
            ++pupilId;
            pupil.setParams(fb::Params::positional(
                {pupilId, QStringLiteral("Фамилия%1").arg(pupilId), QStringLiteral("Имя%1").arg(p),
                 pupilId % 7 == 0 ? fb::Value() : fb::Value(QStringLiteral("Отчество%1").arg(p)), 1 + pupilId % 2,
                 QDate(2008, 1, 1).addDays(pupilId % 3000), key}));
            pupil.execute();
        }
    }
    tr.commit();
}

// Connected as Halvex connects, through the settings files.
bool runSteps(TSyncSteps& steps)
{
    TDBConnector c;
    c.Connect();
    return steps.SyncSchool(c) && steps.SyncClasses(c) && steps.SyncPupils(c);
}

qint64 timeRun()
{
    TSyncSteps steps([](const QString&) {}, [](int) {});
    QElapsedTimer t;
    t.start();
    if (!runSteps(steps))
        throw std::runtime_error("the synchronisation failed");
    return t.nsecsElapsed();
}

int readAll(fb::Database& db, const QString& sql)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr, sql);
    q.execute();
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < q.columnCount(); ++i)
            (void)q.value(i);
        ++rows;
    }
    tr.commit();
    return rows;
}

// The same connections, then both pupil lists read row by row.
qint64 timeReads(const fb::ConnectParams& school, const fb::ConnectParams& env)
{
    QElapsedTimer t;
    t.start();
    fb::Database s(school), e(env);
    s.connect();
    e.connect();
    const int envRows = readAll(e, QStringLiteral(
        "select COALESCE(fd.FORMSTEP,'')||COALESCE(fd.FORMNUM,'')||COALESCE(fd.FORMINDEX,'')||COALESCE(scb.FIRSTNAME,'')"
        "||COALESCE(scb.NAME,'')||COALESCE(scb.LASTNAME,'')||COALESCE(scb.S_SEX,'')||COALESCE(scb.S_BIRTHDAY,'') "
        "as KeyField, scb.SCBOYCODE from SCBOYDIC scb join FORMDICT fd on scb.FORM = fd.FORMCODE and scb.ISOLDSCBOY = 0"));
    const int schoolRows = readAll(s, QStringLiteral(
        "SELECT sg.FIRSTNAME, sg.NAME, sg.LASTNAME, sg.S_SEX, sg.S_BIRTHDAY, sg.KEYFIELD, sg.KEYFIELDFull "
        "from JX_SCHOLAR_GET sg"));
    if (envRows != kClasses * kPupilsPerClass || schoolRows != envRows)
        throw std::runtime_error("unexpected row counts");
    return t.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 5;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
    if (at >= 0 && at + 1 < args.size())
        rounds = std::max(1, args.at(at + 1).toInt());

    try {
        testsupport::SchoolFixture school;
        fillSchool(school);
        school.disconnect();
        testsupport::TempDatabase env;
        env.runScriptFile(QStringLiteral(ENVIRONMENT_SQL));
        env.runScript(QStringLiteral(
            "INSERT INTO PREFERENCES (USERID, KEYSTR, VALUEINT) VALUES (0, 'JX.JX_BUILD.MINBUILD', 270);"));

        QTemporaryDir settings;
        writeFile(settings.filePath(QStringLiteral("tesseran/base.ini")),
                  "[Common]\r\nDBPath=" + school.dir().toUtf8() + "/\r\n");
        writeFile(settings.filePath(QStringLiteral("sys/OrrInfo.ini")),
                  "[Orrery]\r\nServerPath=" + settings.filePath(QStringLiteral("server")).toUtf8() + "\r\n");
        writeFile(settings.filePath(QStringLiteral("server/Orrery.ini")),
                  "[Common]\r\nDBName=" + env.path().toUtf8() + "\r\n");
        testsupport::EnvGuard sysDir("KESTROVA_SYSDIR", settings.filePath(QStringLiteral("sys")).toUtf8());
        testsupport::EnvGuard baseIni(TDBConnector::BaseIniVariable,
                                      settings.filePath(QStringLiteral("tesseran/base.ini")).toUtf8());
        testsupport::EnvGuard baseIniAlt(TDBConnector::BaseIniAltVariable, QByteArray("/nonexistent/base.ini"));
        BenchPrompts prompts;
        os::setPrompts(&prompts);

        timeRun(); // the first run writes the classes and pupils
        fb::ConnectParams schoolParams;
        schoolParams.databaseName = school.basePath();
        schoolParams.password = QStringLiteral("bench");
        qint64 bestRun = -1, bestReads = -1;
        for (int r = 0; r < rounds; ++r) {
            const qint64 run = timeRun();
            const qint64 reads = timeReads(schoolParams, env.params());
            bestRun = bestRun < 0 ? run : std::min(bestRun, run);
            bestReads = bestReads < 0 ? reads : std::min(bestReads, reads);
        }
        os::setPrompts(nullptr);
        const double ratio = double(bestRun) / double(bestReads);
        std::printf("school of %d pupils in %d classes, best of %d rounds\n", kClasses * kPupilsPerClass, kClasses,
                    rounds);
        std::printf("second synchronisation run: %.3f s\n", bestRun / 1e9);
        std::printf("reading both pupil lists:   %.3f s\n", bestReads / 1e9);
        std::printf("ratio %.2f (limit %.1f): %s\n", ratio, kLimit, ratio <= kLimit ? "OK" : "TOO SLOW");
        return ratio <= kLimit ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sync: %s\n", e.what());
        return 2;
    }
}
