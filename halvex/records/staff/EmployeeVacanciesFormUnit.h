#pragma once

// "Список должностей - <сотрудник>": the posts of the employee focused when
// it opened (it keeps him whatever the tree focuses later), the
// current ones on the first tab and the previous ones on the second. From
// here a post is added, released, changed or exchanged for another, a
// release or dismissal is cancelled and a record entered in error deleted.
// "Закрыть" (and Escape and the close box) closes with OK once anything
// changed, so that the browser rebuilds its tab.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/records/BrowserCalls.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QStandardItemModel;
class QTabBar;
class QTreeView;

namespace velmor {

class TChildDM;
class TRecordDialog;

class TEmployeeVacanciesForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    TEmployeeVacanciesForm(QWidget* owner, TChildDM& dm);
    ~TEmployeeVacanciesForm() override;
    static std::unique_ptr<TEmployeeVacanciesForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // Tests hand the window a recording double, and run the dialogs it
    // opens their own way (the result is the dialog's modal result).
    void SetBrowserCalls(std::unique_ptr<IBrowserCalls> calls) { m_browser = std::move(calls); }
    std::function<int(TRecordDialog&)> RunDialog;

    void ReloadList();
    bool Changed() const { return m_changed; }
    // The row records, one per grid row.
    TAssociativeArrayList Rows;
    // The focused row; -1 without one.
    int FocusedRow() const;

    // The handlers (tests call them directly).
    void TabControlChange();
    void btnAddClick();
    void btnDelClick();
    void btnEditClick();
    void btnMoveClick();
    void btnCancelDeleteClick();
    void btnRealDeleteClick();
    void btnCloseClick();

    QTabBar* TabControl = nullptr;
    QTreeView* grVacanciesList = nullptr;
    QStandardItemModel* Model = nullptr;
    QWidget* lgButtons1 = nullptr;
    QWidget* lgButtons2 = nullptr;
    QPushButton *btnAdd = nullptr, *btnDel = nullptr, *btnEdit = nullptr, *btnMove = nullptr;
    QPushButton *btnCancelDelete = nullptr, *btnRealDelete = nullptr, *btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void focusChanged();
    // A dialog of this window, shown modally; true on OK.
    bool run(TRecordDialog& dialog);
    bool addPost();
    bool releasePost(int row);
    void finish(int result);

    TChildDM& m_dm;
    // The employee the window is for, his parent (the school) and its type,
    // and his node's record as they were when it opened.
    QVariant m_employeeId;
    QVariant m_schoolId;
    QVariant m_parentTypeId;
    TAssociativeArray m_employeeRecord;
    std::unique_ptr<IBrowserCalls> m_browser;
    bool m_changed = false;
};

} // namespace velmor
