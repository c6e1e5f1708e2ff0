#pragma once

// The data of the embedded object grids of a tab: per grid its description
// record, its column records and its value table (one row list per listed
// object, one cell record per column). The data module's tab reading makes
// and refills them; the widget that shows a grid is made by the window when
// the grid is first shown, and hears of new rows through OnRowsChanged.

#include "VelmorUtils.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmor {

class TChildDM;

class TObjectsInGrid
{
public:
    TObjectsInGrid(TChildDM* dm, const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                   const TAssociativeArrayListList& rows);
    virtual ~TObjectsInGrid();
    TObjectsInGrid(const TObjectsInGrid&) = delete;
    TObjectsInGrid& operator=(const TObjectsInGrid&) = delete;

    TChildDM* DM = nullptr;
    TAssociativeArray GridRecord;
    TAssociativeArrayList Params;
    TAssociativeArrayListList Rows;
    // Objects as rows, unless IS_TAB_VERTICAL_ALIGNMENT is 1.
    bool Horizontal = true;

    // Replaces the rows by a copy and tells the widget.
    void SetRows(const TAssociativeArrayListList& rows);
    // Called after the rows changed; the window's widget refills itself.
    std::function<void(TObjectsInGrid&)> OnRowsChanged;
};

class TObjectsInGridList
{
public:
    explicit TObjectsInGridList(TChildDM* dm) : m_dm(dm) {}

    TObjectsInGrid* GetGrid(int index) const { return m_grids.at(size_t(index)).get(); }
    int GetCount() const { return static_cast<int>(m_grids.size()); }
    TObjectsInGrid* AddGrid(const TAssociativeArray& gridRecord, const TAssociativeArrayList& params,
                            const TAssociativeArrayListList& rows);
    // The last grid whose record holds the TYPE_ID; none when no grid does.
    TObjectsInGrid* FindByTypeID(const QVariant& typeId) const;
    void Clear() { m_grids.clear(); }

private:
    TChildDM* m_dm;
    std::vector<std::unique_ptr<TObjectsInGrid>> m_grids;
};

} // namespace velmor
