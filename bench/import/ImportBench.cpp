// Importing a course data file against the plainest way to write the same
// rows: makes an environment database at the course import's structure
// version, a version 23 course of 5,000 questions (kinds A and B, 4 variants
// or synonyms each, 2 KB of rich text per text blob), then imports it into
// one copy of the empty database and, side by side, inserts the same rows
// into another copy with one prepared INSERT per table through the database
// layer and the same blob filter, in one transaction. Fails when the import
// takes more than twice as long.
//
//     bench_import [--questions N] [--rounds N]
#include "bench/common/BenchOptions.h"
#include "bench/common/CpuTime.h"
#include "bench/common/FixedPrompts.h"
#include "import/ExtBuilder.h"
#include "import/TestImport.h"
#include "platform/os/Prompts.h"
#include "testing/db/BaseVerUpdate.h"
#include "testing/db/BlobZlibExFilters.h"
#include "testing/db/Data.h"
#include "testing/db/UpdateSteps.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/SqlScript.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Highest allowed quotient of the best import time and the best plain insert time.
constexpr double MaxRatio = 2.0;
constexpr int Zuns = 50;

// Adds sentences until the text has at least 1900 characters, so it ends less than one sentence
// above that. Each sentence carries the length reached so far, which keeps the text from being one
// line repeated.
QByteArray richText(int seed)
{
    QString text = QStringLiteral("Задание %1. ").arg(seed);
    while (text.size() < 1900)
        text += QStringLiteral("Текст условия задания с формулами и пояснениями %1. ").arg(text.size());
    return ExtBuilder::richText(text);
}

// Builds the same course for the same count, with nothing random in it: main writes it to the file
// for the import and hands the object itself to anchorSeconds, so both sides store the same
// content.
ExtBuilder makeCourse(int questions)
{
    ExtBuilder b;
    // Ten elements share a section: z = 10 gives 9 / 10 + 1 = 1 and z = 11 gives 2, five sections
    // in all. anchorSeconds relies on this grouping when it creates topics.
    for (int z = 1; z <= Zuns; ++z)
        b.addZun(z, QStringLiteral("Курс"), QStringLiteral("Раздел %1").arg((z - 1) / 10 + 1),
                 QStringLiteral("Элемент %1").arg(z));
    for (int q = 1; q <= questions; ++q) {
        const bool variants = q % 2 == 1;
        // Questions go round the elements: question 50 belongs to element 50, question 51 to
        // element 1 again. The result is held by reference because the content and answers filled
        // in below must land in the builder's own question.
        auto& question = b.addQuestion(q, variants ? QStringLiteral("A") : QStringLiteral("B"), (q - 1) % Zuns + 1,
                                       QStringLiteral("Задание %1").arg(q), QString());
        question.content = richText(q);
        for (int v = 0; v < 4; ++v) {
            if (variants) {
                // Only the first of the four variants is correct.
                auto& variant = ExtBuilder::addVariant(question, v == 0, QString());
                variant.content = richText(q * 10 + v);
            } else {
                question.synonyms.append(ExtBuilder::text(QStringLiteral("ответ %1").arg(v)));
            }
        }
    }
    return b;
}

// Builds the empty database that each round copies: the script makes the base structure, then the
// registered updates run over it in one transaction. Returns false if the script cannot be opened
// or the updates report failure.
bool makeDatabase(const QString& path, const QString& script)
{
    fb::ConnectParams p;
    p.databaseName = path;
    fb::Database::create(p, 8192, false);
    fb::Database db(p);
    db.connect();
    QFile sql(script);
    if (!sql.open(QIODevice::ReadOnly))
        return false;
    fb::SqlScript::run(db, QString::fromUtf8(sql.readAll()));
    RegisterPellumUpdates();
    bool ok = false;
    {
        fb::Transaction tr(db);
        ok = RunBaseUpdates(0, tr);
    }
    FreeBaseUpdates();
    return ok;
}

// Times the import alone: the blob filter is registered and the connection made before the clock
// starts. Reading and parsing the course file count, whereas the anchor gets its rows from memory.
double importSeconds(const QString& database, const QString& file)
{
    TdmStat dm;
    dm.dbStat.setDatabaseName(database);
    RegisterZipBlobFilter(dm.dbStat, 0);
    dm.dbStat.connect();
    const double start = processCpuSeconds();
    ImportCourseFile(file);
    return processCpuSeconds() - start;
}

// The same rows, one prepared INSERT per table, ids from the generator.
double anchorSeconds(const QString& database, const ExtBuilder& course)
{
    fb::ConnectParams p;
    p.databaseName = database;
    fb::Database db(p);
    RegisterZipBlobFilter(db, 0);
    db.connect();
    const double start = processCpuSeconds();
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    fb::Query id(tr, QStringLiteral("SELECT GEN_ID(BASEGEN, 1) FROM RDB$DATABASE"));
    // Yields one generator value per call, since RDB$DATABASE holds a single row. The cursor is
    // closed so that the same prepared query can be executed again.
    const auto next = [&] {
        id.execute();
        id.next();
        const int value = id.field(0).toInt();
        id.close();
        return value;
    };
    fb::Query base(tr, QStringLiteral("INSERT INTO BaseDict (BID, BName, BCode) VALUES (?, ?, ?)"));
    fb::Query topic(tr, QStringLiteral("INSERT INTO TopicDict (TID, TBaseID, TName) VALUES (?, ?, ?)"));
    fb::Query zun(tr, QStringLiteral("INSERT INTO ZunDict (ZID, ZTopicID, ZName, ZOrder, IsSum) VALUES (?, ?, ?, ?, 0)"));
    fb::Query question(tr, QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType, Question) VALUES (?, ?, ?, ?, ?)"));
    fb::Query answer(tr, QStringLiteral("INSERT INTO jx_Answer (AnswerID, QuestionID, Num, IsCorrect, Variant) VALUES (?, ?, ?, ?, ?)"));
    fb::Query synonym(tr, QStringLiteral("INSERT INTO jx_AnswerSynonym (QuestionID, AnswerSynonymName) VALUES (?, ?)"));
    // Binds the values by position from 0, so their order in the braces must follow the column
    // list of the statement.
    const auto run = [](fb::Query& q, std::initializer_list<fb::Value> values) {
        int i = 0;
        for (const fb::Value& v : values)
            q.setParam(i++, v);
        q.execute();
    };
    // Generated ids are stored negated: a generator value of 7 becomes id -7.
    const int courseId = -next();
    run(base, {courseId, course.data.zuns.Items(0).courseName, QString::number(courseId)});
    QList<int> topics, zuns;
    for (const TExtZun& z : course.data.zuns) {
        // Counts the elements already written: 0 to 9 give topic 0, the eleventh element gives 10
        // / 10 = 1, which is not in the list yet and so creates the next topic under that
        // element's section name.
        const int t = (zuns.size()) / 10;
        if (t >= topics.size()) {
            topics << -next();
            run(topic, {topics.last(), courseId, z.topicName});
        }
        zuns << -next();
        run(zun, {zuns.last(), topics.at(t), z.name, zuns.last()});
    }
    for (const TExtQuestion& q : course.data.questions) {
        const int qid = -next();
        // Element numbers start at 1 and were added in order, so number n has its database id at
        // position n - 1.
        run(question, {qid, zuns.at(q.zunId - 1), q.name, q.kind, q.content});
        for (const TAnswerVariant& v : q.variants)
            run(answer, {-next(), qid, v.num, v.correct, v.content});
        // Synonyms take no generated id. With 5,000 questions the generator is therefore asked 1 +
        // 5 + 50 + 5000 + 10000 = 15056 times, for 25056 inserted rows.
        for (const QByteArray& s : q.synonyms)
            run(synonym, {qid, s});
    }
    // The commit belongs to the measured time. An exception before this point leaves without
    // reaching it.
    guard.commit();
    return processCpuSeconds() - start;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    os::Application app(argc, argv);
    int questions = 5000;
    int rounds = 3;
    const QStringList args = app.arguments();
    readIntOption(args, "--questions", questions);
    readIntOption(args, "--rounds", rounds);

    // Answers Yes to prompts, so that a question raised during the run does not wait for a user.
    FixedPrompts yes(os::ModalResult::Yes);
    os::setPrompts(&yes);
    // Has to come before makeDatabase, which runs the updates.
    SetBaseUpdateFlavour(TBaseUpdateFlavour::CourseImport);
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.fdb"));
    if (!makeDatabase(empty, QStringLiteral(BENCH_CREATE_SQL))) {
        std::fprintf(stderr, "the update chain failed\n");
        // Exit code 2 means that the setup failed; 1 is kept for a ratio above the limit.
        return 2;
    }
    const ExtBuilder course = makeCourse(questions);
    const QString file = dir.filePath(QStringLiteral("course.dat"));
    course.writeFile(file);
    std::printf("course: %d questions, %lld bytes\n", questions, static_cast<long long>(QFile(file).size()));

    // Start values far above any real time, so the first round replaces both.
    double bestImport = 1e9, bestAnchor = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const QString a = dir.filePath(QStringLiteral("import%1.fdb").arg(round));
        const QString b = dir.filePath(QStringLiteral("anchor%1.fdb").arg(round));
        // Fresh copies in each round let both sides start from the same empty tables and the same
        // generator value.
        QFile::copy(empty, a);
        QFile::copy(empty, b);
        const double i = importSeconds(a, file);
        const double n = anchorSeconds(b, course);
        std::printf("round %d: import %.3f s, anchor %.3f s (processor time)\n", round + 1, i, n);
        bestImport = std::min(bestImport, i);
        bestAnchor = std::min(bestAnchor, n);
        QFile::remove(a);
        QFile::remove(b);
    }
    // The two best times may come from different rounds: imports of 4.0, 3.6 and 3.8 s against
    // anchors of 2.1, 2.0 and 2.2 s give 3.6 / 2.0 = 1.80, which passes.
    const double ratio = bestImport / bestAnchor;
    std::printf("best: import %.3f s, anchor %.3f s, ratio %.2f (target at most %.1f)\n", bestImport, bestAnchor,
                ratio, MaxRatio);
    // The prompts object is a local of main, so the pointer to it is cleared while it still
    // exists.
    os::setPrompts(nullptr);
    return ratio <= MaxRatio ? 0 : 1;
}
