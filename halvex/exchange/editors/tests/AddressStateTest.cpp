// The address editor's parts apart from its window: the address line,
// stripping a classifier abbreviation from a stored name, the marks of a
// check, the emptying after a choice and the house search, over a fake
// classifier and over the school fixture's.

#include "EditorTestSupport.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/editors/AddressState.h"

#include <gtest/gtest.h>

#include <array>

using namespace velmor;

namespace {

TEST(AddressText, TheSetPartsInOrderWithTheirAbbreviations)
{
    editortest::EditorResources resources;
    auto part = [](const char* name, const char* abbreviation) {
        TAddressPart p;
        p.Name = QString::fromUtf8(name);
        p.Abbreviation = QString::fromUtf8(abbreviation);
        return p;
    };
    // With an empty abbreviation the name stands alone, with no blank after it.
    TAddressParts regionOnly;
    regionOnly.Region = part("Ленинградская", "");
    TAddressParts regionAndHouse;
    regionAndHouse.Region = part("Ленинградская", "обл");
    regionAndHouse.House = QStringLiteral("5");
    TAddressParts all;
    all.PostIndex = QStringLiteral("188300");
    all.Region = part("Ленинградская", "обл");
    all.District = part("Гатчинский", "р-н");
    all.Town = part("Гатчина", "г");
    all.Settlement = part("Пудость", "п");
    all.Street = part("Ленина", "ул");
    all.House = QStringLiteral("5");
    all.Corp = QStringLiteral("2");
    all.Liter = QStringLiteral("А");
    all.Flat = QStringLiteral("7");
    // No region and no index here: the street still gets its separator, so the expected line
    // begins with a comma. The street also has no abbreviation, as when it was typed and not
    // picked.
    TAddressParts typedStreet;
    typedStreet.Street = part("Ленина", "");
    typedStreet.Flat = QStringLiteral("3");

    // The table holds pointers to the parts above, so those locals have to stay alive until the
    // loop is done.
    const std::pair<const TAddressParts*, QString> cases[] = {
        {&regionOnly, QStringLiteral("Ленинградская")},
        {&regionAndHouse, QStringLiteral("Ленинградская обл, д. 5")},
        {&all,
         QStringLiteral(
             "188300, Ленинградская обл, Гатчинский р-н, Гатчина г, Пудость п, Ленина ул, д. 5, "
             "корп. 2, литер А, кв. 7")},
        {&typedStreet, QStringLiteral(", Ленина, кв. 3")},
    };
    for (const auto& [parts, text] : cases)
        EXPECT_EQ(AddressText(*parts), text);
}

TEST(StripAbbreviation, OnlyAnAbbreviationOfTheLevelGoes)
{
    // Each abbreviation belongs to one level. Level 4 has none in this list, and "обл" counts at
    // level 1 only, which is why "Ленинградская обл" asked for at level 2 comes back whole.
    const QList<TAddressAbbreviation> list = {{QStringLiteral("обл"), 1},
                                              {QStringLiteral("р-н"), 2},
                                              {QStringLiteral("г"), 3},
                                              {QStringLiteral("ул"), 5}};
    struct Case
    {
        QString name;
        int level;
        bool withList;
        QString expected;
    };
    // Only the last word can go, compared without regard to case and after the outer blanks are
    // trimmed: "  Ленинградская ОБЛ  " gives "Ленинградская". A name that is nothing but the
    // abbreviation, "обл", stays, since stripping it would leave no name.
    const Case cases[] = {
        {"Ленинградская обл", 1, true, "Ленинградская"},
        {"  Ленинградская ОБЛ  ", 1, true, "Ленинградская"},
        {"Ленинградская обл", 2, true, "Ленинградская обл"},
        {"Нижний Новгород г", 3, true, "Нижний Новгород"},
        {"Нижний Новгород", 3, true, "Нижний Новгород"},
        {"обл", 1, true, "обл"},
        {"Ленинградская обл", 1, false, "Ленинградская обл"},
    };
    // A null list means that no abbreviations are known, and the name is then returned unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(StripAbbreviation(c.name, c.level, c.withList ? &list : nullptr), c.expected)
            << c.name.toStdString() << " " << c.level;
}

TEST(AddressNameMarks, TheRegionAlwaysTheRestUnlessAFilter)
{
    // A true mark means that the part is wanting. District and street are not filled in any row,
    // so their marks are down only where a filter has its region. Valid does not need every mark
    // down: region and house are enough, even with district, town, settlement and street marked.
    struct Case
    {
        const char* what;
        const char* region;
        const char* town;
        const char* settlement;
        const char* house;
        bool filter;
        // region, district, town, settlement, street, house, valid
        std::array<bool, 7> marks;
    };
    // Town and settlement stand in for each other: either one takes the mark off both. A filter
    // drops its demands only once the region is there; without it the empty parts are marked as
    // usual, and a house of "5" merely clears its own mark.
    const Case cases[] = {
        {"empty", "", "", "", "", false, {true, true, true, true, true, true, false}},
        {"region and house",
         "Ленинградская",
         "",
         "",
         "5",
         false,
         {false, true, true, true, true, false, true}},
        {"region, no house",
         "Ленинградская",
         "",
         "",
         "",
         false,
         {false, true, true, true, true, true, false}},
        {"a town will do",
         "Ленинградская",
         "Гатчина",
         "",
         "5",
         false,
         {false, true, false, false, true, false, true}},
        {"a settlement will do",
         "Ленинградская",
         "",
         "Пудость",
         "5",
         false,
         {false, true, false, false, true, false, true}},
        {"house without region",
         "",
         "Гатчина",
         "",
         "5",
         false,
         {true, true, false, false, true, false, false}},
        {"filter, region",
         "Ленинградская",
         "",
         "",
         "",
         true,
         {false, false, false, false, false, false, true}},
        {"filter, no region", "", "", "", "5", true, {true, true, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAddressParts p;
        p.Region.Name = QString::fromUtf8(c.region);
        p.Town.Name = QString::fromUtf8(c.town);
        p.Settlement.Name = QString::fromUtf8(c.settlement);
        p.House = QString::fromUtf8(c.house);
        const TAddressMarks m = AddressNameMarks(p, c.filter);
        // Packing the marks into one array compares a row at once. The order here must be that of
        // the expected marks in the table, as the positions carry no names.
        EXPECT_EQ((std::array<bool, 7>{m.RegionName, m.DistrictName, m.TownName, m.SettlementName,
                                       m.StreetName, m.House, m.Valid}),
                  c.marks);
    }
}

// A classifier that answers from its fields and writes down the questions.
struct FakeClassifier : IAddressClassifier
{
    bool connected = true;
    // These answers do not depend on the codes asked about, so a test sets them to fit its row
    // before it runs a check.
    bool districtExists = true;
    bool streetExists = false;
    std::optional<QString> byName, byNumber;
    // The notes are in the order of the calls. The house search test compares them word for word,
    // so the wording of the house and number notes is part of that test; the other tests only look
    // at whether the list is empty.
    QStringList asked;

    bool IsConnected() const override { return connected; }
    QList<TAddressAbbreviation> Abbreviations() override { return {{QStringLiteral("обл"), 1}}; }
    // The question is noted but the answer is that nothing was found, so with this classifier a
    // typed name does not gain a link.
    std::optional<TAddressEntry> LookupLevel(int level, const QString& name) override
    {
        asked.append(QStringLiteral("level %1 %2").arg(level).arg(name));
        return std::nullopt;
    }
    // Leaves no note, unlike the lookup by level, so an empty list says nothing about street
    // lookups. The same goes for Abbreviations and IsConnected.
    std::optional<TAddressEntry> LookupStreet(qint64, qint64, const QString&) override { return std::nullopt; }
    bool DistrictExists(qint64 region, qint64 district) override
    {
        asked.append(QStringLiteral("district %1 %2").arg(region).arg(district));
        return districtExists;
    }
    bool StreetExists(qint64 region, qint64 locality, qint64 street) override
    {
        asked.append(QStringLiteral("street %1 %2 %3").arg(region).arg(locality).arg(street));
        return streetExists;
    }
    // Notes the locality but not the region or the street, so a wrong code for either of those
    // would not show in the list.
    std::optional<QString> HouseIndexByName(qint64, qint64 locality, qint64, const QString& house) override
    {
        asked.append(QStringLiteral("house %1 %2").arg(locality).arg(house));
        return byName;
    }
    std::optional<QString> HouseIndexByNumber(qint64, qint64, qint64, int number, int parity) override
    {
        asked.append(QStringLiteral("number %1 %2").arg(number).arg(parity));
        return byNumber;
    }
};

// A code of 0 stands for a part that is not linked, yet the kind and abbreviation are filled in
// all the same. A row with zero codes therefore shows that the kind marks follow the code and not
// the kind's name.
TAddressPart linked(const char* name, qint64 code)
{
    TAddressPart p;
    p.Name = QString::fromUtf8(name);
    p.KindName = QStringLiteral("kind");
    p.Abbreviation = QStringLiteral("abbr");
    p.Code = code;
    return p;
}

// Builds the input of a form in which nothing was retyped: names equal to those in the parts, so a
// check keeps their links. Corps, liter and flat are not carried over.
TAddressFields fieldsOf(const TAddressParts& p)
{
    TAddressFields f;
    // Levels count from 1 and Names from 0, so the town, level 3, is Names[2].
    for (int level = 1; level <= 5; ++level)
        f.Names.at(size_t(level - 1)) = p.Part(level).Name;
    f.PostIndex = p.PostIndex;
    f.House = p.House;
    return f;
}

TEST(AddressCheck, KindMarksOfAFullCheck)
{
    struct Case
    {
        const char* what;
        qint64 region, district, town, settlement, street;
        bool districtExists, streetExists;
        // region, district, town, settlement, street
        std::array<bool, 5> marks;
    };
    // The codes nest by range. Settlement 1001999 lies 999 above town 1001000 and belongs to it;
    // 1002000 lies 1000 above and is marked. Without a town the settlement is measured from the
    // district: 1000005 is 5 above 1000000 and passes, 1001001 is 1001 above and is marked. A
    // street the classifier knows settles the levels between it and the region, so even district 0
    // is then unmarked.
    const Case cases[] = {
        {"all typed", 0, 0, 0, 0, 0, true, false, {true, true, true, true, true}},
        {"town of the district, settlement of the town", 47, 1000000, 1001000, 1001999, 0, true, false,
         {false, false, false, false, true}},
        {"district unknown to the classifier", 47, 1000000, 1001000, 0, 0, false, false,
         {false, true, false, true, true}},
        {"town outside the district", 47, 1000000, 2001000, 0, 0, true, false, {false, false, true, true, true}},
        {"settlement a thousand above the town", 47, 1000000, 1001000, 1002000, 0, true, false,
         {false, false, false, true, true}},
        {"settlement of the district without a town", 47, 1000000, 0, 1000005, 0, true, false,
         {false, false, true, false, true}},
        {"settlement too far from the district", 47, 1000000, 0, 1001001, 0, true, false,
         {false, false, true, true, true}},
        {"a known street clears all but the region", 0, 0, 2001000, 0, 3, false, true,
         {true, false, false, false, false}},
        {"an unknown street", 47, 1000000, 1001000, 0, 3, true, false, {false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClassifier fake;
        fake.districtExists = c.districtExists;
        fake.streetExists = c.streetExists;
        TAddressState state(&fake);
        state.Parts.Region = linked("Регион", c.region);
        state.Parts.District = linked("Район", c.district);
        state.Parts.Town = linked("Город", c.town);
        state.Parts.Settlement = linked("Пункт", c.settlement);
        state.Parts.Street = linked("Улица", c.street);
        state.Parts.House = QStringLiteral("5");
        // The check succeeds in every row because all names and the house are filled. Kind marks
        // do not make an address invalid, so the result alone would not tell the rows apart.
        EXPECT_TRUE(state.CheckAddress(fieldsOf(state.Parts), false));
        const TAddressKindMarks& k = state.KindMarks;
        EXPECT_EQ((std::array<bool, 5>{k.Region, k.District, k.Town, k.Settlement, k.Street}), c.marks);
    }
}

TEST(AddressCheck, LightFilterAndTypedChecks)
{
    FakeClassifier fake;
    TAddressState state(&fake);
    state.Parts.Region = linked("Ленинградская", 47);
    state.Parts.Town = linked("Гатчина", 1001000);
    TAddressFields typed = fieldsOf(state.Parts);

    // A light check asks nothing and leaves the kinds as they were.
    state.KindMarks.Town = true;
    // The check fails for want of a house. The town is linked and would be unmarked by a full
    // check; its mark set beforehand survives, while the mark of the house is still worked out.
    EXPECT_FALSE(state.CheckAddress(typed, true));
    EXPECT_TRUE(fake.asked.isEmpty());
    EXPECT_TRUE(state.KindMarks.Town);
    EXPECT_TRUE(state.Marks.House);

    // Typing over a picked town drops its link; the region keeps its own.
    typed.Names[2] = QStringLiteral("Гатчино");
    typed.House = QStringLiteral("5");
    // The name typed now differs from the one in Parts, so the town's code and kind are dropped
    // and the new text is kept. Its code is then 0, hence the kind mark. The region's name is
    // unchanged, and so is its code 47.
    EXPECT_TRUE(state.CheckAddress(typed, false));
    EXPECT_EQ(state.Parts.Town.Code, 0);
    EXPECT_TRUE(state.Parts.Town.KindName.isEmpty());
    EXPECT_EQ(state.Parts.Town.Name, QStringLiteral("Гатчино"));
    EXPECT_EQ(state.Parts.Region.Code, 47);
    EXPECT_TRUE(state.KindMarks.Town);
    EXPECT_FALSE(state.KindMarks.Region);

    // For a filter condition the region alone will do and no kind is marked.
    FakeClassifier filterFake;
    TAddressState filter(&filterFake);
    // Set before the check, as it changes which marks are raised: no house is given here and the
    // address is still valid.
    filter.FilterMode = true;
    TAddressFields region;
    region.Names[0] = QStringLiteral("Ленинградская");
    EXPECT_TRUE(filter.CheckAddress(region, false));
    EXPECT_TRUE(filterFake.asked.isEmpty());
    EXPECT_FALSE(filter.KindMarks.Region || filter.KindMarks.District || filter.KindMarks.Street);
    EXPECT_FALSE(filter.Marks.House || filter.Marks.DistrictName || filter.Marks.StreetName);

    // Without the classifier nothing is asked and no kind is marked.
    FakeClassifier offline;
    offline.connected = false;
    // This state starts with empty parts, so the typed region has code 0. With a connected
    // classifier that alone would mark its kind.
    TAddressState plain(&offline);
    EXPECT_TRUE(plain.ClassifierMissing());
    typed.Names[0] = QStringLiteral("Ленинградская обл");
    EXPECT_TRUE(plain.CheckAddress(typed, false));
    EXPECT_TRUE(offline.asked.isEmpty());
    EXPECT_FALSE(plain.KindMarks.Region);
}

TEST(AddressChoice, AChoiceEmptiesTheLowerPartsAndTheIndex)
{
    FakeClassifier fake;
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        TAddressState state(&fake);
        // Each part gets its own level as its code, so afterwards a code equal to its level shows
        // a part left alone, and 0 one that was emptied.
        for (int l = 1; l <= 5; ++l)
            state.Parts.Part(l) = linked("Старое", l);
        state.Parts.PostIndex = QStringLiteral("111111");
        state.Parts.House = QStringLiteral("5");
        TAddressEntry entry;
        entry.Name = QStringLiteral("Новое");
        entry.KindName = QStringLiteral("Вид");
        entry.Abbreviation = QStringLiteral("в");
        entry.Code = 77;
        entry.PostIndex = QStringLiteral("222222");
        // Choosing at level 3, for instance, must leave codes 1 and 2, put 77 at 3 and empty 4 and
        // 5, since the old street need not lie in the new town.
        state.Choose(level, entry);
        EXPECT_EQ(state.Parts.Part(level).Code, 77);
        EXPECT_EQ(state.StoredName(level), QStringLiteral("Новое в"));
        for (int l = 1; l < level; ++l)
            EXPECT_EQ(state.Parts.Part(l).Code, l);
        for (int l = level + 1; l <= 5; ++l) {
            EXPECT_EQ(state.Parts.Part(l).Code, 0);
            EXPECT_TRUE(state.Parts.Part(l).Name.isEmpty());
        }
        // Only a street brings its index.
        EXPECT_EQ(state.Parts.PostIndex, level == 5 ? QStringLiteral("222222") : QString());
        // The house is not a level and outlives the choice at each of them.
        EXPECT_EQ(state.Parts.House, QStringLiteral("5"));
    }
}

TEST(AddressHouse, TheSearchByNameThenByNumber)
{
    struct Case
    {
        const char* house;
        bool filter;
        std::optional<QString> byName;
        QStringList asked;
        std::optional<QString> index;
    };
    const QString byNumber = QStringLiteral("188311");
    // A hit by name ends the search, so "12а" puts one question only. Otherwise a house that reads
    // as a number is asked for again by number and parity: 13 gives parity 1. For -3 the low 15
    // bits are 32765 and the remainder by 2 is -1; 40000 less 32768 is 7232, with parity 0. "12/1"
    // is no number and gets no second question. A filter or an empty house asks nothing.
    const Case cases[] = {
        {"12а", false, QStringLiteral("188310"), {"house 1001000 12а"}, QStringLiteral("188310")},
        {"13", false, std::nullopt, {"house 1001000 13", "number 13 1"}, byNumber},
        // The sign stays with the parity; only 15 bits of the number count.
        {"-3", false, std::nullopt, {"house 1001000 -3", "number 32765 -1"}, byNumber},
        {"40000", false, std::nullopt, {"house 1001000 40000", "number 7232 0"}, byNumber},
        {"12/1", false, std::nullopt, {"house 1001000 12/1"}, std::nullopt},
        {"13", true, std::nullopt, {}, std::nullopt},
        {"", false, std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.house);
        FakeClassifier fake;
        fake.byName = c.byName;
        // The answer by number is ready in every row, so an empty result means that the question
        // was not put, not that it failed.
        fake.byNumber = byNumber;
        TAddressState state(&fake);
        state.FilterMode = c.filter;
        state.Parts.Region = linked("Ленинградская", 47);
        // With no settlement chosen the town is the locality, which is why the notes read 1001000.
        state.Parts.Town = linked("Гатчина", 1001000);
        state.Parts.Street = linked("Ленина", 1);
        state.Parts.PostIndex = QStringLiteral("188300");
        state.Parts.House = QString::fromUtf8(c.house);
        EXPECT_EQ(state.HouseIndex(), c.index);
        EXPECT_EQ(fake.asked, c.asked);
        // An index that was found replaces the one in the parts; a search without a result leaves
        // 188300 in place.
        EXPECT_EQ(state.Parts.PostIndex, c.index.value_or(QStringLiteral("188300")));
    }
    // No search without a chosen street.
    FakeClassifier fake;
    TAddressState state(&fake);
    state.Parts.Region = linked("Ленинградская", 47);
    state.Parts.House = QStringLiteral("13");
    EXPECT_EQ(state.HouseIndex(), std::nullopt);
    EXPECT_TRUE(fake.asked.isEmpty());
}

struct AddressStateOnFixture : ::testing::Test
{
    // The order of the members matters: the classifier takes its database from the host, and the
    // state holds the classifier's address. They are built in this order and destroyed in reverse,
    // so neither outlives what it uses.
    browsertest::HostOnFixture f;
    TAddressClassifierOnDatabase classifier{f.host->Connector().dbBin};
    TAddressState state{&classifier};

    // Runs before each test body, so the abbreviations are at hand when a test calls Load.
    AddressStateOnFixture() { state.ReadAbbreviations(); }
};

TEST_F(AddressStateOnFixture, AStoredAddressIsLookedUpPartByPart)
{
    TAddressParts stored;
    stored.Region.Name = QStringLiteral("Ленинградская обл");
    stored.District.Name = QStringLiteral("Гатчинский");
    stored.Town.Name = QStringLiteral("Гатчина г");
    stored.Settlement.Name = QStringLiteral("Нет такого п");
    stored.Street.Name = QStringLiteral("25 Октября пр-кт");
    stored.House = QStringLiteral("5");
    state.Load(stored);

    // A reference, not a copy: it shows what later checks do to the state.
    const TAddressParts& p = state.Parts;
    EXPECT_EQ(p.Region.Name, QStringLiteral("Ленинградская"));
    EXPECT_EQ(p.Region.KindName, QStringLiteral("Область"));
    EXPECT_EQ(p.Region.Code, 47);
    EXPECT_EQ(state.StoredName(1), QStringLiteral("Ленинградская обл"));
    // Found without an abbreviation, written back with the classifier's.
    EXPECT_EQ(p.District.Code, 1000000);
    EXPECT_EQ(state.StoredName(2), QStringLiteral("Гатчинский р-н"));
    EXPECT_EQ(p.Town.Code, 1001000);
    // Not found: kept as stored.
    EXPECT_EQ(p.Settlement.Code, 0);
    EXPECT_EQ(p.Settlement.Name, QStringLiteral("Нет такого п"));
    // The street is found although the settlement above it was not; the town serves as its
    // locality.
    EXPECT_EQ(p.Street.Code, 3);
    EXPECT_EQ(p.Street.KindName, QStringLiteral("Проспект"));
    EXPECT_EQ(state.StoredName(5), QStringLiteral("25 Октября пр-кт"));

    // Street 3 is known, and a known street clears the district's kind mark by itself, so this
    // check does not yet test the district's code.
    EXPECT_TRUE(state.CheckAddress(fieldsOf(p), false));
    EXPECT_FALSE(state.KindMarks.Region);
    EXPECT_FALSE(state.KindMarks.District);
    EXPECT_FALSE(state.KindMarks.Street);

    // A district code the region does not have is marked.
    state.Parts.District.Code = 2000000;
    // The street has to be unlinked first, or it would clear the district's mark whatever the
    // district's code. With it gone the code decides: 2000000 exists in region 47 and 3000000 does
    // not.
    state.Parts.Street.Code = 0;
    // The names go in unchanged, so the codes set by hand are not dropped as typed over.
    state.CheckAddress(fieldsOf(state.Parts), false);
    EXPECT_FALSE(state.KindMarks.District);
    state.Parts.District.Code = 3000000;
    state.CheckAddress(fieldsOf(state.Parts), false);
    EXPECT_TRUE(state.KindMarks.District);
}

TEST_F(AddressStateOnFixture, TheHouseIndexByNameOrByTheRangeOfItsParity)
{
    state.Parts.Region = linked("Ленинградская", 47);
    state.Parts.Town = linked("Гатчина", 1001000);
    state.Parts.Street = linked("Ленина", 1);
    // The name is matched without regard to case, so "12а" and "12А" give one index. Plain numbers
    // fall to ranges: 13 and 49 are odd and share 188311, 14 is even and gets 188312, while 51 and
    // 60 both give 188313. House 0 lies in no range.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"12а", QStringLiteral("188310")},
        {"12А", QStringLiteral("188310")},
        {"13", QStringLiteral("188311")},
        {"14", QStringLiteral("188312")},
        {"49", QStringLiteral("188311")},
        {"51", QStringLiteral("188313")},
        {"60", QStringLiteral("188313")},
        {"12/1", std::nullopt},
        {"0", std::nullopt},
    };
    for (const auto& [house, index] : cases) {
        SCOPED_TRACE(house);
        state.Parts.House = QString::fromUtf8(house);
        // One state serves all rows and keeps the last index it found, so after "60" its PostIndex
        // still holds 188313 when "12/1" finds nothing. The returned value is compared for that
        // reason.
        EXPECT_EQ(state.HouseIndex(), index);
    }
}

TEST_F(AddressStateOnFixture, TypedNamesArePatterns)
{
    TAddressParts stored;
    // The wildcards are those of SQL LIKE: % stands for any run of characters and _ for exactly
    // one, so "Гатчин_" finds "Гатчина" and "Ленинград%" finds "Ленинградская".
    stored.Region.Name = QStringLiteral("Ленинград%");
    stored.Town.Name = QStringLiteral("Гатчин_");
    state.Load(stored);
    EXPECT_EQ(state.Parts.Region.Code, 47);
    EXPECT_EQ(state.Parts.Town.Code, 1001000);
}

} // namespace
