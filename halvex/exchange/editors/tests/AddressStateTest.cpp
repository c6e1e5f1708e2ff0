// The address editor's parts apart from its window: the address line and
// stripping a classifier abbreviation from a stored name, as tables.

#include "AddressState.h"
#include "EditorTestSupport.h"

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
    TAddressParts typedStreet;
    typedStreet.Street = part("Ленина", "");
    typedStreet.Flat = QStringLiteral("3");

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
    const Case cases[] = {
        {"Ленинградская обл", 1, true, "Ленинградская"},
        {"  Ленинградская ОБЛ  ", 1, true, "Ленинградская"},
        {"Ленинградская обл", 2, true, "Ленинградская обл"},
        {"Нижний Новгород г", 3, true, "Нижний Новгород"},
        {"Нижний Новгород", 3, true, "Нижний Новгород"},
        {"обл", 1, true, "обл"},
        {"Ленинградская обл", 1, false, "Ленинградская обл"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripAbbreviation(c.name, c.level, c.withList ? &list : nullptr), c.expected)
            << c.name.toStdString() << " " << c.level;
}

TEST(AddressNameMarks, TheRegionAlwaysTheRestUnlessAFilter)
{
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
        EXPECT_EQ((std::array<bool, 7>{m.RegionName, m.DistrictName, m.TownName, m.SettlementName,
                                       m.StreetName, m.House, m.Valid}),
                  c.marks);
    }
}

} // namespace
