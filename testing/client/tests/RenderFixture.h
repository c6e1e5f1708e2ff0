#pragma once

// A data module on a copy of the course template, the question datasets of
// the run window, and readers of what a rendered document holds.

#include "testing/client/render/QuestRender.h"

#include "ScratchRegistry.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Transaction.h"
#include "testing/db/Global.h"

#include "testsupport/ScriptedPrompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <memory>

#include <zip.h>

namespace rendertest {

// Rich text of a plain text, every letter as a Unicode escape.
inline QByteArray rtf(const QString& Text)
{
    QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs28 ";
    for (QChar c : Text)
        out += c.unicode() < 128 ? QByteArray(1, char(c.unicode())) : "\\u" + QByteArray::number(c.unicode()) + "?";
    return out + "\\par}";
}

class CourseTest : public dmtest::DmStatTest
{
protected:
    CourseTest() : DmStatTest(dmtest::Template::Course) {}
    ~CourseTest() override
    {
        prompts.reset();
        sub.reset();
        question.reset();
        read.reset();
    }

    void SetUp() override
    {
        connect();
        // After the connection, whose own double ends with it.
        prompts = std::make_unique<testsupport::ScriptedPrompts>();
        fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
        options.readOnly = true;
        read = std::make_unique<fb::Transaction>(dm.dbStat, options);
        question = std::make_unique<fb::DataSet>(*read);
        question->setSelectSql(OneQuestionSql());
        sub = std::make_unique<fb::DataSet>(*read);
        sub->setSelectSql(SubQuestionsSql());
    }

    // Rows of the test's own, written through the data module (the blob
    // filter packs the rich texts).
    void exec(const QString& Sql, const fb::Params& Params = {})
    {
        fb::Transaction tr(dm.dbStat);
        tr.start();
        tr.execute(Sql, Params);
        tr.commit();
    }

    void addQuestion(int QID, const QString& Kind, const QString& Text, int Parent = 0, const QString& Answer = {})
    {
        exec(QStringLiteral("INSERT INTO jx_Question (QID, ZunID, Name, QType, QFormID, QLevel, Question, ParentID, Answer) "
                            "VALUES (:QID, :ZUN, :NAME, :KIND, 0, 1, :BODY, :PARENT, :ANSWER)"),
             {{QStringLiteral("QID"), QID},
              {QStringLiteral("ZUN"), smallcourse::kZunSpeed},
              {QStringLiteral("NAME"), Text},
              {QStringLiteral("KIND"), Kind},
              {QStringLiteral("BODY"), rtf(Text)},
              {QStringLiteral("PARENT"), Parent ? fb::Value(Parent) : fb::Value()},
              {QStringLiteral("ANSWER"), Answer.isEmpty() ? fb::Value() : fb::Value(Answer)}});
    }

    void addVariant(int AnswerID, int QID, int Num, const QString& Variant, const QString& Relation, bool Correct)
    {
        exec(QStringLiteral("INSERT INTO jx_Answer (AnswerID, QuestionID, Num, IsCorrect, Variant, Relation) "
                            "VALUES (:ID, :QID, :NUM, :OK, :TEXT, :REL)"),
             {{QStringLiteral("ID"), AnswerID},
              {QStringLiteral("QID"), QID},
              {QStringLiteral("NUM"), Num},
              {QStringLiteral("OK"), Correct ? 1 : 0},
              {QStringLiteral("TEXT"), Variant.isEmpty() ? fb::Value() : fb::Value(rtf(Variant))},
              {QStringLiteral("REL"), Relation.isEmpty() ? fb::Value() : fb::Value(rtf(Relation))}});
    }

    void openQuestion(int QID)
    {
        question->close();
        question->setParam(QStringLiteral("QID"), QID);
        question->open();
    }

    ScratchRegistry registry;
    // No message box unless a test scripts it.
    std::unique_ptr<testsupport::ScriptedPrompts> prompts;
    std::unique_ptr<fb::Transaction> read;
    std::unique_ptr<fb::DataSet> question;
    std::unique_ptr<fb::DataSet> sub;
};

// The variants or relations of a question as the reader sees them: each
// row's number, its text (paragraphs joined by line feeds) and the places
// whose number is green.
struct AnswerList
{
    QStringList numbers;
    QStringList texts;
    QList<int> green;
};

inline bool isAnswerRow(const QTextBlock& B)
{
    return B.blockFormat().hasProperty(kAnswerPlaceProperty);
}

// Every answer list of the document in order; a paragraph of another kind
// ends a list.
inline QList<AnswerList> answerLists(QTextDocument* Doc)
{
    QList<AnswerList> lists;
    bool inList = false;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next()) {
        if (!isAnswerRow(b)) {
            inList = false;
            continue;
        }
        if (!inList)
            lists.append(AnswerList());
        inList = true;
        AnswerList& l = lists.last();
        const int place = b.blockFormat().intProperty(kAnswerPlaceProperty);
        const QString text = b.text();
        if (place == 0) {
            l.texts.last() += u'\n' + text;
            continue;
        }
        const qsizetype tab = text.indexOf(u'\t');
        l.numbers << text.left(tab);
        l.texts << text.mid(tab + 1);
        QTextCursor c(b);
        c.movePosition(QTextCursor::NextCharacter);
        if (c.charFormat().foreground().color() == QColor(0, 128, 0))
            l.green << place;
    }
    return lists;
}

// The names of the pictures anywhere in the document.
inline QStringList pictures(QTextDocument* Doc)
{
    QStringList names;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

// The paragraphs outside tables and answer lists.
inline QStringList paragraphs(QTextDocument* Doc)
{
    QStringList lines;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next())
        if (!QTextCursor(b).currentTable() && !isAnswerRow(b))
            lines << b.text();
    return lines;
}

// One entry of a zip package; empty when the package or the entry is missing.
inline QByteArray zipEntry(const QString& Path, const char* Name)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(Path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(archive, Name, 0, &st) == 0) {
        data.resize(static_cast<qsizetype>(st.size));
        zip_file_t* file = zip_fopen(archive, Name, 0);
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
    }
    zip_close(archive);
    return data;
}

} // namespace rendertest
