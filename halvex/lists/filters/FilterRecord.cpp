/*
 * Rules for one filter condition as pure functions over a parameter kind, an operator position and
 * text. A private table sorts kinds into operator families, and both the operator texts and the
 * mask check read it, so they cannot disagree. A condition's value is encoded on its way to
 * storage and decoded on its way back, and both change text only for the mask operator on a kind
 * that offers it. Nothing here keeps state, so calls may come in any order.
 */
#include "FilterRecord.h"

#include "halvex/base/VelmorResources.h"

namespace velmor {

namespace {

enum class TOperatorList
{
    None,
    Compare,
    CompareAndMask,
    Reference,
    Address
};

// Kinds not listed here fall to None, which gives them an empty operator list and no mask
// handling.
TOperatorList listOf(int paramType)
{
    switch (paramType) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case kIntOrTextKind:
        return TOperatorList::Compare;
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
        return TOperatorList::CompareAndMask;
    case 13:
        return TOperatorList::Reference;
    case 18:
        return TOperatorList::Address;
    default:
        return TOperatorList::None;
    }
}

QString emptyText()
{
    return GetResourceText(QStringLiteral("RES#EMPTY_OPERATOR"));
}
QString notEmptyText()
{
    return GetResourceText(QStringLiteral("RES#NOT_EMPTY_OPERATOR"));
}

} // namespace

QStringList FilterOperators(int paramType)
{
    const QString eq = QStringLiteral("="), ne = QStringLiteral("<>");
    switch (listOf(paramType)) {
    case TOperatorList::Compare:
    case TOperatorList::CompareAndMask: {
        // The order is part of the stored data, because a condition keeps the 1-based position.
        // Inserting or moving a text would change the meaning of saved filters.
        QStringList ops{eq,
                        ne,
                        QStringLiteral(">"),
                        QStringLiteral("<"),
                        QStringLiteral(">="),
                        QStringLiteral("<="),
                        emptyText(),
                        notEmptyText()};
        // The mask text goes last so that it lands on position 9, which kMaskOperator relies on.
        if (listOf(paramType) == TOperatorList::CompareAndMask)
            ops.append(GetResourceText(QStringLiteral("RES#SEARCHBYMASK")));
        return ops;
    }
    case TOperatorList::Reference:
        // Positions are per kind: "empty" is 3 here but 7 in the comparison lists, so a position
        // means nothing without its kind.
        return {eq, ne, emptyText(), notEmptyText()};
    case TOperatorList::Address:
        return {eq, emptyText(), notEmptyText()};
    case TOperatorList::None:
        break;
    }
    return {};
}

QString FilterOperatorText(int paramType, int op)
{
    const QStringList ops = FilterOperators(paramType);
    return op >= 1 && op <= ops.size() ? ops[op - 1] : QString();
}

bool FilterKindHasMask(int paramType)
{
    return listOf(paramType) == TOperatorList::CompareAndMask;
}

QString FilterMaskToStored(const QString& text)
{
    QString out = text;
    out.replace(u'*', u'%');
    out.replace(u'?', u'_');
    return out;
}

QString FilterMaskToShown(const QString& text)
{
    QString out = text;
    out.replace(u'%', u'*');
    out.replace(u'_', u'?');
    return out;
}

QString ConvertFilterDate(const QString& text, TFilterDateDirection direction)
{
    if (text.size() != 10)
        return text;
    if (direction == TFilterDateDirection::ToStored)
        return text.mid(6, 4) + u'-' + text.mid(3, 2) + u'-' + text.mid(0, 2);
    return text.mid(8, 2) + u'.' + text.mid(5, 2) + u'.' + text.mid(0, 4);
}

bool FilterStoresListValue(const TAssociativeArray& condition)
{
    const QVariant listvalId = condition.GetValue(QStringLiteral("LISTVAL_ID"));
    bool isNumber = false;
    // A null id leaves isNumber false, as does text that is not an integer, so both fall back to
    // VAL.
    const qlonglong id = VarIsNull(listvalId) ? 0 : listvalId.toLongLong(&isNumber);
    const int kind = condition.GetValue(QStringLiteral("PARAM_TYPE")).toInt();
    return isNumber && id > 0 && kind != kIntOrTextKind;
}

QVariant FilterStoredValue(const TAssociativeArray& condition)
{
    if (FilterStoresListValue(condition))
        return condition.GetValue(QStringLiteral("LISTVAL_ID")).toLongLong();
    return condition.GetValue(QStringLiteral("VAL"));
}

QString EncodeFilterValue(int paramType, int op, const QString& text)
{
    if (op != kMaskOperator || !FilterKindHasMask(paramType))
        return text;
    if (paramType == kDateKind)
        return FilterMaskToStored(ConvertFilterDate(text, TFilterDateDirection::ToStored));
    return FilterMaskToStored(text);
}

QString DecodeFilterValue(int paramType, int op, const QString& valType, const QString& stored)
{
    if (op != kMaskOperator || !FilterKindHasMask(paramType))
        return stored;
    const QString shown = FilterMaskToShown(stored);
    // The server's value class may come padded with blanks.
    if (valType.trimmed() == QLatin1String("DATE"))
        return ConvertFilterDate(shown, TFilterDateDirection::ToShown);
    return shown;
}

QString NewSavedRecordName(const QString& pattern, const QStringList& entries)
{
    const auto nameOf = [&pattern](int n) {
        QString name = pattern;
        const int at = name.indexOf(QLatin1String("%s"));
        return at < 0 ? name : name.replace(at, 2, QString::number(n));
    };
    if (!pattern.contains(QLatin1String("%s")))
        return pattern;
    // With entries "F 1", "F 2", "F 3" and pattern "F %s", "F 3" is taken, so the result is "F 4".
    // The early return above matters: without a placeholder the name would never change and a
    // taken one would loop forever.
    int n = int(entries.size());
    QString name = nameOf(n);
    while (entries.contains(name))
        name = nameOf(++n);
    return name;
}

bool IsUnchosenName(const QVariant& name)
{
    const QString text = VarIsNullOrEmpty(name) ? QString() : name.toString();
    return text.isEmpty() || text == QLatin1String("<...>");
}

} // namespace velmor
