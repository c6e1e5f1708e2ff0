/*
 * Implements records of keyed variant values, lists that own records, and lists and grids of such
 * lists. A key text becomes a shared KeyInfo, looked up in a per-thread map first and in a
 * mutex-guarded process map after that. Records keep their entries sorted by compareKeys, so one
 * binary search serves both lookup and insertion. A record made by a list's Add carries a back
 * pointer and an index; the list must change its slots before it calls SetIndex, which checks
 * them. Freeing can start from the list or the record, so the list clears the back pointer or
 * marks the delete first.
 */
#include "VelmorUtils.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <atomic>

namespace velmor {

namespace {

const QString kParamNotInitialized = QStringLiteral("Ошибка чтения параметра. Параметр %1 не проинициализирован!");
const QString kIndexMismatch = QStringLiteral("Назначенный индекс элемента не соответствует реальному в списке.");
const QString kBadDimension = QStringLiteral("Неверная размерность массива");
const QString kOutOfRange = QStringLiteral("Координаты выпадают из размерности массива");

[[noreturn]] void listIndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Key infos of the whole process, never freed: records keep pointers to them
// across threads. A locale change starts a new generation; the old infos stay
// for the records that hold them.
struct KeyCache
{
    QMutex mutex;
    QLocale locale;
    int generation = 0;
    QHash<QString, const KeyInfo*> byFolded;
    std::vector<std::unique_ptr<KeyInfo>> owned;
};

KeyCache& keyCache()
{
    static KeyCache cache;
    return cache;
}

std::atomic<int> g_generation{0};

// The lock-free hit path: column names repeat in every row.
struct FrontCache
{
    int generation = -1;
    QHash<QString, const KeyInfo*> byText;
};

// Returns the one KeyInfo of the current generation for a folded text, building it under the lock
// so that two threads cannot create rivals. The sort key comes from the spelling seen first.
const KeyInfo* makeKeyInfo(const QString& keyText)
{
    KeyCache& cache = keyCache();
    const QString folded = keyText.toCaseFolded();
    QMutexLocker lock(&cache.mutex);
    if (const KeyInfo* found = cache.byFolded.value(folded))
        return found;
    QCollator collator(cache.locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto info = std::make_unique<KeyInfo>(KeyInfo{folded, collator.sortKey(keyText)});
    const KeyInfo* result = info.get();
    // The vector owns the info and the map only points to it; growth moves the unique_ptr, not the
    // KeyInfo, so pointers handed out stay good.
    cache.owned.push_back(std::move(info));
    cache.byFolded.insert(folded, result);
    return result;
}

} // namespace

// The front map is keyed by the exact spelling, so "Name" and "NAME" take two entries that lead to
// the same KeyInfo. Only a spelling new to this thread, or a new generation, costs the mutex.
const KeyInfo* keyInfo(const QString& keyText)
{
    thread_local FrontCache front;
    const int generation = g_generation.load(std::memory_order_acquire);
    if (front.generation != generation) {
        front.byText.clear();
        front.generation = generation;
    }
    if (const KeyInfo* hit = front.byText.value(keyText))
        return hit;
    const KeyInfo* info = makeKeyInfo(keyText);
    front.byText.insert(keyText, info);
    return info;
}

int compareKeys(const KeyInfo* a, const KeyInfo* b)
{
    // Equal folded texts must count as equal even when the pointers differ: after a locale change
    // the same key gets a second KeyInfo.
    if (a == b || a->folded == b->folded)
        return 0;
    const int c = a->sortKey.compare(b->sortKey);
    if (c != 0)
        return c;
    // Without this tie-break, two different keys with the same collation key would be taken for
    // one, and SetValue would overwrite the wrong value.
    return a->folded < b->folded ? -1 : 1;
}

void SetKeyLocale(const QLocale& locale)
{
    KeyCache& cache = keyCache();
    QMutexLocker lock(&cache.mutex);
    cache.locale = locale;
    cache.byFolded.clear();
    // Raised under the mutex, after the locale and map have changed: a thread that sees the new
    // number and misses its front map waits for the lock and so builds with the new locale.
    g_generation.fetch_add(1, std::memory_order_release);
}

TAssignable::~TAssignable() = default;

// ---- TAssociativeArray ----

TAssociativeArray::TAssociativeArray() = default;

TAssociativeArray::TAssociativeArray(TAssociativeArrayList* owner, int index)
    : m_owner(owner)
    , m_index(index)
{
}

TAssociativeArray::~TAssociativeArray()
{
    // Covers a record deleted directly by its user; when the list does the freeing, the owner is
    // already null or detach returns at once.
    if (m_owner && m_index >= 0)
        m_owner->detach(this);
}

// Returns the entry's index, or with found false the place where the key belongs. For D among A,
// C, E: C at 1 is smaller, so lo = 2; E at 2 is larger, so hi = 1; the result is 2.
int TAssociativeArray::find(const KeyInfo* key, bool& found) const
{
    // halving over the sorted entries
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compareKeys(m_entries[mid].key, key);
        if (c == 0) {
            found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    found = false;
    return lo;
}

void TAssociativeArray::SetValue(const QVariant& key, const QVariant& value)
{
    const KeyInfo* info = keyInfo(VarKeyText(key));
    bool found = false;
    const int at = find(info, found);
    if (found) {
        m_entries[at].pair->Value = value;
        return;
    }
    // Inserting at the place find returned keeps the order. The pair lives on the heap, so
    // shifting entries does not move it and references from GetParam survive.
    m_entries.insert(m_entries.begin() + at, Entry{info, std::make_unique<TParamValue>(TParamValue{key, value})});
}

// The order is not checked here: a key out of order or already present would mislead the binary
// search in find.
void TAssociativeArray::AppendSorted(const KeyInfo* key, const QVariant& keyValue, const QVariant& value)
{
    m_entries.push_back(Entry{key, std::make_unique<TParamValue>(TParamValue{keyValue, value})});
}

// An absent key and a stored empty text look alike here; HasKey or IndexOfKey tells them apart.
QVariant TAssociativeArray::GetValue(const QVariant& key) const
{
    const int at = IndexOfKey(key);
    return at < 0 ? QVariant(QString()) : m_entries[at].pair->Value;
}

bool TAssociativeArray::HasKey(const QVariant& key) const
{
    return IndexOfKey(key) >= 0;
}

int TAssociativeArray::IndexOfKey(const QVariant& key) const
{
    bool found = false;
    const int at = find(keyInfo(VarKeyText(key)), found);
    return found ? at : -1;
}

QVariant TAssociativeArray::GetKey(int index) const
{
    if (index < 0 || index >= Count())
        listIndexError(index);
    return m_entries[index].pair->Key;
}

QVariant TAssociativeArray::GetValueAt(int index) const
{
    if (index < 0 || index >= Count())
        listIndexError(index);
    return m_entries[index].pair->Value;
}

QString TAssociativeArray::KeyText(int index) const
{
    return VarKeyText(GetKey(index));
}

TParamValue& TAssociativeArray::GetParam(const QString& name)
{
    const QString key = name.trimmed().toUpper();
    const int at = IndexOfKey(key);
    if (at < 0)
        throw EAssociativeArrayError(kParamNotInitialized.arg(key));
    return *m_entries[at].pair;
}

const TParamValue& TAssociativeArray::GetParam(const QString& name) const
{
    return const_cast<TAssociativeArray*>(this)->GetParam(name);
}

// Frees the pair, so references from GetParam to it end here, and the indexes of later entries
// drop by one. An absent key is ignored.
void TAssociativeArray::DeleteKey(const QVariant& key)
{
    const int at = IndexOfKey(key);
    if (at >= 0)
        m_entries.erase(m_entries.begin() + at);
}

// Keys in both records take the other's value, and keys found only here stay.
void TAssociativeArray::AddFrom(const TAssociativeArray* other)
{
    if (!other || other == this)
        return;
    for (const Entry& e : other->m_entries)
        SetValue(e.pair->Key, e.pair->Value);
}

void TAssociativeArray::Assign(const TAssignable* source)
{
    // Without this test Clear would empty the source before it is copied.
    if (source == this)
        return;
    Clear();
    if (const auto* record = dynamic_cast<const TAssociativeArray*>(source)) {
        m_entries.reserve(record->m_entries.size());
        // The source is already sorted, so entries are copied in order without a search. The
        // KeyInfo is shared, the pair is a new copy, and this record's own list and index stay as
        // they are.
        for (const Entry& e : record->m_entries)
            m_entries.push_back(Entry{e.key, std::make_unique<TParamValue>(*e.pair)});
    }
}

void TAssociativeArray::Clear()
{
    m_entries.clear();
}

bool TAssociativeArray::IsEqual(const TAssociativeArray& other) const
{
    if (Count() != other.Count())
        return false;
    // Comparing by position relies on both records having the same key order; records filled under
    // different key locales may order equal keys differently.
    for (int i = 0; i < Count(); ++i) {
        const TParamValue& a = *m_entries[i].pair;
        const TParamValue& b = *other.m_entries[i].pair;
        if (!VarEquals(a.Key, b.Key) || !VarEquals(a.Value, b.Value))
            return false;
    }
    return true;
}

int TAssociativeArray::GetIndex() const
{
    if (!m_owner || m_index < 0)
        return -1;
    if (m_index >= m_owner->GetCount() || m_owner->m_items[m_index] != this)
        throw EAssociativeArrayError(kIndexMismatch);
    return m_index;
}

// For an owned record the slot must already hold it, so the list places the record first and
// numbers it afterwards.
void TAssociativeArray::SetIndex(int index)
{
    if (m_owner && (index < 0 || index >= m_owner->GetCount() || m_owner->m_items[index] != this))
        throw EAssociativeArrayError(kIndexMismatch);
    m_index = index;
}

// ---- TAssociativeArrayList ----

TAssociativeArrayList::TAssociativeArrayList() = default;

TAssociativeArrayList::~TAssociativeArrayList()
{
    Clear();
}

TAssociativeArray* TAssociativeArrayList::Add()
{
    // The count before push_back is the index of the slot the record is about to take.
    auto* record = new TAssociativeArray(this, GetCount());
    m_items.push_back(record);
    return record;
}

TAssociativeArray* TAssociativeArrayList::GetItem(int index) const
{
    if (index < 0 || index >= GetCount())
        listIndexError(index);
    return m_items[index];
}

void TAssociativeArrayList::renumberFrom(int index)
{
    // Records that SetCount created have no owner and are passed over, keeping index -1.
    for (int i = index; i < GetCount(); ++i)
        if (m_items[i] && m_items[i]->m_owner == this)
            m_items[i]->SetIndex(i);
}

// An index out of range is ignored, whereas GetItem raises. Deleting 1 of four records turns the
// old 2 and 3 into 1 and 2.
void TAssociativeArrayList::Delete(int index)
{
    if (m_deleting || index < 0 || index >= GetCount())
        return;
    TAssociativeArray* record = m_items[index];
    m_deleting = record;
    m_items.erase(m_items.begin() + index);
    delete record; // its destructor sees the delete in progress and leaves the list alone
    m_deleting = nullptr;
    renumberFrom(index);
}

void TAssociativeArrayList::detach(TAssociativeArray* record)
{
    const int index = record->m_index;
    // The slot is compared with the record before anything is erased, so a stale index cannot
    // remove a neighbour.
    if (m_deleting || index >= GetCount() || m_items[index] != record)
        return;
    m_items.erase(m_items.begin() + index);
    record->m_owner = nullptr;
    record->m_index = -1;
    renumberFrom(index);
}

void TAssociativeArrayList::Exchange(int i, int j)
{
    if (i < 0 || i >= GetCount())
        listIndexError(i);
    if (j < 0 || j >= GetCount())
        listIndexError(j);
    // Both indexes were checked before the swap, so a failure changes nothing; both slots are in
    // place before SetIndex tests them.
    std::swap(m_items[i], m_items[j]);
    if (m_items[i]->m_owner == this)
        m_items[i]->SetIndex(i);
    if (m_items[j]->m_owner == this)
        m_items[j]->SetIndex(j);
}

void TAssociativeArrayList::SetCount(int n)
{
    n = std::max(n, 0);
    while (GetCount() > n) {
        TAssociativeArray* record = m_items.back();
        m_items.pop_back();
        // With no owner the destructor does not call back into the list; records leave from the
        // end, so none needs a new index. A negative n counts as 0.
        record->m_owner = nullptr;
        delete record;
    }
    while (GetCount() < n)
        m_items.push_back(new TAssociativeArray());
}

// Walks the records in list order with a binary search for the key in each; -1 means no match.
int TAssociativeArrayList::IndexOfValue(const QVariant& key, const QVariant& value) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const TAssociativeArray* r = m_items[i];
        const int at = r->IndexOfKey(key);
        if (at >= 0 && VarEquals(r->GetValueAt(at), value))
            return i;
    }
    return -1;
}

void TAssociativeArrayList::Assign(const TAssignable* source)
{
    if (source == this)
        return;
    Clear();
    // Copies are made through Add, so each one has this list as owner and a valid index, even
    // where the source record had none.
    if (const auto* list = dynamic_cast<const TAssociativeArrayList*>(source))
        for (const TAssociativeArray* r : list->m_items)
            Add()->Assign(r);
}

void TAssociativeArrayList::Clear()
{
    std::vector<TAssociativeArray*> items;
    // The list is already empty while the records are freed, and their owner is null; otherwise
    // each destructor would erase from the vector being walked.
    items.swap(m_items);
    for (TAssociativeArray* r : items) {
        r->m_owner = nullptr;
        delete r;
    }
}

// ---- TAssociativeArrayListList ----

TAssociativeArrayListList::TAssociativeArrayListList() = default;
TAssociativeArrayListList::~TAssociativeArrayListList() = default;

// The list object stays put when m_lists grows, so the pointer is good until Clear, SetSize,
// Assign or destruction frees it.
TAssociativeArrayList* TAssociativeArrayListList::AddList()
{
    m_lists.push_back(std::make_unique<TAssociativeArrayList>());
    return m_lists.back().get();
}

TAssociativeArrayList* TAssociativeArrayListList::GetList(int index) const
{
    if (index < 0 || index >= GetCount())
        listIndexError(index);
    return m_lists[index].get();
}

// SetSize(2, 3) gives two lists of three records each, made with Add and therefore numbered 0 to
// 2. A zero or negative n leaves no lists.
void TAssociativeArrayListList::SetSize(int n, int m)
{
    Clear();
    for (int i = 0; i < n; ++i) {
        TAssociativeArrayList* list = AddList();
        for (int j = 0; j < m; ++j)
            list->Add();
    }
}

void TAssociativeArrayListList::Assign(const TAssignable* source)
{
    if (source == this)
        return;
    Clear();
    if (const auto* other = dynamic_cast<const TAssociativeArrayListList*>(source))
        for (const auto& list : other->m_lists)
            AddList()->Assign(list.get());
}

void TAssociativeArrayListList::Clear()
{
    m_lists.clear();
}

// ---- TAssociativeArrayListDim2 ----

TAssociativeArrayListDim2::TAssociativeArrayListDim2() = default;

TAssociativeArrayListDim2::~TAssociativeArrayListDim2()
{
    Clear();
}

void TAssociativeArrayListDim2::SetSize(int columns, int rows)
{
    Clear();
    if (columns < 0 || rows < 0)
        throw EAssociativeArrayError(kBadDimension);
    if (columns == 0 || rows == 0)
        return;
    // The product is taken in 64 bits: 100000 x 100000 would overflow an int, but here it is
    // 10,000,000,000 and is refused.
    if (qint64(columns) * qint64(rows) >= 134217727)
        throw EAssociativeArrayError(kBadDimension);
    // Cells start as null pointers, so a large grid costs no lists yet. The dimensions are set
    // after the resize, so a failed allocation leaves 0 x 0.
    m_cells.resize(std::size_t(columns) * std::size_t(rows));
    m_columns = columns;
    m_rows = rows;
}

TAssociativeArrayList* TAssociativeArrayListDim2::GetCell(int column, int row)
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        throw EAssociativeArrayError(kOutOfRange);
    // Cells lie row by row: with 4 columns, column 2 of row 3 is at 2 + 3 * 4 = 14.
    auto& cell = m_cells[std::size_t(column) + std::size_t(row) * std::size_t(m_columns)];
    if (!cell)
        cell = std::make_unique<TAssociativeArrayList>();
    return cell.get();
}

void TAssociativeArrayListDim2::Clear()
{
    // Frees the lists GetCell handed out; with both sizes at 0, GetCell then refuses every
    // coordinate.
    m_cells.clear();
    m_columns = 0;
    m_rows = 0;
}

} // namespace velmor
