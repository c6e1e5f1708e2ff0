/*
 * Shows records held in memory under banded headers, with an optional frozen copy of the leading
 * bands and a footer of sums. The model keeps records in order of arrival and maps them to view
 * rows through m_order and m_rowOf, so a sort rewrites only these two and record numbers stay
 * valid. After a reset or a layout change the view takes widths, bands and the sort arrow from the
 * model and passes them on to the frozen view, which shares its model and selection. The footer
 * asks the view where a column lies and the model for its sum.
 */
#include "BandedGrid.h"

#include "RecordListModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorVariants.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// A click on a cell that takes no focus selects nothing of its own: the
// view then focuses the row's cell of a column that does.
QItemSelectionModel::SelectionFlags unlessUnfocusable(const QModelIndex& index,
                                                      QItemSelectionModel::SelectionFlags command)
{
    // An invalid index and a model of another class both give null here, and the command then
    // passes unchanged.
    const auto* model = qobject_cast<const TBandedGridModel*>(index.model());
    if (index.isValid() && model && !model->ColumnFocusable(index.column()))
        return QItemSelectionModel::NoUpdate;
    return command;
}

// The frozen part over the leading bands: it shares the view's selection.
class TFrozenTableView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    // Both views write to one selection model, so a click in the frozen part has to follow the
    // same rule as one in the main view.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override
    {
        return unlessUnfocusable(index, QTableView::selectionCommand(index, event));
    }
};

bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v)
{
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Dates, date-times and times on one axis, for sorting.
QDateTime asDateTime(const QVariant& v)
{
    // A plain date counts as its midnight, so it ties with a date-time of 00:00:00 on that day. A
    // plain time is put on one fixed day, which makes times compare by the clock alone.
    switch (v.typeId()) {
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    default: return v.toDateTime();
    }
}

int compareValues(const QVariant& a, const QVariant& b, TGridValueType type)
{
    const bool an = VarIsNull(a);
    const bool bn = VarIsNull(b);
    // Null is less than any value and equal to another null, so empty cells come first in
    // ascending order and last in descending order.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case TGridValueType::Integer: {
        // Compared instead of subtracted, because the difference of two large numbers could
        // overflow.
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TGridValueType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TGridValueType::DateTime: {
        const QDateTime x = asDateTime(a), y = asDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TGridValueType::String: break;
    }
    return QString::localeAwareCompare(a.toString(), b.toString());
}

int decimalsOf(const QString& format)
{
    // "0.00" has its point at 1 and a length of 4, which gives 4 - 1 - 1 = 2 decimals; a format
    // without a point gives 0. Every character after the point counts, so nothing but the decimals
    // may follow it.
    const int point = format.indexOf(u'.');
    return point < 0 ? 0 : int(format.size()) - point - 1;
}

} // namespace

// Brings a value to the type of its column. An empty value becomes null and counts as a success;
// false means that the value does not fit, and converted is then null.
bool ConvertGridValue(const QVariant& value, TGridValueType type, QVariant& converted)
{
    // Set first so that each path that gives up below leaves null behind and not an earlier value
    // of the caller's variable.
    converted = VarNull();
    if (VarIsNullOrEmpty(value))
        return true;
    const bool text = value.typeId() == QMetaType::QString;
    const QString trimmed = text ? value.toString().trimmed() : QString();
    // Blank text is an empty cell in a number or date column, but a text column keeps its blanks.
    if (text && trimmed.isEmpty() && type != TGridValueType::String)
        return true;
    // Set only by the text branches, so a value that is neither a fitting type nor text ends as a
    // refusal.
    bool ok = false;
    switch (type) {
    case TGridValueType::String:
        converted = value.toString();
        return true;
    case TGridValueType::Integer:
        if (isIntegral(value)) {
            converted = value.toLongLong();
            return true;
        }
        // A double is taken only when it is whole: 3.0 becomes 3, while 3.5 is refused and not
        // rounded.
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            if (d != double(qlonglong(d)))
                return false;
            converted = qlonglong(d);
            return true;
        }
        if (text) {
            const qlonglong n = trimmed.toLongLong(&ok);
            if (ok)
                converted = n;
        }
        return ok;
    case TGridValueType::Float:
        if (isNumber(value)) {
            converted = value.toDouble();
            return true;
        }
        if (text) {
            // The C locale keeps the point as decimal sign whatever the user's settings are, so
            // "1.5" reads the same everywhere.
            const double d = QLocale::c().toDouble(trimmed, &ok);
            if (ok)
                converted = d;
        }
        return ok;
    case TGridValueType::DateTime:
        // The value keeps its own type, so one column can mix dates, times and date-times;
        // asDateTime and DisplayText tell the three apart again.
        switch (value.typeId()) {
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QTime:
            converted = value;
            return true;
        default: break;
        }
        if (!text)
            return false;
        // Each pattern must match the whole text, so "05.03.2010" fails here and is read as a
        // plain date by the next one. It is then shown without a time of day.
        if (const QDateTime dt = QDateTime::fromString(trimmed, QStringLiteral("dd.MM.yyyy hh:mm:ss")); dt.isValid())
            converted = dt;
        else if (const QDate d = QDate::fromString(trimmed, QStringLiteral("dd.MM.yyyy")); d.isValid())
            converted = d;
        else if (const QTime t = QTime::fromString(trimmed, QStringLiteral("hh:mm:ss")); t.isValid())
            converted = t;
        else
            return false;
        return true;
    }
    return false;
}

// ---- the model ----

TBandedGridModel::TBandedGridModel(QObject* parent) : QAbstractTableModel(parent) {}

TBandedGridModel::~TBandedGridModel() = default;

// Runs a change that replaces the contents as a whole. Between BeginUpdate and EndUpdate the reset
// is already open and a second one must not be started inside it, so only the change itself runs.
void TBandedGridModel::notify(const std::function<void()>& change)
{
    if (m_updating) {
        change();
        return;
    }
    beginResetModel();
    change();
    endResetModel();
}

void TBandedGridModel::BeginUpdate()
{
    // Calls may be nested: only the outermost one opens the reset, and only its matching EndUpdate
    // closes it, so the views refresh once for the whole batch.
    if (m_updating++ == 0)
        beginResetModel();
}

void TBandedGridModel::EndUpdate()
{
    // An EndUpdate without a BeginUpdate does nothing; the counter never goes below zero.
    if (m_updating > 0 && --m_updating == 0)
        endResetModel();
}

// Starts over with new columns. The records go as well, because each holds one cell per old
// column, and so does the sorting.
void TBandedGridModel::SetLayout(const QList<QString>& bandCaptions, const QList<TBandedColumn>& columns)
{
    notify([&] {
        m_bandCaptions = bandCaptions;
        // The grey marks are dropped with the old bands, so SetGreyBands has to be called after
        // SetLayout.
        m_greyBands.clear();
        m_columns = columns;
        m_records.clear();
        m_order.clear();
        m_rowOf.clear();
        m_sortColumn = -1;
        // The row number column keeps its position over a new layout unless that position no
        // longer exists.
        if (m_rowNumberColumn >= m_columns.size())
            m_rowNumberColumn = -1;
    });
}

TGridBands TBandedGridModel::Bands() const
{
    TGridBands bands;
    for (const QString& caption : m_bandCaptions) {
        TGridBand band{caption, 0};
        // The band is not appended yet, so the size of the list is the band's own index.
        band.Grey = m_greyBands.contains(int(bands.Bands.size()));
        bands.Bands.append(band);
    }
    int current = 0;
    for (const TBandedColumn& column : m_columns) {
        // A column without a valid band is counted with the column before it. Bands are runs of
        // neighbouring columns, so leaving it out would shift the later ones: columns of bands 0,
        // -1 and 1 give counts of 2 and 1.
        if (column.Band >= 0 && column.Band < bands.Bands.size())
            current = column.Band;
        if (current < bands.Bands.size())
            ++bands.Bands[current].ColumnCount;
    }
    return bands;
}

void TBandedGridModel::SetGreyBands(const QSet<int>& bands)
{
    // Sends no signal. The view's header takes the marks with its next syncColumns, so set them
    // before the end of an update.
    m_greyBands = bands;
}

bool TBandedGridModel::ColumnFocusable(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns[column].Focusable;
}

void TBandedGridModel::SetRowNumberColumn(int column)
{
    m_rowNumberColumn = column;
}

int TBandedGridModel::AppendRecord()
{
    // Records are numbered by arrival, and this number stays the same through every sort.
    const int record = RecordCount();
    const auto add = [&] {
        // The new cells are invalid variants, which Value hands out as null.
        m_records.emplace_back(m_columns.size());
        m_order.push_back(record);
        m_rowOf.push_back(int(m_order.size()) - 1);
    };
    if (m_updating) {
        add();
    } else {
        // A new record goes to the last row even in a sorted grid. There is one row per record, so
        // the row has the same number as the record.
        beginInsertRows({}, record, record);
        add();
        endInsertRows();
    }
    return record;
}

void TBandedGridModel::ClearRecords()
{
    notify([this] {
        // The columns and the sort column stay. Records appended afterwards keep their order of
        // arrival until Sort is called again.
        m_records.clear();
        m_order.clear();
        m_rowOf.clear();
    });
}

bool TBandedGridModel::SetValue(int record, int column, const QVariant& value)
{
    if (record < 0 || record >= RecordCount() || column < 0 || column >= m_columns.size())
        return false;
    QVariant converted;
    const bool fits = ConvertGridValue(value, m_columns[column].Type, converted);
    // A value that does not fit clears the cell instead of leaving the old value, and the caller
    // learns of it from the result. False is also the answer to a record or column out of range,
    // where nothing is changed.
    m_records[record][column] = fits ? converted : VarNull();
    if (!m_updating) {
        // Views know rows, not records, so the record is translated first. The row does not move,
        // even if the changed column is the sorted one.
        const QModelIndex at = index(m_rowOf[record], column);
        emit dataChanged(at, at);
    }
    return fits;
}

QVariant TBandedGridModel::Value(int record, int column) const
{
    if (record < 0 || record >= RecordCount() || column < 0 || column >= m_columns.size())
        return VarNull();
    // Computed from the current row and not stored, so the numbers run 1, 2, 3 from the top after
    // every sort. That is also why Sort refuses this column.
    if (column == m_rowNumberColumn)
        return qlonglong(m_rowOf[record] + 1);
    const QVariant& v = m_records[record][column];
    return v.isValid() ? v : VarNull();
}

int TBandedGridModel::RecordAt(int row) const
{
    // Row -1, as an invalid index has it, gives record -1, so callers may pass the row of an index
    // without checking it.
    return row >= 0 && row < int(m_order.size()) ? m_order[row] : -1;
}

int TBandedGridModel::RowOf(int record) const
{
    return record >= 0 && record < int(m_rowOf.size()) ? m_rowOf[record] : -1;
}

void TBandedGridModel::Sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size() || !m_columns[column].Sortable ||
        column == m_rowNumberColumn)
        return;
    // Inside an update a reset is already pending, and a layout change must not be announced
    // within it.
    if (!m_updating)
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the focus are held as row positions. Their records are noted before the
    // order changes so that they can be moved along with them.
    const QModelIndexList before = persistentIndexList();
    QList<int> beforeRecords;
    for (const QModelIndex& i : before)
        beforeRecords.append(RecordAt(i.row()));

    const TGridValueType type = m_columns[column].Type;
    std::vector<int> rows(m_records.size());
    // Starts from the order of arrival and not from the rows as shown, so an earlier sort by
    // another column leaves no trace among equal values.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int c = compareValues(m_records[a][column], m_records[b][column], type);
        // Descending order turns the comparison round instead of reversing the result, so equal
        // values stay in order of arrival. Values 2, 1, 2 give records 1, 0, 2 ascending and 0, 2,
        // 1 descending.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    m_order = std::move(rows);
    // Rebuilds the inverse map. Values 3, 1, 2 sorted ascending give m_order 1, 2, 0, and from
    // that m_rowOf 2, 0, 1.
    for (size_t row = 0; row < m_order.size(); ++row)
        m_rowOf[m_order[row]] = int(row);
    // Must be set before layoutChanged goes out, because syncColumns answers that signal by
    // reading the arrow from here.
    m_sortColumn = column;
    m_sortOrder = order;

    // RowOf already answers with the new rows, so each old index is paired with the place its
    // record has moved to.
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after.append(index(RowOf(beforeRecords[i]), before[i].column()));
    changePersistentIndexList(before, after);
    if (!m_updating)
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit SortingChanged();
}

QString TBandedGridModel::DisplayText(int record, int column) const
{
    const QVariant v = Value(record, column);
    if (VarIsNull(v))
        return {};
    // The date patterns are the ones ConvertGridValue reads, so a date that is shown can be
    // entered again as text.
    switch (v.typeId()) {
    case QMetaType::Double: return FloatToText(v.toDouble(), TFormatSettings{});
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default: return v.toString();
    }
}

QString TBandedGridModel::FooterText(int column) const
{
    if (column < 0 || column >= m_columns.size() || m_columns[column].FooterFormat.isEmpty())
        return {};
    // Goes through every record on each call; nulls are skipped. Only the number of decimals is
    // taken from the format: a sum of 7.5 with "0.00" gives "7.50".
    double sum = 0;
    for (int r = 0; r < RecordCount(); ++r) {
        const QVariant v = Value(r, column);
        if (!VarIsNull(v))
            sum += v.toDouble();
    }
    return QString::number(sum, 'f', decimalsOf(m_columns[column].FooterFormat));
}

int TBandedGridModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a cell has no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : RecordCount();
}

int TBandedGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TBandedGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int record = RecordAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return DisplayText(record, index.column());
    // Hands out the typed value, where the display role gives its text.
    case Qt::EditRole:
        return Value(record, index.column());
    case Qt::TextAlignmentRole: {
        const TGridValueType type = m_columns[index.column()].Type;
        const bool number = type == TGridValueType::Integer || type == TGridValueType::Float;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant TBandedGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].Caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::ForegroundRole && m_columns[section].GreyHeader)
        return QColor(Qt::gray);
    return {};
}

Qt::ItemFlags TBandedGridModel::flags(const QModelIndex& index) const
{
    // Cells of unfocusable columns are enabled and selectable too, so that whole rows can be
    // selected; the view alone keeps the focus off them.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- the view ----

TBandedGridView::TBandedGridView(QWidget* parent) : QTableView(parent), m_header(new TBandedHeaderView(this))
{
    setHorizontalHeader(m_header);
    // A QHeaderView is not clickable by default, and without this sectionClicked would not arrive
    // and nothing could be sorted.
    m_header->setSectionsClickable(true);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // scrollTo and moveCursor add pixel distances to the scroll bar, which is right only while it
    // counts in pixels.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    ShowNoDataText(*this);
    connect(m_header, &QHeaderView::sectionClicked, this, &TBandedGridView::headerClicked);
    // Covers a drag by the user as well as widths set by code: the frozen copy has to follow at
    // once or its columns no longer cover the real ones.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_frozen)
            m_frozen->setColumnWidth(column, size);
        updateFrozen();
    });
}

TBandedGridView::~TBandedGridView() = default;

void TBandedGridView::SetGridModel(TBandedGridModel* model)
{
    m_model = model;
    // Creates a new selection model, so everything that connects to selectionModel() or shares it
    // has to come after this line.
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &TBandedGridView::syncColumns);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TBandedGridView::syncColumns);
    // A reset empties the selection model without selectionChanged, and the old record numbers may
    // soon stand for other records, so both lists are cleared by hand.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_selectionOrder.clear();
        m_selected.clear();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit FocusedRecordChanged(m_model->RecordAt(current.row())); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                bool dropped = false;
                // A record is dropped only when its row is no longer selected as a whole. Removing
                // from the set first lets the ordered list be cleaned in one pass afterwards.
                for (const QItemSelectionRange& range : deselected)
                    for (int row = range.top(); row <= range.bottom(); ++row)
                        if (!selectionModel()->isRowSelected(row) && m_selected.remove(m_model->RecordAt(row)))
                            dropped = true;
                if (dropped)
                    m_selectionOrder.removeIf([this](int record) { return !m_selected.contains(record); });
                for (const QItemSelectionRange& range : selected)
                    for (int row = range.top(); row <= range.bottom(); ++row) {
                        const int record = m_model->RecordAt(row);
                        // A row can turn up in several ranges or be selected already; the set
                        // keeps its record from entering the ordered list twice.
                        if (!m_selected.contains(record)) {
                            m_selected.insert(record);
                            m_selectionOrder.append(record);
                        }
                    }
            });
    if (m_frozen) {
        m_frozen->setModel(model);
        // Must follow setModel, which gives the frozen view a selection model of its own; this
        // replaces it with the shared one.
        m_frozen->setSelectionModel(selectionModel());
    }
    syncColumns();
}

void TBandedGridView::syncColumns()
{
    if (!m_model)
        return;
    const QList<TBandedColumn>& columns = m_model->Columns();
    for (int c = 0; c < columns.size(); ++c) {
        // A negative band hides the column, and a negative width leaves its width to FitColumns.
        setColumnHidden(c, columns[c].Band < 0);
        if (columns[c].Width >= 0 && !m_autoWidth)
            setColumnWidth(c, columns[c].Width);
    }
    m_header->SetBands(m_model->Bands());
    if (m_model->SortColumn() >= 0) {
        m_header->setSortIndicatorShown(true);
        m_header->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
    } else {
        m_header->setSortIndicatorShown(false);
    }
    updateFrozen();
}

void TBandedGridView::headerClicked(int column)
{
    // Both headers report their clicks here, so a frozen column sorts in the same way as a
    // scrolling one.
    if (!m_model || column < 0 || column >= m_model->Columns().size() ||
        !m_model->Columns()[column].Sortable || column == m_model->RowNumberColumn()) {
        // The header may have moved its arrow on the click: put it back.
        syncColumns();
        return;
    }
    // The first click on a column sorts it ascending, a further one turns the order round. The
    // arrow follows through layoutChanged and syncColumns.
    const Qt::SortOrder order = m_model->SortColumn() == column && m_model->SortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_model->Sort(column, order);
}

void TBandedGridView::SetAutoWidth(bool on)
{
    // Set before syncColumns, which leaves the fixed widths alone in this mode and restores them
    // when it is switched off.
    m_autoWidth = on;
    m_header->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
    syncColumns();
}

void TBandedGridView::FitColumns()
{
    if (!m_model || m_autoWidth)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c) && m_model->Columns()[c].Width < 0)
            resizeColumnToContents(c);
    // A band is at least as wide as its caption on one line (a very long one
    // wraps, each word whole): its last shown column takes what is missing.
    const QFontMetrics fm(m_header->font());
    const TGridBands bands = m_model->Bands();
    for (int b = 0; b < bands.Bands.size(); ++b) {
        const QString caption = bands.Bands[b].Caption.trimmed();
        const int first = bands.FirstColumn(b);
        int width = 0;
        int last = -1;
        for (int c = first; c < first + bands.Bands[b].ColumnCount && c < m_model->columnCount(); ++c)
            if (!isColumnHidden(c)) {
                width += columnWidth(c);
                last = c;
            }
        // A band without caption or with every column hidden needs no extra room.
        if (caption.isEmpty() || last < 0 || !bands.Bands[b].Visible)
            continue;
        int word = 0;
        for (const QString& part : caption.split(u' ', Qt::SkipEmptyParts))
            word = std::max(word, fm.horizontalAdvance(part));
        const int line = std::min(fm.horizontalAdvance(caption), fm.averageCharWidth() * 60);
        // A caption 200 pixels wide wants 210; over columns of 80 and 70 pixels, 60 are missing,
        // so the last one grows to 130. The cap of 60 average characters never goes below the
        // longest word.
        const int wanted = std::max(word, line) + 2 * 4 + 2;
        if (width < wanted)
            setColumnWidth(last, columnWidth(last) + wanted - width);
    }
    updateFrozen();
}

int TBandedGridView::FocusedRecord() const
{
    return m_model ? m_model->RecordAt(currentIndex().row()) : -1;
}

void TBandedGridView::FocusRecord(int record)
{
    if (!m_model || m_model->RowOf(record) < 0)
        return;
    // Takes the first shown column; if that one takes no focus, currentChanged moves on to one
    // that does.
    int column = 0;
    while (column < m_model->columnCount() && isColumnHidden(column))
        ++column;
    setCurrentIndex(m_model->index(m_model->RowOf(record), column));
}

QList<int> TBandedGridView::SelectedRecords() const
{
    // In the order in which the records were selected, not in the order of the rows.
    return m_selectionOrder;
}

void TBandedGridView::SetFrozenBands(int n)
{
    m_frozenBands = std::max(0, n);
    // The frozen view is built at the first need and then kept; setting 0 bands later only hides
    // it.
    if (m_frozenBands > 0 && !m_frozen) {
        m_frozen = new TFrozenTableView(this);
        m_frozenHeader = new TBandedHeaderView(m_frozen);
        m_frozenHeader->setSectionsClickable(true);
        m_frozen->setHorizontalHeader(m_frozenHeader);
        m_frozen->verticalHeader()->hide();
        // The keyboard stays with the main view, so cursor keys are handled in one place.
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setWordWrap(false);
        m_frozen->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
        // The frozen view is a sibling lying over the viewport, so it has to be stacked above it
        // to be seen.
        viewport()->stackUnder(m_frozen);
        connect(m_frozenHeader, &QHeaderView::sectionClicked, this, &TBandedGridView::headerClicked);
        // The two vertical scroll bars drive each other. This does not run in circles, because a
        // scroll bar that already has the value sends no signal.
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        // The model may be set before or after the bands are frozen; in the other order
        // SetGridModel does this part.
        if (m_model) {
            m_frozen->setModel(m_model);
            m_frozen->setSelectionModel(selectionModel());
        }
    }
    updateFrozen();
}

int TBandedGridView::FrozenWidth() const
{
    if (!m_model || m_frozenBands <= 0)
        return 0;
    const TGridBands bands = m_model->Bands();
    // The frozen part ends where the next band begins; asking for more bands than there are
    // freezes them all.
    const int end = bands.FirstColumn(std::min<int>(m_frozenBands, int(bands.Bands.size())));
    int width = 0;
    for (int c = 0; c < end && c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    return width;
}

void TBandedGridView::updateFrozen()
{
    if (!m_frozen)
        return;
    if (m_frozenBands <= 0 || !m_model) {
        m_frozen->hide();
        return;
    }
    TGridBands bands = m_model->Bands();
    const int shown = std::min<int>(m_frozenBands, int(bands.Bands.size()));
    const int end = bands.FirstColumn(shown);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The frozen view holds every column of the model and hides those past its end, so column
        // numbers are the same in both views.
        m_frozen->setColumnHidden(c, c >= end || isColumnHidden(c));
        m_frozen->setColumnWidth(c, columnWidth(c));
    }
    // Copied on every update, since the delegate and the selection settings of the main view may
    // have been changed from outside.
    m_frozen->setItemDelegate(itemDelegate());
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_frozen->setSelectionMode(selectionMode());
    bands.Bands = bands.Bands.mid(0, shown);
    m_frozenHeader->SetBands(bands);
    m_frozenHeader->setSortIndicatorShown(m_header->isSortIndicatorShown());
    m_frozenHeader->setSortIndicator(m_header->sortIndicatorSection(), m_header->sortIndicatorOrder());
    m_frozenHeader->setFixedHeight(m_header->height());
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    const int width = FrozenWidth();
    // Starts at the inner edge of the frame and spans header and viewport together, so the frozen
    // header covers the main one exactly.
    m_frozen->setGeometry(frameWidth() + (verticalHeader()->isHidden() ? 0 : verticalHeader()->width()),
                          frameWidth(), width, viewport()->height() + m_header->height());
    // Set after the geometry, because the range of the scroll bar depends on the height.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->setVisible(width > 0);
}

void TBandedGridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozen();
}

int TBandedGridView::firstFocusableColumn() const
{
    // Without a model the loop does not start, and the answer is -1 as for a grid in which no
    // shown column takes focus.
    for (int c = 0; m_model && c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c) && m_model->ColumnFocusable(c))
            return c;
    return -1;
}

void TBandedGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (current.isValid() && m_model && !m_model->ColumnFocusable(current.column())) {
        // Keeps the focus in the column it was in when another row is clicked in an unfocusable
        // column; only without such a column does it go to the first that can take it.
        const bool keepColumn = previous.isValid() && m_model->ColumnFocusable(previous.column())
                                && !isColumnHidden(previous.column());
        const int column = keepColumn ? previous.column() : firstFocusableColumn();
        if (column >= 0) {
            // Enters this method again with a focusable column, which then reaches the base class,
            // so the redirection goes one step deep. It also selects the row that the click itself
            // left alone.
            setCurrentIndex(m_model->index(current.row(), column));
            return;
        }
    }
    QTableView::currentChanged(current, previous);
}

QItemSelectionModel::SelectionFlags TBandedGridView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const
{
    return unlessUnfocusable(index, QTableView::selectionCommand(index, event));
}

void TBandedGridView::updateGeometries()
{
    // Goes first, because updateFrozen reads the header height and viewport size that it settles.
    QTableView::updateGeometries();
    updateFrozen();
}

void TBandedGridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A frozen column is always in sight: only the rows scroll for it.
    if (m_frozen && m_frozen->isVisible() && index.isValid() && !m_frozen->isColumnHidden(index.column())) {
        // The base class may scroll sideways to reach the column's place in the main view, so the
        // old position is put back.
        const int column = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(column);
        return;
    }
    QTableView::scrollTo(index, hint);
    // Keep a scrolling column out from under the frozen part.
    const int frozen = FrozenWidth();
    // With a frozen part of 120 pixels and a cell starting at 90, the bar goes back by 30 and the
    // cell lands at 120.
    if (index.isValid() && frozen > 0 && visualRect(index).left() < frozen)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + visualRect(index).left() - frozen);
}

QModelIndex TBandedGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    const int frozen = FrozenWidth();
    // Moving left can end on a column that the main view counts as visible although the frozen
    // part covers it. A column that is itself frozen is left out, as it is in sight anyway.
    if (action == MoveLeft && frozen > 0 && current.isValid() && m_frozen &&
        m_frozen->isColumnHidden(current.column()) && visualRect(current).left() < frozen)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + visualRect(current).left() - frozen);
    return current;
}

// ---- the footer ----

TGridFooter::TGridFooter(TBandedGridView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    // Sums do not depend on the order of the rows, so a sort needs no repaint.
    const auto repaint = [this] { update(); };
    connect(view.BandedHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(view.horizontalScrollBar(), &QAbstractSlider::valueChanged, this, repaint);
    // Only the model present at this moment is connected, so the view must have its model before
    // the footer is built.
    if (TBandedGridModel* model = view.GridModel()) {
        connect(model, &QAbstractItemModel::modelReset, this, repaint);
        connect(model, &QAbstractItemModel::dataChanged, this, repaint);
        connect(model, &QAbstractItemModel::rowsInserted, this, repaint);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TGridFooter::~TGridFooter() = default;

QSize TGridFooter::sizeHint() const
{
    return QSize(m_view.width(), fontMetrics().height() + 8);
}

QRect TGridFooter::ColumnRect(int column) const
{
    if (column < 0 || column >= m_view.BandedHeader()->count() || m_view.isColumnHidden(column))
        return {};
    QTableView* frozen = m_view.FrozenView();
    const bool isFrozen = frozen && frozen->isVisible() && !frozen->isColumnHidden(column);
    // Positions are taken from the header that really shows the column. The result is in footer
    // coordinates only while the footer shares the view's parent and starts at its left edge.
    const int x = isFrozen ? frozen->x() + frozen->horizontalHeader()->sectionViewportPosition(column)
                           : m_view.viewport()->x() + m_view.BandedHeader()->sectionViewportPosition(column);
    return QRect(m_view.x() + x, 0, m_view.columnWidth(column), height());
}

void TGridFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const TBandedGridModel* model = m_view.GridModel();
    if (!model)
        return;
    const int frozenRight = m_view.x() + m_view.frameWidth() + m_view.FrozenWidth();
    // Scrolling columns are painted first and frozen ones second, as the frozen view lies over the
    // main one.
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 0; c < model->columnCount(); ++c) {
            QTableView* frozen = m_view.FrozenView();
            const bool isFrozen = frozen && frozen->isVisible() && !frozen->isColumnHidden(c);
            if (isFrozen != (pass == 1))
                continue;
            QRect r = ColumnRect(c);
            if (r.isEmpty())
                continue;
            // Cuts off what lies under the frozen part: with its edge at 120, a column from 90 to
            // 170 is drawn from 120, 50 pixels wide. One that is wholly covered ends without width
            // and is skipped.
            if (!isFrozen && r.left() < frozenRight && m_view.FrozenWidth() > 0)
                r.setLeft(frozenRight);
            if (r.width() <= 0)
                continue;
            QStyleOptionHeader option;
            option.initFrom(this);
            option.rect = r;
            style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
            painter.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, model->FooterText(c));
        }
    }
}

// ---- the grid with its footer ----

TBandedGrid::TBandedGrid(QWidget* parent)
    : QWidget(parent), m_model(new TBandedGridModel(this)), m_view(new TBandedGridView(this))
{
    // Comes before the footer, which connects to the view's model in its constructor.
    m_view->SetGridModel(m_model);
    m_footer = new TGridFooter(*m_view, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    // Stays hidden until SetFooterVisible asks for it.
    m_footer->hide();
}

TBandedGrid::~TBandedGrid() = default;

void TBandedGrid::SetFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

} // namespace velmor
