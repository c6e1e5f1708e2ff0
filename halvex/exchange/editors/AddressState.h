#pragma once

// The address editor's parts apart from its window: what each part holds,
// the address line made of them and the marks of what is missing.

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace fb {
class Database;
}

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

    // The five named parts by level, 1 (region) to 5 (street).
    TAddressPart& Part(int level);
    const TAddressPart& Part(int level) const;
};

// One entry of the classifier as the popup offers it: for a region Code is
// its number; only a street carries a post index.
struct TAddressEntry
{
    QString Name;
    QString KindName;
    QString Abbreviation;
    qint64 Code = 0;
    QString PostIndex;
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

// What the address editor asks of the classifier. Every question may raise
// a database error; the editor shows it.
class IAddressClassifier
{
public:
    virtual ~IAddressClassifier() = default;

    virtual bool IsConnected() const = 0;
    // SHORTNAME and ALEVEL of every abbreviation, by level and name.
    virtual QList<TAddressAbbreviation> Abbreviations() = 0;
    // The first entry of the level (1 to 4) whose name is like the pattern,
    // in any region: its number (region) or code, kind name and
    // abbreviation.
    virtual std::optional<TAddressEntry> LookupLevel(int level, const QString& name) = 0;
    // The first street of the town or settlement whose name is like the
    // pattern and whose code is set.
    virtual std::optional<TAddressEntry> LookupStreet(qint64 region, qint64 locality,
                                                      const QString& name) = 0;
    virtual bool DistrictExists(qint64 region, qint64 district) = 0;
    virtual bool StreetExists(qint64 region, qint64 locality, qint64 street) = 0;
    // The post index of a house of the street given by name (letter case
    // ignored), or of the first range that holds the number for its parity.
    virtual std::optional<QString> HouseIndexByName(qint64 region, qint64 locality, qint64 street,
                                                    const QString& house) = 0;
    virtual std::optional<QString> HouseIndexByNumber(qint64 region, qint64 locality, qint64 street,
                                                      int houseNumber, int parity) = 0;
};

// The classifier on a connection (the connector's dbBin): each question is
// one statement in a short read-only transaction of its own.
class TAddressClassifierOnDatabase : public IAddressClassifier
{
public:
    explicit TAddressClassifierOnDatabase(fb::Database& database) : m_db(database) {}

    bool IsConnected() const override;
    QList<TAddressAbbreviation> Abbreviations() override;
    std::optional<TAddressEntry> LookupLevel(int level, const QString& name) override;
    std::optional<TAddressEntry> LookupStreet(qint64 region, qint64 locality,
                                              const QString& name) override;
    bool DistrictExists(qint64 region, qint64 district) override;
    bool StreetExists(qint64 region, qint64 locality, qint64 street) override;
    std::optional<QString> HouseIndexByName(qint64 region, qint64 locality, qint64 street,
                                            const QString& house) override;
    std::optional<QString> HouseIndexByNumber(qint64 region, qint64 locality, qint64 street,
                                              int houseNumber, int parity) override;

private:
    fb::Database& m_db;
};

// The marks of a full check: the names and the house as above, and the
// kind items of the parts that are not (or not consistently) taken from
// the classifier.
struct TAddressKindMarks
{
    bool Region = false, District = false, Town = false, Settlement = false, Street = false;
};

// The texts of the editor's fields as a check reads them.
struct TAddressFields
{
    std::array<QString, 5> Names; // region to street
    QString PostIndex, House, Corp, Liter, Flat;
};

// The address editor's state: the five parts with their classifier links,
// the index and the numbers, the marks of the last check. The classifier
// may be absent or disconnected: the parts are then only texts.
class TAddressState
{
public:
    explicit TAddressState(IAddressClassifier* classifier);

    bool ClassifierMissing() const { return m_missing; }
    bool FilterMode = false;

    TAddressParts Parts;
    TAddressMarks Marks;
    TAddressKindMarks KindMarks;
    bool Valid = false;

    // Reads the abbreviations (only with the classifier); until then
    // nothing is stripped.
    void ReadAbbreviations();
    const QList<TAddressAbbreviation>* Abbreviations() const;

    // A stored address: the parts as stored, each name looked up in the
    // classifier (region, district, town, settlement, street in this
    // order); a name found loses its abbreviation and gets the entry's
    // code, kind and abbreviation. On a database error the parts not yet
    // looked up stay typed.
    void Load(const TAddressParts& stored);
    // The check behind the marks: a name that differs from the one held
    // loses its link; a full check also marks the kinds of the parts not
    // taken from the classifier or not belonging together. Returns Valid.
    bool CheckAddress(const TAddressFields& fields, bool light);
    // A choice of the popup at a level (1 to 5): the lower parts and the
    // index are emptied; a street brings its index.
    void Choose(int level, const TAddressEntry& entry);
    // A level whose list is empty: the part is emptied (the street also
    // takes the index with it).
    void EmptyPart(int level);
    // Leaving the house field: the index of the house on the chosen
    // street, when the classifier knows one.
    std::optional<QString> HouseIndex();
    void ClearAll();

    // The part as stored: the name, a blank and the abbreviation when both
    // are set.
    QString StoredName(int level) const;
    // The town or settlement the street belongs to.
    qint64 StreetLocality() const;

private:
    void lookup(int level);

    IAddressClassifier* m_classifier;
    bool m_missing;
    std::optional<QList<TAddressAbbreviation>> m_abbreviations;
};

} // namespace velmor
