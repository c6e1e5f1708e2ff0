#pragma once

// The state of the search definition window ("Настройка списка"): the chain
// of object types a search walks down, each type's conditions and the
// fields shown for it, the saved searches of the start type and the close
// permission. The window's grids are views over these lists; every step of
// the window is a step here, so the definition is driven and tested without
// a window. It includes no widget header.
//
// Type rows, condition rows and field rows are records keyed by the stored
// procedures' column names. One running counter hands out ROW_INDEX to type
// rows and condition rows; a field row carries the ROW_INDEX of the type row
// it was read for, and a condition row belongs to the first type row of its
// TYPE_ID.

#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

class TChildDM;

// ---- texts and rules of the grids ----

// The operator texts offered for a parameter of that kind and TAG, in order;
// none for a kind that cannot be searched.
QStringList SearchOperatorTexts(const QVariant& paramType, const QVariant& tag);
// The text of an operator code, empty for another code; and back.
QString SearchOperatorText(const QString& code);
QString SearchOperatorCode(const QString& text);
// "and"/"or" as the condition grid shows them, and the two items in order.
QString SearchTermText(const QString& term);
QStringList SearchTermTexts();
// "list"/"count"/"not_exist" as the field grid shows them, and the items in order.
QString SearchViewText(const QString& view);
QStringList SearchViewTexts();
// "[TAB_CAPTION]: CAPTION", or CAPTION alone without a tab caption.
QString SearchParamCaption(const TAssociativeArray& row);
// The parameter can carry a search condition (its kind and TAG).
bool IsSearchableParam(const TAssociativeArray& row);
// The indexes in the field-row list of the rows the parameter picker offers
// for the type: searchable, in list order, each PARAM_ID once.
QList<int> SearchableFieldRows(const TAssociativeArrayList& fields, const QVariant& typeId);

// The name a search started by "ПОИСК" (or saved without a name) is stored under.
QString CurrentSearchName();

enum class TSearchSaveResult {
    Saved,
    NoTypes,       // the chain is empty
    NoTickedField, // a type shown as a list has no ticked field
    NotStored,     // the server gave no id
};
// The message of a failed save (empty for Saved); its caption.
QString SearchSaveMessage(TSearchSaveResult result);
QString SearchSaveCaption();

class TSearchDefinition
{
public:
    explicit TSearchDefinition(TChildDM* dm);
    ~TSearchDefinition();
    TSearchDefinition(const TSearchDefinition&) = delete;
    TSearchDefinition& operator=(const TSearchDefinition&) = delete;

    TChildDM* DataModule() const { return m_dm; }
    QVariant StartTypeID() const { return m_startTypeId; }
    QVariant SearchID() const { return m_searchId; }
    int LastOrder() const { return m_lastOrder; }
    int Counter() const { return m_counter; }
    // The window may close only while it is set.
    bool ClosePermission() const { return m_closePermission; }
    void SetClosePermission(bool allowed) { m_closePermission = allowed; }

    const TAssociativeArrayList& SavedSearches() const { return m_savedSearches; }
    const TAssociativeArrayList& OfferedTypes() const { return m_offeredTypes; }
    const TAssociativeArrayList& TypeRows() const { return m_typeRows; }
    const TAssociativeArrayList& ConditionRows() const { return m_conditionRows; }
    const TAssociativeArrayList& FieldRows() const { return m_fieldRows; }
    const TAssociativeArrayList& OwnerTypes() const { return m_ownerTypes; }
    // The name the saved-search box shows.
    QString ShownName() const { return m_shownName; }
    // "ПОИСК" may run: a type has joined the chain since the last clear.
    bool SearchEnabled() const { return m_searchEnabled; }
    // "Удалить" (the saved search) is offered: a search was loaded.
    bool DeleteEnabled() const { return m_deleteEnabled; }

    // The grids' structure: the condition rows shown under a type row (only
    // the first type row of a TYPE_ID gets them), the field rows read for it.
    QList<int> ConditionsOf(int typePos) const;
    QList<int> FieldsOf(int typePos) const;
    // The position of the type row a condition row is shown under, -1 for none.
    int TypeOfCondition(int conditionIndex) const;
    int TypeOfField(int fieldIndex) const;

    // ---- what the window's calls do ----
    // Another start type clears the definition and loads that type's active
    // search; the same type keeps everything. True when it reloaded.
    bool SetTypeID(const QVariant& typeId);
    // One saved search of the start type.
    void LoadSearch(const QVariant& searchId);

    // ---- the steps ----
    void Clear();
    // The types that may stand under the type become the offered types.
    void FillObjectTypes(const QVariant& typeId);
    // The start type's saved searches; the name shown is that search's.
    void FillSavedSearches(const QVariant& searchId);
    // Null: the active search among the saved ones.
    void LoadDefinition(const QVariant& searchId);

    // ---- the user's steps; a server error propagates and changes nothing ----
    // Appends the offered type to the chain; false when there is none.
    bool AddObject(int offeredIndex);
    // Removes the last type of the chain with its conditions and fields.
    bool RemoveLastObject();
    bool IsLastType(int typePos) const;
    // Appends a condition on the field row under the type row.
    void AddCondition(int typePos, int fieldIndex);
    void RemoveCondition(int conditionIndex);
    // Item 0 "and", 1 "or".
    void SetTerm(int typePos, int item);
    // The owner types of the type row (read afresh): the items with the
    // empty one first, and the item of its current owner.
    QStringList OwnerChoices(int typePos, int& current);
    // An item of the last OwnerChoices of that row; 0 is none.
    void ChooseOwner(int typePos, int item);
    QStringList OperatorChoices(int conditionIndex) const;
    void ChooseOperator(int conditionIndex, const QString& text);
    // Item 0 "list", 1 "count", 2 "not_exist".
    void SetView(int typePos, int item);
    void SetTicked(int fieldIndex, bool ticked);
    // Ticks every field of the types shown as lists; unticks every field.
    void SelectAll();
    void ClearSelection();

    // Runs the value editor of the condition's kind (EditObjectParam) and
    // takes the value on OK; the result is the editor's. The row's kind is
    // back on every path; a value that does not convert raises and keeps the
    // condition as it was.
    int EditConditionValue(int conditionIndex);

    // Refuses (ESearchValue naming the field) a condition whose operator
    // compares with a value when it has none.
    void CheckConditionValues() const;
    TSearchSaveResult SaveDefinition(const QVariant& searchId, const QVariant& typeId, const QString& name,
                                     int isActive);
    // "ПОИСК": stores the definition as the active search; the close
    // permission becomes the result (cleared also when the save raises).
    TSearchSaveResult StartSearch();
    // Stores it under the name (empty: "Текущий поиск") as the active search.
    TSearchSaveResult Save(const QString& name);
    // Deletes the current saved search; true when the server deleted it.
    bool DeleteCurrent();
    // A saved search chosen in the box; false when it is the current one.
    bool ChooseSavedSearch(int index);

    // The type row of a failed NoTickedField save.
    int FailedTypePos() const { return m_failedTypePos; }

private:
    void appendFields(int typePos, const TAssociativeArrayList& params);
    int typePosOf(const QVariant& typeId) const;
    void offerAfterChain();

    TChildDM* m_dm;
    QVariant m_startTypeId, m_searchId;
    int m_lastOrder = -1;
    int m_counter = -1;
    bool m_closePermission = true;
    bool m_searchEnabled = false;
    bool m_deleteEnabled = false;
    int m_failedTypePos = -1;
    QString m_shownName;
    TAssociativeArrayList m_savedSearches, m_offeredTypes, m_typeRows, m_conditionRows, m_fieldRows, m_ownerTypes,
        m_savedFields;
};

} // namespace velmor
