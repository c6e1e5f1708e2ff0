#pragma once

// The reference-list editor "Редактирование списка": the values of one list
// with their short and full names, their deleted mark and their order. Every
// change is stored at once through the data module (there is no separate
// save) and the rows are changed only once the store succeeded; a failed
// store is shown in the error box and leaves the rows as they were.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>
#include <QVariant>

#include <functional>
#include <memory>

class QPushButton;
class QTableView;

namespace velmor {

class TChildDM;
class TRecordTableModel;

class TListEditorForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    // The grid's columns.
    enum { colVal, colValLong, colSortOrder, colTag, colIsDel, colCount };

    // The editor of the list, loaded.
    static std::unique_ptr<TListEditorForm> CreateForList(QWidget* owner, const QVariant& listId, TChildDM& dm);
    // Without a data module nothing is loaded or stored.
    TListEditorForm(QWidget* owner, const QVariant& listId, TChildDM* dm);
    ~TListEditorForm() override;

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // Reads the rows; values still at SORT_ORDER 0 are numbered after the
    // largest one, in list order, and stored first.
    void LoadValues();

    // The handlers (tests call them directly). A failure is shown once and
    // changes no row.
    void btnAddClick();
    void btnUpClick();
    void btnDownClick();
    // A double-click with the left button on a cell; true when it was handled.
    bool grListValsTableView1CellDblClick(int row, int column);
    // Whether the row is drawn struck out (its value is deleted).
    bool grListValsTableView1CustomDrawCell(int row) const;
    void grListValsTableView1FocusedRecordChanged();

    // The focused row, -1 without one.
    int FocusedRow() const;
    void FocusRow(int row);
    const TAssociativeArrayList& Values() const;
    TRecordTableModel& Model() const { return *m_model; }
    QVariant ListID() const { return m_listId; }

    QTableView* grListVals = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Stores both rows with their SORT_ORDERs exchanged, then exchanges them.
    void exchangeRows(int a, int b);
    // Stores a copy of the row with the key changed, then changes the row.
    void storeRowValue(int row, const QString& key, const QVariant& value);
    bool shown(const std::function<void()>& step);

    QVariant m_listId;
    TChildDM* m_dm;
    TRecordTableModel* m_model = nullptr;
};

} // namespace velmor
