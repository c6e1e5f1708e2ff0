// The user manager's rights window against the database work it cannot do
// without: on a generated base of 200 users, 100 resources and 48 system
// tables of 30 card fields each, opening the window offscreen, one change
// and the close that writes the rights back, against the same database work
// by hand: the rows the window reads, and the rows it wrote written again.
// The window must take at most twice the time.
//
//   bench_rights [--rounds N]

#include "admin/users/AddFields.h"
#include "admin/users/CorrantMainForm.h"
#include "admin/users/MainData.h"
#include "bench/common/BenchDatabase.h"
#include "bench/common/BenchOptions.h"
#include "bench/common/CpuTime.h"
#include "bench/common/FixedPrompts.h"

#include "platform/fb/Fb.h"
#include "platform/os/Prompts.h"

#include <QApplication>
#include <QHash>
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

void generate(const QString& path, const QString& createSql)
{
    fb::Database::create(benchDatabase(path), 8192, false);
    fb::Database db(benchDatabase(path));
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

// ACCDICT as stored: (user, resource) -> action and field lines.
using Rights = QHash<QPair<int, int>, QPair<QString, fb::Value>>;

Rights storedRights(fb::Database& db)
{
    fb::Transaction t(db);
    fb::TransactionGuard guard(t);
    Rights rights;
    for (const fb::Row& r : t.queryRows(QStringLiteral("SELECT UserID, ResID, AAction, AddInfo FROM AccDict")))
        rights.insert({r[0].toInt(), r[1].toInt()}, {r[2].toString(), r[3]});
    return rights;
}

// One row the window wrote: put in, changed or taken out.
struct Written
{
    enum Kind { Insert, Update, Delete } kind;
    int user, res;
    QString action;
    fb::Value info;
    QString oldAction;
    fb::Value oldInfo;
};

QList<Written> writtenRows(const Rights& before, const Rights& after)
{
    QList<Written> rows;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.find(it.key());
        if (old == before.cend())
            rows.append({Written::Insert, it.key().first, it.key().second, it->first, it->second, {}, {}});
        else if (old->first != it->first || old->second.toString() != it->second.toString())
            rows.append({Written::Update, it.key().first, it.key().second, it->first, it->second, old->first, old->second});
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            rows.append({Written::Delete, it.key().first, it.key().second, {}, {}, it->first, it->second});
    return rows;
}

// The database work of the window done by hand: the rows it reads when it
// opens (users, resources, the system tables' cards, ACCDICT) and when it
// writes back (the users and ACCDICT again), then the rows it wrote, written
// the same way through prepared statements and rolled back.
double baselineRun(fb::Database& db, const QList<Written>& rows)
{
    fb::Transaction t(db);
    fb::TransactionGuard guard(t);
    // Untimed: the table back as the window found it.
    for (const Written& w : rows) {
        const fb::Params key{{QStringLiteral("U"), w.user}, {QStringLiteral("R"), w.res}};
        if (w.kind == Written::Insert)
            t.execute(QStringLiteral("DELETE FROM AccDict WHERE UserID = :U AND ResID = :R"), key);
        else if (w.kind == Written::Update)
            t.execute(QStringLiteral("UPDATE AccDict SET AAction = :A, AddInfo = :I WHERE UserID = :U AND ResID = :R"),
                      {{QStringLiteral("U"), w.user}, {QStringLiteral("R"), w.res}, {QStringLiteral("A"), w.oldAction},
                       {QStringLiteral("I"), w.oldInfo}});
        else
            t.execute(QStringLiteral("INSERT INTO AccDict (UserID, ResID, AAction, AddInfo) VALUES (:U, :R, :A, :I)"),
                      {{QStringLiteral("U"), w.user}, {QStringLiteral("R"), w.res}, {QStringLiteral("A"), w.oldAction},
                       {QStringLiteral("I"), w.oldInfo}});
    }
    const double start = processCpuSeconds();
    qsizetype fetched = 0;
    for (const char* sql : {"SELECT UserID, UserName, UserPass, Description, ParentID FROM UserDict ORDER BY UserName",
                            "SELECT * FROM ResDict", "SELECT * FROM SYSTABLES", "SELECT * FROM AccDict",
                            "SELECT UserID FROM UserDict WHERE ParentID IS NOT NULL",
                            "SELECT UserID FROM UserDict WHERE UserID > 0 AND ParentID IS NULL ORDER BY UserID",
                            "SELECT UserID, ResID, AAction, AddInfo FROM AccDict"})
        fetched += t.queryRows(QString::fromLatin1(sql)).size();
    fb::Query add(t, QStringLiteral("INSERT INTO AccDict (UserID, ResID, AAction, AddInfo) VALUES (:U, :R, :A, :I)"));
    fb::Query set(t, QStringLiteral("UPDATE AccDict SET AAction = :A, AddInfo = :I WHERE UserID = :U AND ResID = :R"));
    fb::Query del(t, QStringLiteral("DELETE FROM AccDict WHERE UserID = :U AND ResID = :R"));
    for (const Written& w : rows) {
        fb::Query& q = w.kind == Written::Insert ? add : w.kind == Written::Update ? set : del;
        q.setParam(QStringLiteral("U"), w.user);
        q.setParam(QStringLiteral("R"), w.res);
        if (w.kind != Written::Delete) {
            q.setParam(QStringLiteral("A"), w.action);
            q.setParam(QStringLiteral("I"), w.info);
        }
        q.execute();
    }
    const double ms = (processCpuSeconds() - start) * 1e3; // the guard rolls the writes back
    if (fetched == 0)
        std::fprintf(stderr, "nothing fetched\n");
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 3;
    readIntOption(app.arguments(), "--rounds", rounds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rights.fdb"));
    RegisterAddObjClasses();
    generate(path, QStringLiteral(BENCH_CREATE_SQL));

    // Every box answered with OK: the timed run asks none.
    FixedPrompts prompts(os::ModalResult::OK);
    os::setPrompts(&prompts);
    SetDefaultAdmAutoCommit(false);
    TdmMain dm;
    dm.dbSchool.setParams(benchDatabase(path));
    dm.dbSchool.connect();
    dm.dbSchoolConnect();
    dm.BaseLevel = QStringLiteral("SCHOOL");
    InitAddFields();

    double window = 1e300, baseline = 1e300;
    qsizetype written = 0;
    for (int r = 0; r < rounds; ++r) {
        const Rights before = storedRights(dm.dbSchool);
        window = std::min(window, windowRun(path));
        const QList<Written> rows = writtenRows(before, storedRights(dm.dbSchool));
        written = rows.size();
        baseline = std::min(baseline, baselineRun(dm.dbSchool, rows));
    }
    const double ratio = window / baseline;
    std::printf("rights window: %.1f ms, its reads and its %d written rows by hand: %.1f ms (processor time), "
                "ratio %.2f (limit %.1f) %s\n",
                window, int(written), baseline, ratio, kLimit, ratio <= kLimit ? "OK" : "TOO SLOW");
    DoneAddFields();
    os::setPrompts(nullptr);
    return ratio <= kLimit ? 0 : 1;
}
