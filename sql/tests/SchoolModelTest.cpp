// The school-management fixture's object model: what one stand-in writes the
// next one reads, as the browser and its dialogs rely on.

#include "SqlNull.h"
#include "platform/fb/Fb.h"
#include "testsupport/SchoolFixture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QImage>

#include <optional>

using namespace fb;
using namespace testsupport::school;

namespace {

using sqltests::N;

// GoogleTest builds a new instance of this class for each test, so a test starts with its own
// school, connection and transaction. The helpers below send their statements through run, one
// committed transaction per call. What one call writes is therefore committed before the next call
// reads it, and that hand-over is what the tests check.
class SchoolModelTest : public ::testing::Test
{
protected:
    // tr is bound to the database that db owns, so db has to be set first. The declaration order
    // of the members guarantees this, not the order written here.
    SchoolModelTest() : db(school.connectBase()), tr(*db) {}

    // A call as the client makes it: in the client's transaction, committed.
    QList<Row> run(const QString& sql, const Params& params = {})
    {
        // The rows are collected into a list before the commit, so callers can read them after the
        // transaction has ended. A statement that throws leaves before guard.commit() is reached,
        // and its work is not committed.
        tr.start();
        TransactionGuard guard(tr);
        QList<Row> rows = tr.queryRows(sql, params);
        guard.commit();
        return rows;
    }
    QList<Row> children(qint64 parent, int level = kBrowserLevel)
    {
        // OBJ_ID as the last sort key settles ties between equal captions, so the exact id lists
        // the tests compare do not depend on the server's row order.
        return run(QStringLiteral("SELECT * FROM OBJECTS_LIST(?, ?, 3) ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID"),
                   Params::positional({parent, level}));
    }
    static QList<qint64> ids(const QList<Row>& rows, const char* column = "OBJ_ID")
    {
        // Row order and duplicates are kept, because the tests compare the result as an exact
        // sequence. Passing another column name gives, for example, the LINK_ID of each row, which
        // tells two places of one object apart.
        QList<qint64> result;
        for (const Row& r : rows)
            result << r[QString::fromLatin1(column)].toInt64();
        return result;
    }
    std::optional<Row> param(qint64 obj, qint64 paramId)
    {
        // Reads the object's whole parameter list and picks one entry. An empty result means the
        // parameter is not offered for the object at all. A parameter that is offered but has no
        // value still gives a row, with IS_EXISTS 0.
        for (const Row& r : run(QStringLiteral("SELECT * FROM OBJECT_PARAMS_LIST(3, ?, 1)"), Params::positional({obj})))
            if (r["PARAM_ID"].toInt64() == paramId)
                return r;
        return std::nullopt;
    }
    QList<Row> valGet(qint64 obj, qint64 paramId, int isDel = 0)
    {
        // With isDel 0 this gives the present value, or no row when there is none. With isDel 1 it
        // gives the value that was last deleted.
        return run(QStringLiteral("SELECT * FROM VAL_GET(?, ?, ?)"), Params::positional({obj, paramId, isDel}));
    }
    void valAdd(qint64 obj, qint64 paramId, const Value& val, int isDel = 0)
    {
        // VAL_ADD takes the parameter before the object, the reverse of this helper's own
        // arguments, so the binding order must not be "tidied up". A null val with isDel 1 clears
        // the value.
        run(QStringLiteral("SELECT * FROM VAL_ADD(?, ?, ?, 3, ?, 1)"), Params::positional({paramId, obj, val, isDel}));
    }
    QString caption(qint64 obj)
    {
        // Suits objects that exist. For a deleted object the procedure returns no row, and a test
        // of that case has to look at the row list itself, as the deletion test does.
        return run(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(?)"), Params::positional({obj})).value(0)[0].toString();
    }

    // Members are built in this order and destroyed in reverse: the transaction goes first, then
    // the connection, then the fixture that supplied it. Reordering them would break both the
    // constructor and the teardown.
    testsupport::SchoolFixture school;
    std::unique_ptr<Database> db;
    Transaction tr;
};

TEST_F(SchoolModelTest, SeedTreeAndAnObjectLinkedTwice)
{
    // A NULL parent asks for the roots. The level decides which roots appear, so the same
    // statement gives two objects for the browser level and only the auction for the criteria
    // level.
    const QString roots = QStringLiteral("SELECT * FROM OBJECTS_LIST(NULL, ?, 3) ORDER BY TYPE_ORDER, CAPTION");
    EXPECT_EQ(ids(run(roots, Params::positional({kBrowserLevel}))), (QList<qint64>{kRegionalBody, kSchool}));
    EXPECT_EQ(ids(run(roots, Params::positional({kCriteriaLevel}))), QList<qint64>{kAuction});
    const QList<Row> inClass = children(kClass5A);
    // Type order comes before caption: the three pupils stand together and the employee follows,
    // although "Морозов" would sort before "Смирнова" by caption alone.
    EXPECT_EQ(ids(inClass), (QList<qint64>{kPupil1, kPupil3, kPupil2, kWorker2}));
    // The employee hangs under both the class and the staff node. The object id is the same in
    // both places and only LINK_ID tells them apart, so each listing must report the link of its
    // own parent.
    EXPECT_EQ(inClass[3]["LINK_ID"].toInt64(), kWorker2ClassLink);
    EXPECT_EQ(ids(children(kStaff), "LINK_ID"), (QList<qint64>{linkOf(kWorker2), linkOf(kWorker1)})); // by caption
    // the identity document shows in a grid, not in the tree
    EXPECT_TRUE(children(kPupil1).isEmpty());
    EXPECT_EQ(inClass[0]["CAPTION"].toString(), QStringLiteral("Иванов Пётр"));
    const QList<Row> classes = children(kStage);
    EXPECT_EQ(ids(classes), (QList<qint64>{kClass5A, kClass5B}));
    // HAS_CHILD holds a count here, not a flag: 4 is the three pupils plus the linked employee
    // listed for this class above.
    EXPECT_EQ(classes[0]["HAS_CHILD"].toInt(), 4);
    EXPECT_EQ(classes[1]["HAS_CHILD"].toInt(), 0);
}

TEST_F(SchoolModelTest, AddedObjectIsListedUnderItsParentAndCarriesTheRulesTab)
{
    // The two placeholders are the parent and the type of the new object. Type 10 is a pupil and
    // type 79 a document, as the calls below use them.
    const QString add = QStringLiteral("SELECT * FROM OBJECT_ADD(?, ?, NULL, NULL, 3, 0, 1, NULL)");
    const Row pupil = run(add, Params::positional({kClass5B, 10})).value(0);
    const qint64 id = pupil["OBJ_ID"].toInt64();
    // New ids lie above 32 bits, so any reader that squeezes an id into an int would lose part of
    // it. The cast matters too: shifting a plain 32-bit int by 32 is undefined.
    EXPECT_GT(id, qint64(1) << 32);
    // A null TAB_ID goes with an object that shows in the tree. The document added below gets tab
    // 4 instead and stays out of its parent's children.
    EXPECT_TRUE(pupil["TAB_ID"].isNull());
    EXPECT_EQ(pupil["PARENT_ID"].toInt64(), kClass5B);
    EXPECT_EQ(pupil["PARENT_TYPE_ID"].toInt64(), 8);
    // No values have been written yet, so the caption falls back to that of the type.
    EXPECT_EQ(pupil["CAPTION"].toString(), QStringLiteral("Учащийся"));
    EXPECT_EQ(ids(children(kClass5B)), QList<qint64>{id});

    const Row doc = run(add, Params::positional({id, 79})).value(0);
    EXPECT_EQ(doc["TAB_ID"].toInt(), 4);
    EXPECT_TRUE(children(id).isEmpty());

    // no rule of the level allows a document under a class: refused before anything is written
    const qint64 before = school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS")).toInt64();
    // EXPECT_THROW would check only the exception's type. The explicit try lets the test read
    // exceptionName() and tell the model's own refusal from another database error; ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        run(add, Params::positional({kClass5B, 79}));
        ADD_FAILURE() << "no refusal";
    } catch (const Error& e) {
        EXPECT_EQ(e.exceptionName(), QStringLiteral("FX_REFUSED"));
    }
    // The count equals the one taken before the call, so the refused add left no half-made object
    // behind.
    EXPECT_EQ(school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS")).toInt64(), before);
}

TEST_F(SchoolModelTest, CopyMoveAndLinkAppearAndRefusalsGiveNoRow)
{
    // The placeholders are the target parent, the source object and its type. A refused copy, move
    // or link answers with an empty result, unlike OBJECT_ADD, which throws, so callers must check
    // for a row.
    const QString copy = QStringLiteral("SELECT * FROM OBJECT_COPY(?, ?, ?, NULL, NULL, 3, 0, 1)");
    const QList<Row> copied = run(copy, Params::positional({kClass5B, kPupil2, 10}));
    ASSERT_EQ(copied.size(), 1);
    const qint64 copyId = copied[0]["OBJ_ID"].toInt64();
    EXPECT_NE(copyId, kPupil2);
    // The copy has a new id but the same caption and birth date, which shows that values are
    // copied along with the object.
    EXPECT_EQ(caption(copyId), QStringLiteral("Смирнова Анна"));
    EXPECT_EQ(valGet(copyId, 89).value(0)[0].toString(), QStringLiteral("05.11.2013"));
    EXPECT_TRUE(run(copy, Params::positional({kSchool, kStaff, 84})).isEmpty()); // the staff node is never copied

    // The placeholders are the old parent, the new parent, the object and its type. The old parent
    // is needed because an object may have several links and only one of them is to move.
    const QString move = QStringLiteral("SELECT * FROM OBJECT_MOVE(?, ?, ?, ?, NULL, NULL, 3, 0, 1)");
    const QList<Row> moved = run(move, Params::positional({kClass5A, kClass5B, kPupil3, 10}));
    ASSERT_EQ(moved.size(), 1);
    // A move keeps the link's id and changes where it hangs; no new link replaces the old one.
    EXPECT_EQ(moved[0]["LINK_ID"].toInt64(), linkOf(kPupil3));
    EXPECT_TRUE(ids(children(kClass5B)).contains(kPupil3));
    EXPECT_FALSE(ids(children(kClass5A)).contains(kPupil3));
    EXPECT_TRUE(run(move, Params::positional({kClass5A, kClass5B, kWorker2, 14})).isEmpty()); // no cut rule
    EXPECT_TRUE(run(move, Params::positional({kClass5A, kClass5B, kPupil3, 10})).isEmpty()); // not under 5А now

    const QString link = QStringLiteral("SELECT * FROM OBJECT_ADD_LINK(?, ?, ?, NULL, NULL, 3, ?, 1)");
    // The last argument, 3, is the link's cost and is read back from LINKS below. The employee's
    // staff link is not passed, because linking adds a place and does not move the object.
    const QList<Row> linked = run(link, Params::positional({kClass5B, kWorker1, 14, 3}));
    ASSERT_EQ(linked.size(), 1);
    EXPECT_EQ(school.value(QStringLiteral("SELECT COST FROM LINKS WHERE LINK_ID = ?"),
                           Params::positional({linked[0]["LINK_ID"]})).toDouble(), 3.0);
    EXPECT_TRUE(ids(children(kClass5B)).contains(kWorker1));
    EXPECT_TRUE(run(link, Params::positional({kClass5B, kWorker1, 14, 0})).isEmpty()); // exists already
    EXPECT_TRUE(run(link, Params::positional({kSchool, kPupil1, 10, 0})).isEmpty());   // no rule
}

TEST_F(SchoolModelTest, DeletingEndsTheLinkAndAnObjectWithoutLinksGoes)
{
    // COUNT(*) makes the server run the procedure to its end and gives one row whatever the
    // procedure itself returns.
    const QString del = QStringLiteral("SELECT COUNT(*) FROM OBJECT_DEL(?, ?)");
    // The employee has two links, and the parent argument says which one ends. The object, its
    // caption and its place under the staff node stay.
    run(del, Params::positional({kClass5A, kWorker2}));
    EXPECT_FALSE(ids(children(kClass5A)).contains(kWorker2));
    EXPECT_TRUE(ids(children(kStaff)).contains(kWorker2));
    EXPECT_EQ(caption(kWorker2), QStringLiteral("Морозов Андрей"));

    // This pupil has a single link, under the class, so ending it removes the object too. Its
    // caption row and its entries in VALS must go with it.
    run(del, Params::positional({kClass5A, kPupil3}));
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM OBJECT_CAPTION_GET(?)"), Params::positional({kPupil3})).isEmpty());
    EXPECT_EQ(school.value(QStringLiteral("SELECT COUNT(*) FROM VALS WHERE OBJ_ID = ?"), Params::positional({kPupil3}))
                  .toInt(), 0);

    // The result names each deleted object, with contents before their container: the document
    // before its pupil, and the class last. Pupil 3 and employee 2 are missing from it because the
    // two deletions above already took them out of the class.
    const QList<Row> gone = run(QStringLiteral("SELECT * FROM OBJECT_GROUP_DEL(?)"), Params::positional({kClass5A}));
    EXPECT_EQ(ids(gone), (QList<qint64>{kIdentityDoc, kPupil1, kPupil2, kClass5A}));
}

// One value of each kind the Parts distinguish, written through VAL_ADD.
struct KindCase
{
    // The parameter the value is written to; each must be one that type 10 offers, or param()
    // finds no row.
    qint64 param;
    int kind;
    // What is written: text for most kinds, but an id for kinds 6, 7 and 13, where the value
    // refers to a list entry or another object.
    Value in;
    // The text expected from the parameter list, VAL_GET and the grid alike. It can differ from
    // the input: "2.50" reads back as "2.5", and a list id reads back as its caption.
    QString shown;
    std::optional<qint64> id; // I and LISTVAL_ID
};

TEST_F(SchoolModelTest, AValueOfEachKindReadsBackThroughEveryReader)
{
    const std::vector<KindCase> cases = {
        {kPersonalFileNo, 1, "42", "42", 42},
        {kAverageMark, 2, "2.50", "2.5", std::nullopt},
        {kEnrolledAt, 3, "06.09.2008 08:30:05", "06.09.2008 08:30:05", std::nullopt},
        {89, 4, "06.09.2008", "06.09.2008", std::nullopt},
        {kArrivalTime, 5, "08:30:00", "08:30:00", std::nullopt},
        {88, 6, kFemale, "Женский", kFemale},
        {kHealthGroup, 7, kHealthGroup1, "Первая группа здоровья", kHealthGroup1},
        {55, 8, "Петров", "Петров", std::nullopt},
        {kInsuranceNo, 9, "123-456-789 01", "123-456-789 01", std::nullopt},
        {kPersonalFile, 11, "дело.pdf", "дело.pdf", std::nullopt},
        {kPhoto, 12, "фото.jpg", "фото.jpg", std::nullopt},
        {kClassTeacher, 13, kWorker1, "Соколова Елена", kWorker1},
        {kRegionalCode, 17, "77", "77", 77},
    };
    // By default only parameters 55, 56 and 89 of this type are grid columns. Without this switch
    // the other cases would have no cell and the inGrid check at the end would fail.
    school.exec(QStringLiteral("UPDATE FX_TYPE_PARAM SET IN_GRID = 1 WHERE TYPE_ID = 10"));
    for (const KindCase& c : cases)
        valAdd(kPupil1, c.param, c.in);
    // Read once, after all the writes, so one grid result serves every case. It asks for the
    // five-argument form; other tests leave the trailing arguments to their defaults.
    const QList<Row> cells = run(QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(?, 10, 1, 0, 1)"),
                                 Params::positional({kClass5A}));
    for (const KindCase& c : cases) {
        // Adds the kind to any failure message in the loop, since the assertions are the same for
        // each case.
        SCOPED_TRACE(c.kind);
        const auto row = param(kPupil1, c.param);
        // Must be fatal, because the lines below dereference the optional.
        ASSERT_TRUE(row);
        EXPECT_EQ((*row)["PARAM_TYPE"].toInt(), c.kind);
        EXPECT_EQ((*row)["VAL"].toString(), c.shown);
        EXPECT_EQ((*row)["IS_EXISTS"].toInt(), 1);
        const Row got = valGet(kPupil1, c.param).value(0);
        EXPECT_EQ(got["V"].toString(), c.shown);
        if (c.id) {
            EXPECT_EQ(got["I"].toInt64(), *c.id);
            // For kinds 1 and 17 the id is just the number typed, such as 42 or 77, and not an
            // entry to look up, so LISTVAL_ID is not compared.
            if (c.kind != 1 && c.kind != 17) {
                EXPECT_EQ((*row)["LISTVAL_ID"].toInt64(), *c.id);
            }
        }
        // For these two kinds the value shown is a file name, yet the row must also carry a blob
        // id from the range above 32 bits.
        if (c.kind == 11 || c.kind == 12) {
            EXPECT_GT((*row)["BLOB_ID"].toInt64(), qint64(1) << 32);
        }
        // A missing cell would make the inner comparison never run and the case pass unnoticed;
        // the flag turns that into a failure.
        bool inGrid = false;
        for (const Row& cell : cells) {
            if (cell["OBJ_ID"].toInt64() == kPupil1 && cell["PARAM_ID"].toInt64() == c.param) {
                EXPECT_EQ(cell["VAL"].toString(), c.shown);
                inGrid = true;
            }
        }
        EXPECT_TRUE(inGrid);
    }
    // an address through ADR_ADD, its parts and its one-line text
    run(QStringLiteral("SELECT * FROM ADR_ADD(103, ?, 'Московская обл.', NULL, 'Одинцово г.', NULL, 'Ленина ул.', "
                       "'5', NULL, NULL, '17', '143000', 3, 0)"),
        Params::positional({kPupil1}));
    const auto adr = param(kPupil1, 103);
    ASSERT_TRUE(adr);
    EXPECT_EQ((*adr)["TOWN"].toString(), QStringLiteral("Одинцово г."));
    // The line starts with the postal index and joins the filled parts with commas. Parts passed
    // as NULL leave no empty place between them.
    EXPECT_EQ((*adr)["VAL"].toString(), QStringLiteral("143000, Московская обл., Одинцово г., Ленина ул., 5, 17"));
    // a text that does not convert is refused
    EXPECT_THROW(valAdd(kPupil1, kPersonalFileNo, "12abc"), Error);
    // The decimal separator is a point, so the comma form is refused, not cut to 2.
    EXPECT_THROW(valAdd(kPupil1, kAverageMark, "2,5"), Error);
}

TEST_F(SchoolModelTest, ClearedValueIsTheLastDeletedOneAndTheWriterIsKnown)
{
    valAdd(kPupil1, 57, "Андреевич");
    // Clearing is a write as well: a null value with the delete flag set. The steps below rely on
    // the value written just before it, which is what VAL_GET must return as the last deleted one.
    valAdd(kPupil1, 57, N, 1);
    EXPECT_EQ((*param(kPupil1, 57))["IS_EXISTS"].toInt(), 0);
    EXPECT_TRUE(valGet(kPupil1, 57).isEmpty());
    EXPECT_EQ(valGet(kPupil1, 57, 1).value(0)["V"].toString(), QStringLiteral("Андреевич"));
    // Parameter 57 was written by this test, so its writer is the user valAdd passes. Parameter
    // 56, untouched here, still names the seed's writer, which shows that the writer is kept per
    // parameter.
    EXPECT_EQ(run(QStringLiteral("SELECT FIO FROM OBJECT_PARAM_USER_GET(?, 57)"), Params::positional({kPupil1}))
                  .value(0)[0].toString(),
              QStringLiteral("Петров Сергей Иванович"));
    EXPECT_EQ(run(QStringLiteral("SELECT FIO FROM OBJECT_PARAM_USER_GET(?, 56)"), Params::positional({kPupil1}))
                  .value(0)[0].toString(),
              QStringLiteral("Иванова Мария Петровна"));
}

TEST_F(SchoolModelTest, CaptionFollowsTreeViewValues)
{
    const Row saved = run(QStringLiteral("SELECT * FROM VAL_ADD(55, ?, 'Петров', 3, 0, 1)"), Params::positional({kPupil1}))
                          .value(0);
    // Tells the caller that the written parameter is part of the caption, so the tree needs a new
    // text: "Иванов Пётр" becomes "Петров Пётр".
    EXPECT_EQ(saved["IS_TREEVIEW"].toInt(), 1);
    EXPECT_FALSE(saved.names().contains(QStringLiteral("VAL")));
    EXPECT_EQ(caption(kPupil1), QStringLiteral("Петров Пётр"));
    valAdd(kPupil1, 57, "Иванович");
    EXPECT_EQ(caption(kPupil1), QStringLiteral("Петров Пётр")); // the patronymic is no caption part
    EXPECT_EQ(run(QStringLiteral("SELECT REFRESH_FLAG FROM VAL_ADD(57, ?, 'И', 3, 0, 1)"), Params::positional({kPupil1}))
                  .value(0)[0].toString(),
              QString());
    EXPECT_EQ(caption(kStaff), QStringLiteral("Сотрудники")); // no caption values: the type's caption
    EXPECT_EQ(caption(kClass5A), QStringLiteral("5А"));
}

TEST_F(SchoolModelTest, GridCellsComeInObjectAndColumnOrder)
{
    const QList<Row> columns = run(QStringLiteral("SELECT * FROM OBJECT_GRID_PARAMS(3, 10, 1, 0)"));
    EXPECT_EQ(ids(columns, "PARAM_ID"), (QList<qint64>{55, 56, 89}));
    const QList<Row> cells = run(QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(?, 10, 1)"), Params::positional({kClass5A}));
    QList<qint64> objects;
    QList<qint64> params;
    for (const Row& c : cells) {
        objects << c["OBJ_ID"].toInt64();
        params << c["PARAM_ID"].toInt64();
    }
    // Three pupils times three columns gives nine cells, grouped by pupil. The statement has no
    // ORDER BY, so the procedure itself must deliver this order. It follows pupils 1, 2, 3, not
    // the tree's 1, 3, 2.
    EXPECT_EQ(objects, (QList<qint64>{kPupil1, kPupil1, kPupil1, kPupil2, kPupil2, kPupil2, kPupil3, kPupil3, kPupil3}));
    EXPECT_EQ(params, (QList<qint64>{55, 56, 89, 55, 56, 89, 55, 56, 89}));
    // Index 8 is the third column of the third pupil: 2 * 3 + 2, the birth date of pupil 3.
    EXPECT_EQ(cells[8]["VAL"].toString(), QStringLiteral("30.01.2014"));

    // a selection grid has one column, the object itself
    const QList<Row> select = run(QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(?, 14, 1, 1) ORDER BY SORT_ORDER, VAL"),
                                  Params::positional({kClass5A}));
    ASSERT_EQ(select.size(), 1);
    EXPECT_EQ(select[0]["PARAM_TYPE"].toInt(), -1);
    EXPECT_EQ(select[0]["VAL"].toString(), QStringLiteral("Морозов Андрей"));
    // the exports' three-argument form with a column filter
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(?, 79, 1) WHERE PARAM_ID = 559"),
                  Params::positional({kPupil1})).value(0)["VAL"].toString(),
              QStringLiteral("123456"));
}

TEST_F(SchoolModelTest, ParentChainEndsWithTheTopMostAncestor)
{
    // The arguments are the object, the link to climb from and an ancestor to stop at; null leaves
    // the last two open. Rows run from the nearest parent upwards.
    const QString chain = QStringLiteral("SELECT * FROM FILTER_OBJECT_PARENTS_GET(?, ?, ?, 1)");
    EXPECT_EQ(ids(run(chain, Params::positional({kIdentityDoc, N, N}))),
              (QList<qint64>{kPupil1, kClass5A, kStage, kSchool}));
    // The stopping ancestor is itself left out, so the chain ends with the stage.
    EXPECT_EQ(ids(run(chain, Params::positional({kIdentityDoc, N, kSchool}))), (QList<qint64>{kPupil1, kClass5A, kStage}));
    // through the second link of employee 2: the class, not the staff node
    EXPECT_EQ(ids(run(chain, Params::positional({kWorker2, kWorker2ClassLink, N}))),
              (QList<qint64>{kClass5A, kStage, kSchool}));
    // Takes a link id, not an object id. The 4 is the same tab that a newly added document reports
    // as TAB_ID.
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM OBJECT_TAB_GET(?)"), Params::positional({linkOf(kIdentityDoc)}))
                  .value(0)[3].toInt(),
              4);
}

TEST_F(SchoolModelTest, ListValuesRoundTripAndForeignOnesAreNotNative)
{
    const QString add = QStringLiteral("SELECT * FROM LISTVAL_ADD(?, 30, 'ru', NULL, ?, NULL, NULL, 0, 0, ?)");
    // A null id creates a value and returns its new id. The next call passes that id and so
    // changes the same value.
    const qint64 id = run(add, Params::positional({N, "Не указан", 0})).value(0)[0].toInt64();
    EXPECT_GT(id, qint64(1) << 32);
    run(add, Params::positional({id, "Не указано", 3}));
    const QList<Row> values = run(QStringLiteral("SELECT * FROM OBJECT_LISTVALS_LIST(30, 2)"));
    // Three entries, not four: the second LISTVAL_ADD renamed the value and gave it sort order 3
    // instead of adding another.
    EXPECT_EQ(ids(values, "LISTVAL_ID"), (QList<qint64>{kMale, kFemale, id})); // SORT_ORDER as given
    EXPECT_EQ(values[2]["VAL"].toString(), QStringLiteral("Не указано"));

    const QList<Row> edit = run(QStringLiteral("SELECT * FROM LISTVALS_EDIT(25, 'ru') ORDER BY SORT_ORDER"));
    EXPECT_EQ(edit.last()["LISTVAL_ID"].toInt64(), kForeignClassKind);
    // A foreign value is still listed for editing but marked as not editable, so the list does not
    // hide it.
    EXPECT_EQ(edit.last()["IS_EDIT"].toInt(), 0);
    // groups through PARENT_ID
    const QList<Row> kinds = run(QStringLiteral("SELECT * FROM OBJECT_LISTVALS_LIST(6, 2)"));
    EXPECT_TRUE(kinds[0]["PARENT_ID"].isNull());
    EXPECT_EQ(kinds[1]["PARENT_ID"].toInt64(), kinds[0]["LISTVAL_ID"].toInt64());

    // There are three outcomes: 1 for an id that belongs here, including one just created, 0 for a
    // foreign one, and no row for an id such as 5 that is unknown. A caller must not read the
    // missing row as 0.
    const QString native = QStringLiteral("SELECT IS_NATIVE FROM IS_NATIVE_ID(?)");
    EXPECT_EQ(run(native, Params::positional({kSchool})).value(0)[0].toInt(), 1);
    EXPECT_EQ(run(native, Params::positional({kSchool2})).value(0)[0].toInt(), 0);
    EXPECT_EQ(run(native, Params::positional({kForeignClassKind})).value(0)[0].toInt(), 0);
    EXPECT_EQ(run(native, Params::positional({id})).value(0)[0].toInt(), 1);
    EXPECT_TRUE(run(native, Params::positional({qint64(5)})).isEmpty());
}

TEST_F(SchoolModelTest, FiltersKeepOneCurrentPerUserAndLevel)
{
    // The placeholders are the filter id, the name and the flag that makes it the current one. A
    // null id adds a filter.
    const QString add = QStringLiteral("SELECT FILTER_ID FROM FILTER_ADD(?, 3, 10, 1, ?, ?, 1, NULL, NULL, 0)");
    const qint64 first = run(add, Params::positional({N, "Текущий", 1})).value(0)[0].toInt64();
    run(QStringLiteral("SELECT * FROM FILTERVAL_ADD(?, 55, 'Ив%', 7)"), Params::positional({first}));
    // A second current filter replaces the first for the same user and level, even though the
    // names are equal. The first one's condition goes too, which is checked further down.
    const qint64 second = run(add, Params::positional({N, "Текущий", 1})).value(0)[0].toInt64();
    const qint64 saved = run(add, Params::positional({N, "Мой фильтр", 0})).value(0)[0].toInt64();
    run(QStringLiteral("SELECT * FROM FILTERVAL_ADD(?, 103, NULL, 1, 'Московская обл.', NULL, NULL, NULL, NULL, NULL, "
                       "NULL, NULL, NULL, '143000')"),
        Params::positional({second}));

    const QList<Row> list = run(QStringLiteral("SELECT * FROM FILTERS_LIST(3, 1)"));
    EXPECT_EQ(ids(list, "FILTER_ID"), (QList<qint64>{second, saved}));
    // With neither id nor name the current filter is found. The next query adds a name and so
    // reaches a stored filter that is not current.
    EXPECT_EQ(run(QStringLiteral("SELECT FILTER_ID FROM FILTER_GET(NULL, 3, 1)")).value(0)[0].toInt64(), second);
    EXPECT_EQ(run(QStringLiteral("SELECT FILTER_ID FROM FILTER_GET(NULL, 3, 1, 'Мой фильтр')")).value(0)[0].toInt64(),
              saved);
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM FILTER_GET(NULL, 2, 1)")).isEmpty()); // another user
    const QList<Row> conditions = run(QStringLiteral("SELECT * FROM FILTERVALS_LIST(?)"), Params::positional({second}));
    ASSERT_EQ(conditions.size(), 1);
    EXPECT_EQ(conditions[0]["REGION"].toString(), QStringLiteral("Московская обл."));
    EXPECT_EQ(conditions[0]["POST_INDEX"].toString(), QStringLiteral("143000"));
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM FILTERVALS_LIST(?)"), Params::positional({first})).isEmpty());

    // Empties the filter but keeps it: it is still in the list at the end, after the other filter
    // has been deleted.
    run(QStringLiteral("EXECUTE PROCEDURE FILTERVAL_DEL(?, 3, 1)"), Params::positional({second}));
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM FILTERVALS_LIST(?, 'ru')"), Params::positional({second})).isEmpty());
    run(QStringLiteral("EXECUTE PROCEDURE FILTER_DEL(?, 3, 1)"), Params::positional({saved}));
    EXPECT_EQ(ids(run(QStringLiteral("SELECT * FROM FILTERS_LIST(3, 1)")), "FILTER_ID"), QList<qint64>{second});
}

TEST_F(SchoolModelTest, FieldSetsAndSearchesRoundTrip)
{
    const qint64 set = run(QStringLiteral("SELECT * FROM FILTERFIELDSSET_ADD(NULL, 3, 1, 10, 'Поля', 1)")).value(0)[0]
                           .toInt64();
    run(QStringLiteral("SELECT * FROM FILTERFIELD_ADD(?, 56)"), Params::positional({set}));
    run(QStringLiteral("SELECT * FROM FILTERFIELD_ADD(?, 55)"), Params::positional({set}));
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM FILTERFIELDSSET_GET(NULL, 3, 1, 10)")).value(0)[0].toInt64(), set);
    // The fields come back in the order they were added, 56 before 55, not by number, so the
    // user's column order survives.
    EXPECT_EQ(ids(run(QStringLiteral("SELECT * FROM FILTERFIELDS_LIST(?, 3, 1, 10) WHERE IS_CHECKED = 1"),
                      Params::positional({set})), "PARAM_ID"),
              (QList<qint64>{56, 55}));
    run(QStringLiteral("EXECUTE PROCEDURE FILTERFIELD_DEL(?, 3, 1, 10)"), Params::positional({set}));
    // Without the IS_CHECKED condition the list must be empty as well, so the deletion removes the
    // entries and does not merely uncheck them.
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM FILTERFIELDS_LIST(?, 3, 1, 10)"), Params::positional({set})).isEmpty());
    run(QStringLiteral("EXECUTE PROCEDURE FILTERFIELDSSET_DEL(?, 3, 1, 10)"), Params::positional({set}));
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM FILTERFIELDSSETS_LIST(3, 1, 10)")).isEmpty());

    const QString addSearch = QStringLiteral("SELECT SEARCH_ID FROM SEARCH_ADD(NULL, 3, 10, 1, 1, ?)");
    const qint64 older = run(addSearch, Params::positional({"Первый"})).value(0)[0].toInt64();
    // Adding this search makes it the active one and switches the older off, but both stay in the
    // list, unlike current filters.
    const qint64 search = run(addSearch, Params::positional({"Текущий поиск"})).value(0)[0].toInt64();
    run(QStringLiteral("SELECT * FROM SEARCHTYPES_ADD(?, 10, 0, 'and', 'list', NULL)"), Params::positional({search}));
    run(QStringLiteral("SELECT * FROM SEARCHTYPES_ADD(?, 79, 1, 'and', 'count', 10)"), Params::positional({search}));
    run(QStringLiteral("SELECT * FROM SEARCHPARAMS_ADD(?, 10, 55, 0, 'mask', 'Ив%', NULL, NULL, NULL)"),
        Params::positional({search}));
    run(QStringLiteral("SELECT * FROM SEARCHFIELDS_ADD(?, 10, 56, 1, NULL)"), Params::positional({search}));

    const QList<Row> list = run(QStringLiteral("SELECT * FROM SEARCH_LIST(3, 10, 1)"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["IS_ACTIVE"].toInt(), 0);
    EXPECT_EQ(list[1]["IS_ACTIVE"].toInt(), 1);
    const QList<Row> types = run(QStringLiteral("SELECT * FROM SEARCHTYPES_GET(?)"), Params::positional({search}));
    ASSERT_EQ(types.size(), 2);
    // The second entry, type 79, names the type that owns it: type 10, a pupil.
    EXPECT_EQ(types[1]["OWNER_TYPE_CAPTION"].toString(), QStringLiteral("Учащийся"));
    EXPECT_EQ(run(QStringLiteral("SELECT VAL_S FROM SEARCHPARAMS_GET(?)"), Params::positional({search})).value(0)[0]
                  .toString(),
              QStringLiteral("Ив%"));
    EXPECT_EQ(run(QStringLiteral("SELECT PARAM_ID FROM SEARCHFIELDS_GET(?)"), Params::positional({search})).value(0)[0]
                  .toInt64(),
              56);
    // The last argument is a type inside the search. Only the newer search was given type 79, so
    // it is the one found.
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM SEARCH_FIND(3, 10, 1, 79)")).value(0)[0].toInt64(), search);
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM SEARCH_DEL(?)"), Params::positional({older})).value(0)[0].toInt64(), older);
    // A repeated delete gives no row, while the first gave the deleted id.
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM SEARCH_DEL(?)"), Params::positional({older})).isEmpty());
}

TEST_F(SchoolModelTest, CannedEvaluatorsMatchTheirKeysWithNullAsAny)
{
    // The first row is keyed to the school; the second has no key and so matches any object. The
    // school therefore gets both findings and the stage only the second.
    school.addRow(QStringLiteral("FX_VERIFY"), {{"PROC", "VERIFY_PUPIL"}, {"KEY_OBJ_ID", kSchool}, {"NAME_TASK", "Учащиеся"},
                                                {"ERROR", "Нет даты рождения"}, {"OBJECT_ID", kPupil3}});
    school.addRow(QStringLiteral("FX_VERIFY"), {{"PROC", "VERIFY_PUPIL"}, {"NAME_TASK", "Учащиеся"},
                                                {"ERROR", "Без пола"}, {"OBJECT_ID", kPupil2}});
    // ORDER BY uses column positions, so adding or moving output columns of the procedure changes
    // the sorting. Here "Без пола" sorts before "Нет даты рождения".
    const QString verify = QStringLiteral("SELECT * FROM VERIFY_PUPIL(?) ORDER BY 3, 4");
    const QList<Row> found = run(verify, Params::positional({kSchool}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0]["ERROR"].toString(), QStringLiteral("Без пола"));
    EXPECT_EQ(run(verify, Params::positional({kStage})).size(), 1);
    // The rows belong to VERIFY_PUPIL by their PROC value, so another check finds nothing, not
    // even the row without a key.
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM VERIFY_CLASS(?)"), Params::positional({kSchool})).isEmpty());

    EXPECT_EQ(run(QStringLiteral("SELECT * FROM BUILD_KR_WEIGHT_GET(?, 0)"), Params::positional({kLot})).size(), 2);
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM BUILD_KR_WEIGHT_GET(?, 0)"), Params::positional({kAuction})).isEmpty());
    EXPECT_EQ(run(QStringLiteral("SELECT V, I FROM BUILD_REP_PARENT_VAL(6, ?, 89)"), Params::positional({kCriterion1}))
                  .value(0)[1].toInt(),
              17);
}

TEST_F(SchoolModelTest, SchedulesAndChecks)
{
    // Returns the new object's id first and its link's id second. The link is the timetable's only
    // child below, so the copy lands under it.
    const Row copy = run(QStringLiteral("SELECT * FROM SCHEDULE_COPY(?, ?, 'Расписание II полугодия')"),
                         Params::positional({kTimetable, kTimetable})).value(0);
    EXPECT_EQ(caption(copy[0].toInt64()), QStringLiteral("Расписание II полугодия"));
    EXPECT_EQ(ids(children(kTimetable), "LINK_ID"), QList<qint64>{copy[1].toInt64()});
    const Row week = run(QStringLiteral("SELECT * FROM SCHEDULE_COPY_ADD(?, ?, '02.09.2024 00:00:00', 'Неделя 1')"),
                         Params::positional({kTimetable, kTimetable})).value(0);
    EXPECT_EQ(school.value(QStringLiteral("SELECT TYPE_ID FROM OBJECTS WHERE OBJ_ID = ?"), Params::positional({week[0]}))
                  .toInt(),
              63);
    // The week keeps its first day as its "Начало недели".
    EXPECT_EQ(school.value(QStringLiteral("SELECT VAL FROM VALD WHERE PARAM_ID = 3114 AND OBJ_ID = ?"),
                           Params::positional({week[0]}))
                  .toDate(),
              QDate(2024, 9, 2));
    // An id that stands for no schedule gives an empty result and no exception.
    EXPECT_TRUE(run(QStringLiteral("SELECT * FROM SCHEDULE_COPY(5, ?, 'x')"), Params::positional({kTimetable})).isEmpty());

    const QString check = QStringLiteral("SELECT * FROM DO_CHECK(?, 89, ?, 1, ?)");
    // Only the last argument and the date vary between the three calls. The same date is refused
    // with 2 and accepted with 1, and the day after it is accepted with 2, so the rule is bound to
    // that one date and that argument.
    const Row refused = run(check, Params::positional({kPupil1, "01.01.1900", 2})).value(0);
    EXPECT_EQ(refused[0].toInt(), 0);
    EXPECT_EQ(refused[1].toString(), QStringLiteral("Дата рождения не может быть 01.01.1900"));
    EXPECT_EQ(run(check, Params::positional({kPupil1, "01.01.1900", 1})).value(0)[0].toInt(), 1);
    EXPECT_EQ(run(check, Params::positional({kPupil1, "02.01.1900", 2})).value(0)[0].toInt(), 1);
}

TEST_F(SchoolModelTest, ABarHoldsSeveralButtonsInTheirOrder)
{
    const QString add = QStringLiteral("INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, "
                                       "DO_FUNC) VALUES (1, 77, ?, ?, 1, 'TSR3_PUPIL_LEAVE')");
    // Inserted in reverse on purpose: the list query has no ORDER BY, so "Первый" can come first
    // only if the procedure sorts by SORT_ORDER.
    school.exec(add, Params::positional({2, "Второй"}));
    school.exec(add, Params::positional({1, "Первый"}));
    const QList<Row> bar =
        run(QStringLiteral("SELECT BUTTON_CAPTION FROM LEVEL_BARS_LIST(1, 'ru', 2) WHERE BAR_ID = 77"));
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0][0].toString(), QStringLiteral("Первый"));
    EXPECT_EQ(bar[1][0].toString(), QStringLiteral("Второй"));
    EXPECT_THROW(school.exec(add, Params::positional({1, "Ещё один первый"})), Error); // one button a place
}

TEST_F(SchoolModelTest, SeedDataTheHostReads)
{
    // Compares the complete row, so a changed column order fails as surely as a changed number.
    EXPECT_EQ(school.rows(QStringLiteral("SELECT * FROM VER")).value(0).values(),
              (QList<Value>{2, 5, 1, 120}));
    const QList<Row> icons = run(QStringLiteral("SELECT ICON_ID, ICON_16, ICON_32 FROM ICONS ORDER BY ICON_ID"));
    ASSERT_EQ(icons.size(), 3);
    for (const Row& icon : icons) {
        // Naming the format spares Qt from guessing it. Data that cannot be decoded gives a null
        // image of size 0 by 0, so the size check also proves that the bytes are a readable icon.
        const QImage small = QImage::fromData(icon[1].toBytes(), "ICO");
        EXPECT_EQ(small.size(), QSize(16, 16));
        // The large picture is optional. The third icon has only the small one, so readers must
        // cope with a null here.
        if (!icon[2].isNull()) {
            EXPECT_EQ(QImage::fromData(icon[2].toBytes(), "ICO").size(), QSize(32, 32));
        }
    }
    EXPECT_TRUE(icons[2][2].isNull());
    const QList<Row> bars = run(QStringLiteral("SELECT DISTINCT DO_FUNC FROM LEVEL_BARS_LIST(1, 'ru', 2)"));
    // DISTINCT counts functions, not buttons: several buttons sharing one DO_FUNC add only one.
    EXPECT_EQ(bars.size(), 42);
    const QList<Row> reports = run(QStringLiteral("SELECT * FROM REPORTS_LEVEL_LIST(2, 1)"));
    // Two separators may stand side by side, and the list returns both without merging them.
    EXPECT_EQ(reports[1]["TAG"].toString(), QStringLiteral("SEPARATOR"));
    EXPECT_EQ(reports[2]["TAG"].toString(), QStringLiteral("SEPARATOR"));
    EXPECT_TRUE(reports.last()["TEMPL_ID"].isNull());
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM REPORTS_LEVEL_LIST(2, 7)")).size(), 11);
    EXPECT_EQ(run(QStringLiteral("SELECT TEMPL_EXT FROM TEMPLATE_GET(1, 'ru')")).value(0)[0].toString(),
              QStringLiteral("dot"));
    const QList<Row> pupilTabs = run(QStringLiteral("SELECT * FROM OBJECT_TABS_LIST(10, 1, 2)"));
    ASSERT_EQ(pupilTabs.size(), 4);
    EXPECT_EQ(pupilTabs[3]["TAB_ID"].toInt(), kMovementTab); // the movement records' grid comes last
    EXPECT_EQ(pupilTabs[3]["TAB_CAPTION"].toString(), QStringLiteral("Движение"));
    EXPECT_EQ(run(QStringLiteral("SELECT * FROM OBJECT_TABS_LIST(2, 1, 2)")).size(), 1);
    EXPECT_EQ(run(QStringLiteral("SELECT OBJ_ID FROM OBJECT_ROOT_OBJECT(2)")).value(0)[0].toInt64(), kSchool);
}

} // namespace
