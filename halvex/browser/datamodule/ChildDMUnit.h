#pragma once

// The data module of one object browser window: its identity (root, level,
// user), the lists it loads once (type rules, reports, bars), the focused
// node's state, the caches, the windows it keeps, and one operation per
// stored procedure. It reaches the window only through IObjectWindow and
// includes no widget header.

#include "halvex/browser/objectwindow/ObjectWindow.h"
#include "halvex/browser/objectwindow/ObjectsInGrid.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "TesseranUtilsUnit.h"
#include "halvex/base/VelmorUtils.h"

#include <QDateTime>
#include <QIODevice>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace fb {
class Query;
class Transaction;
} // namespace fb

namespace velmor {

class TVelmorDMConnector;
class TMainDM;

class ObjectTreeModel;
class TObjectTreeNode;

// What the window does around a long read: the hourglass cursor, the main
// window disabled and pending events processed; and back.
class IBusyIndicator
{
public:
    virtual ~IBusyIndicator();
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};

// A grid view filled row by row: values by column index.
class IRowSink
{
public:
    virtual ~IRowSink();
    virtual void ClearRows() = 0;
    virtual void AppendRow(const QVariantList& values) = 0;
};

// How an operation uses the connector's trBase.
enum class TDiscipline {
    PlainRead,          // started when idle, left running
    ReadAndCommit,      // as a plain read, then committed
    Write,              // started, committed after the rows; rolled back on every other exit
    WriteAfterCommit,   // pending work committed first, then as Write
    WriteAfterRollback, // pending work discarded first, then as Write
};

// A value's text as it is stored: blanks and control characters cut at both
// ends, every other control character a blank, runs of blanks one blank.
QString normalizedValue(const QVariant& value);

// Runs work in the discipline on the transaction.
void RunInDiscipline(fb::Transaction& tr, TDiscipline discipline, const std::function<void()>& work);

// A delete that was to take an employee's login account while the employee
// stays, linked elsewhere: nothing was deleted; the message names him,
// where he stays and the account.
class EEmployeeStays : public os::Exception
{
public:
    using os::Exception::Exception;
};

class TChildDM : public ITaskDataModule
{
public:
    // The empty module: lists, records and caches, every Variant Null, no window.
    TChildDM();
    // The host's module: loads the level's type rules, reports and bars and
    // reads the root caption; a failing load propagates.
    TChildDM(const TAssociativeArray* userRecord, const TAssociativeArray* taskRecord, const QVariant& rootId);
    ~TChildDM() override; // frees every window it created
    TChildDM(const TChildDM&) = delete;
    TChildDM& operator=(const TChildDM&) = delete;

    void SetOwnerForm(IObjectWindow* form) override;
    IObjectWindow* OwnerForm = nullptr;

    QVariant RootID, UserID, LevelID, CurrentTypeID, PreviousTypeID, UserFIO, CurrentTabID, PreviousTabID;
    QVariant FocusedParentID, FocusedParentTypeID, FocusedObjID, FocusedCaption, FocusedTag, FocusedParamID,
        FocusedGridTypeID;
    QString RootCaption; // read once at construction

    TAssociativeArray Weights;
    TAssociativeArrayList TypeBars, Bars, TypeReports, Reports, LevelTypes;
    TObjectTreeCache TreeCache;
    TAssociativeArrayList AddableTypes, ChildTypes, NodeRecords, Tabs, Params;
    TAssociativeArray FocusedRecord, FocusedParentRecord;
    TAssociativeArrayList ScratchList; // the teacher-based timetable's rooms
    TObjectsInGridList Grids{this};    // the embedded grids of the current tab
    IBusyIndicator* BusyIndicator = nullptr; // the window's; none: no busy state shown
    const TAssociativeArray* TaskRecord = nullptr; // borrowed
    const TAssociativeArray* UserRecord = nullptr; // borrowed

    // A task its account may only view (READ_ONLY 1 in the task record): the
    // module changes nothing and the windows that change data do not open.
    bool IsReadOnly() const;
    // The words that refuse a change there.
    QString ReadOnlyText() const;
    // Shows those words and gives true in a read-only task.
    bool RefuseChange() const;

    // Construction's loads.
    void LoadLevelTypes();
    void LoadReports();
    void LoadBars();

    // Nativeness: Null and non-integer ids (16-bit ones too) are native with
    // no query. Inside a caller's transaction the read commits nothing.
    bool IsNativeObject(const QVariant& id, bool inCallersTransaction = false);
    QString GetObjectCaption(const QVariant& objId);

    // The windows the module keeps, created on first use through the
    // installed FrameworkDialogs and freed with the module.
    QObject* GetFilteredListForm();
    // The filtered-list window when it was created, else none (never creates it).
    QObject* ExistingFilteredListForm() const { return m_filteredListForm.get(); }
    QObject* GetByNameSearchForm();
    QObject* GetMovementJournalForm();
    QObject* GetMovementVerifyForm();
    // Hands the window the record on every call.
    QObject* GetVerifyForm(const TAssociativeArray& verifier);
    QObject* GetFilterForm();
    QObject* GetFilterFieldsForm();
    QObject* GetSearchFieldsForm();
    QObject* GetSearchDataForm();
    // The focused node's path, top first, joined by " > " (ancestors only
    // when they carry a record); FocusedCaption without a focused node.
    QString FocusedPathText() const;
    QVariant GetFocusedParentID() const;
    QString GetFocusedParentCaption() const;

    // Type rules over LevelTypes; none queries the database.
    QString GetTypeCaption(const QVariant& typeId) const;
    QString GetTypeTag(const QVariant& typeId) const;
    bool IsTypeEditable(const QVariant& typeId) const;
    bool CanAddChild(const QVariant& parentTypeId, const QVariant& typeId, const QVariant& objId,
                     bool editableRequired) const;
    bool CanPlaceUnder(const QVariant& parentTypeId, const QVariant& typeId, const QVariant& objId,
                       bool editableRequired) const;
    bool CanMoveHere(const QVariant& typeId, const QVariant& objId) const;
    bool CanLinkHere(const QVariant& typeId, const QVariant& objId) const;
    bool CanMoveStored() const;
    bool CanLinkStored() const;
    bool CanCopyStored() const;
    bool CanDeleteTagged(const QString& tag) const;
    bool IsFunctionEnabled(const QString& tag) const;
    void GetChildTypes(const QVariant& typeId, TAssociativeArrayList& list, bool leaveOutHidden) const;
    void LoadChildTypes(bool leaveOutHidden);
    void GetParentTypes(const QVariant& typeId, TAssociativeArrayList* list) const;
    void LoadAddableTypes(const QVariant& parentTypeId);
    void LoadTypeReports(const QVariant& typeId);
    void LoadTypeBars(const QVariant& typeId);
    // The objects buffer the stored-object checks read (none: the host's).
    const TAssociativeArrayList* StoredObjectsOverride = nullptr;

    // List values, blobs and files.
    void GetListValue(const QVariant& listId, const QVariant& listvalId, QString& valLong, QString& val);
    void GetListValues(const QVariant& listId, TAssociativeArrayList& list);
    void GetListValuesForEdit(const QVariant& listId, TAssociativeArrayList& list);
    void AddListValue(const TAssociativeArray& record);
    void SaveBlob(const QVariant& blobId, const QByteArray& content);
    // Writes the bytes under the id in a started transaction of the blob base.
    static void WriteBlob(fb::Transaction& tr, const QVariant& blobId, const QByteArray& content);
    // Appends the content to the buffer; false (buffer untouched) unless one
    // blob column comes back.
    bool LoadBlob(const QVariant& blobId, QByteArray& content);
    bool LoadBlob(const QVariant& blobId, QIODevice& stream);
    // Writes the file below DataFolder/Files under the last component of VAL
    // and opens it with the desktop; true when the desktop took it. A file
    // that cannot be written whole is removed and not opened; the error
    // passes on.
    bool OpenFileParam(const TAssociativeArray& record);

    // Stored filters, field sets and searches. Every operation but
    // GetSearchParams discards pending work of trBase first and runs each of
    // its steps in a transaction of its own; a failure rolls back and
    // propagates. Records are bound by name after USER_ID and LEVEL_ID, so a
    // record's own keys of those names win.
    void GetFilters(TAssociativeArrayList& list);
    void GetFilter(TAssociativeArray& header, TAssociativeArrayList& conditions);
    void DeleteFilter(const TAssociativeArray& header);
    void SaveFilter(TAssociativeArray& header, TAssociativeArrayList& conditions);
    void GetFilterFieldsSets(const QVariant& typeId, TAssociativeArrayList& list);
    void GetFilterFieldsSet(const QVariant& typeId, TAssociativeArray& header);
    void GetFilterFields(const TAssociativeArray& header, TAssociativeArrayList& list);
    void DeleteFilterFieldsSet(const TAssociativeArray& header);
    void SaveFilterFieldsSet(TAssociativeArray& header, TAssociativeArrayList& fields);
    void GetSearches(const QVariant& typeId, TAssociativeArrayList& list);
    // Appends to the three lists; true when all three were read.
    bool GetSearch(const QVariant& searchId, TAssociativeArrayList& types, TAssociativeArrayList& params,
                   TAssociativeArrayList& fields);
    void DeleteSearch(const QVariant& searchId, QVariant& resultId);
    void FindSearch(const QVariant& typeId, const QVariant& findTypeId, QVariant& searchId);
    // Reads inside whatever trBase holds (started when idle, never ended).
    void GetSearchParams(const QVariant& typeId, TAssociativeArrayList& list);
    void GetSearchColumns(const QVariant& objId, TAssociativeArrayList& list);
    void SaveSearch(const QVariant& searchId, const QVariant& typeId, const QVariant& isActive, const QString& name,
                    const TAssociativeArrayList& types, const TAssociativeArrayList& params,
                    const TAssociativeArrayList& fields, QVariant& newSearchId);

    // Run a stored filter or search in a worker thread that fills the shared
    // list and tells the window by WM_FILTERDONE / WM_SEARCHDONE (ApplyThreads.h).
    // The thread frees itself after its message; the module keeps no reference.
    void StartFilterThread(const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results, QObject* window);
    void StartSearchThread(const QVariant& objId, std::shared_ptr<TAssociativeArrayList> results, QObject* window);

    // Reading objects. The tree's nodes carry records of NodeRecords, each
    // row of OBJECTS_LIST with TYPE_CAPTION added. Modes 1 and 2 show the
    // weights as the nodes' second text.
    void LoadRoots(ObjectTreeModel& tree, int mode);
    // Nothing for a node without record; the busy state, the main window and
    // the node's expanded state are restored on every exit.
    void LoadBranch(ObjectTreeModel& tree, TObjectTreeNode* node, int mode);
    void GetChildObjects(IRowSink& view);
    void SetFocusedNode(const TObjectTreeNode* node);
    void KeepTabState();
    QString RefreshNodeCaption(ObjectTreeModel& tree, TObjectTreeNode* node);
    // Into Params when list is none.
    void LoadParams(const TObjectTreeNode* node, const QVariant& tabId, TAssociativeArrayList* list = nullptr);
    void LoadObjectParams(const QVariant& typeId, const QVariant& objId, const QVariant& tabId,
                          TAssociativeArrayList* list = nullptr);
    // Raises "Таблица не содержит параметр с PARAM_ID = ..." when Params has none.
    TAssociativeArray* FindParamRecord(const QVariant& paramId);
    void GetLevelParams(const QVariant& typeId, TAssociativeArrayList& list);
    void LoadTabGrids(const TObjectTreeNode* node, const QVariant& tabId);
    void LoadGridRows(const TAssociativeArray* objectRecord, TObjectsInGrid& grid);
    void LoadObjectGrid(const QVariant& objId, const QVariant& typeId, TAssociativeArrayList& columns,
                        TAssociativeArrayListList& values);
    QVariant GetIntParamValue(const QVariant& objId, const QVariant& paramId);
    // The record's value as stored now (OBJ_ID, PARAM_ID), into its VAL (an
    // empty text when there is none) and, but for files and pictures, its
    // LISTVAL_ID: what a list window shows after a value was not stored.
    void ReadStoredValue(TAssociativeArray& record);
    QVariant GetParamValueColumn(const QVariant& objId, const QVariant& paramId, const QString& column);
    QVariant GetParamType(const QVariant& paramId);
    void GetReportParentValue(const QVariant& objId, const QVariant& typeId, const QVariant& paramId, QString& text,
                              QVariant& value);
    QString GetParamChangeInfo(const QVariant& objId, const QVariant& paramId);
    void LoadDeletedValue(TAssociativeArray& record);
    // A new record, empty when the link has no row.
    std::unique_ptr<TAssociativeArray> GetObjectTab(const QVariant& linkId);
    void GetObjectPath(const QVariant& rootObjId, const TAssociativeArray& objectRecord, TAssociativeArrayList& list);
    void LoadWeights(const QVariant& objId, int nesting);
    QString GetCriterionCaption();
    // A node's weight text: the weight followed by "% ", empty without one.
    QString WeightText(const TAssociativeArray& record) const;

    // Creating an object: the new record (kept in NodeRecords) or none when
    // the server returned no row; the transaction is committed either way.
    TAssociativeArray* AddObject(const TAssociativeArray* parent, const TAssociativeArray& typeRecord);

    // The forms of a run that is one transaction of the caller's (the import
    // run): they work in it, never start, commit or roll it back, and raise
    // a failure instead of showing it. AddObject's form keeps nothing in
    // NodeRecords: the server's row goes into the given record (false for none).
    // Several dialogs' saves run their object and values through these in a
    // transaction of their own, so that one failed call takes back the save.
    bool AddObject(fb::Transaction& tr, const TAssociativeArray* parent, const TAssociativeArray& typeRecord,
                   TAssociativeArray& row);
    // A picture's or file's bytes go to the blob base under the id the call
    // gave: inside an open TBlobBatch they wait in its transaction, else they
    // are committed at once. The record keeps its bytes, so that a save
    // rolled back and tried again writes them under the id it then gets.
    void SaveParamValue(fb::Transaction& tr, TAssociativeArray& record);
    // While it stands, the blob base's side of a save in the caller's
    // transaction: the bytes of every picture and file stored through the
    // form above wait in one transaction of the blob base. Commit() commits
    // them; a batch left without it takes them back, so a save that was
    // rolled back leaves no bytes behind.
    class TBlobBatch
    {
    public:
        explicit TBlobBatch(TChildDM& dm);
        ~TBlobBatch();
        TBlobBatch(const TBlobBatch&) = delete;
        TBlobBatch& operator=(const TBlobBatch&) = delete;
        void Write(const QVariant& blobId, const QByteArray& content);
        void Commit();

    private:
        TChildDM& m_dm;
        TBlobBatch* m_outer;
        std::unique_ptr<fb::Transaction> m_tr;
    };
    void LoadObjectGrid(fb::Transaction& tr, const QVariant& objId, const QVariant& typeId,
                        TAssociativeArrayList& columns, TAssociativeArrayListList& values);
    // LoadObjectGrid's two reads apart: the type's columns; the values of the
    // objects under the owner, cut into objects by the column count.
    void LoadObjectGridColumns(fb::Transaction& tr, const QVariant& typeId, TAssociativeArrayList& columns);
    void LoadObjectGridValues(fb::Transaction& tr, const QVariant& objId, const QVariant& typeId, int columnCount,
                              TAssociativeArrayListList& values);
    void GetListValues(fb::Transaction& tr, const QVariant& listId, TAssociativeArrayList& list);
    void GetListValuesForEdit(fb::Transaction& tr, const QVariant& listId, TAssociativeArrayList& list);
    // While a run keeps them, the forms above prepare each statement text
    // once and run it again with new values (a run of thousands of objects
    // would otherwise prepare a statement for every object and value); the
    // kept statements go when the run stops keeping them.
    void KeepRunStatements(bool keep);

    // Editing objects. Refusals of copy, move and link (no row) show their
    // message and give none; procedure errors propagate after the rollback.
    // Returned records stay in NodeRecords.
    TAssociativeArray* CopyObjectOf(const TAssociativeArray* target, const TAssociativeArray& source);
    TAssociativeArray* MoveObjectOf(const TAssociativeArray* target, const TAssociativeArray& source);
    // Without its own transaction the link runs in the caller's transaction
    // and neither starts, commits nor rolls it back.
    TAssociativeArray* LinkObject(const QVariant& parentId, const QVariant& objId, const QVariant& typeId,
                                  const QVariant& cost, bool ownTransaction);
    TAssociativeArray* LinkObject(const QVariant& parentId, const QVariant& objId, const QVariant& typeId,
                                  bool ownTransaction);
    TAssociativeArray* LinkObjectOf(const TAssociativeArray* parent, const TAssociativeArray& object,
                                    bool ownTransaction);
    // The login account an employee object holds (USERADM_GET): its USER_ID
    // and login, the employee and his caption, and where he stays linked
    // when a delete leaves him.
    struct TObjectAccount
    {
        QVariant UserId;
        QString Login;
        QVariant ObjId;
        QString Caption;
        QStringList LinkedTo;
    };
    // What a delete of the object (OBJECT_DEL from under the parent, or the
    // group delete) will do to the employees with accounts in its branch
    // (the object and every object under it): those it takes, and those who
    // stay, linked elsewhere. Foreseen from the links, read only: nothing of
    // the delete runs before the user's yes.
    struct TAccountsOfDelete
    {
        QList<TObjectAccount> Taken;
        QList<TObjectAccount> Kept;
    };
    TAccountsOfDelete AccountsOfDelete(const QVariant& objId, const QVariant& parentId, bool group);
    // The link from the parent is the object's only live one (read in
    // trBase, which is left running): taking it away deletes the object.
    bool IsLastLink(const QVariant& objId, const QVariant& parentId);
    // Raises RES#NOTNATIVEDBID when neither id is native; true once the
    // procedure ran.
    // The accounts given (those of AccountsOfDelete) are checked after the
    // delete in its transaction: an employee the server took loses his
    // account there, one who stays keeps it. When the object itself stays,
    // or the operator's own account would go, nothing is deleted and
    // EEmployeeStays says why.
    bool DeleteObject(const QVariant& objId, const QVariant& parentId, bool ownTransaction,
                      const QList<TObjectAccount>& accounts = {});
    bool DeleteObjectOf(const TAssociativeArray* record, bool ownTransaction,
                        const QList<TObjectAccount>& accounts = {});
    void DeleteObjectGroup(const QVariant& objId, const QList<TObjectAccount>& accounts = {});
    // Event 1 before editing, 2 before storing; false when the server's check
    // refused (its message shown). The check never commits; a failing check
    // is shown and allows.
    // A read-only task refuses every edit here, in words.
    bool CheckParamEdit(const TAssociativeArray& record, int event);
    // Stores the record's value and updates the record; true when the value
    // was stored (a storing error is shown, not raised, and what the failed
    // call wrote is rolled back, the transaction's other work committed).
    bool SaveParamValue(TAssociativeArray& record);
    // An edited value stored as SaveParamValue does, after a look at what
    // is stored now, under the row's lock in the writing transaction: where
    // another user has changed the value since the editor showed `shown`
    // (the record as it was read), the lock goes and the user is asked
    // whether to replace it; No stores nothing (Dropped), Yes looks again
    // and asks again when the value changed once more meanwhile.
    TParamCommit StoreEditedValue(TAssociativeArray& record, const TAssociativeArray& shown);
    // A write's error shown as a value's is: what was not done (a sentence
    // without its full stop), why and what to do; a lost connection offers
    // to reconnect. Called from the catch block of the error.
    void ShowWriteError(const std::exception& e, const QString& notDone);
    // While EditObjectParam runs a client function for a caller that stores
    // the edited value: that store, for a function whose own editor stores
    // before it closes (it then answers STORED 1). Empty otherwise.
    std::function<TParamCommit(TAssociativeArray& record)> ValueStore;
    // Creates the object when OBJ_ID is Null (a null or zero DATE_INS sends
    // none), then stores every parameter with a value. False when no object
    // came (both messages shown); true otherwise.
    bool SaveNewObject(TAssociativeArray*& newRecord, QVariant& objId, const QVariant& parentId,
                       const QVariant& typeId, TAssociativeArrayList& params, const QDateTime& dateIns = {});
    void SyncCriteriaValues();
    void CalculateCriteriaValues();
    bool RestoreScheduleElement(const QVariant& templateId, const QVariant& elementId);
    bool CopySchedule(const QVariant& scheduleTemplateId, const QString& copyDescription, QVariant& copyId,
                      QVariant& linkId);
    bool AddScheduleCopy(const QVariant& scheduleTemplateId, const QString& copyDescription,
                         const QDateTime& weekStartDate, QVariant& copyId, QVariant& linkId);

    // The connector and main data module the module works with.
    TVelmorDMConnector& Connector() const;
    TMainDM& MainData() const;

    // A statement on the connector's dbBase/trBase with :USER_ID, :LEVEL_ID
    // and :LANG_CODE bound from the module; other parameters Null.
    std::unique_ptr<fb::Query> NewQuery(const QString& sql) const;
    std::unique_ptr<fb::Query> NewQuery(fb::Transaction& tr, const QString& sql) const;
    // Runs a select in the discipline, appending its rows to the list (cleared first).
    void ReadRows(const QString& sql, const QList<std::pair<QString, QVariant>>& params, TAssociativeArrayList& list,
                  TDiscipline discipline);

private:
    // Every key of the record that names a parameter of the statement sets it.
    static void BindByName(fb::Query& q, const TAssociativeArray& record);
    // The delete's procedure in trBase's running transaction.
    void runDelete(const QVariant& objId, const QVariant& parentId, bool group);
    // After the delete of objId, in its transaction: the accounts of the
    // employees it took are deleted (see DeleteObject).
    void takeAccounts(const QVariant& objId, const QList<TObjectAccount>& accounts);
    bool stillLinked(const QVariant& objId);
    QStringList liveParentCaptions(const QVariant& objId);
    QString objectCaption(const QVariant& objId);
    // One step of the storage operations: its own transaction on trBase.
    void storageStep(const std::function<void()>& work);
    // A select's rows in the caller's transaction (the list cleared first).
    void readRowsIn(fb::Transaction& tr, const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                    TAssociativeArrayList& list) const;
    // The statement of a form in the caller's transaction: a kept one with
    // every parameter but the module's back to Null, or a new one the holder
    // owns.
    fb::Query& runQuery(fb::Transaction& tr, const QString& sql, std::unique_ptr<fb::Query>& holder) const;
    // :USER_ID, :LEVEL_ID and :LANG_CODE from the module, where the statement has them.
    void bindModuleParams(fb::Query& q) const;
    // The statement that stores a record's value, with its parameters.
    enum class TValueStore { Stored, Failed, Changed };
    // SaveParamValue's work; with `shown`, the stored value is first locked
    // and compared in the writing transaction (see changedByAnother): a
    // value another user changed is not written (Changed, its text in
    // `changed`, the lock given up before the caller asks).
    TValueStore storeParamValue(TAssociativeArray& record, const TAssociativeArray* shown, const QString* accepted,
                                QString& changed);
    // Takes the row lock of the record's stored value in trBase.
    void lockStoredValue(const TAssociativeArray& record);
    // The value's text stored now (read in trBase as it runs) when another
    // user has changed it since `shown` was read and it differs from the
    // record's; none otherwise. Every kind is compared: files and pictures
    // by their name, addresses by their parts, list and link kinds by the
    // id. `accepted`: the stored value the user agreed to replace, which
    // counts as unchanged.
    std::optional<QString> changedByAnother(const TAssociativeArray& record, const TAssociativeArray& shown,
                                            const QString* accepted);
    QString m_changedKey; // the compared form of the value changedByAnother last found
    static void valueStatement(TAssociativeArray& record, QString& sql, QList<std::pair<QString, QVariant>>& params);
    // The storing procedure's row into the record, a new file's content
    // written under the BLOB_ID it gave. In the caller's transaction the
    // content goes to the open blob batch and stays in the record.
    void takeStoredRow(TAssociativeArray& record, const TAssociativeArray& row, bool inCallersTransaction);
    // A select's rows appended to the list in one step.
    void appendRows(const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                    TAssociativeArrayList& list);
    const TAssociativeArrayList* storedObjects() const;
    void loadRoots(ObjectTreeModel& tree, int mode, bool mayCreate);
    // The rows of OBJECTS_LIST under the root as nodes over new NodeRecords.
    std::vector<std::unique_ptr<TObjectTreeNode>> readNodes(const QVariant& rootId, int mode);
    // OBJECT_GRID_VALS cut into row lists by the column count.
    void readGridValues(const QString& sql, const QList<std::pair<QString, QVariant>>& params, int columnCount,
                        const QVariant& parentId, TAssociativeArrayListList& values);
    void readGridColumns(const QVariant& typeId, const QVariant& isSelect, TAssociativeArrayList& columns);
    // Copy, move and link: the procedure's row as a record of NodeRecords,
    // or the refusal's message and none.
    enum class TPlacing { CopyOrMove, OwnLink, InCallersTransaction };
    TAssociativeArray* placeObject(const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                                   const QString& refusalKey, TPlacing placing);
    // A framework message box over the owner window: the resource text with
    // the error caption and icon.
    void showError(const QString& text) const;
    bool scheduleCopy(const QString& sql, const QList<std::pair<QString, QVariant>>& params, QVariant& copyId,
                      QVariant& linkId);
    bool anyRule(const std::function<bool(const TAssociativeArray&)>& test) const;
    // Some stored object (its TYPE_ID and OBJ_ID) passes the test.
    bool anyStored(const std::function<bool(const QVariant&, const QVariant&)>& test) const;
    QObject* keep(std::unique_ptr<QObject>& slot, const std::function<std::unique_ptr<QObject>()>& create);

    TBlobBatch* m_blobBatch = nullptr;
    bool m_keepRunStatements = false;
    mutable std::map<QString, std::unique_ptr<fb::Query>> m_runStatements;
    std::unique_ptr<QObject> m_filteredListForm, m_byNameSearchForm, m_movementJournalForm, m_movementVerifyForm,
        m_verifyForm, m_filterForm, m_filterFieldsForm, m_searchFieldsForm, m_searchDataForm;
};

// Why a delete was refused that would have left the employee without his
// account: who he is, where he stays linked, the account kept.
QString EmployeeStaysText(const TChildDM::TObjectAccount& account);

} // namespace velmor
