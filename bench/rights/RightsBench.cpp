// The user manager's rights window against the database work it cannot do
// without: on a generated base of 200 users, 100 resources and 48 system
// tables of 30 card fields each, opening the window offscreen, one change
// and the close that writes the rights back, against fetching the ACCDICT
// rows and inserting the rows written with one prepared statement. The window
// must take at most twice the time.
//
//   bench_rights [--rounds N]

#include "AddFields.h"
#include "CpuTime.h"
#include "Main.h"
#include "MainData.h"

#include <Fb.h>
#include <Prompts.h>

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kLimit = 2.0;
constexpr int kUsers = 200;
constexpr int kResources = 100;
constexpr int kTables = 48;
constexpr int kFields = 30;

// Every box and question answered with OK: the timed run asks none.
class SilentPrompts : public os::Prompts
{
public:
    os::ModalResult message(const os::MessageRequest&) override { return os::ModalResult::OK; }
    bool password(const QString&, const QString&, QString&, int) override { return false; }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }
};

fb::ConnectParams params(const QString& path)
{
    fb::ConnectParams p;
    p.databaseName = path;
    p.password = QStringLiteral("bench");
    return p;
}

void generate(const QString& path, const QString& createSql)
{
    fb::Database::create(params(path), 8192, false);
    fb::Database db(params(path));
    db.connect();
    fb::SqlScript::runFile(db, createSql);
    fb::SqlScript::run(db, QStringLiteral("ALTER TABLE UserDict ADD ParentID DINT;"));
    fb::Transaction t(db);
    fb::TransactionGuard guard(t);
    fb::Query user(t, QStringLiteral("INSERT INTO UserDict (UserID, UserName) VALUES (:ID, :NAME)"));
    for (int u = 0; u <= kUsers; ++u) {
        user.setParam(QStringLiteral("ID"), u);
        user.setParam(QStringLiteral("NAME"), QStringLiteral("Пользователь %1").arg(u, 3, 10, QLatin1Char('0')));
        user.execute();
    }
    fb::Query res(t, QStringLiteral("INSERT INTO ResDict (ResID, ResUpID, ResName, AAction, DefAction, Exist) "
                                    "VALUES (:ID, :UP, :NAME, 'VIUD', 'V', '1')"));
    for (int r = 1; r <= kResources; ++r) {
        res.setParam(QStringLiteral("ID"), r);
        res.setParam(QStringLiteral("UP"), r <= 10 ? fb::Value() : fb::Value(1 + r % 10));
        res.setParam(QStringLiteral("NAME"), QStringLiteral("Ресурс %1").arg(r));
        res.execute();
    }
    fb::Query table(t, QStringLiteral("INSERT INTO SYSTABLES (SYSTABLEID, TABLENAME, NAME, ADDOBJECTS) "
                                      "VALUES (:ID, :T, :N, :A)"));
    for (int i = 1; i <= kTables; ++i) {
        TAddManObj card(nullptr);
        for (int f = 0; f < kFields; ++f) {
            TAField* field = TAField::CreateField(&card, 0, 1, QStringLiteral("F%1").arg(f),
                                                  QStringLiteral("Поле %1").arg(f));
            field->Name = QStringLiteral("AF%1").arg(f + 1);
            field->DefAccess = f % 3;
        }
        table.setParam(QStringLiteral("ID"), i);
        table.setParam(QStringLiteral("T"), QStringLiteral("T%1").arg(i));
        table.setParam(QStringLiteral("N"), QStringLiteral("Таблица %1").arg(i));
        table.setParam(QStringLiteral("A"), WriteXComponent(card));
        table.execute();
    }
    // Each user: explicit rights on a tenth of the resources and field lines
    // on a quarter of the tables.
    fb::Query acc(t, QStringLiteral("INSERT INTO AccDict (UserID, ResID, AAction, AddInfo) VALUES (:U, :R, :A, :I)"));
    for (int u = 1; u <= kUsers; ++u) {
        for (int r = u % 10 + 1; r <= kResources; r += 10) {
            acc.setParam(QStringLiteral("U"), u);
            acc.setParam(QStringLiteral("R"), r);
            acc.setParam(QStringLiteral("A"), QStringLiteral("VI__"));
            acc.setParam(QStringLiteral("I"), fb::Value());
            acc.execute();
        }
        for (int i = u % 4 + 1; i <= kTables; i += 4) {
            acc.setParam(QStringLiteral("U"), u);
            acc.setParam(QStringLiteral("R"), (i + 1) * 1000000);
            acc.setParam(QStringLiteral("A"), QStringLiteral("V___"));
            acc.setParam(QStringLiteral("I"), QStringLiteral("F1;F2;\r\nF3;\r\nF0;\r\n"));
            acc.execute();
        }
    }
    guard.commit();
}

// The window: opened, one right changed, closed with the write-back.
double windowRun(const QString& path)
{
    const double start = processCpuSeconds();
    TMainForm form;
    form.FormCreate();
    form.pc1->setCurrentWidget(form.tsAccess);
    form.tvAcc->setCurrentItem(form.nodeItem(form.rights().FindResourceNode(5)));
    form.lvUser->setCurrentItem(form.lvUser->topLevelItem(3));
    form.cbD->click();
    if (!form.FormCloseQuery())
        std::fprintf(stderr, "the write-back failed on %s\n", qPrintable(path));
    return (processCpuSeconds() - start) * 1e3;
}

// The same database work by hand: every ACCDICT row fetched, the rows that
// the window wrote inserted again through one prepared statement (into a
// table of the same shape).
double baselineRun(fb::Database& db)
{
    fb::Transaction t(db);
    fb::TransactionGuard guard(t);
    const double start = processCpuSeconds();
    QList<fb::Row> rows = t.queryRows(QStringLiteral("SELECT UserID, ResID, AAction, AddInfo FROM AccDict"));
    fb::Query insert(t, QStringLiteral("INSERT INTO ACC_COPY (UserID, ResID, AAction, AddInfo) VALUES (?, ?, ?, ?)"));
    for (const fb::Row& r : rows) {
        for (int c = 0; c < 4; ++c)
            insert.setParam(c, r[c]);
        insert.execute();
    }
    return (processCpuSeconds() - start) * 1e3; // the guard rolls the copies back
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[i + 1]));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rights.fdb"));
    RegisterAddObjClasses();
    generate(path, QStringLiteral(BENCH_CREATE_SQL));
    {
        fb::Database db(params(path));
        db.connect();
        fb::SqlScript::run(db, QStringLiteral("CREATE TABLE ACC_COPY (UserID INTEGER, ResID INTEGER, "
                                              "AAction VARCHAR(10), AddInfo BLOB SUB_TYPE 1);"));
    }

    SilentPrompts prompts;
    os::setPrompts(&prompts);
    SetDefaultAdmAutoCommit(false);
    TdmMain dm;
    dm.dbSchool.setParams(params(path));
    dm.dbSchool.connect();
    dm.dbSchoolConnect();
    dm.BaseLevel = QStringLiteral("SCHOOL");
    InitAddFields();

    double window = 1e300, baseline = 1e300;
    for (int r = 0; r < rounds; ++r) {
        window = std::min(window, windowRun(path));
        baseline = std::min(baseline, baselineRun(dm.dbSchool));
    }
    const double ratio = window / baseline;
    std::printf("rights window: %.1f ms, fetch and insert: %.1f ms (processor time), ratio %.2f (limit %.1f) %s\n", window, baseline,
                ratio, kLimit, ratio <= kLimit ? "OK" : "TOO SLOW");
    DoneAddFields();
    os::setPrompts(nullptr);
    return ratio <= kLimit ? 0 : 1;
}
