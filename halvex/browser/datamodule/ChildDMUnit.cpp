/*
 * Loads what one browser window needs from the database and answers its later questions from
 * memory. The constructor stores root, user and level, then fills LevelTypes, Reports and Bars;
 * the type-rule checks and the ChildTypes, AddableTypes, TypeReports and TypeBars lists are
 * derived from those without another query. NewQuery binds user, level and language to a
 * statement, and RunInDiscipline decides when its transaction is started, committed or rolled
 * back. The list-value overloads that take a transaction leave it to the caller and can reuse
 * prepared statements. The rest stores and fetches blobs, opens stored files and creates helper
 * windows on first use.
 */
#include "ChildDMUnit.h"

#include "ChildDMInternal.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "platform/os/DataFiles.h"
#include "platform/os/FileErrors.h"
#include "platform/os/Shell.h"

#include <QDir>
#include <QFile>

namespace velmor {

namespace childdm {

// Gives Null for a missing key, so a caller can bind or compare the result without testing HasKey
// first.
QVariant keyOrNull(const TAssociativeArray& record, const QString& key)
{
    return record.HasKey(key) ? record.GetValue(key) : VarNull();
}

// Without a settings form the answer is false, so callers need no null check of their own.
bool simpleMenuOn()
{
    return UserSettingsForm && UserSettingsForm->SimpleMenu;
}

// A Null, empty or non-numeric value fails whatever the test is. A test such as n != 0 therefore
// does not pass for a flag that was left unset.
bool intIs(const TAssociativeArray& r, const QString& key, const std::function<bool(qint64)>& test)
{
    const QVariant v = r.GetValue(key);
    if (VarIsNullOrEmpty(v))
        return false;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && test(n);
}

bool flagIs1(const TAssociativeArray& r, const QString& key)
{
    return intIs(r, key, [](qint64 n) { return n == 1; });
}

// Two values that cannot be converted to a common type count as different; the cast error stays in
// here, so the rule checks can compare ids of mixed types.
bool same(const QVariant& a, const QVariant& b)
{
    try {
        return VarEquals(a, b);
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

// Parameters must be bound before the call. An empty column name means the first column by
// position; no row gives Null. The query is closed at the end so that it can be executed again.
QVariant firstColumn(fb::Query& q, const QString& column)
{
    q.execute();
    QVariant v = VarNull();
    if (q.next())
        v = column.isEmpty() ? q.field(0).toVariant() : q.field(column).toVariant();
    q.close();
    return v;
}

void setParams(fb::Query& q, const QList<std::pair<QString, QVariant>>& params)
{
    for (const auto& [name, value] : params)
        q.setParam(name, fb::Value::fromVariant(value));
}

} // namespace childdm

using namespace childdm;

namespace {

const QString kParentTypeId = QStringLiteral("PARENT_TYPE_ID");
const QString kEditType = QStringLiteral("EDIT_TYPE");

// The first cast error ends the search, since the same value is compared with an int each time.
// Callers that negate the result get true for such a value.
bool isIn(const QVariant& v, std::initializer_list<int> values)
{
    for (int x : values)
        try {
            if (VarEquals(v, x))
                return true;
        } catch (const EVariantTypeCastError&) {
            return false;
        }
    return false;
}

// Adds a new record to the list and fills it from the source, so a derived list such as TypeBars
// can be cleared without removing rows of the list it came from.
void copyInto(TAssociativeArrayList& list, const TAssociativeArray& record)
{
    list.Add()->AddFrom(&record);
}

} // namespace

// The two read cases return early and have no guard: when work throws there, the transaction stays
// as it is. The three write cases share the guarded block at the end and differ in what they do
// beforehand with work already pending.
void RunInDiscipline(fb::Transaction& tr, TDiscipline discipline, const std::function<void()>& work)
{
    switch (discipline) {
    case TDiscipline::PlainRead:
        tr.start();
        work();
        return;
    case TDiscipline::ReadAndCommit:
        tr.start();
        work();
        // Commits everything pending in this transaction, not just the read. A caller in the
        // middle of its own changes must use PlainRead instead, as IsNativeObject does on request.
        tr.commit();
        return;
    case TDiscipline::WriteAfterCommit:
        // The earlier work is ended first, so that a failure below rolls back just this step and
        // leaves the committed part in place.
        if (tr.isActive())
            tr.commit();
        break;
    case TDiscipline::WriteAfterRollback:
        // Unfinished work of an earlier operation is dropped here, so the commit below cannot
        // store it along with this step.
        if (tr.isActive())
            tr.rollback();
        break;
    case TDiscipline::Write:
        break;
    }
    // When work throws, commit() is not reached and the guard rolls back as it goes out of scope.
    fb::TransactionGuard guard(tr);
    work();
    guard.commit();
}

TChildDM::TChildDM()
{
    // Each field gets the explicit Null that the VarIsNull tests look for, such as the one in
    // IsNativeObject for an id. A new Variant field needs an entry in this list too.
    for (QVariant* v : {&RootID, &UserID, &LevelID, &CurrentTypeID, &PreviousTypeID, &UserFIO, &CurrentTabID,
                        &PreviousTabID, &FocusedParentID, &FocusedParentTypeID, &FocusedObjID, &FocusedCaption,
                        &FocusedTag, &FocusedParamID, &FocusedGridTypeID})
        *v = VarNull();
}

// Delegates to the default constructor first. By the language's rules the object then counts as
// constructed, so a load that throws below still runs the destructor. Both records are kept as
// plain pointers and must outlive the module.
TChildDM::TChildDM(const TAssociativeArray* userRecord, const TAssociativeArray* taskRecord, const QVariant& rootId)
    : TChildDM()
{
    RootID = rootId;
    UserRecord = userRecord;
    TaskRecord = taskRecord;
    // Without a user record UserID and UserFIO stay Null, and the loads below then bind Null for
    // :USER_ID.
    if (userRecord) {
        UserID = userRecord->GetValue(QStringLiteral("USER_ID"));
        UserFIO = userRecord->GetValue(QStringLiteral("FUSER_FIO"));
    }
    if (taskRecord)
        LevelID = taskRecord->GetValue(QStringLiteral("LEVEL_ID"));
    // The loads come after UserID and LevelID are set, because bindModuleParams reads those fields
    // when each statement is created. Moved higher, they would ask for the lists of a Null user
    // and level.
    LoadLevelTypes();
    LoadReports();
    LoadBars();
    RootCaption = GetObjectCaption(RootID);
}

// Frees the windows in the body rather than leaving it to member destruction, while the lists,
// records and caches all still exist. A new window slot belongs in this list as well.
TChildDM::~TChildDM()
{
    // The windows still read the module while they close.
    for (auto* slot : {&m_searchDataForm, &m_searchFieldsForm, &m_filterFieldsForm, &m_filterForm, &m_verifyForm,
                       &m_movementVerifyForm, &m_movementJournalForm, &m_byNameSearchForm, &m_filteredListForm})
        slot->reset();
}

// Reads the global connector at each call instead of keeping a pointer, and turns a missing one
// into an exception that can be shown, so callers can use the reference without a check.
TVelmorDMConnector& TChildDM::Connector() const
{
    if (!VelmorDMConnector)
        throw os::Exception(QStringLiteral("Соединение с базой данных не установлено."));
    return *VelmorDMConnector;
}

TMainDM& TChildDM::MainData() const
{
    if (!MainDM)
        throw os::Exception(QStringLiteral("Соединение с базой данных не установлено."));
    return *MainDM;
}

// Takes a window whose DataModule() is already this module; others are ignored without an error.
// Null is ignored too, so this call cannot clear the owner.
void TChildDM::SetOwnerForm(IObjectWindow* form)
{
    if (form && form != OwnerForm && form->DataModule() == this)
        OwnerForm = form;
}

std::unique_ptr<fb::Query> TChildDM::NewQuery(const QString& sql) const
{
    return NewQuery(Connector().trBase, sql);
}

// The module's parameters are bound before the caller sees the query, so a later setParam with the
// same name overrides them. GetListValue relies on this for USER_ID. The query is tied to the
// given transaction but does not start it.
std::unique_ptr<fb::Query> TChildDM::NewQuery(fb::Transaction& tr, const QString& sql) const
{
    auto q = std::make_unique<fb::Query>(tr, sql);
    bindModuleParams(*q);
    return q;
}

// Looks up the statement's own parameter names first, so the same call serves statements that use
// all, some or none of the three. The language is read from the connector's settings at each call,
// so a later change of it reaches statements bound afterwards.
void TChildDM::bindModuleParams(fb::Query& q) const
{
    const QStringList names = q.paramNames();
    if (names.contains(QStringLiteral("USER_ID")))
        q.setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(UserID));
    if (names.contains(QStringLiteral("LEVEL_ID")))
        q.setParam(QStringLiteral("LEVEL_ID"), fb::Value::fromVariant(LevelID));
    if (names.contains(QStringLiteral("LANG_CODE")))
        q.setParam(QStringLiteral("LANG_CODE"),
                   fb::Value::fromVariant(Connector().Settings.GetValue(QStringLiteral("LANG"))));
}

void TChildDM::ReadRows(const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                        TAssociativeArrayList& list, TDiscipline discipline)
{
    // Cleared before the transaction begins: when the read fails, the old rows are already gone
    // and the caller must not count on them.
    list.Clear();
    RunInDiscipline(Connector().trBase, discipline, [&] {
        // The query lives inside the work function, so it is destroyed before RunInDiscipline
        // commits.
        auto q = NewQuery(sql);
        for (const auto& [name, value] : params)
            q->setParam(name, fb::Value::fromVariant(value));
        q->execute();
        RowsToRecords(*q, list);
    });
}

void TChildDM::LoadLevelTypes()
{
    ReadRows(QStringLiteral("SELECT * FROM LEVEL_TYPES_LIST(:LEVEL_ID,:USER_ID)"), {}, LevelTypes, TDiscipline::Write);
}

// Reads two databases side by side: the report list stays open in trBase while each report's
// template is fetched in a short transaction of trBin. RunInDiscipline handles one transaction,
// hence the explicit start, commit and rollback here.
void TChildDM::LoadReports()
{
    Reports.Clear();
    TVelmorDMConnector& c = Connector();
    fb::Transaction& trBase = c.trBase;
    fb::Transaction& trBin = c.trBin;
    try {
        auto reports = NewQuery(trBase, QStringLiteral("SELECT * FROM REPORTS_LEVEL_LIST(:USER_ID,:LEVEL_ID)"));
        // Created once and run again for each report with a new TEMPL_ID; the language bound by
        // NewQuery stays in place between the runs.
        auto templ = NewQuery(trBin, QStringLiteral("SELECT * FROM TEMPLATE_GET(:TEMPL_ID,:LANG_CODE)"));
        trBase.start();
        reports->execute();
        while (reports->next()) {
            TAssociativeArray* record = Reports.Add();
            RowToRecord(*reports, *record);
            trBin.start();
            templ->setParam(QStringLiteral("TEMPL_ID"), fb::Value::fromVariant(record->GetValue(QStringLiteral("TEMPL_ID"))));
            templ->execute();
            // The template's columns are merged into the report's own record. A report without a
            // template row stays in the list with just its own columns.
            if (templ->next()) {
                TAssociativeArray columns;
                RowToRecord(*templ, columns);
                record->AddFrom(&columns);
            }
            // Closed before the commit, so that the next round can bind a new id and execute the
            // same statement again.
            templ->close();
            trBin.commit();
        }
        trBase.commit();
    } catch (...) {
        // Both queries were declared inside the try block and are already destroyed here. Each
        // transaction is rolled back only if it is running, and quietly, so that the first error
        // is the one that reaches the caller. Reports may hold the rows read so far.
        if (trBase.isActive())
            trBase.rollbackQuietly();
        if (trBin.isActive())
            trBin.rollbackQuietly();
        throw;
    }
}

void TChildDM::LoadBars()
{
    ReadRows(QStringLiteral("SELECT * FROM LEVEL_BARS_LIST(:LEVEL_ID,:LANG_CODE,:USER_ID)"), {}, Bars,
             TDiscipline::Write);
    // The icons are loaded after the bars' transaction has ended, one call per bar. LoadTypeBars
    // later copies these records, so the icons have to be in place by then. With no bars
    // MainData() is not called, and a missing main module raises nothing.
    for (int i = 0; i < Bars.GetCount(); ++i)
        MainData().LoadIcon(*Bars.GetItem(i));
}

bool TChildDM::IsNativeObject(const QVariant& id, bool inCallersTransaction)
{
    // An id held as text, for example "15", takes this exit as well and counts as native without a
    // look at the database. Just the four integer types listed here lead to the query.
    if (VarIsNull(id) || !(id.typeId() == QMetaType::Int || id.typeId() == QMetaType::LongLong
                           || id.typeId() == QMetaType::UInt || id.typeId() == QMetaType::ULongLong))
        return true;
    bool native = false;
    RunInDiscipline(Connector().trBase,
                    inCallersTransaction ? TDiscipline::PlainRead : TDiscipline::ReadAndCommit, [&] {
                        auto q = NewQuery(QStringLiteral("SELECT IS_NATIVE FROM IS_NATIVE_ID(:ID)"));
                        q->setParam(QStringLiteral("ID"), fb::Value::fromVariant(id));
                        q->execute();
                        // No row, a Null or a number other than 1 all mean not native.
                        native = q->next() && !q->field(0).isNull() && q->field(0).toInt() == 1;
                        q->close();
                    });
    return native;
}

// Gives an empty text when the server returns no row. The read ends with a commit of trBase, so it
// does not belong in the middle of a caller's uncommitted work there.
QString TChildDM::GetObjectCaption(const QVariant& objId)
{
    QString caption;
    RunInDiscipline(Connector().trBase, TDiscipline::Write, [&] {
        auto q = NewQuery(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(:OBJ_ID)"));
        q->setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(objId));
        q->execute();
        if (q->next())
            caption = q->field(0).toString();
        q->close();
    });
    return caption;
}

// Creates the window on the first call and hands out the same one afterwards. When create throws
// or gives nothing, the slot stays empty and the next call tries again. The slot owns the window;
// callers get a borrowed pointer and must not delete it.
QObject* TChildDM::keep(std::unique_ptr<QObject>& slot, const std::function<std::unique_ptr<QObject>()>& create)
{
    if (!slot)
        slot = create();
    return slot.get();
}

QObject* TChildDM::GetFilteredListForm()
{
    return keep(m_filteredListForm, [this] { return GetFrameworkDialogs().CreateFilteredListForm(*this); });
}

QObject* TChildDM::GetByNameSearchForm()
{
    return keep(m_byNameSearchForm, [this] { return GetFrameworkDialogs().CreateByNameSearchForm(*this); });
}

QObject* TChildDM::GetMovementJournalForm()
{
    return keep(m_movementJournalForm, [this] { return GetFrameworkDialogs().CreateMovementJournalForm(*this); });
}

QObject* TChildDM::GetMovementVerifyForm()
{
    return keep(m_movementVerifyForm, [this] { return GetFrameworkDialogs().CreateMovementVerifyForm(*this); });
}

QObject* TChildDM::GetVerifyForm(const TAssociativeArray& verifier)
{
    QObject* form = keep(m_verifyForm, [this] { return GetFrameworkDialogs().CreateVerifyForm(*this); });
    GetFrameworkDialogs().SetVerifier(*form, verifier);
    return form;
}

QObject* TChildDM::GetFilterForm()
{
    // FocusedPathText() is evaluated inside the creating function, so the window receives the path
    // as it was at the first call; later calls return the kept window without passing a new one.
    return keep(m_filterForm,
                [this] { return GetFrameworkDialogs().CreateFilterForm(*this, VarNull(), FocusedPathText()); });
}

QObject* TChildDM::GetFilterFieldsForm()
{
    return keep(m_filterFieldsForm, [this] { return GetFrameworkDialogs().CreateFilterFieldsForm(*this, VarNull()); });
}

QObject* TChildDM::GetSearchFieldsForm()
{
    return keep(m_searchFieldsForm, [this] { return GetFrameworkDialogs().CreateSearchFieldsForm(*this); });
}

QObject* TChildDM::GetSearchDataForm()
{
    return keep(m_searchDataForm, [this] { return GetFrameworkDialogs().CreateSearchDataForm(*this); });
}

QString TChildDM::FocusedPathText() const
{
    const auto path = OwnerForm ? OwnerForm->FocusedNodePath() : std::nullopt;
    if (!path || path->isEmpty())
        return VarKeyText(FocusedCaption);
    QStringList parts;
    // The last element is the focused node and is included with or without a record; ancestors
    // need one. For a path A (record), B (no record), C the result is "A > C".
    for (int i = 0; i < path->size(); ++i)
        if (i == path->size() - 1 || path->at(i).Record)
            parts.append(path->at(i).Text);
    return parts.join(QStringLiteral(" > "));
}

QVariant TChildDM::GetFocusedParentID() const
{
    const auto path = OwnerForm ? OwnerForm->FocusedNodePath() : std::nullopt;
    // The path runs from the top down, so the parent is the second element from the end. A root
    // has a path of length 1 and therefore no parent; a parent without a record has no id to give.
    if (!path || path->size() < 2 || !path->at(path->size() - 2).Record)
        return VarNull();
    return path->at(path->size() - 2).Record->GetValue(QStringLiteral("OBJ_ID"));
}

QString TChildDM::GetFocusedParentCaption() const
{
    const auto path = OwnerForm ? OwnerForm->FocusedNodePath() : std::nullopt;
    // Unlike the id, the caption needs no record on the parent: the node's own text is enough.
    if (!path || path->size() < 2)
        return {};
    return path->at(path->size() - 2).Text;
}

// ---- type rules ----

bool TChildDM::anyRule(const std::function<bool(const TAssociativeArray&)>& test) const
{
    // LevelTypes holds one row per pairing of a parent type and a type, so the same type can occur
    // in several rows. One row must pass the whole test by itself; flags from different rows are
    // not combined.
    for (int i = 0; i < LevelTypes.GetCount(); ++i)
        if (test(*LevelTypes.GetItem(i)))
            return true;
    return false;
}

// A type in several rows takes its caption from the single row IndexOfValue finds. An unknown type
// gives an empty text.
QString TChildDM::GetTypeCaption(const QVariant& typeId) const
{
    const int i = LevelTypes.IndexOfValue(kTypeId, typeId);
    return i < 0 ? QString() : VarKeyText(LevelTypes.GetItem(i)->GetValue(QStringLiteral("TYPE_CAPTION")));
}

QString TChildDM::GetTypeTag(const QVariant& typeId) const
{
    const int i = LevelTypes.IndexOfValue(kTypeId, typeId);
    return i < 0 ? QString() : VarKeyText(LevelTypes.GetItem(i)->GetValue(QStringLiteral("TAG")));
}

// Walks from the end, so the last row of the type decides. With EDIT_TYPE 1 in an earlier row and
// 0 in a later one the type is not editable, and an unknown type is not either.
bool TChildDM::IsTypeEditable(const QVariant& typeId) const
{
    for (int i = LevelTypes.GetCount() - 1; i >= 0; --i)
        if (KeyEquals(*LevelTypes.GetItem(i), kTypeId, typeId))
            return flagIs1(*LevelTypes.GetItem(i), kEditType);
    return false;
}

bool TChildDM::CanAddChild(const QVariant& parentTypeId, const QVariant& typeId, const QVariant& objId,
                           bool editableRequired) const
{
    // The focused object itself is refused before any rule is looked at. After that, one row must
    // match the parent and the type and carry IS_ADD 1, plus EDIT_TYPE 1 when the caller asks for
    // it.
    return !same(FocusedObjID, objId) && anyRule([&](const TAssociativeArray& r) {
        return KeyEquals(r, kParentTypeId, parentTypeId) && KeyEquals(r, kTypeId, typeId)
            && flagIs1(r, QStringLiteral("IS_ADD")) && (!editableRequired || flagIs1(r, kEditType));
    });
}

// Wider than CanAddChild: a row with IS_ADD 0 and IS_CUT 1 passes here and fails there.
bool TChildDM::CanPlaceUnder(const QVariant& parentTypeId, const QVariant& typeId, const QVariant& objId,
                             bool editableRequired) const
{
    return !same(FocusedObjID, objId) && anyRule([&](const TAssociativeArray& r) {
        return KeyEquals(r, kParentTypeId, parentTypeId) && KeyEquals(r, kTypeId, typeId)
            && (flagIs1(r, QStringLiteral("IS_ADD")) || flagIs1(r, QStringLiteral("IS_CUT")))
            && (!editableRequired || flagIs1(r, kEditType));
    });
}

// The target is the current type, taken from CurrentTypeID, so the answer changes with the
// selection. EDIT_TYPE 1 is required here without an option.
bool TChildDM::CanMoveHere(const QVariant& typeId, const QVariant& objId) const
{
    return !same(FocusedObjID, objId) && anyRule([&](const TAssociativeArray& r) {
        return KeyEquals(r, kParentTypeId, CurrentTypeID) && KeyEquals(r, kTypeId, typeId)
            && flagIs1(r, QStringLiteral("IS_CUT")) && flagIs1(r, kEditType);
    });
}

bool TChildDM::CanLinkHere(const QVariant& typeId, const QVariant& objId) const
{
    return !same(FocusedObjID, objId) && anyRule([&](const TAssociativeArray& r) {
        return KeyEquals(r, kParentTypeId, CurrentTypeID) && KeyEquals(r, kTypeId, typeId)
            && flagIs1(r, QStringLiteral("IS_LINK")) && flagIs1(r, kEditType);
    });
}

// The result can be null when there is no override and the host has no buffer; anyStored treats
// that as an empty list.
const TAssociativeArrayList* TChildDM::storedObjects() const
{
    return StoredObjectsOverride ? StoredObjectsOverride : StoredObjectsOfBuffer();
}

// One object that passes is enough. A true answer therefore does not mean that every stored object
// may be moved, linked or copied here.
bool TChildDM::anyStored(const std::function<bool(const QVariant&, const QVariant&)>& test) const
{
    const TAssociativeArrayList* stored = storedObjects();
    for (int i = 0; stored && i < stored->GetCount(); ++i)
        if (test(stored->GetItem(i)->GetValue(kTypeId), stored->GetItem(i)->GetValue(QStringLiteral("OBJ_ID"))))
            return true;
    return false;
}

bool TChildDM::CanMoveStored() const
{
    return anyStored([this](const QVariant& type, const QVariant& obj) { return CanMoveHere(type, obj); });
}

bool TChildDM::CanLinkStored() const
{
    return anyStored([this](const QVariant& type, const QVariant& obj) { return CanLinkHere(type, obj); });
}

bool TChildDM::CanCopyStored() const
{
    return anyStored([this](const QVariant& type, const QVariant& obj) {
        return !same(FocusedObjID, obj) && anyRule([&](const TAssociativeArray& r) {
            return KeyEquals(r, kParentTypeId, CurrentTypeID) && KeyEquals(r, kTypeId, type)
                && flagIs1(r, QStringLiteral("IS_COPY")) && flagIs1(r, kEditType);
        });
    });
}

bool TChildDM::CanDeleteTagged(const QString& tag) const
{
    if (tag == QStringLiteral("SCHOLAR")) {
        // For SCHOLAR two facts are tried in turn: the PARENT_TYPE_ID in the parent's record, then
        // the type of the parent itself. A missing key in the record is no refusal yet; the second
        // test still decides.
        if (FocusedParentRecord.HasKey(kParentTypeId) && isIn(FocusedParentRecord.GetValue(kParentTypeId), {77, 83}))
            return true;
        return isIn(FocusedParentTypeID, {81, 82});
    }
    if (tag == QStringLiteral("WORKER"))
        return isIn(FocusedParentTypeID, {84});
    // Tags without a rule above may be deleted as far as this check goes.
    return true;
}

bool TChildDM::IsFunctionEnabled(const QString& tag) const
{
    static const QStringList pupilTags{QStringLiteral("PUPIL_TRANSFER"), QStringLiteral("PUPIL_LEAVE"),
                                       QStringLiteral("PUPIL_RETURN"), QStringLiteral("PUPIL_MOVJOR")};
    // Just these four tags depend on the focused node; a function with another tag is enabled
    // without looking at it.
    if (!pupilTags.contains(tag))
        return true;
    if (!FocusedParentRecord.HasKey(kParentTypeId))
        return false;
    // The type one level above the focused object's parent. With 8, PUPIL_TRANSFER, PUPIL_LEAVE
    // and PUPIL_MOVJOR are enabled and PUPIL_RETURN is not; with 77, PUPIL_TRANSFER stays enabled
    // while PUPIL_LEAVE and PUPIL_MOVJOR are off.
    const QVariant p = FocusedParentRecord.GetValue(kParentTypeId);
    if (tag == QStringLiteral("PUPIL_TRANSFER"))
        return isIn(p, {8, 77});
    if (tag == QStringLiteral("PUPIL_LEAVE"))
        return isIn(p, {8});
    if (tag == QStringLiteral("PUPIL_RETURN"))
        return !isIn(p, {8}) && FocusedRecord.HasKey(kParentTypeId)
            && !isIn(FocusedRecord.GetValue(kParentTypeId), {9});
    return !isIn(p, {77}); // PUPIL_MOVJOR
}

// Collects all types below the given one, depth first, each once. The list is cleared at the
// start, so it must not be LevelTypes itself, from which the rules are read.
void TChildDM::GetChildTypes(const QVariant& typeId, TAssociativeArrayList& list, bool leaveOutHidden) const
{
    list.Clear();
    // Held in a std::function because the lambda has to call itself by name.
    const std::function<void(const QVariant&)> below = [&](const QVariant& parent) {
        for (int i = 0; i < LevelTypes.GetCount(); ++i) {
            const TAssociativeArray& r = *LevelTypes.GetItem(i);
            if (!KeyEquals(r, kParentTypeId, parent))
                continue;
            // Skipping a row also skips the branch below it, unless another rule leads to the same
            // type. The same holds for hidden rows in the next test.
            if (!intIs(r, kEditType, [](qint64 n) { return n == 0 || n == 1; }))
                continue;
            if (leaveOutHidden && intIs(r, QStringLiteral("IS_HIDDEN"), [](qint64 n) { return n != 0; }))
                continue;
            const QVariant type = r.GetValue(kTypeId);
            bool listed = false;
            // Keeps out duplicates and also ends the recursion when the rules form a loop. With
            // rules 1 to 2, 2 to 3 and 3 to 2, a start at 1 lists 2, then 3, and stops when 2
            // comes up again.
            for (int j = 0; j < list.GetCount() && !listed; ++j)
                listed = KeyEquals(*list.GetItem(j), kTypeId, type);
            if (listed)
                continue;
            copyInto(list, r);
            below(type);
        }
    };
    // A Null type means the children of the current type.
    below(VarIsNull(typeId) ? CurrentTypeID : typeId);
}

void TChildDM::LoadChildTypes(bool leaveOutHidden)
{
    GetChildTypes(CurrentTypeID, ChildTypes, leaveOutHidden);
}

// Finds direct parents only. Each parent is represented by its first row in LevelTypes, whichever
// parent that row itself names; a parent type with no row of its own is left out.
void TChildDM::GetParentTypes(const QVariant& typeId, TAssociativeArrayList* list) const
{
    if (!list)
        return;
    list->Clear();
    for (int i = 0; i < LevelTypes.GetCount(); ++i) {
        const TAssociativeArray& r = *LevelTypes.GetItem(i);
        if (!KeyEquals(r, kTypeId, typeId) || !intIs(r, kEditType, [](qint64 n) { return n > -1; }))
            continue;
        for (int j = 0; j < LevelTypes.GetCount(); ++j)
            if (KeyEquals(*LevelTypes.GetItem(j), kTypeId, r.GetValue(kParentTypeId))) {
                copyInto(*list, *LevelTypes.GetItem(j));
                // Without this stop, a parent type that itself has several parents would be listed
                // once for each of its rows.
                break;
            }
    }
}

// A row needs EDIT_TYPE 1 and either IS_ADD or IS_SELECT. Rows with a TAB_ID are left out.
void TChildDM::LoadAddableTypes(const QVariant& parentTypeId)
{
    AddableTypes.Clear();
    for (int i = 0; i < LevelTypes.GetCount(); ++i) {
        const TAssociativeArray& r = *LevelTypes.GetItem(i);
        if (KeyEquals(r, kParentTypeId, parentTypeId) && flagIs1(r, kEditType)
            && (flagIs1(r, QStringLiteral("IS_ADD")) || flagIs1(r, QStringLiteral("IS_SELECT")))
            && VarIsNull(r.GetValue(QStringLiteral("TAB_ID"))))
            copyInto(AddableTypes, r);
    }
}

// Filters the reports already in memory, so LoadReports must have run before.
void TChildDM::LoadTypeReports(const QVariant& typeId)
{
    TypeReports.Clear();
    for (int i = 0; i < Reports.GetCount(); ++i)
        if (KeyEquals(*Reports.GetItem(i), kTypeId, typeId))
            copyInto(TypeReports, *Reports.GetItem(i));
}

void TChildDM::LoadTypeBars(const QVariant& typeId)
{
    TypeBars.Clear();
    // One row of the type decides for all of them. Because TypeBars was cleared above, an unknown
    // type, a negative EDIT_TYPE or a missing BAR_ID leaves the list empty rather than showing the
    // previous type's bars.
    const int first = LevelTypes.IndexOfValue(kTypeId, typeId);
    if (first < 0)
        return;
    const TAssociativeArray& r = *LevelTypes.GetItem(first);
    const QVariant barId = r.GetValue(QStringLiteral("BAR_ID"));
    if (!intIs(r, kEditType, [](qint64 n) { return n >= 0; }) || VarIsNullOrEmpty(barId))
        return;
    for (int i = 0; i < Bars.GetCount(); ++i)
        if (KeyEquals(*Bars.GetItem(i), QStringLiteral("BAR_ID"), barId))
            copyInto(TypeBars, *Bars.GetItem(i));
}

// ---- list values, blobs and files ----

void TChildDM::GetListValue(const QVariant& listId, const QVariant& listvalId, QString& valLong, QString& val)
{
    // Cleared first, so a value that is not found gives two empty texts instead of whatever the
    // caller's strings held.
    valLong.clear();
    val.clear();
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(
            QStringLiteral("SELECT * FROM OBJECT_LISTVALS_LIST(:LIST_ID,:USER_ID) WHERE LISTVAL_ID=:LISTVAL_ID"));
        // Replaces the module's UserID that NewQuery has just bound with the connector's user.
        q->setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(Connector().GetUserID()));
        q->setParam(QStringLiteral("LIST_ID"), fb::Value::fromVariant(listId));
        q->setParam(QStringLiteral("LISTVAL_ID"), fb::Value::fromVariant(listvalId));
        q->execute();
        if (q->next()) {
            valLong = q->field(QStringLiteral("VAL_LONG")).toString();
            val = q->field(QStringLiteral("VAL")).toString();
        }
        q->close();
    });
}

void TChildDM::GetListValues(const QVariant& listId, TAssociativeArrayList& list)
{
    // :LANG_CODE is not in the parameter list because NewQuery binds it. The plain read leaves
    // trBase running afterwards.
    ReadRows(QStringLiteral("SELECT * FROM LISTVALS WHERE LIST_ID = :LIST_ID AND LANG_CODE = :LANG_CODE "
                            "ORDER BY SORT_ORDER"),
             {{QStringLiteral("LIST_ID"), listId}}, list, TDiscipline::PlainRead);
}

void TChildDM::GetListValuesForEdit(const QVariant& listId, TAssociativeArrayList& list)
{
    ReadRows(QStringLiteral("SELECT * FROM LISTVALS_EDIT(:LIST_ID,:LANG_CODE) ORDER BY SORT_ORDER"),
             {{QStringLiteral("LIST_ID"), listId}}, list, TDiscipline::PlainRead);
}

void TChildDM::GetListValues(fb::Transaction& tr, const QVariant& listId, TAssociativeArrayList& list)
{
    readRowsIn(tr,
               QStringLiteral("SELECT * FROM LISTVALS WHERE LIST_ID = :LIST_ID AND LANG_CODE = :LANG_CODE "
                              "ORDER BY SORT_ORDER"),
               {{QStringLiteral("LIST_ID"), listId}}, list);
}

void TChildDM::GetListValuesForEdit(fb::Transaction& tr, const QVariant& listId, TAssociativeArrayList& list)
{
    readRowsIn(tr, QStringLiteral("SELECT * FROM LISTVALS_EDIT(:LIST_ID,:LANG_CODE) ORDER BY SORT_ORDER"),
               {{QStringLiteral("LIST_ID"), listId}}, list);
}

// The caller starts and ends the transaction. The holder is declared outside runQuery because it
// owns the statement when none are kept, and the reference must stay valid until the end of this
// method.
void TChildDM::readRowsIn(fb::Transaction& tr, const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                          TAssociativeArrayList& list) const
{
    list.Clear();
    std::unique_ptr<fb::Query> holder;
    fb::Query& q = runQuery(tr, sql, holder);
    for (const auto& [name, value] : params)
        q.setParam(name, fb::Value::fromVariant(value));
    q.execute();
    RowsToRecords(q, list);
    // A kept statement outlives this call, so its result has to be closed here before it can run
    // again.
    q.close();
}

// Turning this off destroys the kept statements, and references obtained from runQuery end with
// them. A kept statement stays tied to the transaction it last ran in, so a run should stop
// keeping them before that transaction goes away.
void TChildDM::KeepRunStatements(bool keep)
{
    m_keepRunStatements = keep;
    if (!keep)
        m_runStatements.clear();
}

fb::Query& TChildDM::runQuery(fb::Transaction& tr, const QString& sql, std::unique_ptr<fb::Query>& holder) const
{
    if (!m_keepRunStatements) {
        holder = NewQuery(tr, sql);
        return *holder;
    }
    // The key is the exact SQL text. Indexing creates an empty slot for a new text; if preparing
    // then throws, the slot stays empty and the test below prepares again next time. References
    // into a std::map stay valid when others are added.
    std::unique_ptr<fb::Query>& kept = m_runStatements[sql];
    if (!kept) {
        kept = NewQuery(tr, sql);
        return *kept;
    }
    if (&kept->transaction() != &tr)
        kept->setTransaction(tr);
    // What the last call bound must not reach this one.
    kept->clearParams();
    // clearParams() has also removed the user, level and language, so they are bound again with
    // their present values.
    bindModuleParams(*kept);
    return *kept;
}

// Keys are compared in upper case and those the statement does not know are skipped, so a record
// may carry extra fields. Called after NewQuery, it lets the record's values replace the module's.
void TChildDM::BindByName(fb::Query& q, const TAssociativeArray& record)
{
    for (int i = 0; i < record.Count(); ++i) {
        const QString key = record.KeyText(i).toUpper();
        if (q.paramIndex(key) >= 0)
            q.setParam(key, fb::Value::fromVariant(record.GetValueAt(i)));
    }
}

void TChildDM::AddListValue(const TAssociativeArray& record)
{
    const QString listvalKey = QStringLiteral("LISTVAL_ID");
    // A list value with an id must be native to this database, otherwise nothing is written. A
    // missing or Null id skips the check and reaches the procedure as Null. The check commits its
    // read, so it stands before the write transaction and not inside it.
    if (record.HasKey(listvalKey) && !VarIsNull(record.GetValue(listvalKey))
        && !IsNativeObject(record.GetValue(listvalKey)))
        throw os::Exception(GetResourceText(QStringLiteral("RES#NOTNATIVEDBID")));
    RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterCommit, [&] {
        auto q = NewQuery(QStringLiteral("SELECT * FROM LISTVAL_ADD(:LISTVAL_ID,:LIST_ID,:LANG_CODE,:PARENT_ID,:VAL,"
                                         ":VAL_LONG,:TAG,:COST,:IS_DEL,:SORT_ORDER)"));
        BindByName(*q, record);
        // Opening the result runs the procedure: it works when its first row is fetched.
        q->execute();
        q->next();
        q->close();
    });
}

// The blob is stored in a transaction of its own on trBlob, independent of trBase: rolling back
// the object data does not take these bytes back.
void TChildDM::SaveBlob(const QVariant& blobId, const QByteArray& content)
{
    fb::Transaction& tr = Connector().trBlob;
    fb::TransactionGuard guard(tr);
    WriteBlob(tr, blobId, content);
    guard.commit();
}

void TChildDM::WriteBlob(fb::Transaction& tr, const QVariant& blobId, const QByteArray& content)
{
    // Without a MATCHING clause Firebird looks for the row by the table's primary key, so storing
    // under an existing id replaces the content instead of adding a second row.
    fb::Query q(tr, QStringLiteral("UPDATE OR INSERT INTO BLOBS(BLOB_ID,VAL) VALUES(:BLOB_ID, :VAL)"));
    q.setParam(QStringLiteral("VAL"), fb::Value(content));
    q.setParam(QStringLiteral("BLOB_ID"), fb::Value::fromVariant(blobId));
    q.execute();
}

bool TChildDM::LoadBlob(const QVariant& blobId, QByteArray& content)
{
    bool loaded = false;
    RunInDiscipline(Connector().trBlob, TDiscipline::PlainRead, [&] {
        fb::Query q(Connector().trBlob, QStringLiteral("SELECT VAL FROM BLOBS WHERE BLOB_ID=:BLOB_ID"));
        q.setParam(QStringLiteral("BLOB_ID"), fb::Value::fromVariant(blobId));
        q.execute();
        // The column's type is checked before its bytes are taken, so the buffer is extended only
        // after the row has proved to hold a blob. New bytes go behind those already in the
        // buffer.
        if (q.next() && q.columnCount() == 1 && q.column(0).isBlob()) {
            content.append(q.field(0).toBytes());
            loaded = true;
        }
        q.close();
    });
    return loaded;
}

bool TChildDM::LoadBlob(const QVariant& blobId, QIODevice& stream)
{
    // The whole content is read into memory before the first byte is written, so false means that
    // no blob came back and the stream is untouched. A failed or short write is reported by an
    // exception instead.
    QByteArray content;
    if (!LoadBlob(blobId, content))
        return false;
    // A file's buffered bytes reach the disk at the flush: a full disk shows
    // there, not at the write.
    auto* file = qobject_cast<QFileDevice*>(&stream);
    if (stream.write(content) == content.size() && (!file || file->flush()))
        return true;
    if (file)
        throw os::Exception(QStringLiteral("Не удалось записать файл ") + file->fileName() + QStringLiteral(": ")
                            + os::fileErrorText(*file, true));
    throw os::Exception(QStringLiteral("Не удалось записать данные: ") + stream.errorString());
}

bool TChildDM::OpenFileParam(const TAssociativeArray& record)
{
    const QString valKey = QStringLiteral("VAL"), blobKey = QStringLiteral("BLOB_ID");
    if (!record.HasKey(valKey) || !record.HasKey(blobKey))
        return false;
    // The name may come from another installation's data packet: only its
    // last component is used, so the file stays in the Files folder.
    QString name = VarKeyText(record.GetValue(valKey));
    // Handles both separators, whatever the platform. For a/b\c.doc the last separator is at index
    // 3, so the name starts at 4: c.doc. With no separator both searches give -1 and the whole
    // name is kept.
    name = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    // A path ending in a separator leaves an empty name, and the two dot names mean folders, not
    // files.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    const QString folder = QDir(Connector().DataFolder).filePath(QStringLiteral("Files"));
    if (!os::makeDataFolder(folder))
        throw os::Exception(QStringLiteral("Не удалось создать папку ") + folder);
    const QString path = QDir(folder).filePath(name);
    {
        QFile file(path);
        // Truncating replaces an earlier copy of the same name, so no tail of a longer old file
        // remains behind the new content.
        if (!os::openDataFile(file, QIODevice::WriteOnly | QIODevice::Truncate))
            throw os::Exception(QStringLiteral("Не удалось создать файл ") + path + QStringLiteral(": ")
                                + os::fileErrorText(file, true));
        try {
            LoadBlob(record.GetValue(blobKey), file);
        } catch (const std::exception& e) {
            // A copy cut short (a full disk) is no document: it goes, and
            // nothing is opened. The close cannot write the rest either.
            // A copy that cannot go is named, so the user does not take it
            // for the document.
            file.close();
            // Once the partial file is gone, the original exception goes on unchanged.
            if (file.remove())
                throw;
            throw os::Exception(os::exceptionMessage(e) + QStringLiteral("\nНеполный файл ") + path
                                + QStringLiteral(" удалить не удалось: ") + os::fileErrorText(file, true));
        }
    }
    return os::shell().openDocument(path);
}

} // namespace velmor
