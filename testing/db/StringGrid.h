#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A table of texts addressed by column and row, as the windows hand their
// result tables to the exports. Row 0 holds the column captions.
class TStringGrid
{
public:
    TStringGrid() = default;
    TStringGrid(int ColCount, int RowCount) { SetSize(ColCount, RowCount); }

    int ColCount() const { return m_colCount; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // Keeps the texts that still fit.
    void SetSize(int ColCount, int RowCount)
    {
        m_colCount = qMax(0, ColCount);
        m_rows.resize(qMax(0, RowCount));
        for (QStringList& row : m_rows)
            row.resize(m_colCount);
    }

    // Empty outside the table.
    QString Cell(int Col, int Row) const
    {
        if (Row < 0 || Row >= RowCount() || Col < 0 || Col >= m_colCount)
            return {};
        return m_rows.at(Row).at(Col);
    }
    // Grows the table when the cell is outside it.
    void SetCell(int Col, int Row, const QString& Text)
    {
        if (Col >= m_colCount || Row >= RowCount())
            SetSize(qMax(m_colCount, Col + 1), qMax(RowCount(), Row + 1));
        m_rows[Row][Col] = Text;
    }
    QStringList Row(int Row) const { return Row >= 0 && Row < RowCount() ? m_rows.at(Row) : QStringList(); }

private:
    int m_colCount = 0;
    QList<QStringList> m_rows;
};
