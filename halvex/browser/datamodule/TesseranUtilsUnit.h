#pragma once

// The caches of one data module: per object type its tabs, per tab its
// grids, per grid its columns, all keyed by the text of an integer id.
//
// The keys compare numerically, and a text that is no integer compares equal
// to every key. That comparison is no strict weak order, so std::map and
// std::sort cannot hold it; the entries live in a vector kept in order by
// the sorted string list's halving search, which lands on whatever entry the
// search meets for such a key.

#include "halvex/base/VelmorUtils.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmor {

// The record's value of the key equals the value (VarEquals: Null equals
// only Null); a missing key, or a text that is no number met by a number,
// is not equal.
bool KeyEquals(const TAssociativeArray& record, const QString& key, const QVariant& value);
// The record's integer under the key (a text of one too); none for a missing
// key, Null, or anything that is no integer.
std::optional<qint64> KeyInt(const TAssociativeArray& record, const QString& key);

template <class T>
class TNumericTStringList
{
public:
    TNumericTStringList() = default;
    virtual ~TNumericTStringList() = default;
    TNumericTStringList(const TNumericTStringList&) = delete;
    TNumericTStringList& operator=(const TNumericTStringList&) = delete;

    // Both integers: by value; otherwise equal.
    static int CompareStrings(const QString& a, const QString& b);
    // The sorted list's search: true when an equal key exists; index is its
    // place, or where the key would go.
    bool Find(const QString& key, int& index) const;

    bool Has(const QVariant& key) const
    {
        int i = 0;
        return Find(VarKeyText(key), i);
    }
    // The entry of the key, created empty and inserted when absent.
    T& GetOrAdd(const QVariant& key)
    {
        const QString text = VarKeyText(key);
        int i = 0;
        if (!Find(text, i))
            m_items.insert(m_items.begin() + i, Entry{text, std::make_unique<T>()});
        return *m_items[size_t(i)].object;
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    const QString& Key(int index) const { return m_items.at(size_t(index)).key; }
    T& Object(int index) const { return *m_items.at(size_t(index)).object; }
    virtual void Clear() { m_items.clear(); }

private:
    struct Entry
    {
        QString key;
        std::unique_ptr<T> object;
    };
    std::vector<Entry> m_items;
};

template <class T>
int TNumericTStringList<T>::CompareStrings(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const qint64 va = a.toLongLong(&okA), vb = b.toLongLong(&okB);
    if (!okA || !okB)
        return 0;
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

template <class T>
bool TNumericTStringList<T>::Find(const QString& key, int& index) const
{
    bool found = false;
    int l = 0, h = Count() - 1;
    while (l <= h) {
        const int i = (l + h) / 2;
        const int c = CompareStrings(m_items[size_t(i)].key, key);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                l = i; // duplicates are ignored
            }
        }
    }
    index = l;
    return found;
}

class TGridCache
{
public:
    TAssociativeArray GridRecord;
    TAssociativeArrayList Columns;
    bool ColumnsLoaded = false;

    void SetGridRecord(const TAssociativeArray& record);
    void SetColumns(const TAssociativeArrayList& columns);
};

// The grids of one tab by SORT_ORDER.
class TGridsCache : public TNumericTStringList<TGridCache>
{
public:
    bool Loaded = false;
    void Store(const TAssociativeArrayList* grids);
    void Fetch(TAssociativeArrayList* target) const;
};

class TTabCache
{
public:
    TAssociativeArray TabRecord; // empty for an entry that only holds grids
    TGridsCache Grids;
};

// The tabs of one type: stored under TAB_NUM, their grids under TAB_ID.
class TTabsCache : public TNumericTStringList<TTabCache>
{
};

class TTypeCache
{
public:
    TTabsCache Tabs;
    bool Loaded = false;
    void StoreTabs(const TAssociativeArrayList* tabs);
    void FetchTabs(TAssociativeArrayList* target) const;
};

// A length of service in days as text: 360-day years, 30-day months, the
// rest days, each by its resource text; parts of 0 are left out, so 0 and
// negative numbers give the empty text.
QString SeniorityToText(int days);

// The types by TYPE_ID; one per data module.
class TObjectTreeCache : public TNumericTStringList<TTypeCache>
{
};

} // namespace velmor
