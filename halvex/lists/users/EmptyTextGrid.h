#pragma once

// A read-only grid of texts that says so when it has no rows, filled by
// position from the columns of a statement.

#include "UserAdminQueries.h"

#include <QTableWidget>

namespace velmor {

class TEmptyTextGrid : public QTableWidget
{
    Q_OBJECT

public:
    TEmptyTextGrid(const QStringList& captions, const QString& emptyText, QWidget* parent);
    const QString& EmptyText() const { return m_emptyText; }
    // The rows of the select, the first columns' values as text by position.
    void Fill(const QString& sql, const TUserAdminParams& params, int columns);
    // A cell's text as the grids show values: date-times "dd.MM.yyyy hh:mm:ss".
    static QString CellText(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emptyText;
};

} // namespace velmor
