#include "AddressState.h"

#include "VelmorResources.h"

namespace velmor {

QString AddressText(const TAddressParts& parts)
{
    QString text;
    if (!parts.PostIndex.isEmpty())
        text = parts.PostIndex + QStringLiteral(", ");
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
    for (const auto& [value, res] : numbers)
        if (!value->isEmpty())
            text += GetResourceText(QString::fromLatin1(res)).replace(QStringLiteral("%s"), *value);
    return text;
}

QString StripAbbreviation(const QString& name, int level,
                          const QList<TAddressAbbreviation>* abbreviations)
{
    const QString trimmed = name.trimmed();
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
    if (region && filterMode) {
        m.Valid = true;
        return m;
    }
    m.DistrictName = parts.District.Name.isEmpty();
    m.TownName = m.SettlementName = parts.Town.Name.isEmpty() && parts.Settlement.Name.isEmpty();
    m.StreetName = parts.Street.Name.isEmpty();
    m.House = parts.House.isEmpty();
    m.Valid = region && !parts.House.isEmpty();
    return m;
}

} // namespace velmor
