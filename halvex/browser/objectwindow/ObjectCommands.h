#pragma once

// The rules of the browser window's object commands that need no window:
// which commands are enabled for the focused node, the delete question, and
// the object records handed to the export dialog.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace velmor {

// The focused node as the enabling sees it.
struct TCommandNode
{
    bool Exists = false;          // some node has the focus
    bool ParentHasRecord = false; // false at the top level
    QVariant TypeID;              // the node's TYPE_ID (Null without one)
    QString Tag;                  // its type's TAG
    QVariant TotalHasChild;       // its TOTAL_HAS_CHILD
};

struct TCommandEnabling
{
    bool Delete = false;
    bool NewSearch = false;
    bool Copy = false;
    bool Move = false;
    bool Link = false; // applied on activation only
    bool DeleteGroup = false;
    bool Import = false;
};

// The enabling of the commands for the node. The module gives the type rules
// and the stored-object checks (none of them reads the database); levelId is
// the module's LEVEL_ID, databaseLevel the connector's.
TCommandEnabling CommandEnabling(const TCommandNode& node, const TChildDM& rules, const QVariant& levelId,
                                 unsigned databaseLevel, bool simpleMenu);

// The question before deleting an object with the HAS_CHILD and CAPTION;
// none when HAS_CHILD is neither 0 nor above 0.
std::optional<QString> DeleteQuestion(const QVariant& hasChild, const QString& caption);
// The question before a group delete.
QString GroupDeleteQuestion(const QString& caption);

// The account is the operator's: both ids are there and equal.
bool IsOwnAccount(const QVariant& accountUserId, const QVariant& operatorUserId);
// The refusal to take away the operator's own login account (the account
// itself, or the employee object that holds it), and its caption.
QString OwnAccountDeleteRefusal();
QString OwnAccountRefusalCaption();
// What a copy (mode 0), link (1) or move (2) of several objects did not
// do, naming the objects not placed and those placed: a sentence without
// its full stop, for the message that says why.
QString PlacedObjectsText(int mode, const QStringList& placed, const QStringList& notPlaced);
// What the delete question adds for the accounts that go with their
// employees; empty for none.
QString AccountsGoWithObjectNote(const QList<TChildDM::TObjectAccount>& taken);
// Every way of deleting an object (the tree's, the group delete, a grid's
// row): the accounts the delete will take are foreseen first, reading only
// (AccountsOfDelete); the operator's own among them, or the object itself
// an employee with an account who would stay linked elsewhere, refuse the
// delete with a warning before the question. Otherwise the question (with
// the accounts named) is asked under its caption, and only on "Да" does the
// delete run, with the branch's accounts, in one transaction; a delete that
// would still leave an employee without his account, or that the server
// refuses, is taken back and says why. True when the object was deleted.
bool AskAndDeleteObject(QWidget* owner, TChildDM& dm, const QVariant& objId, const QVariant& parentId, bool group,
                        const QString& question, const QString& caption,
                        const std::function<bool(const QList<TChildDM::TObjectAccount>& taken)>& del);

// The objects to export: the focused object only, or every sibling (records
// of the focused node's parent's children) of the current type. Each record
// has PARENT_TYPE_ID, PARENT_ID, OBJ_ID and TYPE_ID.
void BuildExportObjects(const TChildDM& dm, bool focusedOnly, const QList<const TAssociativeArray*>& siblings,
                        TAssociativeArrayList& objects);

// The caption of a search or filter window: the text, two blanks and the
// caption in double quotes.
QString QuotedCaption(const QString& text, const QString& caption);

} // namespace velmor
