#pragma once

// "Редактирование стажа - <employee>": the current employee's periods of
// service grouped by seniority type (list 131), each period's length and
// each type's total counted by the server for a chosen date. Periods are
// added, changed (the period dialog), deleted, copied and pasted; types are
// added and deleted through two buttons kept out of sight. The editor closes
// with OK once anything was written, so that the caller rebuilds its tab.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QLabel;
class QTreeView;

namespace velmor {

class NullableDateEdit;
class TChildDM;
class TEmployeeSeniorityAddForm;
class TLayoutItem;

class TEmployeeSeniorityForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    // The grid's columns on both levels: the type's caption or the period's
    // start, the period's end, the length ("Стаж"), the period's index in
    // FPeriods (hidden).
    enum { colCaption, colEnd, colSeniority, colIndex };

    TEmployeeSeniorityForm(QWidget* owner, TChildDM& dm);
    ~TEmployeeSeniorityForm() override;
    static std::unique_ptr<TEmployeeSeniorityForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // IModalWindow: 1 when anything was written, 2 otherwise.
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    TAssociativeArrayList FSeniorityTypes;
    TAssociativeArrayList FPeriods;
    TAssociativeArrayList FCopiedPeriods;
    bool FChanged = false;

    // Reads the types and the periods for the chosen date and rebuilds the
    // grid, the focus back on the remembered rows; a failing read is shown
    // and the grid keeps its rows.
    void Reload();

    // The handlers.
    void btnAddClick();
    void btnEditClick();
    void btnDelClick();
    void btnAddSeniorityTypeClick();
    void btnDelSeniorityTypeClick();
    void CopyPastPopupMenuPopup();
    void CopyPeriod();
    void PastePeriod(int copiedIndex);

    // The focused type row (-1: none) and, under it, the focused period row
    // (-1: none).
    int FocusedTypeRow() const;
    int FocusedPeriodRow() const;
    // Focuses a type row, or a period row under it.
    void FocusRow(int typeRow, int periodRow = -1);
    // The colour a cell is painted in whatever its state (invalid: the
    // grid's own): the length of a period in the host's grey.
    static QColor CellBackground(const QModelIndex& index);

    // How the period dialog runs (tests answer it without a modal loop).
    std::function<int(TEmployeeSeniorityAddForm&)> RunPeriodDialog;

    QTreeView* grSeniority = nullptr;
    QStandardItemModel* Model = nullptr;
    NullableDateEdit* edCurrentDate = nullptr;
    // Why the date box's text is no date the totals can be counted on; the
    // totals are grey meanwhile, as they are of the date before.
    QLabel* lblDateRefusal = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnAddSeniorityType = nullptr;
    QPushButton* btnDelSeniorityType = nullptr;
    QPushButton* btnClose = nullptr;
    TLayoutItem* lciAddSeniorityType = nullptr;
    TLayoutItem* lciDelSeniorityType = nullptr;
    // The grid's context menu with the main window's copy and paste items.
    QMenu* CopyPastPopupMenu = nullptr;
    QAction* CopyAction() const { return m_copyAction; }
    QMenu* PasteMenu() const { return m_pasteMenu; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void edCurrentDatePropertiesChange();
    // Says why the date box's text is no date, the totals grey meanwhile;
    // true when it holds a date.
    bool ShowDateRefusal();
    void grSeniorityFocusedViewChanged();
    void runPeriodDialog(TEmployeeSeniorityAddForm& form);
    // One statement in a transaction of its own on dbBase; false (the error
    // shown) when it failed.
    bool execute(const QString& sql, const QList<std::pair<QString, QVariant>>& params);
    void written();
    QVariant languageCode() const;
    void showError(const QString& text);

    TChildDM& m_dm;
    QAction* m_copyAction = nullptr;
    QMenu* m_pasteMenu = nullptr;
    bool m_copyBound = false;
    // A failed check of the focused type's origin was shown once.
    bool m_nativeCheckFailed = false;
};

// Paints a cell's fixed background also on the selected row. A text longer
// than its column wraps at the column's width and the row grows to show it
// whole (a tree measures its rows without the columns' widths).
class TSeniorityCellDelegate : public QStyledItemDelegate
{
public:
    explicit TSeniorityCellDelegate(QTreeView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeView* m_view;
};

} // namespace velmor
