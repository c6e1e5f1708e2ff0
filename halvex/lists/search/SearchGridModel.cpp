/*
 * Presents a search definition's chain of types as a two-level tree, with the types on top and
 * their conditions or fields below, depending on the kind given at construction. No rows are
 * copied: counts, texts and colours are read from the definition on request, so a view is right
 * only once Reset or Refresh has followed a change there. An index holds just its own position and
 * its master's; RowOf turns that into a row of the definition's flat list, and DetailIndex goes
 * the other way. Ticking a field is the one edit made through the model, and it goes straight into
 * the definition.
 */
#include "SearchGridModel.h"

#include "SearchDefinition.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"

#include <QColor>

namespace velmor {

namespace {

// internalId of a master row; a detail row carries its master's position + 1.
constexpr quintptr kMasterId = 0;

// A key that is absent, Null or Empty gives an empty string, so callers need no test of their own.
QString textOf(const TAssociativeArray& row, const char* key)
{
    const QVariant v = row.HasKey(QString::fromLatin1(key)) ? row.GetValue(QString::fromLatin1(key)) : QVariant();
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

QVariant colourOf(const TAssociativeArray& row, const char* key)
{
    // An absent key or a value that makes no valid colour yields an invalid QVariant, which leaves
    // the view with its default colour.
    const QString k = QString::fromLatin1(key);
    if (!row.HasKey(k))
        return {};
    const QColor c = ColorFromVariant(row.GetValue(k));
    return c.isValid() ? QVariant(c) : QVariant();
}

} // namespace

TSearchGridModel::TSearchGridModel(TSearchDefinition& definition, Kind kind, QObject* parent)
    : QAbstractItemModel(parent), m_def(definition), m_kind(kind)
{
}

TSearchGridModel::~TSearchGridModel() = default;

void TSearchGridModel::Reset()
{
    // Nothing changes between the two calls: the definition was altered by the caller beforehand.
    // The reset makes views drop their indexes and ask for the counts again.
    beginResetModel();
    endResetModel();
}

void TSearchGridModel::Refresh()
{
    const int masters = rowCount();
    if (masters == 0)
        return;
    // Both corners of dataChanged must share one parent, so the masters go out as one range and
    // the details as a separate range under each master that has some.
    emit dataChanged(index(0, 0), index(masters - 1, columnCount() - 1));
    for (int m = 0; m < masters; ++m) {
        const QModelIndex master = index(m, 0);
        const int details = rowCount(master);
        if (details > 0)
            emit dataChanged(index(0, 0, master), index(details - 1, columnCount() - 1, master));
    }
}

QList<int> TSearchGridModel::detailsOf(int typePos) const
{
    return m_kind == Kind::Conditions ? m_def.ConditionsOf(typePos) : m_def.FieldsOf(typePos);
}

bool TSearchGridModel::IsMaster(const QModelIndex& index) const
{
    return index.isValid() && index.internalId() == kMasterId;
}

int TSearchGridModel::TypePos(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // A detail's id is its master's position + 1, so an id of 3 means the type at position 2. The
    // offset keeps details of the first type (id 1) apart from masters (id 0).
    return IsMaster(index) ? index.row() : int(index.internalId()) - 1;
}

int TSearchGridModel::RowOf(const QModelIndex& index) const
{
    if (!index.isValid() || IsMaster(index))
        return -1;
    // The index row counts within one type, while the result counts in the whole list. If
    // detailsOf gives {4, 7}, index row 1 becomes row 7. An index left over from a longer list
    // gives -1.
    const QList<int> details = detailsOf(TypePos(index));
    return index.row() < details.size() ? details[index.row()] : -1;
}

QModelIndex TSearchGridModel::MasterIndex(int typePos, int column) const
{
    return typePos >= 0 && typePos < rowCount() ? index(typePos, column) : QModelIndex();
}

QModelIndex TSearchGridModel::DetailIndex(int row, int column) const
{
    // Inverse of RowOf: finds the owning type first, then the row's place among that type's
    // details. With details {4, 7} under type 1, row 7 becomes index row 1 with id 2.
    const int typePos = m_kind == Kind::Conditions ? m_def.TypeOfCondition(row) : m_def.TypeOfField(row);
    if (typePos < 0)
        return {};
    const int at = int(detailsOf(typePos).indexOf(row));
    return at < 0 ? QModelIndex() : createIndex(at, column, quintptr(typePos + 1));
}

QModelIndex TSearchGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < m_def.TypeRows().GetCount() ? createIndex(row, column, kMasterId) : QModelIndex();
    // Details have no children, so the tree ends at the second level.
    if (!IsMaster(parent) || row >= detailsOf(parent.row()).size())
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex TSearchGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || IsMaster(child))
        return {};
    // The master's position comes from the id alone, without asking the definition. Column 0 is
    // used because only that column has children.
    return createIndex(int(child.internalId()) - 1, 0, kMasterId);
}

int TSearchGridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_def.TypeRows().GetCount();
    // Following Qt's tree convention, only the first column of a master reports children.
    if (!IsMaster(parent) || parent.column() != 0)
        return 0;
    return int(detailsOf(parent.row()).size());
}

int TSearchGridModel::columnCount(const QModelIndex&) const
{
    // The field grid has no ColValue, so the owner type's caption appears in the condition grid
    // only.
    return m_kind == Kind::Conditions ? 3 : 2;
}

QVariant TSearchGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const bool conditions = m_kind == Kind::Conditions;
    if (IsMaster(index)) {
        const TAssociativeArray& type = *m_def.TypeRows().GetItem(index.row());
        if (role == Qt::ForegroundRole)
            return colourOf(type, "COLOR");
        if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case ColCaption: return textOf(type, "TYPE_CAPTION");
        case ColChoice:
            return conditions ? SearchTermText(textOf(type, "SEARCH_TERM")) : SearchViewText(textOf(type, "SEARCH_VIEW"));
        case ColValue: return textOf(type, "OWNER_TYPE_CAPTION");
        default: return {};
        }
    }
    const int row = RowOf(index);
    if (row < 0)
        return {};
    const TAssociativeArray& r = conditions ? *m_def.ConditionRows().GetItem(row) : *m_def.FieldRows().GetItem(row);
    if (role == Qt::BackgroundRole)
        return colourOf(r, "BKG_COLOR");
    // The tick cell answers the check role alone, so no text is drawn beside the box. A missing
    // IS_CHECKED, or any number but 1, shows as unticked.
    if (!conditions && index.column() == ColChoice) {
        if (role != Qt::CheckStateRole)
            return {};
        return KeyInt(r, QStringLiteral("IS_CHECKED")).value_or(0) == 1 ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case ColCaption: return SearchParamCaption(r);
    case ColChoice: return SearchOperatorText(textOf(r, "SEARCH_TERM"));
    case ColValue: return textOf(r, "VAL_S");
    default: return {};
    }
}

bool TSearchGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the tick of a field's detail row is accepted here. Choices and values reach the
    // definition by another way, through the delegate's hooks.
    if (m_kind != Kind::Fields || role != Qt::CheckStateRole || IsMaster(index) || index.column() != ColChoice)
        return false;
    const int row = RowOf(index);
    if (row < 0)
        return false;
    // Anything but Qt::Checked clears the tick, a partial state included.
    m_def.SetTicked(row, value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant TSearchGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    static const QStringList conditions{QStringLiteral("Объект поиска / Параметр"),
                                        QStringLiteral("Условие поиска / Условие"),
                                        QStringLiteral("Выбирать относящиеся к / Значение")};
    static const QStringList fields{QStringLiteral("Объект поиска / Параметр"),
                                    QStringLiteral("Отображение результатов / X")};
    const QStringList& captions = m_kind == Kind::Conditions ? conditions : fields;
    return section >= 0 && section < captions.size() ? captions[section] : QVariant();
}

Qt::ItemFlags TSearchGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColCaption)
        return f;
    // A tick cell is left without the editable flag, so the view toggles it through setData
    // instead of asking the delegate for an editor.
    if (m_kind == Kind::Fields && !IsMaster(index))
        return f | Qt::ItemIsUserCheckable;
    // Editable only lets the view ask for an editor; the delegate may still refuse by returning
    // none, as it does for a cell with no choices.
    return f | Qt::ItemIsEditable;
}

} // namespace velmor
