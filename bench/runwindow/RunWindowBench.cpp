// Preparing and showing the test run window for a generated 100-question
// test offscreen (the question list, every question's place measured from
// its text, the frames in view built, the window laid out) against
// rendering the same questions into one document with the renderer alone
// (the rendering benchmark's work), measured side by side in one run in
// processor time. Prints both times and their ratio; exits with 1 when the
// window takes more than three times as long. Also prints, outside the
// verdict, what scrolling down to the end costs (every frame built).
//
// Usage: bench_runwindow [--count N] [--rounds N]
#include "bench/common/BenchOptions.h"
#include "bench/common/CpuTime.h"
#include "bench/common/FixedPrompts.h"
#include "bench/common/Rounds.h"
#include "bench/render/GeneratedQuestions.h"

#include "testing/client/run/RunTest.h"

#include "common/mFuncs.h"
#include "platform/os/Application.h"
#include "platform/os/Prompts.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace benchquestions;

constexpr int kTest = -1;

// No box may open while measuring; one that does is reported and answered.
class NoPrompts : public FixedPrompts
{
public:
    NoPrompts() : FixedPrompts(os::ModalResult::OK) {}
    os::ModalResult message(const os::MessageRequest& r) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", r.text.toUtf8().constData());
        return FixedPrompts::message(r);
    }
};

void storeTest(fb::Database& Db, const QList<Question>& Questions)
{
    fb::Transaction tr(Db);
    fb::TransactionGuard guard(tr);
    // Kept in the order stored, as a fixed list.
    tr.execute(QStringLiteral("INSERT INTO Tarnel (TID, BaseID, TName, TType, FixedOrder) VALUES (:T, -1, 'Bench', 0, 2)"),
               {{QStringLiteral("T"), kTest}});
    int order = 0;
    for (const Question& q : Questions)
        tr.execute(QStringLiteral("INSERT INTO jx_TestQuestion (TestID, QuestionID, JX_Order) VALUES (:T, :Q, :O)"),
                   {{QStringLiteral("T"), kTest}, {QStringLiteral("Q"), q.qid}, {QStringLiteral("O"), ++order}});
    guard.commit();
}

// The window prepared, shown and closed; with Scroll, only the way down to
// the end, a page at a time as a pupil reads, is timed.
double prepareWindow(bool Scroll)
{
    double start = processCpuSeconds();
    double scrolled = 0;
    {
        TRunTestForm form;
        form.resize(800, 600);
        form.Prepare(kTest, 0, false, 1);
        // Shown once, so that the column is laid out at its width.
        form.show();
        QCoreApplication::processEvents();
        if (Scroll) {
            start = processCpuSeconds();
            QScrollBar* bar = form.sb1->verticalScrollBar();
            while (bar->value() < bar->maximum()) {
                bar->setValue(bar->value() + form.sb1->viewport()->height());
                QCoreApplication::processEvents();
            }
            scrolled = processCpuSeconds() - start;
        }
        form.hide();
    }
    QCoreApplication::processEvents();
    return Scroll ? scrolled : processCpuSeconds() - start;
}

double renderDocument(fb::Database& Db, const QList<Question>& Questions)
{
    const double start = processCpuSeconds();
    renderExportView(Db, Questions);
    return processCpuSeconds() - start;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    os::Application app(argc, argv);
    const auto [count, rounds] = readOptions(app.arguments());
    QTemporaryDir dir;
    const QString path = copyTestingTemplate(dir);
    if (path.isEmpty())
        return 2;
    // The settings stay in the scratch folder.
    qputenv("KESTROVA_SYSDIR", dir.path().toLocal8Bit());
    NoPrompts prompts;
    os::setPrompts(&prompts);
    ProgCode = QStringLiteral("JX");
    ScopedCmdLineParams switches({QStringLiteral("/DBName=") + path});
    TdmStat dm;
    if (!dm.ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result"))) {
        std::fprintf(stderr, "cannot connect to %s\n", path.toUtf8().constData());
        return 2;
    }
    const QList<Question> questions = makeQuestions(count);
    store(dm.dbStat, questions);
    storeTest(dm.dbStat, questions);

    BestRound window, render, scroll;
    for (int round = 0; round < rounds; ++round) {
        window.keep(prepareWindow(false));
        render.keep(renderDocument(dm.dbStat, questions));
        scroll.keep(prepareWindow(true));
    }
    dm.dbStat.disconnect();
    os::setPrompts(nullptr);

    const double ratio = window.cpu / render.cpu;
    std::printf("questions: %d, best of %d rounds, processor time\n", count, rounds);
    std::printf("run window prepared and shown (list, places measured, frames in view, layout): %.1f ms\n",
                window.cpu * 1e3);
    std::printf("renderer alone (one document, same questions): %.1f ms\n", render.cpu * 1e3);
    std::printf("ratio: %.2f (target: at most 3.00)\n", ratio);
    std::printf("not in the ratio: scrolled down to the end, every frame built: %.1f ms\n", scroll.cpu * 1e3);
    return ratio <= 3.0 ? 0 : 1;
}
