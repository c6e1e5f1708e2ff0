#pragma once

// "Внештатные пользователи": the accounts of people who are not employees,
// opened one by one in the non-staff account dialog. The account with
// USER_ID 1 can be neither edited nor deleted here.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTableView;

namespace velmor {

class TChildDM;
class TRecordTableModel;

class TUserAdministrationListForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static std::unique_ptr<TUserAdministrationListForm> CreateWithDM(QWidget* owner, TChildDM& dm);
    TUserAdministrationListForm(QWidget* owner, TChildDM& dm);
    ~TUserAdministrationListForm() override;

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    void LoadUsers();

    // The handlers (tests call them directly).
    void btnAddClick();
    void btnEditClick();
    void btnDelClick();
    void grUserFLTableView1FocusedRecordChanged();
    // Whether the row is drawn struck out, and on silver.
    bool RowStruckOut(int row) const;
    bool RowSilver(int row) const;

    const TAssociativeArrayList& Users() const;
    TRecordTableModel& Model() const { return *m_model; }
    int FocusedRow() const;
    void FocusRow(int row);

    QTableView* grUserFL = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnClose = nullptr;

    // Opens the account dialog (row -1: a new user) and gives its result;
    // tests replace it (none: the real dialog).
    std::function<int(QWidget* owner, int row)> OpenAccount;

private:
    int openAccount(QWidget* owner, int row);

    TChildDM& m_dm;
    TRecordTableModel* m_model = nullptr;
};

} // namespace velmor
