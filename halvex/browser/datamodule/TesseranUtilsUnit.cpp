/*
 * Copies tab and grid records into the in-memory caches and back out as lists, and offers helpers
 * for reading record values and wording a length of service. Storing files each row under the
 * number in one of its columns, so fetching returns rows in key order, not arrival order. The
 * Loaded flags record that a store took place, which tells an empty result from one not yet
 * stored.
 */
#include "TesseranUtilsUnit.h"

#include "halvex/base/VelmorResources.h"

namespace velmor {

bool KeyEquals(const TAssociativeArray& record, const QString& key, const QVariant& value)
{
    if (!record.HasKey(key))
        return false;
    try {
        return VarEquals(record.GetValue(key), value);
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

std::optional<qint64> KeyInt(const TAssociativeArray& record, const QString& key)
{
    if (!record.HasKey(key))
        return std::nullopt;
    const QVariant v = record.GetValue(key);
    if (VarIsNullOrEmpty(v))
        return std::nullopt;
    bool ok = false;
    // Going through text lets numbers and numeric strings share one path; " 12 " gives 12, while
    // "1.5" gives none.
    const qint64 n = VarKeyText(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

void TGridCache::SetGridRecord(const TAssociativeArray& record)
{
    GridRecord.AddFrom(&record);
}

void TGridCache::SetColumns(const TAssociativeArrayList& columns)
{
    ColumnsLoaded = true;
    Columns.Assign(&columns);
}

void TGridsCache::Store(const TAssociativeArrayList* grids)
{
    if (!grids)
        return;
    Loaded = true;
    for (int i = 0; i < grids->GetCount(); ++i) {
        const TAssociativeArray& grid = *grids->GetItem(i);
        // An existing entry is reused, so its columns survive a repeated store; rows with equal
        // SORT_ORDER share one entry.
        GetOrAdd(grid.GetValue(QStringLiteral("SORT_ORDER"))).SetGridRecord(grid);
    }
}

void TGridsCache::Fetch(TAssociativeArrayList* target) const
{
    if (!target)
        return;
    target->Clear();
    for (int i = 0; i < Count(); ++i)
        target->Add()->AddFrom(&Object(i).GridRecord);
}

void TTypeCache::StoreTabs(const TAssociativeArrayList* tabs)
{
    Loaded = true;
    if (!tabs)
        return;
    // Drops the grids and columns held under the old tabs too, so store tabs before filling those.
    Tabs.Clear();
    for (int i = 0; i < tabs->GetCount(); ++i) {
        const TAssociativeArray& tab = *tabs->GetItem(i);
        Tabs.GetOrAdd(tab.GetValue(QStringLiteral("TAB_NUM"))).TabRecord.AddFrom(&tab);
    }
}

void TTypeCache::FetchTabs(TAssociativeArrayList* target) const
{
    if (!target)
        return;
    target->Clear();
    for (int i = 0; i < Tabs.Count(); ++i)
        if (Tabs.Object(i).TabRecord.Count() > 0)
            target->Add()->AddFrom(&Tabs.Object(i).TabRecord);
}

QString SeniorityToText(int days)
{
    // The texts are format strings with one %d.
    const auto part = [](const char* key, int n) {
        return GetResourceText(QString::fromLatin1(key)).replace(QStringLiteral("%d"), QString::number(n));
    };
    QString text;
    // For 800 days: 2 years, rest 80, 2 months, and 80 % 30 leaves 20 days.
    const int years = days / 360, rest = days % 360, months = rest / 30;
    if (years > 0)
        text += part(years > 4 ? "RES#SENIORITY_Y" : "RES#SENIORITY_Y2", years);
    if (months > 0)
        text += part("RES#SENIORITY_M", months);
    if (rest % 30 > 0)
        text += part("RES#SENIORITY_D", rest % 30);
    return text;
}

} // namespace velmor
