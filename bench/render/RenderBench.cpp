// Rendering the export view of a generated 100-question test (kinds A, M and
// S mixed, 2-4 KB of rich text per question, 4 variants each) into one
// document, against reading the same rich texts into documents with the RTF
// reader alone, measured side by side in one run. Prints both times and
// their ratio; exits with 1 when rendering takes more than 1.8 times as long.
//
// Usage: bench_render [--count N] [--rounds N]
#include "GeneratedQuestions.h"
#include "bench/common/BenchOptions.h"
#include "bench/common/CpuTime.h"
#include "bench/common/Rounds.h"
#include "testing/client/render/QuestRender.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "platform/richtext/RtfReader.h"
#include "testing/db/BlobZlibExFilters.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>

namespace {

using namespace benchquestions;

double renderAll(fb::Database& Db, const QList<Question>& Questions)
{
    const double start = processCpuSeconds();
    renderExportView(Db, Questions);
    return processCpuSeconds() - start;
}

double readAll(const QList<Question>& Questions)
{
    const double start = processCpuSeconds();
    QTextDocument doc;
    for (const Question& q : Questions) {
        richtext::appendRtf(&doc, q.text);
        for (const QByteArray& v : q.variants)
            richtext::appendRtf(&doc, v);
        for (const QByteArray& r : q.relations)
            if (!r.isEmpty())
                richtext::appendRtf(&doc, r);
    }
    doc.setTextWidth(790);
    doc.size();
    return processCpuSeconds() - start;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const auto [count, rounds] = readOptions(app.arguments());
    QTemporaryDir dir;
    const QString path = copyTestingTemplate(dir);
    if (path.isEmpty())
        return 2;
    fb::ConnectParams params;
    params.databaseName = path;
    fb::Database db(params);
    db.connect();
    RegisterZipBlobFilter(db, 0);
    const QList<Question> questions = makeQuestions(count);
    store(db, questions);

    BestRound render, read;
    for (int round = 0; round < rounds; ++round) {
        render.keep(renderAll(db, questions));
        read.keep(readAll(questions));
    }
    db.disconnect();

    const double ratio = render.cpu / read.cpu;
    std::printf("questions: %d, best of %d rounds, processor time\n", count, rounds);
    std::printf("render (export view, from the database): %.1f ms\n", render.cpu * 1e3);
    std::printf("RTF reader alone (same texts):          %.1f ms\n", read.cpu * 1e3);
    std::printf("ratio: %.2f (target: at most 1.80)\n", ratio);
    return ratio <= 1.8 ? 0 : 1;
}
