#pragma once

// The framework's records: a record of named variant values, owning lists of
// records, lists of lists and a grid of lists. Keys are known by their key
// text (VarKeyText: the integer 5 and the text "5" are one key) compared
// without regard to letter case; a record keeps its keys in the user's
// locale order, case-insensitive, with a fixed tie-break so that two
// different keys never compare equal.
//
// Records, lists and grids are used by one thread at a time; a worker may
// fill structures that its window owns and hand them over.

#include "VelmorVariants.h"
#include "platform/os/Exceptions.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace velmor {

class TAssociativeArrayList;
struct KeyInfo;

// The messages of the records' failures.
class EAssociativeArrayError : public os::Exception
{
public:
    using os::Exception::Exception;
};
// An index outside a list ("List index out of bounds (n)").
class EListError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The base of every structure that Assign accepts, so that a record can be
// assigned from a source of another kind (it then stays empty).
class TAssignable
{
public:
    virtual ~TAssignable();
};

// One pair of a record: the key as first given and the current value.
struct TParamValue
{
    QVariant Key;
    QVariant Value;
};

class TAssociativeArray : public TAssignable
{
public:
    // A free-standing empty record (no owner list, index -1).
    TAssociativeArray();
    // A record that lives in a list leaves it first, renumbering the others.
    ~TAssociativeArray() override;
    TAssociativeArray(const TAssociativeArray&) = delete;
    TAssociativeArray& operator=(const TAssociativeArray&) = delete;

    // Adds the key with a new pair, or replaces the value only (the stored
    // key keeps the letter case of its first use).
    void SetValue(const QVariant& key, const QVariant& value);
    // The value; an absent key gives the empty text, not Null.
    QVariant GetValue(const QVariant& key) const;
    bool HasKey(const QVariant& key) const;
    int IndexOfKey(const QVariant& key) const; // -1 when absent
    QVariant GetKey(int index) const;
    QVariant GetValueAt(int index) const;
    QString KeyText(int index) const;
    // The pair itself, by the name trimmed and upper-cased, to read or write
    // its Value in place (the reference stays valid while the key is in the
    // record). An absent name raises "Ошибка чтения параметра. Параметр NAME
    // не проинициализирован!".
    TParamValue& GetParam(const QString& name);
    const TParamValue& GetParam(const QString& name) const;
    void DeleteKey(const QVariant& key);
    // SetValue for every key of the other record in its order; nothing for none.
    void AddFrom(const TAssociativeArray* other);
    // Clear, then the keys and values of a source record; a source of another
    // kind (or none) leaves the record empty.
    void Assign(const TAssignable* source);
    void Clear();
    // Same count and, index by index, equal keys and values (VarEquals).
    bool IsEqual(const TAssociativeArray& other) const;
    // Own index in the owner list (checked against the list), -1 free-standing.
    int GetIndex() const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    TAssociativeArrayList* OwnerList() const { return m_owner; }

    // For the row routine: appends a pair whose key sorts after every key in
    // the record (the caller has sorted the columns).
    void AppendSorted(const KeyInfo* key, const QVariant& keyValue, const QVariant& value);

private:
    friend class TAssociativeArrayList;
    TAssociativeArray(TAssociativeArrayList* owner, int index);
    void SetIndex(int index);
    int find(const KeyInfo* key, bool& found) const;

    struct Entry
    {
        const KeyInfo* key;
        std::unique_ptr<TParamValue> pair;
    };
    std::vector<Entry> m_entries;
    TAssociativeArrayList* m_owner = nullptr;
    int m_index = -1;
};

class TAssociativeArrayList : public TAssignable
{
public:
    TAssociativeArrayList();
    ~TAssociativeArrayList() override; // frees the records still in it
    TAssociativeArrayList(const TAssociativeArrayList&) = delete;
    TAssociativeArrayList& operator=(const TAssociativeArrayList&) = delete;

    // Appends a new empty record that knows this list and its index.
    TAssociativeArray* Add();
    // An index out of range raises EListError.
    TAssociativeArray* GetItem(int index) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Frees the record and renumbers those behind it.
    void Delete(int index);
    void Exchange(int i, int j);
    // Records beyond n are freed; new places get free-standing empty records
    // (no owner list, index -1, as the framework has always had them).
    void SetCount(int n);
    // The first record that has the key with a value equal to the given one
    // (VarEquals); records without the key are skipped.
    int IndexOfValue(const QVariant& key, const QVariant& value) const;
    // Clear, then a copy of each record of a source list.
    void Assign(const TAssignable* source);
    void Clear();

private:
    friend class TAssociativeArray;
    void detach(TAssociativeArray* record);
    void renumberFrom(int index);

    std::vector<TAssociativeArray*> m_items;
    TAssociativeArray* m_deleting = nullptr;
};

class TAssociativeArrayListList : public TAssignable
{
public:
    TAssociativeArrayListList();
    ~TAssociativeArrayListList() override;
    TAssociativeArrayList* AddList();
    TAssociativeArrayList* GetList(int index) const; // EListError out of range
    int GetCount() const { return static_cast<int>(m_lists.size()); }
    // Clear, then n lists of m new empty records each.
    void SetSize(int n, int m);
    void Assign(const TAssignable* source);
    void Clear();

private:
    std::vector<std::unique_ptr<TAssociativeArrayList>> m_lists;
};

class TAssociativeArrayListDim2 : public TAssignable
{
public:
    TAssociativeArrayListDim2();
    ~TAssociativeArrayListDim2() override;
    // Frees all cells and takes the new size; a zero dimension leaves 0 x 0;
    // a negative one or columns x rows of 134,217,727 or more raises "Неверная
    // размерность массива" (the array stays 0 x 0).
    void SetSize(int columns, int rows);
    // The cell's list, created on first use; outside the size raises
    // "Координаты выпадают из размерности массива".
    TAssociativeArrayList* GetCell(int column, int row);
    int ColCount() const { return m_columns; }
    int RowCount() const { return m_rows; }
    void Clear();

private:
    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::unique_ptr<TAssociativeArrayList>> m_cells;
};

// The identity and order of a key text, shared by every record that uses it.
// They live as long as the process (a record may outlive the thread that
// filled it).
struct KeyInfo
{
    QString folded; // the identity: the case-folded key text
    QCollatorSortKey sortKey;
};
// The cached KeyInfo of a key text.
const KeyInfo* keyInfo(const QString& keyText);
// Key order: locale collation without regard to case, then the folded text.
int compareKeys(const KeyInfo* a, const KeyInfo* b);
// The locale whose order the keys take (default: the user's). Records filled
// before a change keep their order.
void SetKeyLocale(const QLocale& locale);

} // namespace velmor
