// The object card reader on small XML texts: which cards are read, the
// values and their attributes, the further objects, base64 values byte for
// byte, and a second import merged into the rows read before.

#include "halvex/exchange/threads/XmlDocumentText.h"
#include "halvex/records/movement/ObjectCardReader.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Feeds short XML cards to ReadObjectCard and checks the rows it returns, then merges two such
// results into one list with MergeCardParams. In each call 10 is the object type that makes a text
// a card and 76 is the type of nested object to leave out. Well-formed XML that is no card gives
// an empty optional, while text that is no XML throws EXmlError. Rows are checked by position, so
// the order of the param elements matters.
QByteArray card(const QByteArray& body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body;
}

QVariant key(const TAssociativeArrayList& rows, int i, const char* name)
{
    return rows.GetItem(i)->GetValue(QString::fromLatin1(name));
}

TEST(ObjectCardReader, OnlyACardOfTheObjectType)
{
    // Each text breaks one condition only: type 14 instead of 10, no type_id, a root other than
    // datapacket, or a param with no object around it.
    const std::pair<const char*, const char*> cases[] = {
        {"an employee", "<datapacket><object type_id=\"14\"><param param_id=\"55\" val=\"И\"/></object></datapacket>"},
        {"no type", "<datapacket><object><param param_id=\"55\" val=\"И\"/></object></datapacket>"},
        {"no packet", "<packet><object type_id=\"10\"><param param_id=\"55\" val=\"И\"/></object></packet>"},
        {"no object", "<datapacket><param param_id=\"55\" val=\"И\"/></datapacket>"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE(ReadObjectCard(card(text), 10, 76).has_value()) << what;
    EXPECT_THROW(ReadObjectCard("это не XML <", 10, 76), EXmlError);
}

TEST(ObjectCardReader, ValuesAndFurtherObjects)
{
    // The length is given because the first byte is zero: without it QByteArray would stop there
    // and hold nothing. 0x80 and 0xff are not valid UTF-8 here, so a detour through text would
    // change the bytes.
    const QByteArray bytes(
        "\x00\x7f\x80\xc3\xa9\xff", 6);
    // Tag and attribute names come in mixed case on purpose, as the reader must match DataPacket
    // and Val like their lower-case forms.
    const std::optional<TObjectCard> c = ReadObjectCard(
        card("<DataPacket><Object Type_ID=\"10\">"
             "<Param PARAM_ID=\"55\" Val=\"Иванов\"/>"
             "<param param_id=\"88\" val=\"Мужской\" listval_id=\"42\"/>"
             "<param param_id=\"103\" reg=\"Ленинградская обл\" dst=\"\" town=\"Гатчина г\" setl=\"Пудость п\" "
             "street=\"Ленина ул\" house=\"5\" LITER=\"Б\" corp=\"1\" flat=\"7\" idx=\"188300\"/>"
             "<param val=\"без параметра\"/>"
             "<param param_id=\"3104\" val=\"фото.png\">" + bytes.toBase64() + "</param>"
             "<object type_id=\"76\"><param param_id=\"432\" val=\"x\"/></object>"
             "<object type_id=\"79\"><param param_id=\"441\" listval_id=\"abc\"/>"
             "<object type_id=\"5\"><param param_id=\"1\"/></object></object>"
             "<object type_id=\"81\"/>"
             "</Object><object type_id=\"10\"/></DataPacket>"),
        10, 76);
    ASSERT_TRUE(c.has_value());
    const TAssociativeArrayList& p = *c->Params;
    // Five param elements stand directly under the object, but the one without param_id gives no
    // row. The second object of type 10 adds nothing either.
    ASSERT_EQ(p.GetCount(), 4);
    EXPECT_EQ(key(p, 0, "PARAM_ID").toLongLong(), 55);
    EXPECT_EQ(key(p, 0, "VAL").toString(), QStringLiteral("Иванов"));
    // Absent: LISTVAL_ID 0, the other attributes Null.
    EXPECT_EQ(key(p, 0, "LISTVAL_ID").toLongLong(), 0);
    EXPECT_TRUE(VarIsNull(key(p, 0, "REGION")));
    // A param without content has no BLOBSTREAM key at all, unlike the absent attributes, which
    // are present as Null.
    EXPECT_FALSE(p.GetItem(0)->HasKey(QStringLiteral("BLOBSTREAM")));
    EXPECT_EQ(key(p, 1, "LISTVAL_ID").toLongLong(), 42);
    EXPECT_EQ(key(p, 2, "TOWN").toString(), QStringLiteral("Гатчина г"));
    EXPECT_EQ(key(p, 2, "SETTLEMENT").toString(), QStringLiteral("Пудость п"));
    EXPECT_EQ(key(p, 2, "POST_INDEX").toString(), QStringLiteral("188300"));
    // The house letter, as the object XML writes it.
    EXPECT_EQ(key(p, 2, "LITER").toString(), QStringLiteral("Б"));
    EXPECT_TRUE(VarIsNull(key(p, 0, "LITER")));
    EXPECT_EQ(key(p, 2, "DISTRICT").toString(), QString());
    // An attribute written as dst="" is an empty text and not Null, so the row can tell an emptied
    // part from one the card never mentioned.
    EXPECT_FALSE(VarIsNull(key(p, 2, "DISTRICT")));
    EXPECT_TRUE(VarIsNull(key(p, 2, "VAL")));
    EXPECT_EQ(key(p, 3, "BLOBSTREAM").toByteArray(), bytes);

    // The movement record and the empty object are left out; nothing
    // deeper is read.
    ASSERT_EQ(c->Objects.size(), 1);
    EXPECT_EQ(c->Objects[0].TypeId, 79);
    ASSERT_EQ(c->Objects[0].Params->GetCount(), 1);
    EXPECT_EQ(key(*c->Objects[0].Params, 0, "PARAM_ID").toLongLong(), 441);
    // The listval_id "abc" is no number and reads as 0, the same as an absent one.
    EXPECT_EQ(key(*c->Objects[0].Params, 0, "LISTVAL_ID").toLongLong(), 0);
}

TEST(ObjectCardReader, ASecondImportOverwritesKnownRowsAndAppendsTheRest)
{
    TAssociativeArrayList rows;
    for (const int id : {55, 56}) {
        TAssociativeArray* r = rows.Add();
        r->SetValue(QStringLiteral("PARAM_ID"), id);
        r->SetValue(QStringLiteral("PARAM_TYPE"), 8);
        r->SetValue(QStringLiteral("VAL"), QStringLiteral("было"));
    }
    QList<qint64> asked;
    // Records each id the merge asks about, so the test can tell which rows needed a type from
    // outside.
    const auto paramType = [&asked](qint64 id) {
        asked.append(id);
        return QVariant(id == 3104 ? 11 : 8);
    };
    const QByteArray first = card("<datapacket><object type_id=\"10\"><param param_id=\"55\" val=\"Иванов\"/>"
                                  "<param param_id=\"3104\" val=\"фото.png\">AAE=</param></object></datapacket>");
    const QByteArray second = card("<datapacket><object type_id=\"10\"><param param_id=\"55\" val=\"Петров\"/>"
                                   "<param param_id=\"1343\" val=\"Гатчина\"/></object></datapacket>");
    // The optional is a temporary that lives until the end of this statement, so the rows must own
    // their values by the time the call returns.
    MergeCardParams(rows, *ReadObjectCard(first, 10, 76)->Params, paramType);
    MergeCardParams(rows, *ReadObjectCard(second, 10, 76)->Params, paramType);
    ASSERT_EQ(rows.GetCount(), 4);
    EXPECT_EQ(key(rows, 0, "VAL").toString(), QStringLiteral("Петров"));
    EXPECT_EQ(key(rows, 0, "PARAM_TYPE").toInt(), 8);
    // Parameter 56 is in neither card, so its old value stays.
    EXPECT_EQ(key(rows, 1, "VAL").toString(), QStringLiteral("было"));
    EXPECT_EQ(key(rows, 2, "PARAM_ID").toLongLong(), 3104);
    EXPECT_EQ(key(rows, 2, "PARAM_TYPE").toInt(), 11);
    EXPECT_EQ(key(rows, 2, "BLOBSTREAM").toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(key(rows, 3, "PARAM_ID").toLongLong(), 1343);
    // Only appended rows ask for their type, once each and in card order. Row 55 was known both
    // times and kept its own 8.
    EXPECT_EQ(asked, (QList<qint64>{3104, 1343}));
}

} // namespace
