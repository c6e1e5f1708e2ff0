/*
 * Builds, edits, loads and saves a user's search: a chain of object types, each with conditions to
 * meet and fields to show. Types, conditions and fields lie in three flat lists of keyed rows; a
 * field belongs to its type by ROW_INDEX, a condition by TYPE_ID. Setting the start type comes
 * first: it fetches the types that can follow and the saved searches, then loads the active one.
 * Edits change the rows in memory until a save checks them and hands them to the data module. The
 * free functions supply the shown texts, the operator rules and the conversion of typed values.
 */
#include "SearchDefinition.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/valueediting/ParamEditDispatch.h"
#include "halvex/browser/valueediting/ParamPaste.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/TypedDate.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

namespace {

// In a type or condition row this is an index handed out from one shared counter; a field row
// carries the index of its type row instead.
const QString kRowIndex = QStringLiteral("ROW_INDEX");
const QString kSearchOrder = QStringLiteral("SEARCH_ORDER");
const QString kSearchId = QStringLiteral("SEARCH_ID");
const QString kSearchName = QStringLiteral("SEARCH_NAME");
const QString kIsActive = QStringLiteral("IS_ACTIVE");
const QString kTypeId = QStringLiteral("TYPE_ID");
const QString kTypeCaption = QStringLiteral("TYPE_CAPTION");
// Two meanings share this key: in a type row it holds "and" or "or", in a condition row the
// operator code, such as ">=".
const QString kSearchTerm = QStringLiteral("SEARCH_TERM");
const QString kSearchView = QStringLiteral("SEARCH_VIEW");
const QString kColor = QStringLiteral("COLOR");
const QString kOwnerTypeId = QStringLiteral("OWNER_TYPE_ID");
const QString kOwnerTypeCaption = QStringLiteral("OWNER_TYPE_CAPTION");
const QString kParamId = QStringLiteral("PARAM_ID");
const QString kParamType = QStringLiteral("PARAM_TYPE");
const QString kTag = QStringLiteral("TAG");
const QString kCaption = QStringLiteral("CAPTION");
const QString kTabCaption = QStringLiteral("TAB_CAPTION");
const QString kIsChecked = QStringLiteral("IS_CHECKED");
// The next four hold a condition's value: the text as entered, and beside it the integer, number
// or date form. VAL below is what the value editor reads and writes.
const QString kValS = QStringLiteral("VAL_S");
const QString kValI = QStringLiteral("VAL_I");
const QString kValF = QStringLiteral("VAL_F");
const QString kValD = QStringLiteral("VAL_D");
const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kEditType = QStringLiteral("EDIT_TYPE");
const QString kHintCaption = QStringLiteral("HINT_CAPTION");

// Codes of SEARCH_VIEW. The order list, count, not_exist is repeated in SearchViewTexts and
// SetView, which match them by position.
const QString kList = QStringLiteral("list");
const QString kCount = QStringLiteral("count");
const QString kNotExist = QStringLiteral("not_exist");

struct Operator
{
    // The code is what a condition row stores; the text is what the user picks. Both columns hold
    // distinct entries, so each can be looked up from the other.
    const char* code;
    const char* text;
};
// Codes and texts of the conditions' operators.
constexpr Operator kOperators[] = {
    {"=", "="},          {"<>", "<>"},         {">", ">"},
    {"<", "<"},          {">=", ">="},         {"<=", "<="},
    {"empty", "пусто"}, {"not_empty", "не пусто"}, {"mask", "по маске"},
};

// A missing key reads as Null, so callers treat "not there" and "empty" alike and need no HasKey
// test of their own.
QVariant keyOrNull(const TAssociativeArray& r, const QString& key)
{
    return r.HasKey(key) ? r.GetValue(key) : VarNull();
}

// A row without a readable PARAM_TYPE gives 0, a kind that no case of the switches here takes up.
int kindOf(const TAssociativeArray& row)
{
    return int(KeyInt(row, kParamType).value_or(0));
}

QString tagOf(const TAssociativeArray& row)
{
    const QVariant v = keyOrNull(row, kTag);
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

QString textOf(const QVariant& v)
{
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

// Two empty ids count as equal, an empty and a filled one as different. Filled ids are compared by
// their key text, not as variants, so the type a value is held in does not decide by itself.
bool sameId(const QVariant& a, const QVariant& b)
{
    if (VarIsNullOrEmpty(a) || VarIsNullOrEmpty(b))
        return VarIsNullOrEmpty(a) && VarIsNullOrEmpty(b);
    return VarKeyText(a) == VarKeyText(b);
}

// Raised for a typed value of the wrong kind, for a date before the first permitted one and for a
// condition left without a value. The message is complete and names the parameter for the user.
class ESearchValue : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The refusal of a typed value that is not of the parameter's kind.
ESearchValue notA(const QString& what, const QString& text, const QString& field)
{
    return ESearchValue(QStringLiteral("Значение \"%1\" параметра \"%2\" не является %3.").arg(text, field, what));
}

// An integer variant passes as it is; anything else goes through its trimmed text. " 42 " gives
// 42, while "4.5" or an empty text throws, so callers sort out empty values first.
qint64 integerValue(const QVariant& v, const QString& field)
{
    if (VarIsInteger(v))
        return v.toLongLong();
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw notA(QStringLiteral("целым числом"), v.toString(), field);
    return n;
}

// Text is read by the same reader that pasted values use, so a search value accepts the same
// number notations as a paste.
double numberValue(const QVariant& v, const QString& field)
{
    if (VarIsNumber(v))
        return v.toDouble();
    const auto n = ReadPastedNumber(v.toString());
    if (!n)
        throw notA(QStringLiteral("числом"), v.toString(), field);
    return *n;
}

// A date passes unchanged and a date with time loses its time. Text is read in the connector's
// short date format, or in the TypedDateFormat one while no connector exists.
QDate dateValue(const QVariant& v, const QString& field)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Read as a date box reads it, in the module's date format.
    const QString text = v.toString().trimmed();
    const QString format = VelmorDMConnector ? VelmorDMConnector->FormatSettings.ShortDateFormat : TypedDateFormat();
    const QDate d = ReadTypedDate(text, format);
    if (d.isValid())
        return d;
    // The second reading drops the lower limit. If it succeeds, the text is a real date that is
    // merely too early, and the user is told the first allowed date instead of being told that it
    // is no date.
    if (ReadTypedDate(text, format, {}).isValid())
        throw ESearchValue(QStringLiteral("Дата \"%1\" параметра \"%2\" раньше %3. Укажите дату не раньше %3.")
                               .arg(text, field, FirstTypedDate().toString(format)));
    throw notA(QStringLiteral("датой"), text, field);
}

} // namespace

// ---- texts and rules ----

QStringList SearchOperatorTexts(const QVariant& paramType, const QVariant& tag)
{
    // The numbers passed to texts() are positions in kOperators, so reordering that table changes
    // what each kind offers. Kind 6 takes {0, 1, 6, 7}, which reads "=", "<>", "пусто", "не
    // пусто". For kinds 17 and 19 the tag decides, and an unlisted tag offers nothing.
    const int kind = VarIsNullOrEmpty(paramType) ? 0 : paramType.toInt();
    const QString t = VarIsNullOrEmpty(tag) ? QString() : tag.toString();
    const auto texts = [](std::initializer_list<int> which) {
        QStringList out;
        for (const int i : which)
            out.append(QString::fromUtf8(kOperators[i].text));
        return out;
    };
    switch (kind) {
    case 1: case 2: case 4: return texts({0, 1, 2, 3, 4, 5, 6, 7});
    case 6: case 13: return texts({0, 1, 6, 7});
    case 7: case 8: case 9: case 10: return texts({0, 1, 6, 7, 8});
    case 17: case 19:
        if (t == QStringLiteral("NOT_DEL") || t == QStringLiteral("INTEGER"))
            return texts({0, 1, 2, 3, 4, 5});
        if (t == QStringLiteral("STRING"))
            return texts({0, 1, 6, 7, 8});
        return {};
    case 18: return texts({0, 8});
    default: return {};
    }
}

// An unknown code gives an empty text. Texts are decoded as UTF-8 because some are Cyrillic; the
// codes are plain ASCII.
QString SearchOperatorText(const QString& code)
{
    for (const Operator& op : kOperators)
        if (code == QLatin1String(op.code))
            return QString::fromUtf8(op.text);
    return {};
}

// The reverse lookup for a picked text. An empty result means that the text is no operator, which
// ChooseOperator takes as a reason to leave the condition alone.
QString SearchOperatorCode(const QString& text)
{
    for (const Operator& op : kOperators)
        if (text == QString::fromUtf8(op.text))
            return QString::fromLatin1(op.code);
    return {};
}

QString SearchTermText(const QString& term)
{
    const QStringList texts = SearchTermTexts();
    if (term == QStringLiteral("and"))
        return texts[0];
    if (term == QStringLiteral("or"))
        return texts[1];
    return {};
}

// The position is the item number that SetTerm takes: 0 is "and", 1 is "or". Both must change
// together.
QStringList SearchTermTexts()
{
    return {QStringLiteral("Поиск по условию \"И\""), QStringLiteral("Поиск по условию \"ИЛИ\"")};
}

QString SearchViewText(const QString& view)
{
    const QStringList texts = SearchViewTexts();
    if (view == kList)
        return texts[0];
    if (view == kCount)
        return texts[1];
    if (view == kNotExist)
        return texts[2];
    return {};
}

// The position is the item number that SetView takes, in the order list, count, not_exist.
QStringList SearchViewTexts()
{
    return {QStringLiteral("Список"), QStringLiteral("Количество записей"), QStringLiteral("Объект не существует")};
}

// With a tab "Main" and a caption "Name" the result is "[Main]: Name"; without a tab it is the
// bare caption.
QString SearchParamCaption(const TAssociativeArray& row)
{
    const QString tab = textOf(keyOrNull(row, kTabCaption));
    const QString caption = textOf(keyOrNull(row, kCaption));
    return tab.isEmpty() ? caption : QStringLiteral("[%1]: %2").arg(tab, caption);
}

// Kinds 17 and 19 qualify by tag as well: 17 as STRING or INTEGER, 19 as NOT_DEL. This is narrower
// than SearchOperatorTexts, which accepts the three tags for either kind.
bool IsSearchableParam(const TAssociativeArray& row)
{
    const QString tag = tagOf(row);
    switch (kindOf(row)) {
    case 1: case 2: case 4: case 6: case 7: case 8: case 9: case 10: case 13: case 18: return true;
    case 17: return tag == QStringLiteral("STRING") || tag == QStringLiteral("INTEGER");
    case 19: return tag == QStringLiteral("NOT_DEL");
    default: return false;
    }
}

// Returns positions in the given list, not copies, so they hold just as long as that list is
// unchanged. Of rows with the same PARAM_ID the first is kept: ids 5, 7, 5, 7 of one type give
// positions 0 and 1.
QList<int> SearchableFieldRows(const TAssociativeArrayList& fields, const QVariant& typeId)
{
    QList<int> out;
    QStringList taken;
    for (int i = 0; i < fields.GetCount(); ++i) {
        const TAssociativeArray& row = *fields.GetItem(i);
        if (!sameId(keyOrNull(row, kTypeId), typeId) || !IsSearchableParam(row))
            continue;
        // A type that joined the chain twice has its parameters read twice.
        const QString id = VarKeyText(keyOrNull(row, kParamId));
        if (taken.contains(id))
            continue;
        taken.append(id);
        out.append(i);
    }
    return out;
}

QString CurrentSearchName()
{
    return QStringLiteral("Текущий поиск");
}

// A stored search needs no message, so Saved gives an empty text.
QString SearchSaveMessage(TSearchSaveResult result)
{
    switch (result) {
    case TSearchSaveResult::Saved: return {};
    case TSearchSaveResult::NoTypes: return QStringLiteral("Не заданы объекты для поиска. Сохранение невозможно.");
    case TSearchSaveResult::NoTickedField:
        return QStringLiteral(
            "У объектов, которые отображаются в виде списка должно быть отмечено хотя бы одно поле.");
    case TSearchSaveResult::NotStored: return QStringLiteral("Ошибка записи настроек поиска в базу.");
    }
    return {};
}

QString SearchSaveCaption()
{
    return QStringLiteral("Ошибка сохранения");
}

// ---- the definition ----

TSearchDefinition::TSearchDefinition(TChildDM* dm) : m_dm(dm), m_startTypeId(VarNull()), m_searchId(VarNull()) {}

TSearchDefinition::~TSearchDefinition() = default;

// Conditions carry only the type's id, so a type that stands in the chain twice cannot tell its
// two places apart by them. They are all given to its first place: in a chain A, B, A, position 0
// gets the conditions of A and position 2 gets none.
QList<int> TSearchDefinition::ConditionsOf(int typePos) const
{
    QList<int> out;
    if (typePos < 0 || typePos >= m_typeRows.GetCount())
        return out;
    const QVariant typeId = keyOrNull(*m_typeRows.GetItem(typePos), kTypeId);
    if (typePosOf(typeId) != typePos)
        return out;
    for (int i = 0; i < m_conditionRows.GetCount(); ++i)
        if (sameId(keyOrNull(*m_conditionRows.GetItem(i), kTypeId), typeId))
            out.append(i);
    return out;
}

// Fields are matched by the type row's ROW_INDEX, not by TYPE_ID, so each place of a repeated type
// has its own set of fields.
QList<int> TSearchDefinition::FieldsOf(int typePos) const
{
    QList<int> out;
    if (typePos < 0 || typePos >= m_typeRows.GetCount())
        return out;
    const QVariant rowIndex = keyOrNull(*m_typeRows.GetItem(typePos), kRowIndex);
    for (int i = 0; i < m_fieldRows.GetCount(); ++i)
        if (sameId(keyOrNull(*m_fieldRows.GetItem(i), kRowIndex), rowIndex))
            out.append(i);
    return out;
}

// The counterpart of ConditionsOf, with the same rule that the first place of a repeated type owns
// the condition. Gives -1 for a bad index or a type no longer in the chain.
int TSearchDefinition::TypeOfCondition(int conditionIndex) const
{
    if (conditionIndex < 0 || conditionIndex >= m_conditionRows.GetCount())
        return -1;
    return typePosOf(keyOrNull(*m_conditionRows.GetItem(conditionIndex), kTypeId));
}

int TSearchDefinition::TypeOfField(int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= m_fieldRows.GetCount())
        return -1;
    const QVariant rowIndex = keyOrNull(*m_fieldRows.GetItem(fieldIndex), kRowIndex);
    for (int i = 0; i < m_typeRows.GetCount(); ++i)
        if (sameId(keyOrNull(*m_typeRows.GetItem(i), kRowIndex), rowIndex))
            return i;
    return -1;
}

// The first position wins for a type that occurs more than once; ConditionsOf and TypeOfCondition
// both rest on that.
int TSearchDefinition::typePosOf(const QVariant& typeId) const
{
    for (int i = 0; i < m_typeRows.GetCount(); ++i)
        if (sameId(keyOrNull(*m_typeRows.GetItem(i), kTypeId), typeId))
            return i;
    return -1;
}

// Returns false and keeps the current definition when the type is the same, though closing is
// permitted again either way. The order of the steps matters: the saved searches are read for
// m_startTypeId, and LoadDefinition then looks for the active one in that list.
bool TSearchDefinition::SetTypeID(const QVariant& typeId)
{
    m_closePermission = true;
    if (sameId(typeId, m_startTypeId))
        return false;
    m_startTypeId = typeId;
    m_searchId = VarNull();
    Clear();
    FillObjectTypes(m_startTypeId);
    FillSavedSearches(VarNull());
    LoadDefinition(VarNull());
    return true;
}

// The saved list must be refreshed before LoadDefinition, which takes the id and name from it. An
// empty id leads to the active search, as in SetTypeID. The types after the start type are offered
// first, so the user can still build a chain if no definition gets loaded.
void TSearchDefinition::LoadSearch(const QVariant& searchId)
{
    m_closePermission = true;
    m_searchId = searchId;
    Clear();
    FillObjectTypes(m_startTypeId);
    FillSavedSearches(searchId);
    LoadDefinition(searchId);
}

void TSearchDefinition::Clear()
{
    // Both numbers start at -1 because AddObject raises them before use, which gives the first
    // type order 0 and index 0. The start type, the search id, the shown name and the saved list
    // are not touched; callers reset those they need to.
    m_lastOrder = -1;
    m_counter = -1;
    m_searchEnabled = false;
    m_offeredTypes.Clear();
    m_typeRows.Clear();
    m_conditionRows.Clear();
    m_fieldRows.Clear();
    m_savedFields.Clear();
}

void TSearchDefinition::FillObjectTypes(const QVariant& typeId)
{
    // Emptied before the checks, so that no offers of an earlier type remain when there is no
    // module or no type.
    m_offeredTypes.Clear();
    if (!m_dm || VarIsNullOrEmpty(typeId))
        return;
    m_dm->GetChildTypes(typeId, m_offeredTypes, true);
}

void TSearchDefinition::FillSavedSearches(const QVariant& searchId)
{
    m_shownName.clear();
    if (!m_dm)
        return;
    // Read into a local list first, so a read that throws leaves the former saved searches in
    // place.
    TAssociativeArrayList rows;
    m_dm->GetSearches(m_startTypeId, rows);
    m_savedSearches.Assign(&rows);
    for (int i = 0; i < m_savedSearches.GetCount(); ++i) {
        const TAssociativeArray& row = *m_savedSearches.GetItem(i);
        // With an empty id no row matches and the shown name stays blank; LoadDefinition may fill
        // it in afterwards from the active search.
        if (!VarIsNullOrEmpty(searchId) && sameId(keyOrNull(row, kSearchId), searchId))
            m_shownName = textOf(keyOrNull(row, kSearchName));
    }
}

// Finds the search in m_savedSearches, reads it with the parameters of its types, and only then
// replaces the rows. With an empty id the active search is meant. If no row matches, m_searchId
// keeps what the caller put there, and an empty one ends the load without a change.
void TSearchDefinition::LoadDefinition(const QVariant& searchId)
{
    for (int i = 0; i < m_savedSearches.GetCount(); ++i) {
        const TAssociativeArray& row = *m_savedSearches.GetItem(i);
        const bool taken = VarIsNullOrEmpty(searchId) ? KeyInt(row, kIsActive).value_or(0) == 1
                                                      : sameId(keyOrNull(row, kSearchId), searchId);
        if (!taken)
            continue;
        m_searchId = keyOrNull(row, kSearchId);
        m_shownName = textOf(keyOrNull(row, kSearchName));
    }
    if (VarIsNullOrEmpty(m_searchId) || !m_dm)
        return;

    // Everything is read before anything changes: a failing read leaves the
    // definition as it was.
    TAssociativeArrayList types, conditions, saved;
    if (!m_dm->GetSearch(m_searchId, types, conditions, saved))
        return;
    // One parameter list per type row, at the same position; appendFields below relies on that
    // pairing.
    std::vector<std::unique_ptr<TAssociativeArrayList>> params;
    for (int i = 0; i < types.GetCount(); ++i) {
        params.push_back(std::make_unique<TAssociativeArrayList>());
        m_dm->GetSearchParams(keyOrNull(*types.GetItem(i), kTypeId), *params.back());
    }

    Clear();
    m_savedFields.Assign(&saved);
    for (int i = 0; i < types.GetCount(); ++i) {
        TAssociativeArray* type = m_typeRows.Add();
        type->Assign(types.GetItem(i));
        // New types continue from the order of the last row read: after orders 0 and 1, AddObject
        // gives 2. A row without an order leaves the number as it was.
        m_lastOrder = int(KeyInt(*type, kSearchOrder).value_or(m_lastOrder));
        // The counter stays above every index handed out, whatever order the
        // server numbers its rows in.
        m_counter = std::max(m_counter, int(KeyInt(*type, kRowIndex).value_or(m_counter)));
        // The rows from here to the end are the ones appendFields adds for this type, so the ticks
        // are set on them alone.
        const int first = m_fieldRows.GetCount();
        appendFields(i, *params[size_t(i)]);
        for (int f = first; f < m_fieldRows.GetCount(); ++f) {
            TAssociativeArray& field = *m_fieldRows.GetItem(f);
            for (int s = 0; s < m_savedFields.GetCount(); ++s) {
                const TAssociativeArray& stored = *m_savedFields.GetItem(s);
                const QVariant storedType = keyOrNull(stored, kTypeId);
                // A stored field that names no type ticks the parameter wherever it occurs; one
                // that names a type ticks it just there.
                if (sameId(keyOrNull(stored, kParamId), keyOrNull(field, kParamId))
                    && (VarIsNullOrEmpty(storedType) || sameId(storedType, keyOrNull(field, kTypeId)))) {
                    field.SetValue(kIsChecked, 1);
                    break;
                }
            }
        }
        m_searchEnabled = true;
    }
    for (int i = 0; i < conditions.GetCount(); ++i) {
        TAssociativeArray* condition = m_conditionRows.Add();
        condition->Assign(conditions.GetItem(i));
        // Conditions draw on the same counter as types, so their indexes must raise it too. With
        // types at 0 and 1 and a condition at 4, the next row added gets 5.
        m_counter = std::max(m_counter, int(KeyInt(*condition, kRowIndex).value_or(m_counter)));
    }
    // Clear has emptied the offered types, so they are fetched again for the end of the loaded
    // chain.
    offerAfterChain();
    m_deleteEnabled = true;
}

// Overwrites ROW_INDEX, which ties the fields to this place in the chain for FieldsOf and
// TypeOfField. TYPE_ID is not set here: it has to come with the parameter rows, as conditions and
// saving go by it.
void TSearchDefinition::appendFields(int typePos, const TAssociativeArrayList& params)
{
    const QVariant rowIndex = keyOrNull(*m_typeRows.GetItem(typePos), kRowIndex);
    for (int i = 0; i < params.GetCount(); ++i) {
        TAssociativeArray* field = m_fieldRows.Add();
        field->Assign(params.GetItem(i));
        field->SetValue(kRowIndex, rowIndex);
    }
}

// The next object hangs below the deepest type, or below the start type while the chain is empty.
void TSearchDefinition::offerAfterChain()
{
    const int n = m_typeRows.GetCount();
    FillObjectTypes(n > 0 ? keyOrNull(*m_typeRows.GetItem(n - 1), kTypeId) : m_startTypeId);
}

// Appends the offered type to the end of the chain with "and", the list view and no owner, then
// offers the types below it.
bool TSearchDefinition::AddObject(int offeredIndex)
{
    if (offeredIndex < 0 || offeredIndex >= m_offeredTypes.GetCount())
        return false;
    const TAssociativeArray& offered = *m_offeredTypes.GetItem(offeredIndex);
    // A copy, because FillObjectTypes at the end empties m_offeredTypes and with it the row that
    // `offered` refers to.
    const QVariant typeId = keyOrNull(offered, kTypeId);
    if (VarIsNullOrEmpty(typeId))
        return false;
    // Read before the chain is touched, so a read that throws leaves no half-added type.
    TAssociativeArrayList params;
    if (m_dm)
        m_dm->GetSearchParams(typeId, params);

    ++m_lastOrder;
    ++m_counter;
    TAssociativeArray* type = m_typeRows.Add();
    type->SetValue(kRowIndex, m_counter);
    type->SetValue(kSearchOrder, m_lastOrder);
    type->SetValue(kTypeId, typeId);
    type->SetValue(kTypeCaption, textOf(keyOrNull(offered, kTypeCaption)));
    type->SetValue(kSearchTerm, QStringLiteral("and"));
    type->SetValue(kSearchView, kList);
    type->SetValue(kColor, keyOrNull(offered, kColor));
    type->SetValue(kOwnerTypeId, VarNull());
    type->SetValue(kOwnerTypeCaption, QString());
    appendFields(m_typeRows.GetCount() - 1, params);
    m_searchEnabled = true;
    FillObjectTypes(typeId);
    return true;
}

bool TSearchDefinition::IsLastType(int typePos) const
{
    return typePos >= 0 && typePos == m_typeRows.GetCount() - 1;
}

// The chain can be shortened at its end only. The order number is given back for the next type,
// but m_counter is not lowered, so an index once handed out is not used again before Clear.
bool TSearchDefinition::RemoveLastObject()
{
    const int last = m_typeRows.GetCount() - 1;
    if (last < 0)
        return false;
    const QVariant typeId = keyOrNull(*m_typeRows.GetItem(last), kTypeId);
    // FieldsOf needs the type row to find its fields, so that row is deleted last. Deleting from
    // the highest position down keeps the positions still to come valid: with fields 3, 4, 5,
    // removing 3 first would shift the other two.
    const QList<int> fields = FieldsOf(last);
    for (int i = int(fields.size()) - 1; i >= 0; --i)
        m_fieldRows.Delete(fields[i]);
    for (int i = m_conditionRows.GetCount() - 1; i >= 0; --i)
        if (sameId(keyOrNull(*m_conditionRows.GetItem(i), kTypeId), typeId))
            m_conditionRows.Delete(i);
    m_typeRows.Delete(last);
    --m_lastOrder;
    offerAfterChain();
    return true;
}

void TSearchDefinition::AddCondition(int typePos, int fieldIndex)
{
    if (typePos < 0 || typePos >= m_typeRows.GetCount() || fieldIndex < 0 || fieldIndex >= m_fieldRows.GetCount())
        return;
    ++m_counter;
    TAssociativeArray* condition = m_conditionRows.Add();
    // The condition starts as a copy of the field row and so takes over its TYPE_ID, which decides
    // the type it is listed under; typePos is checked for range but not stored. ROW_INDEX is then
    // replaced by one of the condition's own.
    condition->Assign(m_fieldRows.GetItem(fieldIndex));
    condition->SetValue(kRowIndex, m_counter);
    // Here the key holds an operator code, no longer "and" or "or". The values are blanked, so the
    // condition must be given one, or a test for emptiness, before CheckConditionValues lets it
    // pass.
    condition->SetValue(kSearchTerm, QStringLiteral("="));
    condition->SetValue(kValS, QString());
    condition->SetValue(kValI, VarNull());
    condition->SetValue(kValF, VarNull());
    condition->SetValue(kValD, VarNull());
}

void TSearchDefinition::RemoveCondition(int conditionIndex)
{
    if (conditionIndex >= 0 && conditionIndex < m_conditionRows.GetCount())
        m_conditionRows.Delete(conditionIndex);
}

void TSearchDefinition::SetTerm(int typePos, int item)
{
    if (typePos < 0 || typePos >= m_typeRows.GetCount() || item < 0 || item > 1)
        return;
    m_typeRows.GetItem(typePos)->SetValue(kSearchTerm, item == 0 ? QStringLiteral("and") : QStringLiteral("or"));
}

// Lists the possible owner types, sorted by caption, after an empty first item that stands for no
// owner. m_ownerTypes keeps the same order, so item n is its row n - 1; ChooseOwner depends on
// this call having been made for the same type. With parents "B" and "A" and owner "B", the items
// are "", "A", "B" and current is 2.
QStringList TSearchDefinition::OwnerChoices(int typePos, int& current)
{
    current = 0;
    QStringList items{QString()};
    if (typePos < 0 || typePos >= m_typeRows.GetCount())
        return items;
    const TAssociativeArray& type = *m_typeRows.GetItem(typePos);
    TAssociativeArrayList parents;
    if (m_dm)
        m_dm->GetParentTypes(keyOrNull(type, kTypeId), &parents);
    QList<const TAssociativeArray*> sorted;
    for (int i = 0; i < parents.GetCount(); ++i)
        sorted.append(parents.GetItem(i));
    std::stable_sort(sorted.begin(), sorted.end(), [](const TAssociativeArray* a, const TAssociativeArray* b) {
        return QString::localeAwareCompare(textOf(a->GetValue(kTypeCaption)), textOf(b->GetValue(kTypeCaption))) < 0;
    });
    m_ownerTypes.Clear();
    const QVariant owner = keyOrNull(type, kOwnerTypeId);
    for (const TAssociativeArray* parent : sorted) {
        m_ownerTypes.Add()->Assign(parent);
        items.append(textOf(parent->GetValue(kTypeCaption)));
        // Zero also means "not found yet", so the first matching parent is kept.
        if (current == 0 && !VarIsNullOrEmpty(owner) && sameId(parent->GetValue(kTypeId), owner))
            current = int(items.size()) - 1;
    }
    return items;
}

void TSearchDefinition::ChooseOwner(int typePos, int item)
{
    // An item equal to the count is valid because item 0 is the empty choice: three owners make
    // items 0 to 3.
    if (typePos < 0 || typePos >= m_typeRows.GetCount() || item < 0 || item > m_ownerTypes.GetCount())
        return;
    TAssociativeArray& type = *m_typeRows.GetItem(typePos);
    if (item == 0) {
        type.SetValue(kOwnerTypeId, VarNull());
        type.SetValue(kOwnerTypeCaption, QString());
        return;
    }
    const TAssociativeArray& owner = *m_ownerTypes.GetItem(item - 1);
    type.SetValue(kOwnerTypeId, keyOrNull(owner, kTypeId));
    type.SetValue(kOwnerTypeCaption, textOf(keyOrNull(owner, kTypeCaption)));
}

QStringList TSearchDefinition::OperatorChoices(int conditionIndex) const
{
    if (conditionIndex < 0 || conditionIndex >= m_conditionRows.GetCount())
        return {};
    const TAssociativeArray& c = *m_conditionRows.GetItem(conditionIndex);
    return SearchOperatorTexts(keyOrNull(c, kParamType), keyOrNull(c, kTag));
}

// An empty or unknown text leaves the operator as it was. Whether the operator suits the
// parameter's kind is not checked here; OperatorChoices is what limits the choice.
void TSearchDefinition::ChooseOperator(int conditionIndex, const QString& text)
{
    if (conditionIndex < 0 || conditionIndex >= m_conditionRows.GetCount() || text.isEmpty())
        return;
    const QString code = SearchOperatorCode(text);
    if (!code.isEmpty())
        m_conditionRows.GetItem(conditionIndex)->SetValue(kSearchTerm, code);
}

void TSearchDefinition::SetView(int typePos, int item)
{
    static const QStringList codes{kList, kCount, kNotExist};
    if (typePos < 0 || typePos >= m_typeRows.GetCount() || item < 0 || item >= codes.size())
        return;
    m_typeRows.GetItem(typePos)->SetValue(kSearchView, codes[item]);
}

void TSearchDefinition::SetTicked(int fieldIndex, bool ticked)
{
    if (fieldIndex >= 0 && fieldIndex < m_fieldRows.GetCount())
        m_fieldRows.GetItem(fieldIndex)->SetValue(kIsChecked, ticked ? 1 : 0);
}

// Types shown as a count or as absent are skipped, since their fields are not displayed and saving
// would untick them.
void TSearchDefinition::SelectAll()
{
    for (int t = 0; t < m_typeRows.GetCount(); ++t)
        if (textOf(keyOrNull(*m_typeRows.GetItem(t), kSearchView)) == kList)
            for (const int f : FieldsOf(t))
                SetTicked(f, true);
}

void TSearchDefinition::ClearSelection()
{
    for (int f = 0; f < m_fieldRows.GetCount(); ++f)
        SetTicked(f, false);
}

// Opens the value editor on the condition row itself, dressed up for the time as an editable
// parameter of a kind the editor can enter. Returns the editor's result, where 1 means accepted,
// and 2 for a bad index. Throws ESearchValue when the entered text does not fit the kind.
int TSearchDefinition::EditConditionValue(int conditionIndex)
{
    if (conditionIndex < 0 || conditionIndex >= m_conditionRows.GetCount())
        return 2;
    TAssociativeArray& row = *m_conditionRows.GetItem(conditionIndex);
    row.DeleteKey(QStringLiteral("IS_EXISTS"));
    row.SetValue(QStringLiteral("FILTER"), true);
    const QVariant kind = keyOrNull(row, kParamType);
    // An invalid variant marks a missing key, so that the restore can delete EDIT_TYPE again
    // instead of leaving a Null behind.
    const QVariant editType = row.HasKey(kEditType) ? row.GetValue(kEditType) : QVariant();
    const int k = kindOf(row);
    const QString tag = tagOf(row);
    // The kind and the editability are the row's again on every way out.
    const auto restore = qScopeGuard([&] {
        row.SetValue(kParamType, kind);
        if (editType.isValid())
            row.SetValue(kEditType, editType);
        else
            row.DeleteKey(kEditType);
    });

    int editKind = k;
    // Length of service is searched as a plain number of days: 2 years and 3 months are entered as
    // 2 * 360 + 3 * 30 = 810.
    if (k == 19 && tag == QStringLiteral("NOT_DEL"))
        row.SetValue(kHintCaption, QStringLiteral("Стаж нужно вводить как количество дней стажа.\r(1 год стажа = "
                                                  "360 дней,\r 1 месяц = 30 дней)"));
    if ((k == 17 && tag == QStringLiteral("INTEGER")) || (k == 19 && tag == QStringLiteral("NOT_DEL")))
        editKind = 1;
    if (k == 18)
        row.SetValue(kHintCaption, QStringLiteral("Поиск производится по названию улицы.\rВведите название улицы."));
    // A street and a tagged string are entered as kind 8. editKind holds the substitute from here
    // on, and the steps after the editor go by it, not by the row's own kind.
    if (editKind == 18 || (editKind == 17 && tag == QStringLiteral("STRING")))
        editKind = 8;
    row.SetValue(kParamType, editKind);
    if (editKind == 6 || editKind == 13) {
        // List kinds keep the chosen entry's id in VAL_I, while the editor works on LISTVAL_ID. It
        // is copied over here, with -1 for no choice yet, and copied back after an accepted edit.
        row.SetValue(kListvalId, keyOrNull(row, kValI));
        if (VarIsNullOrEmpty(row.GetValue(kListvalId)))
            row.SetValue(kListvalId, -1);
    }
    // A search value is entered for any parameter, read-only ones and the
    // conditions of a loaded search (which carry no EDIT_TYPE) included; the
    // editor opens on the value the grid shows.
    row.SetValue(kEditType, 1);
    if (!row.HasKey(kVal))
        row.SetValue(kVal, textOf(keyOrNull(row, kValS)));

    const int result = EditObjectParam(m_dm, &row, false);
    if (result != 1)
        return result;
    const QVariant val = keyOrNull(row, kVal);
    // Converted before anything is taken: a value that is no number keeps
    // the condition as it was. An emptied value leaves no typed value.
    std::optional<QVariant> converted;
    if (editKind == 1 || editKind == 2 || editKind == 4) {
        if (textOf(val).trimmed().isEmpty())
            converted = VarNull();
        else if (editKind == 1)
            converted = QVariant(integerValue(val, SearchParamCaption(row)));
        else if (editKind == 2)
            converted = QVariant(numberValue(val, SearchParamCaption(row)));
        else
            converted = QVariant(dateValue(val, SearchParamCaption(row)));
    }
    row.SetValue(kValS, textOf(val));
    // The column follows the kind: 1 goes to VAL_I, 2 to VAL_F and 4 to VAL_D.
    if (converted)
        row.SetValue(editKind == 1 ? kValI : editKind == 2 ? kValF : kValD, *converted);
    if ((editKind == 6 || editKind == 13) && !VarIsNullOrEmpty(keyOrNull(row, kListvalId)))
        row.SetValue(kValI, row.GetValue(kListvalId));
    return result;
}

// Throws at the first condition that has neither text nor a typed value; text of blanks alone
// counts as none. "empty" and "not_empty" compare with nothing and are passed over.
void TSearchDefinition::CheckConditionValues() const
{
    for (int i = 0; i < m_conditionRows.GetCount(); ++i) {
        const TAssociativeArray& condition = *m_conditionRows.GetItem(i);
        const QString term = textOf(keyOrNull(condition, kSearchTerm));
        if (term == QStringLiteral("empty") || term == QStringLiteral("not_empty"))
            continue;
        const bool valued = !textOf(keyOrNull(condition, kValS)).trimmed().isEmpty()
                            || !VarIsNullOrEmpty(keyOrNull(condition, kValI))
                            || !VarIsNullOrEmpty(keyOrNull(condition, kValF))
                            || !VarIsNullOrEmpty(keyOrNull(condition, kValD));
        if (!valued)
            throw ESearchValue(QStringLiteral("Не указано значение условия поиска по полю \"%1\". Укажите "
                                              "значение или выберите условие «пусто» или «не пусто».")
                                   .arg(SearchParamCaption(condition)));
    }
}

// Checks the definition, unticks fields that will not be shown and stores it. A refusal comes
// before any tick is changed. m_failedTypePos names the type without a ticked field and is -1
// otherwise. Without a data module the id stays Null and the result is NotStored.
TSearchSaveResult TSearchDefinition::SaveDefinition(const QVariant& searchId, const QVariant& typeId,
                                                    const QString& name, int isActive)
{
    m_failedTypePos = -1;
    if (m_typeRows.GetCount() == 0)
        return TSearchSaveResult::NoTypes;
    // A condition that compares with nothing is refused here, never stored
    // for the server to compare with an empty text.
    CheckConditionValues();
    const auto endsList = [](const TAssociativeArray& type) {
        const QString view = textOf(keyOrNull(type, kSearchView));
        return view == kCount || view == kNotExist;
    };
    const auto fieldsOfType = [this](const QVariant& type) {
        QList<int> out;
        for (int f = 0; f < m_fieldRows.GetCount(); ++f)
            if (sameId(keyOrNull(*m_fieldRows.GetItem(f), kTypeId), type))
                out.append(f);
        return out;
    };
    int t = 0;
    // Stops at the first type shown as a count or as absent; the types before it each need a
    // ticked field. In a chain list, count, list only the first is checked, and the loop below
    // unticks the fields of the other two.
    for (; t < m_typeRows.GetCount() && !endsList(*m_typeRows.GetItem(t)); ++t) {
        bool ticked = false;
        for (const int f : fieldsOfType(keyOrNull(*m_typeRows.GetItem(t), kTypeId)))
            ticked = ticked || KeyInt(*m_fieldRows.GetItem(f), kIsChecked).value_or(0) == 1;
        if (!ticked) {
            m_failedTypePos = t;
            return TSearchSaveResult::NoTickedField;
        }
    }
    // A count or an absence ends the list display for that type and every
    // deeper one.
    for (; t < m_typeRows.GetCount(); ++t)
        for (const int f : fieldsOfType(keyOrNull(*m_typeRows.GetItem(t), kTypeId)))
            SetTicked(f, false);

    QVariant newId = VarNull();
    if (m_dm)
        m_dm->SaveSearch(searchId, typeId, isActive, name, m_typeRows, m_conditionRows, m_fieldRows, newId);
    // The definition takes the id returned by the save, not the one passed in.
    m_searchId = newId;
    return VarIsNullOrEmpty(newId) ? TSearchSaveResult::NotStored : TSearchSaveResult::Saved;
}

// Stores the definition as the active search under the current search's name. Closing is barred
// first and allowed again after a successful save, so it stays barred when the save is refused or
// throws.
TSearchSaveResult TSearchDefinition::StartSearch()
{
    m_closePermission = false;
    const TSearchSaveResult result = SaveDefinition(VarNull(), m_startTypeId, CurrentSearchName(), 1);
    m_closePermission = result == TSearchSaveResult::Saved;
    if (m_closePermission)
        FillSavedSearches(m_searchId);
    return result;
}

// Stores under the given name, or under the current search's name when it is empty. Unlike
// StartSearch it leaves the close permission alone.
TSearchSaveResult TSearchDefinition::Save(const QString& name)
{
    const TSearchSaveResult result =
        SaveDefinition(VarNull(), m_startTypeId, name.isEmpty() ? CurrentSearchName() : name, 1);
    if (result == TSearchSaveResult::Saved)
        FillSavedSearches(m_searchId);
    return result;
}

bool TSearchDefinition::DeleteCurrent()
{
    if (VarIsNullOrEmpty(m_searchId) || !m_dm)
        return false;
    QVariant deleted;
    m_dm->DeleteSearch(m_searchId, deleted);
    // An empty answer means that nothing was deleted, and the definition stays as it is.
    if (VarIsNullOrEmpty(deleted))
        return false;
    m_searchId = VarNull();
    Clear();
    FillSavedSearches(VarNull());
    // Must follow Clear, which empties the offered types. No other search is loaded, so the user
    // starts again from an empty chain.
    FillObjectTypes(m_startTypeId);
    m_deleteEnabled = false;
    return true;
}

bool TSearchDefinition::ChooseSavedSearch(int index)
{
    if (index < 0 || index >= m_savedSearches.GetCount())
        return false;
    const QVariant id = keyOrNull(*m_savedSearches.GetItem(index), kSearchId);
    // Choosing the search already loaded does nothing, so edits made to it are not overwritten by
    // a reload.
    if (!VarIsNullOrEmpty(id) && !VarIsNullOrEmpty(m_searchId) && sameId(id, m_searchId))
        return false;
    // LoadDefinition changes the id and name before it reads from the module, so both are put back
    // if a read throws. The rows need no such care, as they are replaced only after the reads.
    const QVariant formerId = m_searchId;
    const QString formerName = m_shownName;
    m_searchId = id;
    try {
        // Loading clears the definition once the search has been read.
        LoadDefinition(id);
    } catch (...) {
        m_searchId = formerId;
        m_shownName = formerName;
        throw;
    }
    // A search without types leaves an empty chain, which must offer the types below the start
    // type.
    if (m_typeRows.GetCount() == 0)
        offerAfterChain();
    m_deleteEnabled = true;
    return true;
}

} // namespace velmor
