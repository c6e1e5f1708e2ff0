/*
 * Keeps a five-level address, region to street, linked to a classifier in a database and judges
 * how complete and consistent it is. Free functions build the address line, strip abbreviations
 * and mark empty names; the classifier class turns questions into single statements; the state
 * class holds the parts and uses both. Load resolves stored names from the top level down, Choose
 * and EmptyPart apply picks, and CheckAddress compares the field texts with the held parts. A Code
 * above 0 is the link they share: the kind checks, the street lookup and HouseIndex depend on it.
 */
#include "AddressState.h"

#include "halvex/base/VelmorResources.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <functional>

namespace velmor {

// Goes through the const overload so that the level mapping stands in one switch; casting const
// away is allowed because this object is not const here.
TAddressPart& TAddressParts::Part(int level)
{
    return const_cast<TAddressPart&>(std::as_const(*this).Part(level));
}

const TAddressPart& TAddressParts::Part(int level) const
{
    // A level outside 1 to 4 yields the street, so a wrong one such as 0 or 6 goes unnoticed.
    switch (level) {
    case 1: return Region;
    case 2: return District;
    case 3: return Town;
    case 4: return Settlement;
    default: return Street;
    }
}

QString AddressText(const TAddressParts& parts)
{
    QString text;
    if (!parts.PostIndex.isEmpty())
        text = parts.PostIndex + QStringLiteral(", ");
    // The region goes in untested, while the later parts bring their own leading comma. Index
    // "101", region "Tver" with "obl" and town "Klin" with "g" give "101, Tver obl, Klin g".
    text += parts.Region.Name;
    if (!parts.Region.Abbreviation.isEmpty())
        text += u' ' + parts.Region.Abbreviation;
    for (const TAddressPart* part :
         {&parts.District, &parts.Town, &parts.Settlement, &parts.Street}) {
        if (part->Name.isEmpty())
            continue;
        text += QStringLiteral(", ") + part->Name;
        if (!part->Abbreviation.isEmpty())
            text += u' ' + part->Abbreviation;
    }
    const std::pair<const QString*, const char*> numbers[] = {{&parts.House, "RES#ADRHOUSE"},
                                                              {&parts.Corp, "RES#ADRCORP"},
                                                              {&parts.Liter, "RES#ADRLITER"},
                                                              {&parts.Flat, "RES#ADRFLAT"}};
    // No separator is added here: the resource text has to bring its own, with %s in the place of
    // the value.
    for (const auto& [value, res] : numbers)
        if (!value->isEmpty())
            text += GetResourceText(QString::fromLatin1(res)).replace(QStringLiteral("%s"), *value);
    return text;
}

QString StripAbbreviation(const QString& name, int level,
                          const QList<TAddressAbbreviation>* abbreviations)
{
    const QString trimmed = name.trimmed();
    // A single word gives -1 and stays whole, even if it equals an abbreviation. With "ul" listed
    // for level 5 alone, "Lenina ul" becomes "Lenina" as a street but stays as it is at level 3.
    const qsizetype blank = trimmed.lastIndexOf(u' ');
    if (!abbreviations || blank < 0)
        return trimmed;
    const QString word = trimmed.mid(blank + 1);
    for (const TAddressAbbreviation& a : *abbreviations)
        if (a.Level == level && a.ShortName.compare(word, Qt::CaseInsensitive) == 0)
            return trimmed.left(blank);
    return trimmed;
}

TAddressMarks AddressNameMarks(const TAddressParts& parts, bool filterMode)
{
    TAddressMarks m;
    const bool region = !parts.Region.Name.isEmpty();
    m.RegionName = !region;
    // Without a region the filter mode falls through to the ordinary marks, and Valid ends up
    // false.
    if (region && filterMode) {
        m.Valid = true;
        return m;
    }
    m.DistrictName = parts.District.Name.isEmpty();
    m.TownName = m.SettlementName = parts.Town.Name.isEmpty() && parts.Settlement.Name.isEmpty();
    m.StreetName = parts.Street.Name.isEmpty();
    m.House = parts.House.isEmpty();
    // An empty district, town, settlement or street is marked but does not make the address
    // invalid; region and house decide.
    m.Valid = region && !parts.House.isEmpty();
    return m;
}

// ---- the classifier on a connection ----

namespace {

// Runs the statement in a read-only read-committed transaction of its own
// and hands the first row (if any) to the reader.
template <typename Reader>
auto firstRow(fb::Database& db, const QString& sql, const fb::Params& params, Reader read)
    -> decltype(read(std::declval<const fb::Query&>()))
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction tr(db, options);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, sql);
    q.setParams(params);
    q.execute();
    // The value-initialised result is the answer when no row comes: nullopt for the lookups, false
    // for the existence checks. The reader runs before close, while the query still stands on its
    // row.
    decltype(read(q)) result{};
    if (q.next())
        result = read(q);
    q.close();
    guard.commit();
    return result;
}

QString textOf(const fb::Field& f)
{
    return f.isNull() ? QString() : f.toString();
}

// A row whose index is NULL gives an empty string, not nullopt, so HouseIndex takes the house as
// found, skips the search by number and empties the post index.
std::optional<QString> indexOf(const fb::Query& q)
{
    return textOf(q.field(0));
}

} // namespace

bool TAddressClassifierOnDatabase::IsConnected() const
{
    return m_db.isConnected();
}

QList<TAddressAbbreviation> TAddressClassifierOnDatabase::Abbreviations()
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction tr(m_db, options);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, QStringLiteral("SELECT SHORTNAME,ALEVEL FROM KLADR_ABBREV ORDER BY ALEVEL,SHORTNAME"));
    q.execute();
    QList<TAddressAbbreviation> list;
    // A NULL level becomes 0, which matches none of the levels 1 to 5 and so strips nothing.
    while (q.next())
        list.append({textOf(q.field(0)), q.field(1).isNull() ? 0 : q.field(1).toInt()});
    q.close();
    guard.commit();
    return list;
}

std::optional<TAddressEntry> TAddressClassifierOnDatabase::LookupLevel(int level, const QString& name)
{
    const QString codeColumn = level == 1 ? QStringLiteral("REGION") : QStringLiteral("CODE");
    return firstRow(
        m_db,
        QStringLiteral("SELECT ") + codeColumn +
            QStringLiteral(",KA.NAME,KA.SHORTNAME AS ANAME FROM KLADR_KLADR KK INNER JOIN KLADR_ABBREV KA ON "
                           "KA.AID=KK.ABBREVID AND KA.ALEVEL=KK.KLADRLEVEL WHERE KK.KLADRLEVEL=:KLADRLEVEL AND "
                           "KK.NAME LIKE :NAME"),
        fb::Params{{QStringLiteral("KLADRLEVEL"), fb::Value(level)}, {QStringLiteral("NAME"), fb::Value(name)}},
        [](const fb::Query& q) -> std::optional<TAddressEntry> {
            // Name is left empty, as lookup puts in the stripped name it searched with. A NULL
            // code becomes 0: the entry counts as found, yet the part gets no link.
            TAddressEntry e;
            e.Code = q.field(0).isNull() ? 0 : q.field(0).toInt64();
            e.KindName = textOf(q.field(1));
            e.Abbreviation = textOf(q.field(2));
            return e;
        });
}

std::optional<TAddressEntry> TAddressClassifierOnDatabase::LookupStreet(qint64 region, qint64 locality,
                                                                        const QString& name)
{
    return firstRow(
        m_db,
        QStringLiteral("SELECT STREETCODE,KA.NAME,KA.SHORTNAME FROM KLADR_STREET KS INNER JOIN KLADR_ABBREV KA ON "
                       "(KS.ABBREVID = KA.AID) AND (KA.ALEVEL = 5) WHERE KS.REGION = :REGION AND CODE=:CODE AND "
                       "KS.NAME LIKE :NAME"),
        fb::Params{{QStringLiteral("REGION"), fb::Value(region)},
                   {QStringLiteral("CODE"), fb::Value(locality)},
                   {QStringLiteral("NAME"), fb::Value(name)}},
        [](const fb::Query& q) -> std::optional<TAddressEntry> {
            // Unlike at the other levels, an entry without a code counts as not found, so the part
            // keeps its name unstripped.
            if (q.field(0).isNull())
                return std::nullopt;
            TAddressEntry e;
            e.Code = q.field(0).toInt64();
            e.KindName = textOf(q.field(1));
            e.Abbreviation = textOf(q.field(2));
            return e;
        });
}

bool TAddressClassifierOnDatabase::DistrictExists(qint64 region, qint64 district)
{
    return firstRow(m_db,
                    QStringLiteral("SELECT 1 FROM KLADR_KLADR WHERE KLADRLEVEL=2 AND REGION=:REGION AND CODE=:CODE"),
                    fb::Params{{QStringLiteral("REGION"), fb::Value(region)},
                               {QStringLiteral("CODE"), fb::Value(district)}},
                    [](const fb::Query&) { return true; });
}

bool TAddressClassifierOnDatabase::StreetExists(qint64 region, qint64 locality, qint64 street)
{
    // The row itself is the answer: the reader ignores KLADRINDEX, so a street with a NULL index
    // exists as well.
    return firstRow(m_db,
                    QStringLiteral("SELECT KLADRINDEX FROM KLADR_STREET WHERE REGION=:REGION AND CODE=:CODE AND "
                                   "STREETCODE=:STREETCODE"),
                    fb::Params{{QStringLiteral("REGION"), fb::Value(region)},
                               {QStringLiteral("CODE"), fb::Value(locality)},
                               {QStringLiteral("STREETCODE"), fb::Value(street)}},
                    [](const fb::Query&) { return true; });
}

std::optional<QString> TAddressClassifierOnDatabase::HouseIndexByName(qint64 region, qint64 locality, qint64 street,
                                                                      const QString& house)
{
    return firstRow(m_db,
                    QStringLiteral("SELECT KLADRINDEX FROM KLADR_HOUSE WHERE REGION = :REGION AND CODE = :CODE AND "
                                   "STREETCODE = :STREETCODE AND UPPER(NAME) = UPPER(:HOUSE)"),
                    fb::Params{{QStringLiteral("REGION"), fb::Value(region)},
                               {QStringLiteral("CODE"), fb::Value(locality)},
                               {QStringLiteral("STREETCODE"), fb::Value(street)},
                               {QStringLiteral("HOUSE"), fb::Value(house)}},
                    indexOf);
}

std::optional<QString> TAddressClassifierOnDatabase::HouseIndexByNumber(qint64 region, qint64 locality, qint64 street,
                                                                        int houseNumber, int parity)
{
    // The statement as three pieces joined.
    const QString sql =
        QStringLiteral("SELECT KLADRINDEX FROM KLADR_HOUSE WHERE REGION = :REGION AND CODE = :CODE AND "
                       "STREETCODE = :STREETCODE ") +
        QStringLiteral(" AND (STARTHOUSE IS NOT NULL) AND (((PARITY IS NULL) OR (PARITY = :PARITY)) ") +
        QStringLiteral(" AND (:HOUSENUM >= STARTHOUSE) AND (ENDHOUSE IS NULL OR :HOUSENUM <= ENDHOUSE))");
    // HOUSENUM stands twice in the statement and is bound once by name. A NULL PARITY admits both
    // parities and a NULL ENDHOUSE leaves the range open. A row from 1 to 15 with PARITY 1 holds
    // house 7 (parity 1) but not 8 (parity 0).
    return firstRow(m_db, sql,
                    fb::Params{{QStringLiteral("REGION"), fb::Value(region)},
                               {QStringLiteral("CODE"), fb::Value(locality)},
                               {QStringLiteral("STREETCODE"), fb::Value(street)},
                               {QStringLiteral("PARITY"), fb::Value(parity)},
                               {QStringLiteral("HOUSENUM"), fb::Value(houseNumber)}},
                    indexOf);
}

// ---- the editor's state ----

TAddressState::TAddressState(IAddressClassifier* classifier)
    : m_classifier(classifier), m_missing(!classifier || !classifier->IsConnected())
{
}

void TAddressState::ReadAbbreviations()
{
    // m_missing is fixed in the constructor, so a connection opened later is not noticed here. If
    // the query throws, the earlier list stays.
    if (!m_missing)
        m_abbreviations = m_classifier->Abbreviations();
}

const QList<TAddressAbbreviation>* TAddressState::Abbreviations() const
{
    return m_abbreviations ? &*m_abbreviations : nullptr;
}

void TAddressState::ClearAll()
{
    // Marks, KindMarks and Valid keep the results of the last check, and the abbreviations stay
    // loaded.
    Parts = {};
}

void TAddressState::Load(const TAddressParts& stored)
{
    // The argument must not be this object's own Parts, which are emptied before the copy. Its
    // codes, kinds and abbreviations are ignored. The texts are all in place before the first
    // lookup, so a database error loses none of them.
    ClearAll();
    for (int level = 1; level <= 5; ++level)
        Parts.Part(level).Name = stored.Part(level).Name;
    Parts.PostIndex = stored.PostIndex;
    Parts.House = stored.House;
    Parts.Corp = stored.Corp;
    Parts.Liter = stored.Liter;
    Parts.Flat = stored.Flat;
    // The order matters: the street lookup needs the codes that region, town and settlement
    // received before it.
    for (int level = 1; level <= 5; ++level)
        lookup(level);
}

void TAddressState::lookup(int level)
{
    TAddressPart& part = Parts.Part(level);
    const QString stripped = StripAbbreviation(part.Name, level, Abbreviations());
    // Cleared before the classifier is asked, so a failed lookup leaves the part unlinked instead
    // of with an old code.
    part.Code = 0;
    if (!m_classifier || !m_classifier->IsConnected())
        return;
    part.KindName.clear();
    part.Abbreviation.clear();
    const std::optional<TAddressEntry> entry = level < 5
        ? m_classifier->LookupLevel(level, stripped)
        : m_classifier->LookupStreet(Parts.Region.Code, StreetLocality(), stripped);
    // An unmatched name keeps its full text, abbreviation included. "Lenina ul" is searched as
    // "Lenina"; once found, the abbreviation moves to its own field and StoredName can join the
    // two again.
    if (!entry)
        return;
    part.Name = stripped;
    part.Code = entry->Code;
    part.KindName = entry->KindName;
    part.Abbreviation = entry->Abbreviation;
}

qint64 TAddressState::StreetLocality() const
{
    // A linked settlement wins over the town, being the deeper level; with neither linked the
    // result is 0.
    return Parts.Settlement.Code > 0 ? Parts.Settlement.Code : Parts.Town.Code;
}

bool TAddressState::CheckAddress(const TAddressFields& fields, bool light)
{
    for (int level = 1; level <= 5; ++level) {
        TAddressPart& part = Parts.Part(level);
        const QString& text = fields.Names.at(size_t(level - 1));
        // The comparison is exact, so a changed letter case or an added blank also drops the link.
        // Lower parts keep theirs when an upper name changes.
        if (text != part.Name) {
            // A typed part loses its link to the classifier.
            part = {};
            part.Name = text;
        }
    }
    Parts.PostIndex = fields.PostIndex;
    Parts.House = fields.House;
    Parts.Corp = fields.Corp;
    Parts.Liter = fields.Liter;
    Parts.Flat = fields.Flat;

    Marks = AddressNameMarks(Parts, FilterMode);
    // A light check, filter mode or a missing classifier leaves KindMarks as the last full check
    // set them.
    if (!m_missing && !light && !FilterMode) {
        const TAddressPart& district = Parts.District;
        const TAddressPart& town = Parts.Town;
        const TAddressPart& settlement = Parts.Settlement;
        KindMarks.Region = Parts.Region.Code == 0;
        KindMarks.District = !(district.Code > 0 && m_classifier->DistrictExists(Parts.Region.Code, district.Code));
        // The distance between the codes decides: for district 5000000, town 5012000 lies 12000
        // above and passes, while 6001000 lies 1001000 above and is marked. An unlinked district
        // counts as 0.
        KindMarks.Town = !(town.Code > 0 && town.Code - district.Code < 1000000);
        // Under a linked town the settlement's code must lie 1 to 999 above it: 5012034 under
        // 5012000 gives 34 and passes. Without a town the distance to the district counts, so
        // 5000034 under 5000000 passes too.
        const qint64 fromTown = settlement.Code - town.Code;
        KindMarks.Settlement =
            !(settlement.Code > 0 && ((town.Code > 0 && fromTown >= 1 && fromTown <= 999) ||
                                      (town.Code == 0 && settlement.Code - district.Code < 1000)));
        KindMarks.Street = true;
        // A street confirmed under its region and locality outweighs the code distances and clears
        // the marks set above, except the region's.
        if (Parts.Street.Code > 0 &&
            m_classifier->StreetExists(Parts.Region.Code, StreetLocality(), Parts.Street.Code))
            KindMarks.District = KindMarks.Town = KindMarks.Settlement = KindMarks.Street = false;
        Marks.House = Parts.House.isEmpty();
    }
    // Kind marks do not count here. If a classifier query above throws, Marks is already new but
    // Valid still holds the previous result.
    Valid = Marks.Valid;
    return Valid;
}

void TAddressState::Choose(int level, const TAddressEntry& entry)
{
    TAddressPart& part = Parts.Part(level);
    part.Name = entry.Name;
    part.KindName = entry.KindName;
    part.Abbreviation = entry.Abbreviation;
    part.Code = entry.Code;
    // The lower parts belong to the former choice, and their codes would point into another
    // branch. House, Corp, Liter and Flat stay.
    for (int lower = level + 1; lower <= 5; ++lower)
        Parts.Part(lower) = {};
    Parts.PostIndex = level == 5 ? entry.PostIndex : QString();
}

void TAddressState::EmptyPart(int level)
{
    // Unlike Choose, this leaves the lower parts alone, links included.
    Parts.Part(level) = {};
    if (level == 5)
        Parts.PostIndex.clear();
}

std::optional<QString> TAddressState::HouseIndex()
{
    // The codes are the search keys, so a typed region or street ends the search before any query.
    if (m_missing || Parts.Region.Code <= 0 || Parts.Street.Code <= 0 || Parts.House.isEmpty() || FilterMode)
        return std::nullopt;
    const qint64 locality = StreetLocality();
    std::optional<QString> index =
        m_classifier->HouseIndexByName(Parts.Region.Code, locality, Parts.Street.Code, Parts.House);
    if (!index) {
        // A house that is no number (such as "12/1") ends the search.
        bool number = false;
        // House "7" is asked with number 7 and parity 1, "12" with 12 and parity 0; "32775" is
        // asked as 7.
        const int n = Parts.House.toInt(&number);
        if (!number)
            return std::nullopt;
        // Only the low 15 bits take part; the parity keeps the sign.
        index = m_classifier->HouseIndexByNumber(Parts.Region.Code, locality, Parts.Street.Code, n & 32767, n % 2);
    }
    // When neither search finds the house, the index already held stays.
    if (index)
        Parts.PostIndex = *index;
    return index;
}

QString TAddressState::StoredName(int level) const
{
    const TAddressPart& part = Parts.Part(level);
    // A typed part has no abbreviation of its own, so "Lenina ul" is returned as typed and gets no
    // second one.
    if (!part.Name.isEmpty() && !part.Abbreviation.isEmpty())
        return part.Name + u' ' + part.Abbreviation;
    return part.Name;
}

} // namespace velmor
