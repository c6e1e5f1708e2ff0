// The term data: reading a course's terms with their forms, the cache, the
// statements, and matching terms in text.

#include "testing/client/glossary/TermList.h"
#include "testing/client/glossary/TermTablesSQLParams.h"

#include "TermFactory.h"
#include "testing/fixture/DmStatFixture.h"
#include "testing/fixture/SmallCourse.h"

#include "platform/os/Exceptions.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace {

// Checks terms from the database up to matching in text. The TermData tests insert rows through
// dm.dbStat and read them back as a term list, while the TermQueries and TermMatching tests need
// no database and build their lists by hand with term(). GetTermList keeps the list it has read
// until FreeTermLists is called, so the fixture empties that cache after each test. The characters
// here are the ones that may end a term in the matching tests.
const QString kDelimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]-+*=\t");

class TermData : public dmtest::DmStatTest
{
protected:
    TermData() : DmStatTest(dmtest::Template::Course) {}
    void SetUp() override
    {
        connect();
        prompts = std::make_unique<testsupport::ScriptedPrompts>();
    }
    // Kept lists would otherwise outlive the test that loaded them, and a loaded list holds a
    // pointer to its database. TearDown runs before the fixture's members are destroyed.
    void TearDown() override { FreeTermLists(); }

    // Gives the term a minimal definition made from its own name and stores each form as a
    // separate row under the new id, which is returned.
    int add(const QString& Name, const QStringList& Forms = {})
    {
        const int id = InsertTerm(dm.dbStat, Name, "{\\rtf1 " + Name.toUtf8() + "\\par}", smallcourse::kCourse);
        for (const QString& f : Forms)
            InsertSynonym(dm.dbStat, f, id);
        return id;
    }

    std::unique_ptr<testsupport::ScriptedPrompts> prompts;
};

TEST(TermQueries, BuiltFromTheRecordOfNames)
{
    TTermTablesSQLParams p;
    GetTermTablesSQLParams(p);
    // Compared to the letter, line ends included. The outer join keeps a term that has no forms,
    // and the ordering puts rows of the same name next to each other.
    EXPECT_EQ(TermQuerySql(p), QStringLiteral("SELECT \r\nJX_TERM.TERMID AS TERMID,\r\nJX_TERM.TERMNAME AS TERMNAME,\r\n"
                                              "JX_TERM.TERMBID AS TERMBID,\r\nJX_TERMSYNONYM.TERMSYNONYM AS TERMSYNONYM\r\n"
                                              "FROM \r\nJX_TERM\r\nLEFT OUTER JOIN JX_TERMSYNONYM ON (JX_TERM.TERMID = "
                                              "JX_TERMSYNONYM.TERMID)\r\nWHERE JX_TERM.TERMBID = :BID\r\nORDER BY \r\n"
                                              "JX_TERM.TERMNAME"));
    // Definitions are not part of the list query; they are fetched one at a time by term id.
    EXPECT_EQ(DefinitionQuerySql(p), QStringLiteral("SELECT \r\nTERMID AS TERMID,\r\nTERMDEFINITION AS TERMDEFINITION\r\n"
                                                    "FROM \r\nJX_TERM\r\nWHERE \r\nTERMID = :TERMID"));
}

TEST_F(TermData, CourseWithoutTermsIsReadOnceAndKept)
{
    // A course without terms gives an empty list, not null, and that empty list is kept like any
    // other.
    TTermList* first = GetTermList(smallcourse::kCourse);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Count(), 0);
    add(QStringLiteral("угол"));
    // The second request asks the database nothing: the new term stays unseen.
    EXPECT_EQ(GetTermList(smallcourse::kCourse), first);
    EXPECT_EQ(first->Count(), 0);
    // Drops the kept list, so the next request reads the table again and finds the added term. The
    // pointer in first is not to be used after this.
    FreeTermLists();
    EXPECT_EQ(GetTermList(smallcourse::kCourse)->Count(), 1);
}

TEST_F(TermData, JoinedRowsMakeOneTermPerName)
{
    add(QStringLiteral("угол"), {QStringLiteral("угла"), QStringLiteral("углы"), QStringLiteral("углом")});
    add(QStringLiteral("прямой угол"));
    add(QStringLiteral("луч"), {QStringLiteral("лучи")});
    add(QStringLiteral("луч"), {QStringLiteral("луча")}); // same name: read as one term
    const auto list = LoadTermList(dm.dbStat, smallcourse::kCourse);
    // The join yields six rows: three for the first term, one for the term without forms and one
    // for each of the two records with the same name. Three distinct names remain.
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items(0)->Name, QStringLiteral("прямой угол")); // longest first
    EXPECT_TRUE(list->Items(0)->Synonyms.isEmpty());
    const TTerm* angle = list->FindTerm(QStringLiteral("угол"));
    ASSERT_NE(angle, nullptr);
    QStringList forms = angle->Synonyms;
    // The query orders by term name only, so the order of the forms is not fixed and has to be
    // sorted before comparing.
    forms.sort();
    EXPECT_EQ(forms, (QStringList{QStringLiteral("угла"), QStringLiteral("углом"), QStringLiteral("углы")}));
    // One form came from each of the two records, so both were gathered under the single term.
    EXPECT_EQ(list->FindTerm(QStringLiteral("луч"))->SynonymCount(), 2);
    EXPECT_EQ(list->Database, &dm.dbStat);
    EXPECT_EQ(list->CourseID, smallcourse::kCourse);
}

TEST_F(TermData, TermAndFormSurviveInsertAndDelete)
{
    const QByteArray definition = "{\\rtf1\\ansi\\f0 \\u1086?\\u1090?\\u1088?\\u1077?\\u1079?\\u1086?\\u1082?\\par}";
    const int id = InsertTerm(dm.dbStat, QStringLiteral("вектор"), definition, smallcourse::kCourse);
    EXPECT_GT(id, 0);
    InsertSynonym(dm.dbStat, QStringLiteral("вектора"), id);
    auto list = LoadTermList(dm.dbStat, smallcourse::kCourse);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Items(0)->TermID, id);
    EXPECT_EQ(list->Items(0)->Synonyms, QStringList{QStringLiteral("вектора")});
    // Packed by the blob filter on the way in, unpacked on the way out.
    EXPECT_EQ(LoadTermDefinition(*list, id), definition);

    DeleteSynonym(dm.dbStat, QStringLiteral("вектора"), id);
    EXPECT_TRUE(LoadTermList(dm.dbStat, smallcourse::kCourse)->Items(0)->Synonyms.isEmpty());
    InsertSynonym(dm.dbStat, QStringLiteral("векторы"), id);
    // Terms are deleted by name and course, unlike forms, which are deleted by text and term id.
    DeleteTerm(dm.dbStat, QStringLiteral("вектор"), smallcourse::kCourse);
    EXPECT_EQ(LoadTermList(dm.dbStat, smallcourse::kCourse)->Count(), 0);
    // The database took the form away with its term.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM JX_TERMSYNONYM WHERE TERMID = ") + QString::number(id)),
              QStringLiteral("0"));
    try {
        // The list was loaded before the deletion and still holds the term, but the definition is
        // read from the database, so the missing row shows up as an exception.
        LoadTermDefinition(*list, id);
        ADD_FAILURE() << "a missing term gave a definition";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No term with TermId = ") + QString::number(id));
    }
}

TEST(TermMatching, FindTermIgnoresCaseAndNonBreakingBlanks)
{
    TTermList list;
    list.Add(term(1, QStringLiteral("угол"), {QStringLiteral("Углы")}));
    list.Add(term(2, QStringLiteral("прямой угол")));
    const struct
    {
        QString text;
        // An id of 0 stands for no match, which works because the terms here are numbered from 1.
        // The last case is only the beginning of a term and must not match.
        int id;
    } cases[] = {
        {QStringLiteral("Угол"), 1},
        {QStringLiteral("УГЛЫ"), 1},
        {QStringLiteral("прямой\u00A0угол"), 2},
        {QStringLiteral("Прямой угол"), 2},
        {QStringLiteral("угл"), 0},
    };
    for (const auto& c : cases) {
        const TTerm* t = list.FindTerm(c.text);
        EXPECT_EQ(t ? t->TermID : 0, c.id) << c.text.toStdString();
    }
    // The stored spelling comes back, not the one asked for, and an unknown form gives an empty
    // string.
    EXPECT_EQ(list.Items(0)->FindName(QStringLiteral("углы")), QStringLiteral("Углы"));
    EXPECT_EQ(list.Items(0)->FindName(QStringLiteral("угла")), QString());
    // Deleting a form ignores case just as finding one does.
    list.Items(0)->DeleteSynonym(QStringLiteral("УГЛЫ"));
    EXPECT_TRUE(list.Items(0)->Synonyms.isEmpty());
}

TEST(TermMatching, MatchAtNeedsADelimiterOrTheEnd)
{
    TTermList list;
    list.Add(term(1, QStringLiteral("угол")));
    const QString text = QStringLiteral("углы и угол");
    // The arguments are the start and the length of the stretch to look at; the result is the
    // matched length, or 0. The word at 0 shares only its first letters with the term.
    EXPECT_EQ(list.MatchAt(text, 0, text.size(), false, kDelimiters), 0);
    // The stretch ends right after the term, and that end counts as a delimiter.
    EXPECT_EQ(list.MatchAt(text, 7, 4, false, kDelimiters), 4);
    // The full stop closes the term but is not part of the match: 4 comes back, not 5.
    EXPECT_EQ(list.MatchAt(QStringLiteral("УГОЛ."), 0, 5, false, kDelimiters), 4);
    EXPECT_EQ(list.MatchAt(text, 7, 3, false, kDelimiters), 0); // shorter than the term
    // The first blank is at index 4 and the result is 5. Counting from one leaves 0 free to mean
    // that there is no delimiter, as in the next check.
    EXPECT_EQ(FirstDelimiter(text, 0, text.size(), kDelimiters), 5);
    EXPECT_EQ(FirstDelimiter(text, 7, 4, kDelimiters), 0);
    // With an empty set of delimiters not even a blank is one.
    EXPECT_FALSE(IsDelimiter(QLatin1Char(' '), QString()));
}

TEST(TermMatching, MarkFoundPassesOverMarkedTermsUntilCleared)
{
    TTermList list;
    list.Add(term(1, QStringLiteral("угол")));
    const QString text = QStringLiteral("угол");
    TTerm* found = nullptr;
    // With the fourth argument true a match also marks its term, and a marked term is passed over
    // by the next such call.
    EXPECT_EQ(list.MatchAt(text, 0, 4, true, kDelimiters, &found), 4);
    EXPECT_EQ(found, list.Items(0));
    EXPECT_TRUE(list.Items(0)->Marked);
    EXPECT_EQ(list.MatchAt(text, 0, 4, true, kDelimiters), 0);
    EXPECT_EQ(list.MatchAt(text, 0, 4, false, kDelimiters), 4); // without MarkFound marks do not count
    list.ClearMarks();
    EXPECT_EQ(list.MatchAt(text, 0, 4, true, kDelimiters), 4);
}

TEST(TermMatching, ListTellsOfChanges)
{
    TTermList list;
    int changes = 0;
    list.OnChange = [&](TTermList* l) {
        EXPECT_EQ(l, &list);
        ++changes;
    };
    list.Add(term(1, QStringLiteral("угол")));
    list.Items(0)->AddSynonym(QStringLiteral("углы"));
    list.Items(0)->DeleteSynonym(QStringLiteral("нет такой"));
    TTerm other;
    list.Remove(&other);
    list.Remove(list.Items(0));
    // Adding the term, adding a form and removing the term count. Deleting an unknown form and
    // removing a term that was never in the list change nothing and stay silent.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
