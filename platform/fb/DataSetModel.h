#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include <functional>

namespace fb {

class DataSet;

// A dataset as a table for Qt's item views: one row per record, one column
// per visible field, the field's label as the column title. Display texts
// and edit texts come through the fields' text events, so a field may show
// something else than it holds (a masked password). Editing a cell puts the
// record into edit and changes the field; the record is posted when the view
// moves to another record (setCurrentRow) or on submit(), as a data-aware
// grid did it.
//
// A failure inside a view's call cannot travel through Qt: it goes to
// os::handleEventException (a silent abort stays silent) and the call reports
// false.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The field's name, for any column (Qt::UserRole).
    static constexpr int FieldNameRole = Qt::UserRole;
    // The field's length for editors, 0 when it has none (Qt::UserRole + 1).
    static constexpr int MaxLengthRole = Qt::UserRole + 1;

    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);
    ~DataSetModel() override;

    DataSet* dataSet() const { return m_dataSet; }

    // A read-only grid never edits, whatever the dataset allows.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // The dataset's field behind a column; -1 for none.
    int fieldOfColumn(int column) const;
    int columnOfField(const QString& name) const;

    // The dataset's current record as a row, and moving it (posting a
    // pending edit first). False when the dataset refused.
    int currentRow() const;
    bool setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

public slots:
    bool submit() override; // posts a pending edit
    void revert() override; // cancels it

signals:
    void currentRowChanged(int row);

private:
    void rebuildColumns();
    bool guarded(const std::function<void()>& action);

    QPointer<DataSet> m_dataSet;
    QList<int> m_columns; // visible fields in order
    bool m_readOnly = false;
    bool m_resetting = false;
};

} // namespace fb
