// The data module's object edits: copy, move, link and delete, the value
// check and store, a new object with its values, the criteria and timetable
// operations.

#include "ChildDMUnit.h"

#include "ChildDMInternal.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/UserText.h"
#include "platform/os/Application.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace velmor {

using namespace childdm;

namespace {

const QString kParamId = QStringLiteral("PARAM_ID");
const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kDeleteMe = QStringLiteral("DELETE_ME");
const QString kBlobStream = QStringLiteral("BLOBSTREAM");

constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

// The user's text of a failure: a procedure's own text without the trace
// around it, a conflict said as one, what was not done first.
QString ownMessage(const std::exception& e, const fb::UserTextContext& context = {})
{
    return fb::userText(e, context);
}

// The application's standard error box with the error's own message.
void showInErrorBox(const std::exception& e, const fb::UserTextContext& context = {})
{
    // A silent abort (the user answered a lost connection) stays silent and
    // ends the operation; called from a catch block, so this rethrows it.
    if (dynamic_cast<const os::EAbort*>(&e))
        throw;
    // A lost connection that the user has dealt with ends the operation by a silent abort instead
    // of a box, so callers must reckon with an exception leaving this function.
    if (TMainDM::OfferReconnect())
        os::Abort();
    os::showException(std::make_exception_ptr(os::Exception(ownMessage(e, context), fb::engineText(e))));
}

// What a failed store of the record's value did not do, and the field.
fb::UserTextContext valueContext(const TAssociativeArray& record)
{
    const QString caption = record.HasKey(QStringLiteral("PARAM_CAPTION"))
                                ? VarKeyText(record.GetValue(QStringLiteral("PARAM_CAPTION"))).trimmed()
                                : QString();
    // Without a caption the message still says that the value was not saved, but names no field.
    if (caption.isEmpty())
        return {QStringLiteral("Значение не сохранено"), {}};
    return {QStringLiteral("Значение «%1» не сохранено").arg(caption), caption};
}

// An id bound as a 64-bit integer; Null stays Null.
QVariant asInt64(const QVariant& v)
{
    // toLongLong gives 0 for a missing value, so without the test a missing id would be bound as
    // object 0.
    return VarIsNullOrEmpty(v) ? VarNull() : QVariant(v.toLongLong());
}

// True for kinds 6 and 13, whose value is the id in LISTVAL_ID and not the text in VAL. A kind
// that is missing or is no number counts as a text kind here.
bool isListKind(const QVariant& paramType)
{
    bool ok = false;
    const qint64 kind = paramType.toLongLong(&ok);
    return ok && !VarIsNullOrEmpty(paramType) && (kind == 6 || kind == 13);
}

// Runs the select and reads its first row into the record; false without
// one. The call is fetched to its end: a procedure that fails after its row
// raises here, so that the caller rolls the half-written call back instead
// of committing it.
bool firstRow(fb::Query& q, TAssociativeArray& row)
{
    q.execute();
    const bool found = q.next();
    if (found) {
        // The record takes the current row, so it has to be filled before the loop below fetches
        // on.
        RowToRecord(q, row);
        while (q.next()) {
        }
    }
    q.close();
    return found;
}

} // namespace

// Cuts blanks and control characters off both ends, turns each control character inside into a
// space and shrinks a run of spaces to one. A text of two spaces, "a", a tab, a line feed, a space
// and "b" becomes "a b". Null and a text of blanks alone become the empty string.
QString normalizedValue(const QVariant& value)
{
    const QString text = VarIsNullOrEmpty(value) ? QString() : value.toString();
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] <= QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] <= QLatin1Char(' '))
        --last;
    QString out;
    out.reserve(last - first);
    for (qsizetype i = first; i < last; ++i) {
        const QChar c = text[i] < QLatin1Char(' ') ? QLatin1Char(' ') : text[i];
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out.append(c);
    }
    return out;
}

void TChildDM::showError(const QString& text) const
{
    ShowMessageBox(OwnerForm ? OwnerForm->Form() : nullptr, text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")),
                   kErrorIcon, kOkButton);
}

bool TChildDM::IsReadOnly() const
{
    // Without a task record, or with any READ_ONLY other than 1, changes are allowed.
    return TaskRecord && KeyInt(*TaskRecord, QStringLiteral("READ_ONLY")) == 1;
}

QString TChildDM::ReadOnlyText() const
{
    const QString caption = TaskRecord ? VarKeyText(TaskRecord->GetValue(QStringLiteral("TASK_CAPTION"))) : QString();
    return QStringLiteral("В приложении «%1» вашей учётной записи разрешён только просмотр: изменять данные нельзя.")
        .arg(caption);
}

bool TChildDM::RefuseChange() const
{
    // The refusal is shown here, so a caller just returns. Methods that report by exception, such
    // as DeleteObject, test IsReadOnly themselves and throw ReadOnlyText instead.
    if (!IsReadOnly())
        return false;
    showError(ReadOnlyText());
    return true;
}

// ---- copy, move, link, delete ----

TAssociativeArray* TChildDM::placeObject(const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                                         const QString& refusalKey, TPlacing placing)
{
    if (RefuseChange())
        return nullptr;
    fb::Transaction& tr = Connector().trBase;
    // Stays empty for a link in the caller's transaction: commit and rollback are then the
    // caller's business.
    std::optional<fb::TransactionGuard> guard;
    if (placing != TPlacing::InCallersTransaction) {
        // Copy and move take pending work into their transaction; a link of
        // its own discards it first.
        if (placing == TPlacing::OwnLink && tr.isActive())
            tr.rollback();
        guard.emplace(tr);
    }
    // Copy, move and link share this path: the procedure's first row describes the placed object,
    // and no row means that the server refused. The refusal is shown with the text of refusalKey
    // and gives null. A database error is not caught here and reaches the caller as an exception.
    TAssociativeArray row;
    auto q = NewQuery(sql);
    setParams(*q, params);
    if (!firstRow(*q, row)) {
        q.reset();
        showError(GetResourceText(refusalKey));
        return nullptr; // the guard rolls back
    }
    // The query is released first, so that none of its statements is open when the transaction
    // ends.
    q.reset();
    if (guard)
        guard->commit();
    // Where this method owns the transaction, the record is added after the commit, so a failed
    // commit leaves no record of an object that was not placed. NodeRecords keeps the record; the
    // caller gets a pointer into it.
    TAssociativeArray* record = NodeRecords.Add();
    record->AddFrom(&row);
    // A record made by a link goes without TYPE_CAPTION; code that needs it there has to ask
    // GetTypeCaption itself.
    if (placing == TPlacing::CopyOrMove)
        record->SetValue(QStringLiteral("TYPE_CAPTION"), GetTypeCaption(record->GetValue(kTypeId)));
    return record;
}

// A null target is allowed and binds PARENT_ID as Null. The record comes back through placeObject,
// so null means that the copy was refused and the user already told.
TAssociativeArray* TChildDM::CopyObjectOf(const TAssociativeArray* target, const TAssociativeArray& source)
{
    return placeObject(QStringLiteral("SELECT * FROM OBJECT_COPY(:PARENT_ID,:OBJ_ID,:TYPE_ID,:REASON_ID,:LISTVAL_ID,"
                                      ":USER_ID,:COST,:LEVEL_ID)"),
                       {{kParentId, target ? target->GetValue(kObjId) : VarNull()},
                        {kObjId, source.GetValue(kObjId)},
                        {kTypeId, source.GetValue(kTypeId)},
                        {QStringLiteral("COST"), 0}},
                       QStringLiteral("RES#CANTCOPY"), TPlacing::CopyOrMove);
}

// An object can hang under several parents, so the move has to name the old parent as well as the
// new one. A source record without PARENT_ID binds the old parent as Null.
TAssociativeArray* TChildDM::MoveObjectOf(const TAssociativeArray* target, const TAssociativeArray& source)
{
    return placeObject(QStringLiteral("SELECT * FROM OBJECT_MOVE(:OLD_PARENT_ID,:PARENT_ID,:OBJ_ID,:TYPE_ID,"
                                      ":REASON_ID,:LISTVAL_ID,:USER_ID,:COST,:LEVEL_ID)"),
                       {{QStringLiteral("OLD_PARENT_ID"), keyOrNull(source, kParentId)},
                        {kParentId, target ? target->GetValue(kObjId) : VarNull()},
                        {kObjId, source.GetValue(kObjId)},
                        {kTypeId, source.GetValue(kTypeId)},
                        {QStringLiteral("COST"), 0}},
                       QStringLiteral("RES#CANTMOVE"), TPlacing::CopyOrMove);
}

// With ownTransaction, work pending on trBase is discarded and the link is committed at once.
// Without it, the link joins whatever the caller has open and lasts only if the caller commits.
TAssociativeArray* TChildDM::LinkObject(const QVariant& parentId, const QVariant& objId, const QVariant& typeId,
                                        const QVariant& cost, bool ownTransaction)
{
    return placeObject(QStringLiteral("SELECT * FROM OBJECT_ADD_LINK(:PARENT_ID,:OBJ_ID,:TYPE_ID,:REASON_ID,"
                                      ":LISTVAL_ID,:USER_ID,:COST,:LEVEL_ID)"),
                       {{kParentId, parentId}, {kObjId, objId}, {kTypeId, typeId}, {QStringLiteral("COST"), cost}},
                       QStringLiteral("RES#CANTLINK"),
                       ownTransaction ? TPlacing::OwnLink : TPlacing::InCallersTransaction);
}

TAssociativeArray* TChildDM::LinkObject(const QVariant& parentId, const QVariant& objId, const QVariant& typeId,
                                        bool ownTransaction)
{
    return LinkObject(parentId, objId, typeId, 0, ownTransaction);
}

TAssociativeArray* TChildDM::LinkObjectOf(const TAssociativeArray* parent, const TAssociativeArray& object,
                                          bool ownTransaction)
{
    return LinkObject(parent ? parent->GetValue(kObjId) : VarNull(), object.GetValue(kObjId),
                      object.GetValue(kTypeId), ownTransaction);
}

// Runs one delete procedure in the transaction the caller has open and commits nothing. A
// selectable procedure runs only as far as its rows are fetched, so COUNT(*) makes the server run
// the group delete to its end for the one row read here. The group delete takes no parent, and
// parentId is then ignored.
void TChildDM::runDelete(const QVariant& objId, const QVariant& parentId, bool group)
{
    if (group) {
        auto q = NewQuery(QStringLiteral("SELECT COUNT(*) FROM OBJECT_GROUP_DEL(:OBJ_ID)"));
        setParams(*q, {{kObjId, objId}});
        firstColumn(*q);
        return;
    }
    auto q = NewQuery(QStringLiteral("SELECT * FROM OBJECT_DEL(:PARENT_ID,:OBJ_ID)"));
    setParams(*q, {{kParentId, parentId}, {kObjId, objId}});
    firstColumn(*q);
}

QStringList TChildDM::liveParentCaptions(const QVariant& objId)
{
    // The parents are collected and the query closed before the captions are read, because
    // objectCaption runs a query of its own. The result has one entry per live link, in the order
    // of LINK_ID, so equal captions can occur twice.
    QList<QVariant> parents;
    {
        auto q = NewQuery(
            QStringLiteral("SELECT PARENT_ID FROM LINKS WHERE OBJ_ID = :OBJ_ID AND DATE_DEL IS NULL ORDER BY LINK_ID"));
        setParams(*q, {{kObjId, asInt64(objId)}});
        q->execute();
        while (q->next())
            parents.append(q->field(0).toVariant());
        q->close();
    }
    QStringList captions;
    for (const QVariant& parent : parents)
        captions.append(objectCaption(parent));
    return captions;
}

QString TChildDM::objectCaption(const QVariant& objId)
{
    auto q = NewQuery(QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(:OBJ_ID)"));
    setParams(*q, {{kObjId, asInt64(objId)}});
    q->execute();
    // An id for which the server returns no row gives an empty caption, not an error.
    const QString caption = q->next() ? q->field(0).toString() : QString();
    q->close();
    return caption;
}

// True when the object has exactly one live link and that link leads to parentId. With live links
// to parents 5 and 8 and parentId 5 the two counts are 2 and 1, so the answer is false; without
// the link to 8 they are 1 and 1, and it is true. An object without live links gives false.
bool TChildDM::IsLastLink(const QVariant& objId, const QVariant& parentId)
{
    bool last = false;
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        auto q = NewQuery(QStringLiteral("SELECT COUNT(*), SUM(IIF(PARENT_ID = :PARENT_ID, 1, 0)) FROM LINKS "
                                         "WHERE OBJ_ID = :OBJ_ID AND DATE_DEL IS NULL"));
        setParams(*q, {{kObjId, asInt64(objId)}, {kParentId, asInt64(parentId)}});
        q->execute();
        if (q->next())
            last = q->field(0).toVariant().toLongLong() == 1 && q->field(1).toVariant().toLongLong() == 1;
        q->close();
    });
    return last;
}

// Asks in the transaction that is already open, so after a delete not yet committed it sees what
// that delete did. takeAccounts depends on this.
bool TChildDM::stillLinked(const QVariant& objId)
{
    auto q = NewQuery(QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE OBJ_ID = :OBJ_ID AND DATE_DEL IS NULL"));
    setParams(*q, {{kObjId, asInt64(objId)}});
    return firstColumn(*q).toLongLong() > 0;
}

TChildDM::TAccountsOfDelete TChildDM::AccountsOfDelete(const QVariant& objId, const QVariant& parentId, bool group)
{
    // Read only: nothing of the delete runs before the user has said yes
    // (a server may record a call outside the transaction). Which employees
    // go is foreseen from the links; the delete itself checks it again.
    TAccountsOfDelete result;
    // The foreseeing queries get a short transaction of their own and are built on it directly,
    // since NewQuery works on trBase.
    fb::Transaction tr(Connector().dbBase, fb::TransactionOptions::readCommitted());
    tr.start();
    const auto run = [&](const QString& sql, const QList<std::pair<QString, QVariant>>& params,
                         const std::function<void(fb::Query&)>& row) {
        fb::Query q(tr, sql);
        setParams(q, params);
        q.execute();
        while (q.next())
            row(q);
        q.close();
    };
    // The branch: the object and every object under it by live links, with
    // every live link of each (from inside the branch or not; -1 for a link
    // without a parent).
    QList<QVariant> employees;
    QSet<qint64> branch;
    QHash<qint64, QList<qint64>> parentsOf;
    // The recursion joins with UNION ALL and would not end if links formed a circle; the depth
    // limit of 64 stops it. An object reached by several ways appears several times in BRANCH,
    // which DISTINCT and IN below fold into one.
    const QString branchSql = QStringLiteral(
        "WITH RECURSIVE BRANCH (OBJ_ID, DEPTH) AS ("
        " SELECT CAST(:OBJ_ID AS BIGINT), 0 FROM RDB$DATABASE"
        " UNION ALL"
        " SELECT L.OBJ_ID, B.DEPTH + 1 FROM LINKS L JOIN BRANCH B ON L.PARENT_ID = B.OBJ_ID"
        " WHERE L.DATE_DEL IS NULL AND B.DEPTH < 64)");
    run(branchSql + QStringLiteral(" SELECT DISTINCT O.OBJ_ID, O.TYPE_ID FROM BRANCH B JOIN OBJECTS O ON O.OBJ_ID = B.OBJ_ID"),
        {{kObjId, asInt64(objId)}}, [&](fb::Query& q) {
            branch.insert(q.field(0).toVariant().toLongLong());
            // Either mark is enough to count as an employee: the type's tag WORKER or the type id
            // 14.
            const QVariant type = q.field(1).toVariant();
            if (GetTypeTag(type) == QStringLiteral("WORKER") || same(type, 14))
                employees.append(q.field(0).toVariant());
        });
    // Without an employee in the branch no account is concerned, so the links are not read at all.
    if (employees.isEmpty())
        return result;
    run(branchSql + QStringLiteral(" SELECT L.OBJ_ID, L.PARENT_ID FROM LINKS L WHERE L.DATE_DEL IS NULL"
                                   " AND L.OBJ_ID IN (SELECT OBJ_ID FROM BRANCH)"),
        {{kObjId, asInt64(objId)}}, [&](fb::Query& q) {
            const QVariant parent = q.field(1).toVariant();
            parentsOf[q.field(0).toVariant().toLongLong()].append(VarIsNull(parent) ? -1 : parent.toLongLong());
        });
    // What the delete cuts: the links from the parent (every link of the
    // object for the group delete); an object left without a live link goes,
    // and with it its links to the objects under it. An object linked
    // elsewhere stays, and so does everything under it that it keeps.
    const qint64 root = asInt64(objId).toLongLong();
    QSet<qint64> goes;
    // The object goes if none of its live links leads to another parent than parentId. An object
    // without any live link goes too, since the loop then finds nothing to object to. The group
    // delete cuts all links, so there it goes regardless.
    const auto rootGoes = [&] {
        if (group)
            return true;
        for (const qint64 parent : parentsOf.value(root))
            if (!same(parent == -1 ? VarNull() : QVariant(parent), parentId))
                return false;
        return true;
    };
    if (rootGoes()) {
        goes.insert(root);
        // The set has no fixed order, so passes repeat until one adds nothing. Say 1 is deleted, 2
        // hangs under 1, 3 under 1 and 2, and 4 under 2 and an outside object 9. 2 goes, and 3
        // goes in the same pass or the next one, depending on the order. 4 stays, because 9 never
        // enters goes.
        for (bool more = true; more;) {
            more = false;
            for (const qint64 member : std::as_const(branch)) {
                if (goes.contains(member))
                    continue;
                const QList<qint64> parents = parentsOf.value(member);
                // all_of is true for an empty list, so a member without recorded links is ruled
                // out first. A link without a parent is held as -1, which never enters goes, so
                // such a link keeps its object.
                const bool cut = !parents.isEmpty() && std::all_of(parents.begin(), parents.end(), [&](qint64 p) {
                    return goes.contains(p);
                });
                if (cut) {
                    goes.insert(member);
                    more = true;
                }
            }
        }
    }
    for (const QVariant& employee : employees) {
        QVariant userId;
        QString login;
        run(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERADM_GET(:OBJ_ID)"), {{kObjId, asInt64(employee)}},
            [&](fb::Query& q) {
                // The first row with a USER_ID gives the account; later rows are read but change
                // nothing. An employee without an account is left out of both lists.
                if (userId.isNull() && !q.field(0).isNull()) {
                    userId = q.field(0).toVariant();
                    login = q.field(1).toString();
                }
            });
        if (userId.isNull())
            continue;
        // Caption and LinkedTo stay empty here and are filled in below, once this transaction is
        // over.
        TObjectAccount account{userId, login, employee, {}, {}};
        (goes.contains(employee.toLongLong()) ? result.Taken : result.Kept).append(account);
    }
    tr.commit();
    // objectCaption and liveParentCaptions use NewQuery and so need trBase. Parents are read just
    // for the employees who stay, because the text that explains why they stay names them.
    RunInDiscipline(Connector().trBase, TDiscipline::PlainRead, [&] {
        for (TObjectAccount& account : result.Taken)
            account.Caption = objectCaption(account.ObjId);
        for (TObjectAccount& account : result.Kept) {
            account.Caption = objectCaption(account.ObjId);
            account.LinkedTo = liveParentCaptions(account.ObjId);
            // The link that this delete would cut is no reason to stay, so its parent is taken off
            // the list. Just one entry is removed: if another parent has the same caption, that
            // one still has to be named.
            if (same(account.ObjId, objId) && !group)
                account.LinkedTo.removeOne(objectCaption(parentId));
        }
    });
    return result;
}

QString EmployeeStaysText(const TChildDM::TObjectAccount& account)
{
    // Each parent is quoted and the quoted names are joined with commas, so two parents A and B
    // read "A", "B" in the sentence.
    QStringList places;
    for (const QString& place : account.LinkedTo)
        places << QStringLiteral("\"") + place + QStringLiteral("\"");
    // Said alike of a man and of a woman: no pronoun names the employee.
    return QStringLiteral("Сотрудник \"%1\" не удалён: у этого сотрудника есть связь ещё и с %2, поэтому "
                          "сотрудник остаётся, а вместе с ним и учётная запись \"%3\". Чтобы удалить сотрудника, "
                          "сначала уберите эту связь.")
        .arg(account.Caption, places.join(QStringLiteral(", ")), account.Login);
}

// Returns true or throws: read-only access, an object that is not native under a parent that is
// not native either, and an employee who stays all come as exceptions. One native end, the object
// or its parent, is enough to go on. Without ownTransaction the caller must roll back after an
// exception, because the delete may already have run.
bool TChildDM::DeleteObject(const QVariant& objId, const QVariant& parentId, bool ownTransaction,
                            const QList<TObjectAccount>& accounts)
{
    if (IsReadOnly())
        throw os::Exception(ReadOnlyText());
    // Inside the caller's transaction the nativeness read commits nothing.
    if (!IsNativeObject(objId, !ownTransaction) && !IsNativeObject(parentId, !ownTransaction))
        throw os::Exception(GetResourceText(QStringLiteral("RES#NOTNATIVEDBID")));
    // The delete and the accounts form one unit: if takeAccounts throws, the delete that ran just
    // before it has to go back as well.
    const auto run = [&] {
        runDelete(objId, parentId, false);
        takeAccounts(objId, accounts);
    };
    if (ownTransaction)
        RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterRollback, run);
    else
        run();
    return true;
}

void TChildDM::takeAccounts(const QVariant& objId, const QList<TObjectAccount>& accounts)
{
    // After the delete, in its transaction: who is gone is what the server
    // did. An employee who stays keeps his account; the object itself
    // staying, or the operator's own account going, takes the whole delete
    // back.
    QList<QVariant> gone;
    // Taken by value, because LinkedTo is read anew for the message. The list comes from before
    // the delete and merely names the candidates; links may have changed since then.
    for (TObjectAccount account : accounts) {
        if (stillLinked(account.ObjId)) {
            if (same(account.ObjId, objId)) {
                account.LinkedTo = liveParentCaptions(account.ObjId);
                throw EEmployeeStays(EmployeeStaysText(account));
            }
            continue;
        }
        // Compared as text, so that the same id held in two number types still matches. Without a
        // UserID of the operator this test does not apply.
        if (!VarIsNullOrEmpty(UserID) && VarKeyText(account.UserId) == VarKeyText(UserID))
            throw EEmployeeStays(
                QStringLiteral("Нельзя удалить свою учётную запись: после этого вы не сможете войти в программу."
                               "\r\rВаша учётная запись \"%1\" принадлежит сотруднику \"%2\", который удаляется "
                               "вместе с объектом.")
                    .arg(account.Login, account.Caption));
        gone.append(account.UserId);
    }
    // No account is removed until every candidate has passed the checks above.
    for (const QVariant& userId : gone) {
        auto del = NewQuery(QStringLiteral("EXECUTE PROCEDURE USERADM_DEL(:USER_ID)"));
        setParams(*del, {{QStringLiteral("USER_ID"), asInt64(userId)}});
        del->execute();
        del->close();
    }
}

// False means that there was no record to delete. Refusals and failures come as exceptions from
// DeleteObject, so a caller has to handle both.
bool TChildDM::DeleteObjectOf(const TAssociativeArray* record, bool ownTransaction,
                              const QList<TObjectAccount>& accounts)
{
    if (!record)
        return false;
    return DeleteObject(record->GetValue(kObjId), record->GetValue(kParentId), ownTransaction, accounts);
}

void TChildDM::DeleteObjectGroup(const QVariant& objId, const QList<TObjectAccount>& accounts)
{
    if (IsReadOnly())
        throw os::Exception(ReadOnlyText());
    // The object's parent is passed as Null, since the group delete cuts the object's links to all
    // parents. An employee who turns out to stay as the object itself makes takeAccounts throw,
    // which takes the group delete back.
    RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterCommit, [&] {
        runDelete(objId, VarNull(), true);
        takeAccounts(objId, accounts);
    });
}

// ---- values ----

bool TChildDM::CheckParamEdit(const TAssociativeArray& record, int event)
{
    if (RefuseChange())
        return false;
    // The server is asked if DO_CHECK is positive and DO_CHECK_EVENT is this event or 12. For
    // event 3, a record with 3 or 12 is checked and one with 4 is let through. A deletion is let
    // through unchecked.
    const QString doCheck = QStringLiteral("DO_CHECK"), checkEvent = QStringLiteral("DO_CHECK_EVENT");
    if (record.HasKey(kDeleteMe) || !record.HasKey(doCheck)
        || !intIs(record, doCheck, [](qint64 n) { return n > 0; }) || !record.HasKey(checkEvent)
        || !intIs(record, checkEvent, [event](qint64 n) { return n == event || n == 12; }))
        return true;

    bool allowed = true;
    QString message;
    fb::Transaction& tr = Connector().trBase;
    // Work pending on trBase is discarded before the check, so a caller that wants to keep such
    // work has to commit it before calling this.
    if (tr.isActive())
        tr.rollback();
    {
        fb::TransactionGuard guard(tr); // never committed: the check only reads
        try {
            auto q = NewQuery(QStringLiteral(
                "SELECT IS_OK, MSG FROM DO_CHECK(:OBJ_ID, :PARAM_ID, :VAL, :DO_CHECK, :DO_CHECK_EVENT)"));
            // List kinds are checked by their id, other kinds by their text. The text is just
            // trimmed here, while the store also shrinks blanks inside it.
            setParams(*q, {{kObjId, asInt64(record.GetValue(kObjId))},
                           {kParamId, asInt64(record.GetValue(kParamId))},
                           {kVal, isListKind(record.GetValue(QStringLiteral("PARAM_TYPE")))
                                      ? record.GetValue(kListvalId)
                                      : QVariant(VarKeyText(record.GetValue(kVal)).trimmed())},
                           {doCheck, record.GetValue(doCheck)},
                           {checkEvent, event}});
            q->execute();
            if (q->next()) {
                // A Null in IS_OK refuses the value. A check that returns no row leaves it
                // allowed.
                allowed = !q->field(0).isNull() && q->field(0).toInt() == 1;
                message = q->field(1).toString();
            }
            q->close();
        } catch (const std::exception& e) {
            showInErrorBox(e);
        }
    }
    // The box comes after the guard's block, so no transaction stays open while the user reads it.
    if (!allowed)
        ShowMessageBox(OwnerForm ? OwnerForm->Form() : nullptr, message, QStringLiteral("Ошибка"), kErrorIcon,
                       kOkButton);
    return allowed;
}

// Prepares the store without running it, for both the store with its own transaction and the one
// in the caller's. Kind 18 goes to ADR_ADD with its ten address parts, any other kind to VAL_ADD
// with a single VAL. The record is changed on the way: a text value is replaced by its normalized
// form.
void TChildDM::valueStatement(TAssociativeArray& record, QString& sql, QList<std::pair<QString, QVariant>>& params)
{
    const QVariant paramId = record.GetValue(kParamId);
    const QVariant paramType = record.GetValue(QStringLiteral("PARAM_TYPE"));
    const bool deleting = record.HasKey(kDeleteMe);
    bool ok = false;
    const bool address = !VarIsNullOrEmpty(paramType) && paramType.toLongLong(&ok) == 18 && ok;

    if (address) {
        sql = QStringLiteral("SELECT * FROM ADR_ADD(:PARAM_ID,:OBJ_ID,:REGION,:DISTRICT,:TOWN,:SETTLEMENT,:STREET,"
                             ":HOUSE,:LITER,:CORP,:FLAT,:POST_INDEX,:USER_ID,:IS_DEL)");
        // A part that the record does not hold is bound as Null, so a partly filled address is
        // accepted here.
        for (const char* part : {"REGION", "DISTRICT", "TOWN", "SETTLEMENT", "STREET", "HOUSE", "LITER", "CORP", "FLAT",
                                 "POST_INDEX"})
            params.append({QString::fromLatin1(part), keyOrNull(record, QString::fromLatin1(part))});
    } else {
        sql = QStringLiteral("SELECT * FROM VAL_ADD(:PARAM_ID,:OBJ_ID,:VAL,:USER_ID,:IS_DEL,1)");
        if (isListKind(paramType)) {
            params.append({kVal, record.GetValue(kListvalId)});
        } else {
            const QString val = normalizedValue(record.GetValue(kVal));
            // Written back so that the record holds the same text that is sent to the server; the
            // comparison with other users' changes then works on it too.
            record.SetValue(kVal, val);
            params.append({kVal, val});
        }
    }
    params.append({kParamId, asInt64(paramId)});
    params.append({kObjId, asInt64(record.GetValue(kObjId))});
    // A deletion is the same call with IS_DEL set to 1, not a statement of its own.
    params.append({QStringLiteral("IS_DEL"), QVariant::fromValue(qint16(deleting ? 1 : 0))});
}

void TChildDM::takeStoredRow(TAssociativeArray& record, const TAssociativeArray& row, bool inCallersTransaction)
{
    // Merged first, because the row may bring the BLOB_ID that is read below.
    record.AddFrom(&row);
    if (!record.HasKey(kBlobStream))
        return;
    const QVariant blobId = record.GetValue(QStringLiteral("BLOB_ID"));
    // BLOBSTREAM holds either new content as bytes or the 0 that an earlier store left; just bytes
    // are written, and only if there is a BLOB_ID to write them to.
    if (!VarIsNull(blobId) && record.GetValue(kBlobStream).typeId() == QMetaType::QByteArray) {
        const QByteArray content = record.GetValue(kBlobStream).toByteArray();
        // With a batch open, the content waits for the batch's commit. In the caller's transaction
        // without a batch, it is saved at once, as in a store of its own.
        if (inCallersTransaction && m_blobBatch)
            m_blobBatch->Write(blobId, content);
        else
            SaveBlob(blobId, content);
    }
    // The 0 marks the content as stored, so another save of the same record does not write the
    // file again. In the caller's transaction the bytes stay, since that transaction can still be
    // rolled back.
    if (!inCallersTransaction)
        record.SetValue(kBlobStream, 0);
}

// While a batch lives, takeStoredRow sends the file content of values stored in the caller's
// transaction to it. Batches nest: each remembers the one before it and puts it back at its end,
// so they must end in the reverse order of their making.
TChildDM::TBlobBatch::TBlobBatch(TChildDM& dm)
    : m_dm(dm)
    , m_outer(dm.m_blobBatch)
{
    m_dm.m_blobBatch = this;
}

// Content that was not committed is taken back. The rollback is the quiet one, because a
// destructor must not throw while another exception is on its way.
TChildDM::TBlobBatch::~TBlobBatch()
{
    m_dm.m_blobBatch = m_outer;
    if (m_tr)
        m_tr->rollbackQuietly();
}

void TChildDM::TBlobBatch::Write(const QVariant& blobId, const QByteArray& content)
{
    // The transaction is made at the first write, so a batch without files needs none. It belongs
    // to dbBlob, not to the connection of the values, so the caller has two commits to make: this
    // batch's and that of its own transaction.
    if (!m_tr) {
        TVelmorDMConnector& c = m_dm.Connector();
        m_tr = std::make_unique<fb::Transaction>(c.dbBlob, c.trBlob.options());
    }
    m_tr->start();
    WriteBlob(*m_tr, blobId, content);
}

void TChildDM::TBlobBatch::Commit()
{
    // A batch that wrote nothing has no transaction, and committing it does nothing.
    if (m_tr && m_tr->isActive())
        m_tr->commit();
}

// Passing no shown record switches off the lock and the comparison with other users' changes, so
// this store replaces whatever is there. False means that the value was not stored and that the
// user has been told.
bool TChildDM::SaveParamValue(TAssociativeArray& record)
{
    QString changed;
    return storeParamValue(record, nullptr, nullptr, changed) == TValueStore::Stored;
}

namespace {

// The tables a value of the kind lives in: a kind-7 text that is no value
// of its list lives in VALS.
QStringList valueTables(const QVariant& kind)
{
    // A kind that is no number converts to 0 and, like an unlisted number such as 10, falls to the
    // default. No table then means that lockStoredValue locks nothing.
    bool ok = false;
    switch (kind.toLongLong(&ok)) {
    case 1: case 17: case 19: return {QStringLiteral("VALI")};
    case 2: return {QStringLiteral("VALF")};
    case 3: return {QStringLiteral("VALDT")};
    case 4: return {QStringLiteral("VALD")};
    case 5: return {QStringLiteral("VALT")};
    case 6: return {QStringLiteral("VALL")};
    case 7: return {QStringLiteral("VALL"), QStringLiteral("VALS")};
    case 8: case 9: return {QStringLiteral("VALS")};
    case 11: case 12: return {QStringLiteral("VALB")};
    case 13: return {QStringLiteral("VALR")};
    case 18: return {QStringLiteral("VALA")};
    default: return {};
    }
}

} // namespace

void TChildDM::lockStoredValue(const TAssociativeArray& record)
{
    // Another user's write of the row in flight makes this wait, up to the
    // lock time-out, and fail as a conflict; once held, no one changes the
    // value until this transaction ends.
    for (const QString& table : valueTables(record.GetValue(QStringLiteral("PARAM_TYPE")))) {
        // A table name cannot be bound as a parameter, so it is put into the text; it comes from
        // the fixed names of valueTables. Kind 7 runs this for both of its tables, as its value
        // may be in either.
        auto q = NewQuery(QStringLiteral("SELECT OBJ_ID FROM %1 WHERE PARAM_ID = :PARAM_ID AND OBJ_ID = :OBJ_ID "
                                         "WITH LOCK")
                              .arg(table));
        setParams(*q, {{kParamId, asInt64(record.GetValue(kParamId))}, {kObjId, asInt64(record.GetValue(kObjId))}});
        q->execute();
        // WITH LOCK takes each row as it is fetched, so the rows have to be read although nothing
        // uses them.
        while (q->next()) {
        }
        q->close();
    }
}

// Stores one value in trBase and commits. With shown, the stored row is first locked and compared,
// and a change by another user stops the store: the outcome is Changed and the parameter changed
// holds that user's text. accepted is the stored value the user has agreed to replace, or null.
// The deletion mark and IS_EXISTS change after a successful store and at no other outcome.
TChildDM::TValueStore TChildDM::storeParamValue(TAssociativeArray& record, const TAssociativeArray* shown,
                                                const QString* accepted, QString& changed)
{
    if (RefuseChange())
        return TValueStore::Failed;
    const bool deleting = record.HasKey(kDeleteMe);
    QList<std::pair<QString, QVariant>> params;
    QString sql;
    valueStatement(record, sql, params);

    TValueStore outcome = TValueStore::Stored;
    {
        fb::TransactionGuard guard(Connector().trBase);
        TAssociativeArray row;
        bool found = false;
        // The call runs under a savepoint: what a call that failed after
        // its row wrote goes back, what the transaction held before stays.
        const auto statement = [this](const char* text) { Connector().trBase.execute(QString::fromLatin1(text)); };
        const auto backToSavepoint = [&] {
            try {
                statement("ROLLBACK TO SAVEPOINT SAVE_PARAM_VALUE");
            } catch (const std::exception&) {
                // Nothing was written, or the connection is gone: the
                // message below says what matters.
            }
        };
        try {
            // Set inside the try, so that a connection lost at this first statement is reported
            // like any other failed store.
            statement("SAVEPOINT SAVE_PARAM_VALUE");
            if (shown) {
                // Compared and written under one lock: a change another
                // user commits after the look cannot be overwritten unseen.
                lockStoredValue(record);
                if (const auto other = changedByAnother(record, *shown, accepted)) {
                    changed = *other;
                    outcome = TValueStore::Changed;
                }
            }
            if (outcome == TValueStore::Stored) {
                auto q = NewQuery(sql);
                setParams(*q, params);
                found = firstRow(*q, row);
            }
        } catch (const std::exception& e) {
            backToSavepoint();
            // Shown, not raised: what the transaction holds is committed.
            showInErrorBox(e, valueContext(record));
            // Not reached when showInErrorBox ends the operation by an abort. The guard then ends
            // the transaction without a commit.
            outcome = TValueStore::Failed;
        }
        if (outcome == TValueStore::Changed)
            backToSavepoint(); // the lock goes before the user is asked
        // A call that returns no row still counts as stored; the record just gets no new data from
        // the server.
        if (found)
            takeStoredRow(record, row, false);
        guard.commit();
    }
    // DELETE_ME is still set at this point, so StoreEditedValue can call again after the user's
    // answer and still mean a deletion.
    if (outcome != TValueStore::Stored)
        return outcome;

    // The record now describes a value that does not exist: text and list id are emptied along
    // with the mark, so the next edit is a normal store.
    if (deleting) {
        record.DeleteKey(kDeleteMe);
        record.SetValue(kVal, QString());
        record.SetValue(kListvalId, VarNull());
        record.SetValue(QStringLiteral("IS_EXISTS"), 0);
    } else {
        record.SetValue(QStringLiteral("IS_EXISTS"), 1);
    }
    record.DeleteKey(QStringLiteral("DEL_VAL"));
    const QString tag = VarKeyText(FocusedTag);
    // Two pairs of focused tag and parameter ask for a new reports menu. In the other cases false
    // is written, which clears a flag left by an earlier store.
    const bool refresh = (tag == QStringLiteral("BUILD_AUCTION") && KeyEquals(record, kParamId, 89))
        || (tag == QStringLiteral("BUILD_OFFER") && KeyEquals(record, kParamId, 59));
    record.SetValue(QStringLiteral("REFRESH_REPORTS_MENU"), refresh);
    return TValueStore::Stored;
}

namespace {

// A value as the two-users check compares it: list and link kinds by the
// id, numbers by their value, dates and times in the stored text's form,
// every other kind (files and pictures by their name, addresses by their
// parts in one line) by its stored text. A list's cell may hold the value as
// a number or a date where the database gives text.
QString comparedValue(const QVariant& kind, const QVariant& text, const QVariant& id)
{
    if (isListKind(kind))
        return VarIsNullOrEmpty(id) ? QString() : VarKeyText(id);
    if (VarIsNullOrEmpty(text))
        return QString();
    // A cell may hold a real date or time where the database gives text. Formatting it the same
    // way keeps an unchanged value from looking like another user's change.
    switch (text.typeId()) {
    case QMetaType::QDate: return text.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime: return text.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: return text.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default: break;
    }
    // For kind 2, "1,50" and "1.5" both become "1.5" and so compare equal. Fifteen significant
    // digits also hide rounding noise: the sum of 0.1 and 0.2 gives "0.3". A text that is no
    // number is compared as text.
    if (kind.toLongLong() == 2) {
        bool ok = false;
        const double number = normalizedValue(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok)
            return QString::number(number, 'g', 15);
    }
    return normalizedValue(text);
}

} // namespace

// Returns nothing when the store may go on, and otherwise the other user's value as text for the
// question. Must run after lockStoredValue in the same transaction, or the value could change
// between this comparison and the store.
std::optional<QString> TChildDM::changedByAnother(const TAssociativeArray& record, const TAssociativeArray& shown,
                                                  const QString* accepted)
{
    const QVariant kind = record.GetValue(QStringLiteral("PARAM_TYPE"));
    bool ok = false;
    kind.toLongLong(&ok);
    // Without a numeric kind there is no rule to compare by, so the store goes on.
    if (!ok)
        return std::nullopt;
    QVariant storedText, storedId;
    {
        // In the writing transaction: read committed, it sees the other
        // users' commits up to the lock just taken.
        auto q = NewQuery(QStringLiteral("SELECT V, I FROM VAL_GET(:OBJ_ID,:PARAM_ID,0)"));
        setParams(*q, {{kObjId, asInt64(record.GetValue(kObjId))}, {kParamId, asInt64(record.GetValue(kParamId))}});
        q->execute();
        if (q->next()) {
            storedText = q->field(0).toVariant();
            storedId = q->field(1).toVariant();
        }
        q->close();
    }
    const QString stored = comparedValue(kind, storedText, storedId);
    // The value the user agreed to replace is still the stored one.
    if (accepted && stored == *accepted)
        return std::nullopt;
    // A shown value with IS_EXISTS 0 counts as empty, whatever its VAL holds; a record without
    // that key counts as existing.
    const QVariant shownText = KeyInt(shown, QStringLiteral("IS_EXISTS")).value_or(1) != 0 ? shown.GetValue(kVal)
                                                                                             : QVariant();
    // Once the user has agreed to replace a certain value, the value first shown no longer counts.
    // Even if the stored value went back to it, the user is asked again, unless that is also the
    // value being stored.
    if (!accepted && stored == comparedValue(kind, shownText, shown.GetValue(kListvalId)))
        return std::nullopt;
    // Both users gave it the same value: nothing to replace. A new file's
    // content is not the value's text: the same name may hold another file.
    if (!record.HasKey(kDeleteMe) && !record.HasKey(kBlobStream)
        && stored == comparedValue(kind, record.GetValue(kVal), record.GetValue(kListvalId)))
        return std::nullopt;
    // Kept in the compared form, because accepted is matched against that form next time. For a
    // list kind this is the id, while the text returned below is what the user reads.
    m_changedKey = stored;
    // An empty string means that the other user removed the value; it must not be confused with
    // the empty optional, which means no conflict.
    return VarIsNullOrEmpty(storedText) ? QString() : normalizedValue(storedText);
}

void TChildDM::ShowWriteError(const std::exception& e, const QString& notDone)
{
    // Has to be called from a catch block, since showInErrorBox rethrows the current exception for
    // a silent abort. notDone says what was not done, and no field is named.
    showInErrorBox(e, {notDone, {}});
}

// Repeats the store until it succeeds, fails or the user declines to replace another user's value.
// shown is the record as the user saw it before the edit and stays the base of the first
// comparison.
TParamCommit TChildDM::StoreEditedValue(TAssociativeArray& record, const TAssociativeArray& shown)
{
    // The stored value the user agreed to replace: stored it is, unless
    // another change comes meanwhile, which is asked about again.
    std::optional<QString> accepted;
    // Tested here although storeParamValue tests it too, so that read-only access gives Dropped
    // and not Failed.
    if (RefuseChange())
        return TParamCommit::Dropped;
    for (;;) {
        QString changed;
        const TValueStore outcome = storeParamValue(record, &shown, accepted ? &*accepted : nullptr, changed);
        if (outcome == TValueStore::Stored)
            return TParamCommit::Stored;
        if (outcome == TValueStore::Failed)
            return TParamCommit::Failed;
        // Say the user saw 5 and another user stored 7: the first pass returns Changed, and after
        // a yes the second pass accepts 7. If 9 was stored in the meantime, it differs from 7, and
        // the question comes again with 9.
        accepted = m_changedKey;
        constexpr int kQuestionIcon = 1, kYesNoButtons = 2;
        // An empty text stands for a removed value and gets its own wording.
        const QString text = changed.isEmpty()
                                 ? QStringLiteral("Значение удалил другой пользователь. Заменить его?")
                                 : QStringLiteral("Значение изменил другой пользователь: «%1». Заменить его?").arg(changed);
        if (ShowMessageBox(OwnerForm ? OwnerForm->Form() : nullptr, text, QStringLiteral("Подтверждение"),
                           kQuestionIcon, kYesNoButtons)
            != mrYes)
            return TParamCommit::Dropped;
    }
}

// The store for a caller that holds a transaction of its own: it throws where the other one shows
// a box, commits nothing and makes no comparison with other users' changes. To commit file content
// together as well, the caller opens a TBlobBatch around its calls.
void TChildDM::SaveParamValue(fb::Transaction& tr, TAssociativeArray& record)
{
    if (IsReadOnly())
        throw os::Exception(ReadOnlyText());
    const bool deleting = record.HasKey(kDeleteMe);
    QList<std::pair<QString, QVariant>> params;
    QString sql;
    valueStatement(record, sql, params);
    std::unique_ptr<fb::Query> holder;
    fb::Query& q = runQuery(tr, sql, holder);
    setParams(q, params);
    TAssociativeArray row;
    if (firstRow(q, row))
        takeStoredRow(record, row, true);
    if (deleting) {
        record.DeleteKey(kDeleteMe);
        record.SetValue(kVal, QString());
        record.SetValue(kListvalId, VarNull());
    }
    record.SetValue(QStringLiteral("IS_EXISTS"), deleting ? 0 : 1);
}

// objId goes both ways. Null makes a new object under parentId and receives its id; a given id
// skips that step, leaves newRecord null and just stores the values.
bool TChildDM::SaveNewObject(TAssociativeArray*& newRecord, QVariant& objId, const QVariant& parentId,
                             const QVariant& typeId, TAssociativeArrayList& params, const QDateTime& dateIns)
{
    newRecord = nullptr;
    bool result = true;
    if (VarIsNull(objId)) {
        TAssociativeArray parent, type;
        parent.SetValue(kObjId, parentId);
        type.SetValue(kTypeId, typeId);
        // The framework's date 0 (or none) means no date.
        if (dateIns.isValid() && dateIns != QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
            type.SetValue(QStringLiteral("DATE_INS"), dateIns);
        try {
            newRecord = AddObject(&parent, type);
            if (newRecord && newRecord->HasKey(kObjId))
                objId = newRecord->GetValue(kObjId);
        } catch (const std::exception& e) {
            showError(ownMessage(e, {QStringLiteral("Объект не добавлен"), {}}));
            result = false;
        }
    }
    // Also catches an AddObject that came back without an id but did not throw. Values cannot be
    // stored without an object to hang them on.
    if (VarIsNull(objId)) {
        showError(GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
        return false;
    }
    for (int i = 0; i < params.GetCount(); ++i) {
        TAssociativeArray& param = *params.GetItem(i);
        // Blank values are passed over, so the new object gets no empty entries.
        const QVariant val = param.GetValue(kVal);
        if (VarIsNull(val) || VarKeyText(val).trimmed().isEmpty())
            continue;
        param.SetValue(kObjId, objId);
        // Each value is stored and committed by itself, so one that the server refuses shows its
        // own message and the rest still follow.
        SaveParamValue(param);
    }
    return result;
}

// ---- criteria and timetables ----

void TChildDM::SyncCriteriaValues()
{
    RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterCommit, [&] {
        auto q = NewQuery(QStringLiteral("EXECUTE PROCEDURE BUILD_KR_VAL_SINCHRONIZE(:OBJ_ID)"));
        // Bound to RootID, while CalculateCriteriaValues works on the focused object.
        setParams(*q, {{kObjId, RootID}});
        q->execute();
    });
}

void TChildDM::CalculateCriteriaValues()
{
    if (RefuseChange())
        return;
    RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterCommit, [&] {
        auto q = NewQuery(QStringLiteral("EXECUTE PROCEDURE BUILD_KR_VAL_CALCULATE(:OBJ_ID)"));
        setParams(*q, {{kObjId, FocusedObjID}});
        q->execute();
    });
}

bool TChildDM::RestoreScheduleElement(const QVariant& templateId, const QVariant& elementId)
{
    QVariant success;
    RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterCommit, [&] {
        auto q = NewQuery(QStringLiteral("SELECT SUCCESS FROM TESSERAN_SCHEDULE_EL_RESTORE(:TEMPLATE_ID,:ELEMENT_ID)"));
        setParams(*q, {{QStringLiteral("TEMPLATE_ID"), templateId}, {QStringLiteral("ELEMENT_ID"), elementId}});
        success = firstColumn(*q);
    });
    // A SUCCESS of 1 counts as restored; Null or another number does not.
    return !VarIsNull(success) && success.toInt() == 1;
}

// Shared by both schedule copies, whose procedures must return COPY_ID first and LINK_ID second,
// because the fields are read by position. True means that a row came.
bool TChildDM::scheduleCopy(const QString& sql, const QList<std::pair<QString, QVariant>>& params, QVariant& copyId,
                            QVariant& linkId)
{
    // Cleared before the call, so a caller's old ids do not survive a call that returns no row.
    copyId = VarNull();
    linkId = VarNull();
    bool found = false;
    RunInDiscipline(Connector().trBase, TDiscipline::WriteAfterCommit, [&] {
        auto q = NewQuery(sql);
        q->prepare();
        setParams(*q, params);
        q->execute();
        if ((found = q->next())) {
            copyId = q->field(0).toVariant();
            linkId = q->field(1).toVariant();
        }
        q->close();
    });
    return found;
}

// The focused object is the source here and is bound as RASP_ID, so a schedule has to be focused
// when this is called.
bool TChildDM::CopySchedule(const QVariant& scheduleTemplateId, const QString& copyDescription, QVariant& copyId,
                            QVariant& linkId)
{
    return scheduleCopy(
        QStringLiteral("SELECT COPY_ID, LINK_ID FROM SCHEDULE_COPY(:RASP_ID,:SCHEDULE_TEMPLATE_ID,:COPY_DESCRIPTION)"),
        {{QStringLiteral("RASP_ID"), FocusedObjID},
         {QStringLiteral("SCHEDULE_TEMPLATE_ID"), scheduleTemplateId},
         {QStringLiteral("COPY_DESCRIPTION"), copyDescription}},
        copyId, linkId);
}

// Here the focused object is bound as PERIOD_ID, not as RASP_ID: the same FocusedObjID means
// something else than in CopySchedule, so the two cannot be swapped without changing the focus.
bool TChildDM::AddScheduleCopy(const QVariant& scheduleTemplateId, const QString& copyDescription,
                               const QDateTime& weekStartDate, QVariant& copyId, QVariant& linkId)
{
    return scheduleCopy(QStringLiteral("SELECT COPY_ID, LINK_ID FROM SCHEDULE_COPY_ADD(:PERIOD_ID,"
                                       ":SCHEDULE_TEMPLATE_ID,:WEEK_START_DATE,:COPY_DESCRIPTION)"),
                        {{QStringLiteral("PERIOD_ID"), FocusedObjID},
                         {QStringLiteral("SCHEDULE_TEMPLATE_ID"), scheduleTemplateId},
                         {QStringLiteral("WEEK_START_DATE"), weekStartDate},
                         {QStringLiteral("COPY_DESCRIPTION"), copyDescription}},
                        copyId, linkId);
}

} // namespace velmor
