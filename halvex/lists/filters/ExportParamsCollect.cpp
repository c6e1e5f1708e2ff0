/*
 * Flattens a ticked tree into two lists of records by one recursive walk. CollectCheckedParams
 * empties the lists and starts visit on each top-level row; visit sorts a ticked row by the prefix
 * of its PARENT_ID key and then goes down to its children, so the output follows the tree's order.
 * A group's own row is looked up only for its caption.
 */
#include "ExportParamsCollect.h"

#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"

#include <optional>

namespace velmor {

namespace {

// Accepts only text that is wholly a number once trimmed: " 42 " gives 42, while "42a", empty text
// or a value beyond 64 bits gives none.
std::optional<qint64> integerOf(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString text(const TAssociativeArray& row, const char* key)
{
    return VarKeyText(row.GetValue(QString::fromLatin1(key)));
}

void visit(const CheckTreeModel& tree, const QModelIndex& at, const std::function<QString(qint64)>& typeCaption,
           TAssociativeArrayList& own, TAssociativeArrayList& childTypes)
{
    const int row = tree.RowOf(at);
    const TAssociativeArray& record = *tree.Rows().GetItem(row);
    const std::optional<qint64> paramId = integerOf(text(record, "PARAM_ID"));
    if (paramId && tree.IsChecked(row)) {
        const QString parent = text(record, "PARENT_ID");
        const QString caption = text(record, "CAPTION");
        // This test has to precede the "TT" one, because a "TTT" key also starts with "TT". For
        // "TTT15", mid(3) leaves "15" and the type ID is 15.
        if (parent.startsWith(QStringLiteral("TTT"))) {
            const std::optional<qint64> typeId = integerOf(parent.mid(3));
            if (!typeId) {
                const int group = tree.FindKey(parent);
                const QString groupCaption =
                    group >= 0 ? text(*tree.Rows().GetItem(group), "CAPTION") : parent;
                throw EConvertError(QStringLiteral("Параметр \"%1\" стоит в группе \"%2\", код типа объектов "
                                                   "которой (\"%3\") не является целым числом.")
                                        .arg(caption, groupCaption, parent.mid(3)));
            }
            TAssociativeArray* r = childTypes.Add();
            r->SetValue(QStringLiteral("TYPE_ID"), *typeId);
            r->SetValue(QStringLiteral("TYPE_CAPTION"), typeCaption(*typeId));
            r->SetValue(QStringLiteral("PARAM_CAPTION"), caption);
            r->SetValue(QStringLiteral("PARAM_ID"), *paramId);
        } else {
            QString name = caption;
            if (parent.startsWith(QStringLiteral("TT"))) {
                const int group = tree.FindKey(parent);
                // With no row for the group key the plain caption stands; a group "Size" and a
                // part "Width" give "Size - Width".
                if (group >= 0)
                    name = text(*tree.Rows().GetItem(group), "CAPTION") + QStringLiteral(" - ") + caption;
            }
            TAssociativeArray* r = own.Add();
            r->SetValue(QStringLiteral("PARAM_CAPTION"), name);
            r->SetValue(QStringLiteral("PARAM_ID"), *paramId);
        }
    }
    // The descent does not depend on this row's tick, so ticked parameters below an unticked group
    // are still found.
    for (int i = 0; i < tree.rowCount(at); ++i)
        visit(tree, tree.index(i, 0, at), typeCaption, own, childTypes);
}

} // namespace

void CollectCheckedParams(const CheckTreeModel& tree, const std::function<QString(qint64)>& typeCaption,
                          TAssociativeArrayList& own, TAssociativeArrayList& childTypes)
{
    own.Clear();
    childTypes.Clear();
    for (int i = 0; i < tree.rowCount(); ++i)
        visit(tree, tree.index(i, 0), typeCaption, own, childTypes);
}

} // namespace velmor
