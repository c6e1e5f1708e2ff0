#include "EmptyTextGrid.h"

#include "halvex/base/ColumnFit.h"
#include "halvex/lists/grid/RecordListModel.h"

#include <QDateTime>
#include <QHeaderView>
#include <QPainter>

namespace velmor {

TEmptyTextGrid::TEmptyTextGrid(const QStringList& captions, const QString& emptyText, QWidget* parent)
    : QTableWidget(0, int(captions.size()), parent), m_emptyText(emptyText)
{
    setHorizontalHeaderLabels(captions);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    // A grid not filled yet shows its captions whole too; the last column
    // takes what is left, and the grid scrolls when that is too little.
    WidenColumnsToTexts(*this);
    KeepLastColumnWhole(*this);
    // Shown, the window widens, as far as the screen lets it, for what the
    // columns hold by then.
    WidenWindowForColumnsAsShown(*this);
}

QString TEmptyTextGrid::CellText(const QVariant& value)
{
    if (VarIsNullOrEmpty(value))
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return VarKeyText(value);
}

void TEmptyTextGrid::Fill(const QString& sql, const TUserAdminParams& params, int columns)
{
    setRowCount(0);
    const QList<QVariantList> rows = ReadUserAdminCells(sql, params);
    setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < columns && c < rows.at(i).size(); ++c)
            setItem(i, c, new QTableWidgetItem(CellText(rows.at(i).at(c))));
    WidenColumnsToTexts(*this);
    KeepLastColumnWhole(*this);
}

void TEmptyTextGrid::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    if (rowCount() > 0)
        return;
    QPainter painter(viewport());
    PaintNoDataText(painter, *this, m_emptyText);
}

} // namespace velmor
