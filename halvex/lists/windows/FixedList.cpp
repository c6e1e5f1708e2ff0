/*
 * Shows records in a read-only table: the model reads typed values from the records, a proxy sorts
 * by them, and the view shows the formatted text. TFixedListModel::Value feeds both the sort,
 * through UserRole, and the export, so neither depends on the date texts on screen. Rows are
 * numbered differently in the view and in the model. FocusedModelRow translates from one to the
 * other, while the export walks the model directly and so ignores the sort.
 */
#include "FixedList.h"

#include "QuickExport.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorVariants.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>

namespace velmor {

namespace {

QList<TGridColumn> gridColumns(const QList<TFixedColumn>& columns)
{
    QList<TGridColumn> out;
    for (const TFixedColumn& c : columns)
        out.append({c.Caption, c.Key});
    return out;
}

QString dateText(const QDate& date)
{
    // Without a connector the date takes the short format of the default locale.
    if (VelmorDMConnector)
        return VelmorDMConnector->DateToText(date);
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace

TFixedListModel::TFixedListModel(const QList<TFixedColumn>& columns, QObject* parent)
    : TRecordListModel(gridColumns(columns), parent)
{
    // Filled in the same order as gridColumns, so m_dates[n] belongs to column n of the model.
    for (const TFixedColumn& c : columns)
        m_dates.append(c.IsDate);
}

TFixedListModel::~TFixedListModel() = default;

QVariant TFixedListModel::Value(int row, int column) const
{
    const TAssociativeArray* record = Record(row);
    if (!record || column < 0 || column >= Columns().size())
        return {};
    const QVariant value = record->GetValue(Columns()[column].Key);
    if (VarIsNullOrEmpty(value))
        return {};
    if (IsDate(column)) {
        // The time of day is dropped, so two moments of one day compare as equal in the sort. A
        // value that doesn't convert to a date is returned unchanged rather than lost.
        const QDate date = value.toDate();
        return date.isValid() ? QVariant(date) : value;
    }
    return value;
}

QVariant TFixedListModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::UserRole)
        return Value(index.row(), index.column());
    // Only a real date is formatted here; an empty cell or an unconverted value in a date column
    // goes on to the base class.
    if (role == Qt::DisplayRole && IsDate(index.column())) {
        const QVariant value = Value(index.row(), index.column());
        if (value.typeId() == QMetaType::QDate)
            return dateText(value.toDate());
    }
    return TRecordListModel::data(index, role);
}

QTableView* MakeFixedListView(QWidget* parent, TFixedListModel* model, const QList<TFixedColumn>& columns,
                              const QString& name)
{
    // The proxy and the view belong to the parent, but setSourceModel takes no ownership, so the
    // model remains the caller's.
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setSourceModel(model);
    proxy->setSortRole(Qt::UserRole);
    // Texts by the alphabet ("Ё" with "Е"), not by their codes.
    proxy->setSortLocaleAware(true);
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(proxy);
    // Enabling sorting sorts at once by the header's current section, which is why the indicator
    // and the proxy are reset after this call and not before.
    view->setSortingEnabled(true);
    // No sort until the user asks for one: the rows as the procedure gave them.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    proxy->sort(-1);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].Width > 0)
            view->setColumnWidth(c, columns[c].Width);
    // The designed widths are the least: each load widens a column to its
    // caption and the texts it got.
    QObject::connect(proxy, &QAbstractItemModel::modelReset, view, [view] { WidenColumnsToTexts(*view); });
    ShowNoDataText(*view, NoDataText());
    return view;
}

int FocusedModelRow(const QTableView& view)
{
    const QModelIndex current = view.currentIndex();
    if (!current.isValid())
        return -1;
    // The view's index counts sorted rows. If the sort puts record 7 on top, the focused row 0
    // maps to 7.
    if (const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(view.model()))
        return proxy->mapToSource(current).row();
    return current.row();
}

TGeometryKeys FixedListGeometryKeys()
{
    TGeometryKeys keys;
    keys.maximized = true;
    keys.editorMode = true;
    return keys;
}

void QuickExportInRecordOrder(QWidget& window, const QTableView& view, const TFixedListModel& model)
{
    QList<int> shown;
    QStringList header;
    for (int c = 0; c < model.columnCount(); ++c)
        if (!view.isColumnHidden(c)) {
            // The view's column numbers serve for the model too, since the proxy reorders rows but
            // not columns.
            shown.append(c);
            header.append(model.Columns()[c].Caption);
        }
    QuickExport(window, window.windowTitle(), header, model.rowCount(), [&](int row) {
        QVariantList values;
        for (const int c : shown) {
            const QVariant value = model.Value(row, c);
            // An empty cell still adds a Null, which keeps each row as long as the header: with
            // columns 0 and 2 shown, a row gives two values.
            values.append(value.isValid() ? value : VarNull());
        }
        return values;
    });
}

} // namespace velmor
