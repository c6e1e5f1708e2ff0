#pragma once

// The address editor's parts apart from its window: what each part holds,
// the address line made of them and the marks of what is missing.

#include <QList>
#include <QString>

namespace velmor {

// One part of an address: the name as held, and for a part taken from the
// classifier its kind, abbreviation and code (for the region its number;
// 0: typed, not taken from the classifier).
struct TAddressPart
{
    QString Name;
    QString KindName;
    QString Abbreviation;
    qint64 Code = 0;
};

struct TAddressParts
{
    TAddressPart Region, District, Town, Settlement, Street;
    QString PostIndex, House, Corp, Liter, Flat;
};

// The address on one line: the index, the region (also when empty), the
// district, town, settlement and street that are set, each with its
// abbreviation, then the house, building, letter and flat in their
// resource texts' formats.
QString AddressText(const TAddressParts& parts);

// An abbreviation of the classifier and the level it belongs to.
struct TAddressAbbreviation
{
    QString ShortName;
    int Level = 0;
};

// The name trimmed, without its last word when that word is an
// abbreviation of the level (letter case ignored); without a list the
// name is only trimmed.
QString StripAbbreviation(const QString& name, int level,
                          const QList<TAddressAbbreviation>* abbreviations);

// The captions a check marks as missing (drawn in the mandatory look), and
// whether the address is complete enough to store.
struct TAddressMarks
{
    bool RegionName = false, DistrictName = false, TownName = false, SettlementName = false,
         StreetName = false;
    bool House = false;
    bool Valid = false;
};

// The marks of the names and the house: the region is needed; for a filter
// condition nothing else, otherwise the house too, and the district, a town
// or a settlement, and the street are marked while empty (town and
// settlement together: either one will do).
TAddressMarks AddressNameMarks(const TAddressParts& parts, bool filterMode);

} // namespace velmor
