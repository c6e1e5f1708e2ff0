/*
 * Keeps each embedded grid's records as the grid's own data and passes row changes on through a
 * callback. The list makes the grids and hands out plain pointers; these stay valid while the list
 * grows, because every grid has its own allocation, and end with Clear or the list.
 */
#include "ObjectsInGrid.h"

#include "TesseranUtilsUnit.h"

namespace velmor {

TObjectsInGrid::TObjectsInGrid(TChildDM* dm, const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                               const TAssociativeArrayListList& rows)
    : DM(dm)
{
    GridRecord.AddFrom(&gridRecord);
    Params.Assign(&params);
    Rows.Assign(&rows);
    Horizontal = !KeyEquals(GridRecord, QStringLiteral("IS_TAB_VERTICAL_ALIGNMENT"), 1);
}

TObjectsInGrid::~TObjectsInGrid() = default;

void TObjectsInGrid::SetRows(const TAssociativeArrayListList& rows)
{
    // Passing the grid's own Rows skips the assignment, so rows edited in place still raise
    // OnRowsChanged.
    if (&rows != &Rows)
        Rows.Assign(&rows);
    if (OnRowsChanged)
        OnRowsChanged(*this);
}

TObjectsInGrid* TObjectsInGridList::AddGrid(const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                                            const TAssociativeArrayListList& rows)
{
    m_grids.push_back(std::make_unique<TObjectsInGrid>(m_dm, gridRecord, params, rows));
    return m_grids.back().get();
}

TObjectsInGrid* TObjectsInGridList::FindByTypeID(const QVariant& typeId) const
{
    for (auto it = m_grids.rbegin(); it != m_grids.rend(); ++it)
        if (KeyEquals((*it)->GridRecord, QStringLiteral("TYPE_ID"), typeId))
            return it->get();
    return nullptr;
}

} // namespace velmor
