#pragma once

// "Установка прав доступа": which class journals the account of the current
// employee may work with, class by class and subject by subject. Saving a
// class replaces its subjects in one transaction; a failure leaves the
// class's access as it was and shows the error.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTableView;

namespace velmor {

class PopupEdit;
class TChildDM;
class TEmptyTextGrid;
class TListPopupForm;
class TRecordTableModel;

class TUserAdmCJAccessForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static std::unique_ptr<TUserAdmCJAccessForm> CreateWithDM(QWidget* owner, TChildDM& dm);
    // Reads the account, its journal right and both panes.
    TUserAdmCJAccessForm(QWidget* owner, TChildDM& dm);
    ~TUserAdmCJAccessForm() override;

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    void LoadCurrentAccess();
    void LoadDefaultAccess();
    // Reads the subjects of the chosen class.
    void LoadSubjects();

    // The handlers (tests call them directly).
    void FormShow();
    void btnOkClick();
    void btnDeleteClick();
    void cbClassPropertiesInitPopup();
    void cbClassPropertiesCloseUp();
    // A subject's tick changed (1 or 0).
    void grAppTableView1Column2PropertiesChange(int row, int checked);
    void vAccessLeftFocusedRecordChanged();

    const TAssociativeArray& User() const { return m_user; }
    const TAssociativeArray& ClassRecord() const { return m_class; }
    bool HasJournal() const { return m_hasJournal; }
    TRecordTableModel& Subjects() const { return *m_subjects; }
    TRecordTableModel& Access() const { return *m_access; }
    // Chooses a class as the popup would.
    void ChooseClass(const QVariant& classId, const QString& caption);

    TEmptyTextGrid* grDefaultAccess = nullptr;
    QTableView* vAccessLeft = nullptr;
    PopupEdit* cbClass = nullptr;
    QTableView* grApp = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnExit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildControls();

    TChildDM& m_dm;
    TAssociativeArray m_user;
    TAssociativeArray m_class;
    bool m_hasJournal = false;
    bool m_warned = false;
    TRecordTableModel* m_subjects = nullptr;
    TRecordTableModel* m_access = nullptr;
    TListPopupForm* m_popup = nullptr;
};

} // namespace velmor
