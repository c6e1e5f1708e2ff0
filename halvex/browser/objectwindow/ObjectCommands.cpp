/*
 * Works out which commands a node allows, words the messages around deleting and placing objects,
 * runs a delete with its refusals, and fills the records to export. The functions keep no state
 * between calls; what they know comes from their arguments and the data module. A delete goes from
 * foreseeing the accounts, through refusals and the question, to the caller's callback, whose
 * database errors become messages here, apart from a lost connection.
 */
#include "ObjectCommands.h"

#include "halvex/browser/datamodule/ChildDMInternal.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Error.h"
#include "platform/fb/UserText.h"

namespace velmor {

namespace {

bool oneOf(const QVariant& v, std::initializer_list<int> values)
{
    for (int x : values)
        if (childdm::same(v, x))
            return true;
    return false;
}

// A number from a record's value; none for Null and for texts that are none.
std::optional<double> number(const QVariant& v)
{
    // Null is tested apart, so that it cannot come out as 0 and pass for a count of no children.
    if (VarIsNull(v))
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

bool above0(const QVariant& v)
{
    const auto n = number(v);
    return n && *n > 0;
}

// Each "%s" of the pattern takes the next argument; the arguments' own
// text is never read as a pattern.
QString formatS(const QString& pattern, const QStringList& args)
{
    // One pass over the pattern, and what is appended is not scanned again: "Delete %s?" with the
    // argument "50%s" gives "Delete 50%s?". A "%s" left over once the arguments run out is copied
    // as it stands, and surplus arguments are dropped.
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

TCommandEnabling CommandEnabling(const TCommandNode& node, const TChildDM& rules, const QVariant& levelId,
                                 unsigned databaseLevel, bool simpleMenu)
{
    TCommandEnabling e;
    e.Delete = node.Exists && node.ParentHasRecord && rules.IsTypeEditable(node.TypeID);
    // This pairing of level and type opens Delete even where the line above denied it, but the tag
    // checks below can still take it back, so the order of the steps matters.
    if (oneOf(levelId, {28, 30}) && oneOf(node.TypeID, {2, 124}))
        e.Delete = true;
    // Tags can only withdraw a Delete already granted. For CLASS, STAGE and GRADE a TotalHasChild
    // of 3 withdraws it; 0 keeps it, and so does Null, which above0 takes as not above 0.
    if (e.Delete) {
        if (node.Tag == QStringLiteral("SCHOLAR") || node.Tag == QStringLiteral("WORKER"))
            e.Delete = rules.CanDeleteTagged(node.Tag);
        else if (node.Tag == QStringLiteral("CLASS") || node.Tag == QStringLiteral("STAGE")
                 || node.Tag == QStringLiteral("GRADE"))
            e.Delete = !above0(node.TotalHasChild);
    }
    e.NewSearch = above0(node.TotalHasChild);
    e.Copy = rules.CanCopyStored();
    e.Move = rules.CanMoveStored();
    e.Link = rules.CanLinkStored();
    e.DeleteGroup = oneOf(node.TypeID, {119, 120, 123});
    e.Import = simpleMenu && oneOf(node.TypeID, {121}) && (databaseLevel == 1 || databaseLevel == 2);
    return e;
}

std::optional<QString> DeleteQuestion(const QVariant& hasChild, const QString& caption)
{
    // A negative or unreadable count gives no question at all, so the caller must test the result
    // before showing it.
    const auto n = number(hasChild);
    if (!n || *n < 0)
        return std::nullopt;
    if (*n == 0) {
        // The object's name goes on the second line, which starts with it.
        QString question = formatS(GetResourceText(QStringLiteral("RES#20")), {QStringLiteral("\r"), caption});
        // Only one blank right after the first line break goes: "\r Name" becomes "\rName".
        // Without a break indexOf gives -1 and nothing is removed.
        const qsizetype lineEnd = question.indexOf(u'\r');
        if (lineEnd >= 0 && question.mid(lineEnd + 1, 1) == QStringLiteral(" "))
            question.remove(lineEnd + 1, 1);
        return question;
    }
    return formatS(GetResourceText(QStringLiteral("RES#201")), {caption});
}

QString GroupDeleteQuestion(const QString& caption)
{
    return formatS(QStringLiteral("Вы действительно хотите удалить объект \"%s\" и все принадлежащие ему объекты?"),
                   {caption});
}

QString OwnAccountDeleteRefusal()
{
    return QStringLiteral("Нельзя удалить свою учётную запись: после этого вы не сможете войти в программу.");
}

bool IsOwnAccount(const QVariant& accountUserId, const QVariant& operatorUserId)
{
    // Without the first two tests, two missing ids could compare equal and pass for the operator's
    // own account.
    return !VarIsNullOrEmpty(accountUserId) && !VarIsNullOrEmpty(operatorUserId)
           && VarKeyText(accountUserId) == VarKeyText(operatorUserId);
}

QString OwnAccountRefusalCaption()
{
    return QStringLiteral("Внимание!");
}

QString PlacedObjectsText(int mode, const QStringList& placed, const QStringList& notPlaced)
{
    const auto quoted = [](const QStringList& captions) {
        QStringList out;
        for (const QString& caption : captions)
            out << QStringLiteral("«%1»").arg(caption);
        return out.join(QStringLiteral(", "));
    };
    const char* const one[] = {"скопирован", "связан", "перенесён"};
    const char* const many[] = {"скопированы", "связаны", "перенесены"};
    // A mode outside 0 to 2 is read as 0, which keeps the index inside both arrays.
    const int m = mode < 0 || mode > 2 ? 0 : mode;
    // The two-argument arg() fills both places in one go, so a caption holding "%2" stays as
    // typed. Mode 2 with A not placed and B, C placed gives "Объект «A» не перенесён (перенесены:
    // «B», «C»)".
    QString text = notPlaced.size() == 1
                       ? QStringLiteral("Объект %1 не %2").arg(quoted(notPlaced), QString::fromUtf8(one[m]))
                       : QStringLiteral("Объекты %1 не %2").arg(quoted(notPlaced), QString::fromUtf8(many[m]));
    if (!placed.isEmpty())
        text += QStringLiteral(" (%1: %2)").arg(QString::fromUtf8(many[m]), quoted(placed));
    return text;
}

QString AccountsGoWithObjectNote(const QList<TChildDM::TObjectAccount>& taken)
{
    if (taken.isEmpty())
        return {};
    if (taken.size() == 1)
        return QStringLiteral("Учётная запись \"") + taken[0].Login
               + QStringLiteral("\" будет удалена вместе с сотрудником.");
    QStringList logins;
    for (const TChildDM::TObjectAccount& account : taken)
        logins << QStringLiteral("\"") + account.Login + QStringLiteral("\"");
    return QStringLiteral("Учётные записи ") + logins.join(QStringLiteral(", "))
           + QStringLiteral(" будут удалены вместе с сотрудниками.");
}

bool AskAndDeleteObject(QWidget* owner, TChildDM& dm, const QVariant& objId, const QVariant& parentId, bool group,
                        const QString& question, const QString& caption,
                        const std::function<bool(const QList<TChildDM::TObjectAccount>& taken)>& del)
{
    constexpr int kWarningIcon = 0, kQuestionIcon = 1, kErrorIcon = 2, kOkButton = 0, kYesNoButtons = 2;
    // A read-only task refuses before the question.
    if (dm.RefuseChange())
        return false;
    const TChildDM::TAccountsOfDelete accounts = dm.AccountsOfDelete(objId, parentId, group);
    const auto warn = [owner](const QString& text) {
        ShowMessageBox(owner, text, OwnAccountRefusalCaption(), kWarningIcon, kOkButton);
        return false;
    };
    for (const TChildDM::TObjectAccount& account : accounts.Taken) {
        if (!IsOwnAccount(account.UserId, dm.UserID))
            continue;
        // For the operator's own employee object the short text is enough. Deeper in the branch
        // the refusal also names the login and the employee, since the question was about another
        // object.
        if (childdm::same(account.ObjId, objId))
            return warn(OwnAccountDeleteRefusal());
        return warn(OwnAccountDeleteRefusal() + QStringLiteral("\r\rВаша учётная запись \"") + account.Login
                    + QStringLiteral("\" принадлежит сотруднику \"") + account.Caption
                    + QStringLiteral("\", который удаляется вместе с объектом."));
    }
    // Only the object itself is refused here. Kept accounts of others in the branch do not stop
    // the question; they reach del through branch, and an EEmployeeStays thrown there still
    // refuses the delete.
    for (const TChildDM::TObjectAccount& account : accounts.Kept)
        if (childdm::same(account.ObjId, objId))
            return warn(EmployeeStaysText(account));
    QString text = question;
    if (!accounts.Taken.isEmpty())
        text += QStringLiteral("\r\r") + AccountsGoWithObjectNote(accounts.Taken);
    if (ShowMessageBox(owner, text, caption, kQuestionIcon, kYesNoButtons) != mrYes)
        return false;
    // The delete, the check of who is gone and the accounts' deletes run in
    // one transaction after the yes; all of it goes back on a refusal.
    QList<TChildDM::TObjectAccount> branch = accounts.Taken;
    branch.append(accounts.Kept);
    try {
        return del(branch);
    } catch (const EEmployeeStays& e) {
        return warn(e.message());
    } catch (const fb::Error& e) {
        // A lost connection goes on to the caller; other database errors are shown here and end as
        // false.
        if (e.isLostConnection())
            throw;
        ShowMessageBox(owner, fb::userText(e, {QStringLiteral("Объект не удалён"), {}}),
                       GetResourceText(QStringLiteral("RES#ERRORCAPTION")), kErrorIcon, kOkButton, fb::engineText(e));
        return false;
    }
}

void BuildExportObjects(const TChildDM& dm, bool focusedOnly, const QList<const TAssociativeArray*>& siblings,
                        TAssociativeArrayList& objects)
{
    objects.Clear();
    // Parent and type come from the module for every record and only the object id differs. This
    // fits because the siblings share the focused node's parent and are filtered by the current
    // type.
    auto add = [&](const QVariant& objId) {
        TAssociativeArray* r = objects.Add();
        r->SetValue(QStringLiteral("PARENT_TYPE_ID"), dm.FocusedParentTypeID);
        r->SetValue(QStringLiteral("PARENT_ID"), dm.FocusedParentID);
        r->SetValue(childdm::kObjId, objId);
        r->SetValue(childdm::kTypeId, dm.CurrentTypeID);
    };
    if (focusedOnly) {
        add(dm.FocusedObjID);
        return;
    }
    // Null entries and records of another type are skipped, and the order of the siblings is kept.
    // The focused object is not added separately, so it is exported only if it is among them.
    for (const TAssociativeArray* sibling : siblings)
        if (sibling && childdm::same(childdm::keyOrNull(*sibling, childdm::kTypeId), dm.CurrentTypeID))
            add(sibling->GetValue(childdm::kObjId));
}

QString QuotedCaption(const QString& text, const QString& caption)
{
    return text + QStringLiteral("  \"") + caption + QStringLiteral("\"");
}

} // namespace velmor
