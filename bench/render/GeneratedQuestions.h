/*
 * Generates a reproducible set of questions, stores it in a scratch database and renders it back.
 * A caller copies the template, makes the questions, passes them to store and then to
 * renderExportView, which takes only the ids from the list and reads the texts from the database.
 * One seeded random generator is handed through all the text building, so the order of its draws
 * decides every text.
 */
#pragma once

// A generated test of the benchmarks: questions of kinds A, M and S mixed,
// 2-4 KB of rich text per question, 4 variants each, written into a copy of
// the testing database template.

#include "bench/common/BenchOptions.h"
#include "testing/client/render/QuestRender.h"

#include "bench/common/RtfEscape.h"
#include "platform/fb/DataSet.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp1251.h"

#include <cstdio>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>
#include <QList>
#include <QRandomGenerator>
#include <QString>

namespace benchquestions {

// "--count N" (questions) and "--rounds N" of the command line.
struct Options
{
    // The kinds take turns, so 100 questions are 34 of A, 33 of M and 33 of S, with 400 answers.
    int count = 100;
    int rounds = 5;
};

inline Options readOptions(const QStringList& Args)
{
    Options o;
    readIntOption(Args, "--count", o.count);
    readIntOption(Args, "--rounds", o.rounds);
    return o;
}

// A writable copy of the testing database template in the folder; empty
// (after a message) when there is no template.
inline QString copyTestingTemplate(const QTemporaryDir& Dir)
{
    // The copy lives in the temporary folder and goes with it, so Dir must outlive every
    // connection to the path.
    const QString path = Dir.filePath(QStringLiteral("bench.fdb"));
    if (!QFile::copy(QStringLiteral(BENCH_TESTING_TEMPLATE), path)) {
        std::fprintf(stderr, "no database template at %s\n", BENCH_TESTING_TEMPLATE);
        return {};
    }
    // QFile::copy carries the source's permissions over, so a read-only template would otherwise
    // give a database that cannot be written.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The position matters to richText: sentence 0 is set in bold, and those at odd positions are
// followed by a subscript and a Symbol character.
inline const char* const kSentences[] = {
    "Найдите значение выражения при заданных значениях переменных.",
    "Укажите номер верного ответа и запишите его в бланк.",
    "Скорость поезда на пятнадцать километров в час больше скорости автобуса.",
    "Определите массу тела, если известны его объём и плотность вещества.",
    "Сколько решений имеет система уравнений на отрезке?",
};


// Rich text of about Size bytes as the course editors write it.
inline QByteArray richText(int Size, QRandomGenerator& Random)
{
    // The header counts towards Size, and the loop tests the length before adding a sentence, so
    // the result runs somewhat over Size. A Size below the header's length gives a valid document
    // without sentences.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}"
                     "{\\f1\\froman\\fcharset2 Symbol;}}\r\n\\viewkind4\\uc1\\pard\\qj\\f0\\fs28 ";
    while (rtf.size() < Size) {
        const int n = static_cast<int>(Random.bounded(static_cast<quint32>(std::size(kSentences))));
        // This brace and the closing one below depend on the same test; only together do they keep
        // the groups balanced.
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

// variants and relations run in parallel: store reads the relation at each variant's index, so
// both lists must have the same length.
struct Question
{
    int qid;
    QString kind;
    QByteArray text;
    QList<QByteArray> variants;
    QList<QByteArray> relations;
};

inline QList<Question> makeQuestions(int Count)
{
    // The fixed seed gives the same questions on each run, and a larger Count only appends to
    // those of a smaller one.
    QRandomGenerator random(20261214);
    static const char* const kinds[] = {"A", "M", "S"};
    QList<Question> questions;
    for (int i = 0; i < Count; ++i) {
        Question q;
        q.qid = -1000 - i;
        q.kind = QString::fromLatin1(kinds[i % 3]);
        // 2-4 KB in all: the question and its four variants (and relations).
        const int total = 2048 + static_cast<int>(random.bounded(2048));
        // Kind S has a question, four variants and four relations; the others have no relations.
        // The question takes two shares and each other part one: a total of 3000 is 1000 + 4 x 500
        // for A and 600 + 8 x 300 for S.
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

// The ids are fixed and each parent goes in before the rows that name it, so this expects a fresh
// copy of the template.
inline void store(fb::Database& Db, const QList<Question>& Questions)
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
        // Num counts from 1, so v % 2 marks answers 2 and 4 as correct. An empty relation is
        // stored as NULL.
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
    // renderExportView reads in a transaction of its own at read committed, so it sees these rows
    // only after this commit.
    guard.commit();
}

// The work of the rendering benchmark: every question's export view
// rendered from the database into one document, as the run window's export
// builds it.
inline void renderExportView(fb::Database& Db, const QList<Question>& Questions)
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction tr(Db, options);
    fb::DataSet data(tr);
    data.setSelectSql(OneQuestionSql());
    data.setKeepsPrepared(true);
    TAnswerReads reads(tr);
    TRTFViewer viewer;
    viewer.resize(800, 600);
    // Declared after the viewer, the batch spans all the questions and is destroyed while the
    // viewer still exists.
    const TRenderBatch batch(&viewer);
    for (const Question& q : Questions) {
        // The data set is still open from the question before, so it is closed before the next id
        // is set.
        data.close();
        data.setParam(QStringLiteral("QID"), q.qid);
        data.open();
        TRenderRequest r;
        r.Viewer = &viewer;
        r.QuestionData = &data;
        r.Reads = &reads;
        r.ShowSubQuestions = r.ShowCorrect = r.ShowAnswerHint = r.ShowHintWithAnswer = true;
        RenderQuestion(r);
    }
    data.close();
    tr.commit();
}

} // namespace benchquestions
