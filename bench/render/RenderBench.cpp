// Rendering the export view of a generated 100-question test (kinds A, M and
// S mixed, 2-4 KB of rich text per question, 4 variants each) into one
// document, against reading the same rich texts into documents with the RTF
// reader alone, measured side by side in one run. Prints both times and
// their ratio; exits with 1 when rendering takes more than twice as long.
//
// Usage: bench_render [--count N] [--rounds N]
#include "CpuTime.h"
#include "QuestRender.h"

#include <BlobZlibExFilters.h>
#include <Cp1251.h>
#include <RtfEscape.h>
#include <DataSet.h>
#include <Database.h>
#include <RtfReader.h>
#include <Transaction.h>

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>

namespace {

const char* const kSentences[] = {
    "Найдите значение выражения при заданных значениях переменных.",
    "Укажите номер верного ответа и запишите его в бланк.",
    "Скорость поезда на пятнадцать километров в час больше скорости автобуса.",
    "Определите массу тела, если известны его объём и плотность вещества.",
    "Сколько решений имеет система уравнений на отрезке?",
};


// Rich text of about Size bytes as the course editors write it.
QByteArray richText(int Size, QRandomGenerator& Random)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}"
                     "{\\f1\\froman\\fcharset2 Symbol;}}\r\n\\viewkind4\\uc1\\pard\\qj\\f0\\fs28 ";
    while (rtf.size() < Size) {
        const int n = static_cast<int>(Random.bounded(static_cast<quint32>(std::size(kSentences))));
        if (n == 0)
            rtf += "{\\b ";
        rtf += rtfEscaped(QString::fromUtf8(kSentences[n]));
        if (n == 0)
            rtf += "}";
        rtf += n % 2 ? " x{\\sub 1} {\\f1\\'b3} 2 " : " ";
        if (Random.bounded(4) == 0)
            rtf += "\\par\r\n";
    }
    return rtf + "\\par\r\n}";
}

struct Question
{
    int qid;
    QString kind;
    QByteArray text;
    QList<QByteArray> variants;
    QList<QByteArray> relations;
};

QList<Question> makeQuestions(int Count)
{
    QRandomGenerator random(20261214);
    static const char* const kinds[] = {"A", "M", "S"};
    QList<Question> questions;
    for (int i = 0; i < Count; ++i) {
        Question q;
        q.qid = -1000 - i;
        q.kind = QString::fromLatin1(kinds[i % 3]);
        // 2-4 KB in all: the question and its four variants (and relations).
        const int total = 2048 + static_cast<int>(random.bounded(2048));
        const int parts = q.kind == u"S" ? 9 : 5;
        q.text = richText(total * 2 / (parts + 1), random);
        for (int v = 0; v < 4; ++v) {
            q.variants << richText(total / (parts + 1), random);
            q.relations << (q.kind == u"S" ? richText(total / (parts + 1), random) : QByteArray());
        }
        questions << q;
    }
    return questions;
}

void store(fb::Database& Db, const QList<Question>& Questions)
{
    fb::Transaction tr(Db);
    fb::TransactionGuard guard(tr);
    tr.execute(QStringLiteral("INSERT INTO BaseDict (BID, BName, BCode) VALUES (-1, 'Bench', 'BENCH')"));
    tr.execute(QStringLiteral("INSERT INTO TopicDict (TID, TBaseID, TName, JX_Order) VALUES (-1, -1, 'Bench', 1)"));
    tr.execute(QStringLiteral("INSERT INTO ZunDict (ZID, ZTopicID, ZName, ZOrder, JX_Order, IsSum) "
                              "VALUES (-1, -1, 'Bench', 1, 1, 0)"));
    int answerId = -100000;
    for (const Question& q : Questions) {
        tr.execute(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType, QFormID, QLevel, Answer, Question) "
                                  "VALUES (:QID, -1, 'q', :KIND, 0, 1, '1,2', :BODY)"),
                   {{QStringLiteral("QID"), q.qid}, {QStringLiteral("KIND"), q.kind}, {QStringLiteral("BODY"), q.text}});
        for (int v = 0; v < q.variants.size(); ++v)
            tr.execute(QStringLiteral("INSERT INTO jx_Answer (AnswerID, QuestionID, Num, IsCorrect, Variant, Relation) "
                                      "VALUES (:ID, :QID, :NUM, :OK, :TEXT, :REL)"),
                       {{QStringLiteral("ID"), answerId--},
                        {QStringLiteral("QID"), q.qid},
                        {QStringLiteral("NUM"), v + 1},
                        {QStringLiteral("OK"), v % 2},
                        {QStringLiteral("TEXT"), q.variants[v]},
                        {QStringLiteral("REL"), q.relations[v].isEmpty() ? fb::Value() : fb::Value(q.relations[v])}});
    }
    guard.commit();
}

double renderAll(fb::Database& Db, const QList<Question>& Questions)
{
    const double start = processCpuSeconds();
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction tr(Db, options);
    fb::DataSet data(tr);
    data.setSelectSql(OneQuestionSql());
    TRTFViewer viewer;
    viewer.resize(800, 600);
    for (const Question& q : Questions) {
        data.close();
        data.setParam(QStringLiteral("QID"), q.qid);
        data.open();
        TRenderRequest r;
        r.Viewer = &viewer;
        r.QuestionData = &data;
        r.ShowSubQuestions = r.ShowCorrect = r.ShowAnswerHint = r.ShowHintWithAnswer = true;
        RenderQuestion(r);
    }
    data.close();
    tr.commit();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 100;
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--count"))
            count = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    if (!QFile::copy(QStringLiteral(BENCH_TESTING_TEMPLATE), path)) {
        std::fprintf(stderr, "no database template at %s\n", BENCH_TESTING_TEMPLATE);
        return 2;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    fb::ConnectParams params;
    params.databaseName = path;
    fb::Database db(params);
    db.connect();
    RegisterZipBlobFilter(db, 0);
    const QList<Question> questions = makeQuestions(count);
    store(db, questions);

    double bestRender = -1, bestRead = -1;
    for (int round = 0; round < rounds; ++round) {
        const double render = renderAll(db, questions);
        const double read = readAll(questions);
        if (bestRender < 0 || render < bestRender)
            bestRender = render;
        if (bestRead < 0 || read < bestRead)
            bestRead = read;
    }
    db.disconnect();

    const double ratio = double(bestRender) / double(bestRead);
    std::printf("questions: %d, best of %d rounds, processor time\n", count, rounds);
    std::printf("render (export view, from the database): %.1f ms\n", bestRender * 1e3);
    std::printf("RTF reader alone (same texts):          %.1f ms\n", bestRead * 1e3);
    std::printf("ratio: %.2f (target: at most 2.00)\n", ratio);
    return ratio <= 2.0 ? 0 : 1;
}
