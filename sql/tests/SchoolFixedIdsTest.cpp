// The ids the client names by number: every stored parameter holds its kind
// and list on its type, and reads back what was written; the fixed list values
// carry their texts and tags.

#include "SqlNull.h"
#include "platform/fb/Fb.h"
#include "testsupport/SchoolFixture.h"

#include <gtest/gtest.h>

#include <optional>

using namespace fb;
using namespace testsupport::school;

namespace {

using sqltests::N;

// One stored parameter: on a new object of the type, the value written (list
// kinds: a value of the list, the first one when none is named; links: the
// object) and the text it reads back as.
struct Fixed
{
    // Type given to the new object. It is part of the key: parameter 89 appears under type 10 with
    // kind 4 and under kAuctionType with kind 1.
    qint64 type;
    // Passed to VAL_ADD or ADR_ADD when writing and looked up in OBJECT_PARAMS_LIST when reading
    // back.
    qint64 param;
    // Also steers the test: 18 is written through ADR_ADD instead of VAL_ADD, while 6 and 13 are
    // additionally checked for the id they refer to.
    int kind;
    // Empty means that LIST_ID must come back null. It must be set whenever the input is null and
    // the kind is not 18, because the test then dereferences it to find a value.
    std::optional<int> list;
    // For kind 6 this is the id of a list value, not its text. Null asks for the list's first
    // value; for kind 18 it is ignored, since the address is fixed in the test.
    Value in;
    // Must match exactly what both OBJECT_PARAMS_LIST and VAL_GET return. Rows with a null input
    // leave it empty, and the test fills it in.
    QString shown;
};

// The SQL texts in the birth date test write this type as a literal 6, so the two have to change
// together.
constexpr qint64 kAuctionType = 6;
constexpr qint64 kMovement = 76;
constexpr qint64 kDocument = 79;
constexpr qint64 kSeniority = 85;
// Serves as input and as expected text, so a date has to read back in the same day-first form in
// which it was written.
const QString kDate = QStringLiteral("15.03.2012");

// The table is built on the first call, when namespace constants such as kDate are ready, and both
// tests that use it share the one copy.
const std::vector<Fixed>& fixedParams()
{
    // Reading one row: {10, 88, 6, 30, kFemale, "Женский"} creates an object of type 10, writes
    // the id kFemale to parameter 88, and expects kind 6, list 30, the text "Женский" and kFemale
    // again as the id.
    static const std::vector<Fixed> rows = {
        // the school
        {2, 2, 8, {}, "Школа № 7", "Школа № 7"},
        {2, 5, 8, {}, "Полное наименование", "Полное наименование"},
        {2, 17, 1, {}, "7", "7"},
        {2, 10, 6, 6, kSecondarySchool, "Средняя общеобразовательная школа"},
        {2, 11, 6, 4, 1734, "Частное учреждение"},
        // the pupil
        {10, 55, 8, {}, "Орлова", "Орлова"},
        {10, 56, 8, {}, "Вера", "Вера"},
        {10, 57, 8, {}, "Ильинична", "Ильинична"},
        {10, 89, 4, {}, kDate, kDate},
        {10, 88, 6, 30, kFemale, "Женский"},
        {10, 91, 6, 146, 1515, "Российская Федерация"},
        {10, 103, 18, {}, N, {}},
        {10, 111, 18, {}, N, {}},
        {10, 78, 6, 123, 3144, "Из ОУ Ленинградской области"},
        {10, 160, 6, 4, 6, "Бюджетное учреждение регионального уровня"},
        {10, 117, 8, {}, "Школа № 3", "Школа № 3"},
        {10, 104, 6, 6, kSecondarySchool, "Средняя общеобразовательная школа"},
        {10, 108, 6, 136, 1217, "Постоянная"},
        {10, 1345, 6, 7, 1026, "Район СПб"},
        {10, 127, 6, 49, 329, "Русский"},
        {10, 80, 6, 24, 153, "Очная"},
        {10, 1343, 8, {}, "г. Луга", "г. Луга"},
        {10, 1409, 8, {}, "112-233-445 95", "112-233-445 95"},
        // the class
        {8, 49, 6, 25, kGeneralClass, "Общеобразовательный"},
        {8, 592, 6, 32, N, {}},
        // a movement record
        {kMovement, 432, 6, 122, 806, "Прибыл(а)"},
        {kMovement, 433, 4, {}, kDate, kDate},
        {kMovement, 434, 8, {}, "12-у", "12-у"},
        {kMovement, 435, 4, {}, kDate, kDate},
        {kMovement, 436, 6, 25, kGeneralClass, "Общеобразовательный"},
        {kMovement, 437, 8, {}, "5А", "5А"},
        {kMovement, 438, 13, {}, kClass5A, "5А"},
        {kMovement, 1350, 6, 32, N, {}},
        {kMovement, 105, 6, 127, 3143, "В ОУ Ленинградской области"},
        {kMovement, 106, 6, 3, N, {}},
        {kMovement, 107, 6, 6, kSecondarySchool, "Средняя общеобразовательная школа"},
        {kMovement, 188, 6, 4, 7, "Бюджетное учреждение федерального уровня"},
        {kMovement, 161, 8, {}, "Лицей № 2", "Лицей № 2"},
        {kMovement, 1346, 6, 7, 1026, "Район СПб"},
        // an identity document
        {kDocument, 441, 6, 143, kBirthCertificate, "Свидетельство о рождении"},
        {kDocument, 442, 8, {}, "IV-АК", "IV-АК"},
        {kDocument, 559, 8, {}, "654321", "654321"},
        {kDocument, 560, 4, {}, kDate, kDate},
        {kDocument, 561, 4, {}, kDate, kDate},
        {kDocument, 562, 8, {}, "Отдел ЗАГС", "Отдел ЗАГС"},
        // an employee: hiring, post and dismissal
        {14, 59, 8, {}, "Лебедев", "Лебедев"},
        {14, 60, 8, {}, "Олег", "Олег"},
        {14, 61, 8, {}, "Иванович", "Иванович"},
        {14, 241, 4, {}, kDate, kDate},
        {14, 239, 6, 30, kMale, "Мужской"},
        {14, 69, 13, {}, kClass5A, "5А"},
        {14, 71, 2, {}, "1.5", "1.5"},
        {14, 72, 6, 129, 934, "Основная"},
        {14, 73, 4, {}, kDate, kDate},
        {14, 454, 4, {}, kDate, kDate},
        {14, 455, 8, {}, "7-к", "7-к"},
        {14, 587, 6, 38, N, {}},
        {14, 255, 18, {}, N, {}},
        {14, 262, 18, {}, N, {}},
        {14, 588, 8, {}, "12", "12"},
        {14, 74, 4, {}, kDate, kDate},
        {14, 456, 4, {}, kDate, kDate},
        {14, 457, 8, {}, "9-к", "9-к"},
        {14, 459, 8, {}, "Гимназия № 5", "Гимназия № 5"},
        {14, 461, 6, 130, N, {}},
        {14, 458, 6, 128, N, {}},
        // a seniority period
        {kSeniority, 465, 6, 131, N, {}},
        {kSeniority, 466, 4, {}, kDate, kDate},
        {kSeniority, 467, 4, {}, kDate, kDate},
        // the auction and an offer
        {kAuctionType, 6, 1, {}, "9", "9"},
        {kAuctionType, 89, 1, {}, "59", "59"},
        {kOfferType, 59, 8, {}, "ООО «Парта»", "ООО «Парта»"},
    };
    return rows;
}

class SchoolFixedIdsTest : public ::testing::Test
{
protected:
    // The initialisers depend on the order in which the members are declared: school opens db, and
    // tr is bound to *db. Destruction runs the other way, so the transaction goes before its
    // connection.
    SchoolFixedIdsTest() : db(school.connectBase()), tr(*db) {}

    // Each call is a transaction of its own and commits, so later calls see what earlier ones
    // wrote. If the query throws, the commit is skipped and the exception passes through the
    // guard; the next call then starts the same transaction object again.
    QList<Row> run(const QString& sql, const Params& params = {})
    {
        tr.start();
        TransactionGuard guard(tr);
        QList<Row> rows = tr.queryRows(sql, params);
        guard.commit();
        return rows;
    }
    // Lists all parameters of the object as user 3 at level 1 and picks one by id. An empty result
    // means that the object's type does not offer the parameter.
    std::optional<Row> param(qint64 obj, qint64 paramId)
    {
        for (const Row& r : run(QStringLiteral("SELECT * FROM OBJECT_PARAMS_LIST(3, ?, 1)"),
                                Params::positional({obj})))
            if (r["PARAM_ID"].toInt64() == paramId)
                return r;
        return std::nullopt;
    }

    testsupport::SchoolFixture school;
    std::unique_ptr<Database> db;
    Transaction tr;
};

TEST_F(SchoolFixedIdsTest, EachStoredParameterHoldsItsKindAndListOnItsType)
{
    for (const Fixed& f : fixedParams()) {
        SCOPED_TRACE(
            QStringLiteral("type %1, parameter %2").arg(f.type).arg(f.param).toStdString());
        // A new object without a parent for every row, so values written for one row cannot affect
        // the next.
        const qint64 obj = school.addObject(std::nullopt, f.type);
        // Copies, because the table is shared and constant, while the address and first-value
        // cases below have to replace the expected text or the input.
        Value in = f.in;
        QString shown = f.shown;
        if (f.kind == 18) {
            run(QStringLiteral(
                    "SELECT * FROM ADR_ADD(?, ?, 'Ленинградская обл.', 'Лужский р-н', "
                    "'Луга г.', NULL, 'Кирова ул.', '3', NULL, NULL, '8', '188230', 3, 0)"),
                Params::positional({f.param, obj}));
            // The index comes first although it is passed last among the address parts, and the
            // null parts (SETTLEMENT, LITER, CORP) leave no empty gap between commas.
            shown = QStringLiteral(
                "188230, Ленинградская обл., Лужский р-н, Луга г., Кирова ул., 3, 8");
        } else {
            if (in.isNull()) { // the list's first value
                // Reads the id together with its text, so the expectation follows whatever value
                // the list happens to give first. This suits lists whose contents are not fixed by
                // number.
                const Row first =
                    run(QStringLiteral(
                            "SELECT FIRST 1 LISTVAL_ID, VAL FROM OBJECT_LISTVALS_LIST(?, 3)"),
                        Params::positional({*f.list}))
                        .value(0);
                ASSERT_FALSE(first[0].isNull()) << "list " << *f.list << " is empty";
                in = first[0];
                shown = first[1].toString();
            }
            // One procedure takes every other kind: text, number, date text, list value id or
            // object id all go through the same third argument.
            run(QStringLiteral("SELECT * FROM VAL_ADD(?, ?, ?, 3, 0, 1)"),
                Params::positional({f.param, obj, in}));
        }
        // Read in a new transaction after the write was committed, so this shows the stored state.
        const std::optional<Row> row = param(obj, f.param);
        ASSERT_TRUE(row) << "not a parameter of its type";
        EXPECT_EQ((*row)["PARAM_TYPE"].toInt(), f.kind);
        // Turning a null into an empty optional makes one comparison catch both errors: a list on
        // a parameter that should have none, and a missing or different list on one that should.
        EXPECT_EQ((*row)["LIST_ID"].isNull() ? std::optional<int>() : (*row)["LIST_ID"].toInt(),
                  f.list);
        EXPECT_EQ((*row)["VAL"].toString(), shown);
        // Reads the value a second way, by object and parameter alone. Both routes must give the
        // same text, including the composed address.
        const Row got = run(QStringLiteral("SELECT * FROM VAL_GET(?, ?, 0)"),
                            Params::positional({obj, f.param}))
                            .value(0);
        EXPECT_EQ(got["V"].toString(), shown);
        if (f.kind == 6 || f.kind == 13) {
            EXPECT_EQ((*row)["LISTVAL_ID"].toInt64(), in.toInt64());
            EXPECT_EQ(got["I"].toInt64(), in.toInt64());
        }
    }
}

// One parameter number has two meanings, decided by the type of the object, filter or search term
// it is used with. The test follows 89 through writing, reading, parent lookup, filters and
// searches, and expects the kind and caption to change with the type.
TEST_F(SchoolFixedIdsTest, BirthDateOfAPupilIsTheAuctionsNumber)
{
    // The parameter's own kind is the date; the auction holds an integer.
    EXPECT_EQ(run(QStringLiteral("SELECT PARAM_TYPE FROM PARAM_GET(89)")).value(0)[0].toInt(), 4);
    const qint64 pupil = school.addObject(kClass5B, 10);
    run(QStringLiteral("SELECT * FROM VAL_ADD(89, ?, '15.03.2012', 3, 0, 1)"),
        Params::positional({pupil}));
    // Looks into the table itself instead of a procedure's text, which shows that '15.03.2012' was
    // stored as the date 15 March 2012, in one row only.
    EXPECT_EQ(
        school
            .value(QStringLiteral("SELECT COUNT(*) FROM VALD WHERE PARAM_ID = 89 AND OBJ_ID = ? "
                                  "AND VAL = DATE '2012-03-15'"),
                   Params::positional({pupil}))
            .toInt(),
        1);
    EXPECT_EQ((*param(pupil, 89))["PARAM_CAPTION"].toString(), QStringLiteral("Дата рождения"));

    // The same call that succeeded for the pupil must fail here, since a date text is no integer.
    // The exception leaves run() before its commit.
    EXPECT_THROW(run(QStringLiteral("SELECT * FROM VAL_ADD(89, ?, '15.03.2012', 3, 0, 1)"),
                     Params::positional({kAuction})),
                 Error);
    EXPECT_EQ(run(QStringLiteral("SELECT V FROM VAL_GET(?, 89, 0)"), Params::positional({kAuction}))
                  .value(0)[0]
                  .toString(),
              QStringLiteral("17")); // the refused date changed nothing
    EXPECT_EQ((*param(kAuction, 89))["PARAM_CAPTION"].toString(), QStringLiteral("Номер конкурса"));
    // The lot's id goes in, together with type 6, and the auction's number 17 comes out, so the
    // value is found on the lot's parent and is still read as an integer.
    EXPECT_EQ(run(QStringLiteral("SELECT I FROM BUILD_REP_PARENT_VAL(6, ?, 89)"),
                  Params::positional({kLot}))
                  .value(0)[0]
                  .toInt(),
              17);

    // The kind also comes through a type's saved filters and searches.
    const qint64 filter =
        run(QStringLiteral(
                "SELECT FILTER_ID FROM FILTER_ADD(NULL, 3, 6, 7, 'Конкурсы', 0, 1, NULL, "
                "NULL, 0)"))
            .value(0)[0]
            .toInt64();
    // Four arguments only; the ten address inputs of FILTERVAL_ADD are left out.
    run(QStringLiteral("SELECT * FROM FILTERVAL_ADD(?, 89, '59', 1)"),
        Params::positional({filter}));
    const Row value = run(QStringLiteral("SELECT PARAM_TYPE, CAPTION FROM FILTERVALS_LIST(?)"),
                          Params::positional({filter}))
                          .value(0);
    // PARAM_GET gave 4 for this parameter without any context, so a 1 here can only come from the
    // filter's type.
    EXPECT_EQ(value[0].toInt(), 1);
    EXPECT_EQ(value[1].toString(), QStringLiteral("Номер конкурса"));
    const qint64 search =
        run(QStringLiteral("SELECT SEARCH_ID FROM SEARCH_ADD(NULL, 3, 6, 7, 1, 'Конкурсы')"))
            .value(0)[0]
            .toInt64();
    // The number 59 goes into VAL_I, the seventh input, and the text, float and date inputs stay
    // null.
    run(QStringLiteral(
            "SELECT * FROM SEARCHPARAMS_ADD(?, 6, 89, 0, 'equal', NULL, 59, NULL, NULL)"),
        Params::positional({search}));
    const Row term = run(QStringLiteral("SELECT PARAM_TYPE, CAPTION FROM SEARCHPARAMS_GET(?)"),
                         Params::positional({search}))
                         .value(0);
    EXPECT_EQ(term[0].toInt(), 1);
    EXPECT_EQ(term[1].toString(), QStringLiteral("Номер конкурса"));
    // A pupil's search term is the birth date.
    run(QStringLiteral("SELECT * FROM SEARCHPARAMS_ADD(?, 10, 89, 1, 'equal', NULL, NULL, NULL, "
                       "'2012-03-15')"),
        Params::positional({search}));
    // Index 1 is the second term, the one added with sort order 1. The search now holds parameter
    // 89 twice, as an integer for type 6 and as a date for type 10, so the kind must follow each
    // term's own type and not that of the search.
    EXPECT_EQ(run(QStringLiteral("SELECT PARAM_TYPE FROM SEARCHPARAMS_GET(?)"),
                  Params::positional({search}))
                  .value(1)[0]
                  .toInt(),
              4);
}

// The list values the client names by number, with their texts and tags.
struct FixedValue
{
    // Matched against LISTVAL_ID. The ids are fixed numbers, so a reloaded list must keep them.
    qint64 id;
    int list;
    // Holds Cyrillic, so it is decoded as UTF-8 when compared.
    const char* text;
    // A null pointer is an expectation too: the TAG column must then be null, not merely
    // unchecked.
    const char* tag;
};

TEST_F(SchoolFixedIdsTest, FixedListValuesReadBackWithTheirTextsAndTags)
{
    const std::vector<FixedValue> values = {
        {6, 4, "Бюджетное учреждение регионального уровня", nullptr},
        {7, 4, "Бюджетное учреждение федерального уровня", nullptr},
        {1734, 4, "Частное учреждение", nullptr},
        {1026, 7, "Район СПб", nullptr},
        {153, 24, "Очная", nullptr},
        {329, 49, "Русский", nullptr},
        {806, 122, "Прибыл(а)", "ACCEPTED"},
        {807, 122, "Переведён(а) в другой класс", "TRANSFERED"},
        {811, 122, "Выбыл(а)", nullptr},
        {812, 122, "Переведён(а) на следующий уровень образования", "TRANSFERED"},
        {813, 123, "Из ОУ Санкт-Петербурга", nullptr},
        {814, 123, "Из ОУ другого региона России", nullptr},
        {815, 123, "Из учреждения другого вида", nullptr},
        {816, 123, "Из учреждения за рубежом", nullptr},
        {3144, 123, "Из ОУ Ленинградской области", nullptr},
        {904, 127, "В ОУ Санкт-Петербурга", nullptr},
        {905, 127, "В ОУ другого региона России", nullptr},
        {906, 127, "В учреждение другого вида", nullptr},
        {907, 127, "В учреждение за рубежом", nullptr},
        {3143, 127, "В ОУ Ленинградской области", nullptr},
        {934, 129, "Основная", nullptr},
        {935, 129, "Дополнительная", nullptr},
        {1217, 136, "Постоянная", nullptr},
        {1515, 146, "Российская Федерация", nullptr},
        {kBirthCertificate, 143, "Свидетельство о рождении", nullptr},
    };
    for (const FixedValue& v : values) {
        SCOPED_TRACE(v.id);
        std::optional<Row> found;
        // Fetches the whole list for each value, because the list is selected by its own id and
        // the value has to be found among its rows.
        const QList<Row> list = run(QStringLiteral("SELECT * FROM OBJECT_LISTVALS_LIST(?, 3)"),
                                    Params::positional({v.list}));
        for (const Row& r : list)
            if (r["LISTVAL_ID"].toInt64() == v.id)
                found = r;
        // Must stop the test, since the lines below dereference the row.
        ASSERT_TRUE(found);
        EXPECT_EQ((*found)["VAL"].toString(), QString::fromUtf8(v.text));
        // Compares only whether a tag is present, so an unexpected tag fails as well as a missing
        // one. The text is compared below, where the pointer is known to be set.
        EXPECT_EQ((*found)["TAG"].isNull(), v.tag == nullptr);
        if (v.tag) {
            EXPECT_EQ((*found)["TAG"].toString(), QString::fromLatin1(v.tag));
        }
        EXPECT_GT(list.size(), 1); // one more value than the fixed ones
    }
    // Every list a stored parameter names has values.
    for (const Fixed& f : fixedParams())
        if (f.list) {
            // Also reaches lists that have no entry in the table above, such as 30 and 32. A list
            // used by several parameters is simply queried again.
            EXPECT_FALSE(run(QStringLiteral("SELECT * FROM OBJECT_LISTVALS_LIST(?, 3)"),
                             Params::positional({*f.list}))
                             .isEmpty())
                << "list " << *f.list;
        }
}

} // namespace
