// The import wizard's run over an object XML file of 5,000 pupils with five
// values each (surname, name, birthday, sex from a list, average mark): the
// file read by the wizard's reader, then the run in the add mode with its
// production port under the fixture's loaded object, against inserting the
// same rows through the database layer (OBJECT_ADD and VAL_ADD prepared
// once, the same values, one transaction) into a second copy of the fixture.
// Then the update mode on the same file over the objects the add mode made
// (the surname is the key). Processor time is the verdict (the embedded
// engine's threads included); both sides run in one process, a fresh pair
// of fixtures each round, the best round of each side counts. Targets: the
// add mode at most 2x the direct inserts, the update mode at most 3x the
// add mode.
//
// Memory, for two files of --megabytes MB (50 by default), each in a fresh
// process: flat pupils, and pupils each holding an identity document (the
// shape of the suite's own export). The file opened on the wizard's first
// page and answered "Нет": the growth of the process at its peak and after
// the answer, against the file's size. Targets: the peak at most 4x the
// file, after the answer at most half of it. Then the same file answered
// "Да": the growth while the preview of its objects is shown, at most 4x the
// file, and after "Отмена", at most half of it. Both files count.
//
//   bench_import_xml [--objects N] [--rounds N] [--megabytes N]
//   bench_import_xml --memory flat|nested [--megabytes N]   (one file's figures)

#include "bench/common/BenchOptions.h"
#include "bench/common/FixedPrompts.h"
#include "bench/common/ProcStatus.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ExcelImportInitFormUnit.h"
#include "halvex/exchange/import/ImportRules.h"
#include "halvex/exchange/import/ImportRun.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include "bench/common/Rounds.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <fstream>
#include <stdexcept>

using namespace velmor;
using namespace testsupport::school;

namespace {

constexpr qint64 kLoaded = 4294967322; // the seed's type-121 object under the school
constexpr double kAddLimit = 2.0;
constexpr double kUpdateLimit = 3.0;

// The run stores the values of the type's grid columns: the five become
// columns, and pupils may be placed under the loaded object.
void prepare(const testsupport::SchoolFixture& school)
{
    school.exec(QStringLiteral("UPDATE FX_TYPE_PARAM SET IN_GRID = 1 WHERE TYPE_ID = 10 AND PARAM_ID IN (88, 3101)"));
    school.exec(QStringLiteral("INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, EDIT_TYPE, IS_ADD, "
                               "TAB_ID) VALUES (1, 100, 121, 10, 1, 1, NULL)"));
}

struct Pupil
{
    QString surname, name, birthday, sex, mark;
};

Pupil pupil(int i)
{
    return {QStringLiteral("Ученик %1").arg(i), QStringLiteral("Имя %1").arg(i % 97),
            QStringLiteral("%1.%2.2013").arg(1 + i % 28, 2, 10, QChar(u'0')).arg(1 + i % 12, 2, 10, QChar(u'0')),
            i % 2 ? QStringLiteral("Мужской") : QStringLiteral("Женский"), QStringLiteral("%1,%2").arg(3 + i % 3).arg(i % 10)};
}

std::vector<Pupil> pupils(int count)
{
    std::vector<Pupil> out;
    for (int i = 0; i < count; ++i)
        out.push_back(pupil(i));
    return out;
}

// The pupil's own object; `document` numbers the identity document the pupil
// holds when it is not negative.
QByteArray pupilXml(const Pupil& p, int document = -1)
{
    const QString documentXml = document < 0
        ? QString()
        : QStringLiteral("<object type_id=\"79\" name=\"Документ, удостоверяющий личность\">"
                         "<param name=\"Серия\" param_id=\"442\" val=\"III-ЗП\"/>"
                         "<param name=\"Номер\" param_id=\"559\" val=\"%1\"/></object>")
              .arg(100000 + document % 900000);
    return QStringLiteral("<object type_id=\"10\" name=\"Учащийся\">"
                          "<param name=\"Фамилия\" param_id=\"55\" val=\"%1\"/>"
                          "<param name=\"Имя\" param_id=\"56\" val=\"%2\"/>"
                          "<param name=\"Дата рождения\" param_id=\"89\" val=\"%3\"/>"
                          "<param name=\"Пол\" param_id=\"88\" val=\"%4\" list_id=\"30\"/>"
                          "<param name=\"Средний балл\" param_id=\"3101\" val=\"%5\"/>%6</object>")
        .arg(p.surname, p.name, p.birthday, p.sex, p.mark, documentXml)
        .toUtf8();
}

// The file is written in pieces: the benchmark holds no copy of it. Nested:
// every pupil holds an identity document.
void writeFile(int count, const QString& path, bool nested = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the file");
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket packet_type=\"export\" created_by=\"x\" "
            "organization_full_name=\"Школа\" level=\"1\">");
    for (int i = 0; i < count; ++i) {
        if (f.write(pupilXml(pupil(i), nested ? i : -1)) < 0)
            throw std::runtime_error("cannot write the file");
    }
    f.write("</datapacket>");
}

// The object window's module of the school's task, on the loaded object.
struct LoadedModule
{
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;

    explicit LoadedModule(browsertest::HostOnFixture& f)
    {
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&f.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        dm->CurrentTypeID = qlonglong(121);
        dm->FocusedObjID = qlonglong(kLoaded);
    }
};

// The wizard's first page opens the file; the question is answered "Нет".
// The process's growth at its peak and after the answer, in kB.
std::pair<qint64, qint64> openAndRefuse(TChildDM& dm, const QString& path)
{
    FixedPrompts no(os::ModalResult::No);
    os::setPrompts(&no);
    TExcelImportForm form(nullptr, dm);
    form.show();
    QCoreApplication::processEvents();
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5"; // the peak starts again from here
    }
    const qint64 base = statusKb("VmRSS");
    dynamic_cast<TExcelImportInitForm*>(form.Page(1))->LoadFile(path);
    const qint64 peak = statusKb("VmHWM") - base, after = statusKb("VmRSS") - base;
    os::setPrompts(nullptr);
    return {peak, after};
}

// The same file answered "Да": the growth of the process while the preview
// of every object is shown (the peak of the question stage included), then
// after "Отмена" closes the wizard, in kB.
struct ShownGrowth
{
    qint64 peak = 0, shown = 0, cancelled = 0;
    int objects = 0;
};
ShownGrowth openAndShow(TChildDM& dm, const QString& path)
{
    FixedPrompts yes(os::ModalResult::Yes);
    os::setPrompts(&yes);
    ShownGrowth g;
    qint64 base = 0;
    {
        TExcelImportForm form(nullptr, dm);
        form.show();
        QCoreApplication::processEvents();
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
        }
        base = statusKb("VmRSS");
        auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
        page->LoadFile(path);
        QCoreApplication::processEvents(); // the tree lays out and paints its rows
        g.peak = statusKb("VmHWM") - base;
        g.shown = statusKb("VmRSS") - base;
        g.objects = page->XMLDetails().Objects.Count();
        form.btnCancel->click();
        QCoreApplication::processEvents();
    }
    g.cancelled = statusKb("VmRSS") - base;
    os::setPrompts(nullptr);
    return g;
}

// The wizard's reader: every object ticked, the surname the key.
void readFile(TChildDM& dm, const QString& path, TXMLImportObjectTreeList& objects)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the file");
    const TAssociativeArrayList& types = dm.LevelTypes;
    ReadImportFile(
        file, path, objects, dm.CurrentTypeID,
        [&types](const QVariant& parent, const QVariant& type) { return MayAddImportedType(types, parent, type); },
        [](const QString& name) { return name; });
    TAssociativeArrayList keys;
    TAssociativeArray& key = *keys.Add();
    key.SetValue(QStringLiteral("PARAM_ID"), 55);
    key.SetValue(QStringLiteral("USE_AS_KEY"), true);
    objects.MarkKeyParams(10, keys);
    for (int i = 0; i < objects.Count(); ++i)
        objects.GetTree(i)->Load = true;
}

// The run with the wizard's port, in one transaction on the base connection.
void run(TChildDM& dm, const QString& path, int mode)
{
    TXMLImportObjectTreeList objects;
    readFile(dm, path, objects);
    TVelmorDMConnector& c = dm.Connector();
    fb::Transaction tr(c.dbBase, c.trBase.options());
    fb::TransactionGuard guard(tr);
    TChildDMImportPort port(dm, tr);
    TImportRun importRun(port, c.FormatSettings);
    importRun.RunXml(mode, kLoaded, objects);
    guard.commit();
}

// The same rows through the database layer, each statement prepared once,
// on a connection made before the clock starts (the run's is the host's).
void insertDirectly(fb::Database& db, const std::vector<Pupil>& rows)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query add(tr, QStringLiteral("SELECT * FROM OBJECT_ADD(:PARENT_ID,:TYPE_ID,NULL,NULL,:USER_ID,0,1,NULL)"));
    fb::Query val(tr, QStringLiteral("SELECT * FROM VAL_ADD(:PARAM_ID,:OBJ_ID,:VAL,:USER_ID,0,1)"));
    for (const Pupil& p : rows) {
        add.setParam(QStringLiteral("PARENT_ID"), fb::Value(kLoaded));
        add.setParam(QStringLiteral("TYPE_ID"), fb::Value(qint64(10)));
        add.setParam(QStringLiteral("USER_ID"), fb::Value(kSeedUser));
        add.execute();
        if (!add.next())
            throw std::runtime_error("OBJECT_ADD gave no row");
        const fb::Value objId = add.value(QStringLiteral("OBJ_ID"));
        add.close();
        const std::pair<qint64, QString> values[] = {
            {55, p.surname}, {56, p.name}, {89, p.birthday},
            {88, QString::number(p.sex == QStringLiteral("Мужской") ? kMale : kFemale)},
            {3101, QString(p.mark).replace(u',', u'.')}};
        for (const auto& [param, text] : values) {
            val.setParam(QStringLiteral("PARAM_ID"), fb::Value(param));
            val.setParam(QStringLiteral("OBJ_ID"), objId);
            val.setParam(QStringLiteral("VAL"), fb::Value(text));
            val.setParam(QStringLiteral("USER_ID"), fb::Value(kSeedUser));
            val.execute();
            while (val.next()) {
            }
            val.close();
        }
    }
    tr.commit();
}

qint64 pupilsUnder(const testsupport::SchoolFixture& school)
{
    return school
        .value(QStringLiteral("SELECT COUNT(*) FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                              "WHERE L.PARENT_ID = %1 AND O.TYPE_ID = 10")
                   .arg(kLoaded))
        .toInt64();
}

qint64 storedValues(const testsupport::SchoolFixture& school)
{
    qint64 n = 0;
    for (const char* table : {"VALS", "VALD", "VALL", "VALF"})
        n += school
                 .value(QStringLiteral("SELECT COUNT(*) FROM %1 V JOIN LINKS L ON L.OBJ_ID = V.OBJ_ID "
                                       "WHERE L.PARENT_ID = %2 AND V.IS_DEL = 0")
                            .arg(QString::fromLatin1(table))
                            .arg(kLoaded))
                 .toInt64();
    return n;
}

// One file's memory figures in this process: the file answered "Нет", then
// answered "Да" and the wizard left with "Отмена". True within the targets.
bool memoryRun(bool nested, int megabytes)
{
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.xml"));
    const qint64 perPupil = pupilXml(pupil(0), nested ? 0 : -1).size();
    writeFile(int(qint64(megabytes) * 1024 * 1024 / perPupil), large, nested);
    const qint64 fileKb = QFileInfo(large).size() / 1024;
    browsertest::HostOnFixture f;
    prepare(f.school);
    LoadedModule module(f);
    TChildDM& dm = *module.dm;
    const char* shape = nested ? "nested" : "flat";
    const auto verdict = [](bool ok) { return ok ? "OK" : "TOO MUCH"; };
    const auto [peakKb, afterKb] = openAndRefuse(dm, large);
    const double peakRatio = double(peakKb) / fileKb, afterRatio = double(afterKb) / fileKb;
    std::printf("%s object XML of %.1f MB (%s) opened on the wizard's first page, answered \"Нет\"\n", shape,
                fileKb / 1024.0, nested ? "every pupil with an identity document" : "pupils only");
    std::printf("  growth at the peak:       %8.1f MB = %.2f x the file (target at most 4): %s\n", peakKb / 1024.0,
                peakRatio, verdict(peakRatio <= 4.0));
    std::printf("  growth after the answer:  %8.1f MB = %.2f x the file (target at most 0.5): %s\n",
                afterKb / 1024.0, afterRatio, verdict(afterRatio <= 0.5));
    const ShownGrowth shown = openAndShow(dm, large);
    const double shownRatio = double(shown.shown) / fileKb, cancelRatio = double(shown.cancelled) / fileKb;
    std::printf("  the same file answered \"Да\": %d pupils in the preview\n", shown.objects);
    std::printf("  growth at the peak:       %8.1f MB = %.2f x the file\n", shown.peak / 1024.0,
                double(shown.peak) / fileKb);
    std::printf("  %s growth while shown:    %8.1f MB = %.2f x the file (target at most 4): %s\n", shape,
                shown.shown / 1024.0, shownRatio, verdict(shownRatio <= 4.0));
    std::printf("  %s growth after \"Отмена\": %8.1f MB = %.2f x the file (target at most 0.5): %s\n", shape,
                shown.cancelled / 1024.0, cancelRatio, verdict(cancelRatio <= 0.5));
    return peakRatio <= 4.0 && afterRatio <= 0.5 && shownRatio <= 4.0 && cancelRatio <= 0.5;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    int rounds = 3, count = 5000, megabytes = 50;
    const QStringList args = app.arguments();
    readIntOption(args, "--rounds", rounds);
    readIntOption(args, "--objects", count);
    readIntOption(args, "--megabytes", megabytes);

    try {
        const qsizetype memory = args.indexOf(QStringLiteral("--memory"));
        if (memory >= 0)
            return memoryRun(args.value(memory + 1) == QLatin1String("nested"), megabytes) ? 0 : 1;

        QTemporaryDir dir;
        bool memoryOk = true;
        for (const char* shape : {"flat", "nested"}) {
            std::fflush(stdout);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--memory"), QString::fromLatin1(shape), QStringLiteral("--megabytes"),
                         QString::number(megabytes)});
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() > 1)
                throw std::runtime_error(std::string("the memory run of the ") + shape + " file failed");
            memoryOk = memoryOk && child.exitCode() == 0;
        }
        const std::vector<Pupil> rows = pupils(count);
        const QString file = dir.filePath(QStringLiteral("pupils.xml"));
        writeFile(count, file);

        BestRound added, direct, updated;
        for (int r = 0; r < rounds; ++r) {
            browsertest::HostOnFixture f;
            testsupport::SchoolFixture second;
            prepare(f.school);
            prepare(second);
            const qint64 before = pupilsUnder(f.school), valuesBefore = storedValues(f.school);
            LoadedModule module(f);
            TChildDM& dm = *module.dm;

            fb::Database secondDb(second.baseParams());
            secondDb.connect();
            const auto timeAdd = [&] { measure(added, [&] { run(dm, file, 0); }); };
            const auto timeDirect = [&] { measure(direct, [&] { insertDirectly(secondDb, rows); }); };
            inTurn(r, timeAdd, timeDirect);
            const qint64 runObjects = pupilsUnder(f.school) - before, directObjects = pupilsUnder(second) - before;
            const qint64 runValues = storedValues(f.school) - valuesBefore,
                         directValues = storedValues(second) - valuesBefore;
            if (runObjects != count || directObjects != count || runValues != qint64(count) * 5
                || directValues != qint64(count) * 5)
                throw std::runtime_error(QStringLiteral("the two sides did not write the same rows: the run %1 "
                                                        "objects with %2 values, the direct inserts %3 with %4")
                                             .arg(runObjects)
                                             .arg(runValues)
                                             .arg(directObjects)
                                             .arg(directValues)
                                             .toStdString());
            measure(updated, [&] { run(dm, file, 1); });
            if (pupilsUnder(f.school) - before != count)
                throw std::runtime_error("the update mode added objects");
        }
        const double addRatio = added.cpu / direct.cpu, updateRatio = updated.cpu / added.cpu;
        std::printf("%d pupils, 5 values each, best of %d rounds (processor time)\n", count, rounds);
        std::printf("reader + run, add mode:            %.3f s\n", added.cpu);
        std::printf("OBJECT_ADD + VAL_ADD prepared once: %.3f s\n", direct.cpu);
        std::printf("reader + run, update mode:         %.3f s\n", updated.cpu);
        std::printf("add mode ratio %.2f (target at most %.1f): %s\n", addRatio, kAddLimit,
                    addRatio <= kAddLimit ? "OK" : "TOO SLOW");
        std::printf("update mode ratio to the add mode %.2f (target at most %.1f): %s\n", updateRatio, kUpdateLimit,
                    updateRatio <= kUpdateLimit ? "OK" : "TOO SLOW");
        std::printf("memory of both files within the targets: %s\n", memoryOk ? "OK" : "TOO MUCH");
        return addRatio <= kAddLimit && updateRatio <= kUpdateLimit && memoryOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import_xml: %s\n", e.what());
        return 2;
    }
}
