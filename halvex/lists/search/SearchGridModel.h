#pragma once

// The two master-detail grids of the search definition as tree models over
// its lists: a master row per type of the chain, under it the type's
// conditions (the condition grid) or the parameters read for it (the field
// grid). The models only read the definition; the window changes it and
// then calls Reset (rows came or went) or Refresh (values changed).

#include <QAbstractItemModel>

namespace velmor {

class TSearchDefinition;

class TSearchGridModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class Kind { Conditions, Fields };
    // The columns: the object or parameter; the type's term or view and the
    // condition's operator or the field's tick; the owner type or the value
    // (conditions only).
    enum Column { ColCaption = 0, ColChoice = 1, ColValue = 2 };

    TSearchGridModel(TSearchDefinition& definition, Kind kind, QObject* parent = nullptr);
    ~TSearchGridModel() override;

    Kind GridKind() const { return m_kind; }
    void Reset();
    void Refresh();

    bool IsMaster(const QModelIndex& index) const;
    // The type row of a master row or of a detail row's master; -1 for none.
    int TypePos(const QModelIndex& index) const;
    // The condition or field row of a detail row; -1 for a master row.
    int RowOf(const QModelIndex& index) const;
    QModelIndex MasterIndex(int typePos, int column = ColCaption) const;
    // The detail row of a condition or field row (invalid for none).
    QModelIndex DetailIndex(int row, int column = ColCaption) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<int> detailsOf(int typePos) const;

    TSearchDefinition& m_def;
    Kind m_kind;
};

} // namespace velmor
