#pragma once

// What the two account dialogs share: the login with its check, the
// password, the expiry, the blocked and must-change marks, the role and the
// class on one list popup, the application grid coloured for the role, the
// validation timer and the save. A save runs in one transaction (the
// account, the clearing of its rights and each right): a failure rolls all
// of it back, shows the error and leaves the dialog open with what was
// typed, the account keeping the id it had before.

#include "UserAdminRules.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>
#include <QList>
#include <QMap>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace fb {
class Transaction;
}

namespace velmor {

class NullableDateEdit;
class PopupEdit;
class TChildDM;
class TListPopupForm;
class TRecordTableModel;

class TUserAccountForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    ~TUserAccountForm() override;

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // mrOk after a save (or a delete), mrCancel otherwise.
    int ShowModal() override;

    static QColor GetAppColor(const QVariant& roleId, const QVariant& levelId)
    {
        return velmor::GetAppColor(roleId, levelId);
    }

    // The handlers (tests call them directly).
    void ValidationTimerTimer();
    bool IsDataValid();
    // True when the login is free; the login's caption says which.
    bool CheckLogin();
    void btnCheckLoginClick() { RunShowingFailure([this] { CheckLogin(); }); }
    void edLoginKeyUp();
    void btnOkClick();
    void btnReviewLogClick();
    // A tick of the application row changed (1 or 0).
    void grAppTableView1DataControllerRecordChanged(int row, int checked);
    void cbUserTypePropertiesInitPopup();
    void cbUserTypePropertiesCloseUp();
    void cbClassPropertiesInitPopup();
    void cbClassPropertiesCloseUp();

    const TAssociativeArray& Account() const { return m_account; }
    const TAssociativeArray& ClassRecord() const { return m_class; }
    TRecordTableModel& Apps() const { return *m_apps; }
    TListPopupForm* Popup() const { return m_popup; }
    bool LoginFree() const { return m_loginFree; }
    // The caption label of a field.
    QLabel* CaptionOf(TAccountField field) const;
    bool IsMarked(TAccountField field) const;

    QLineEdit* edLogin = nullptr;
    QToolButton* btnCheckLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edF = nullptr; // the names, non-staff users only
    QLineEdit* edI = nullptr;
    QLineEdit* edO = nullptr;
    QCheckBox* edDel = nullptr; // non-staff users only
    QCheckBox* edChange = nullptr;
    NullableDateEdit* edExpDate = nullptr;
    QCheckBox* edBlocked = nullptr;
    PopupEdit* cbUserType = nullptr;
    PopupEdit* cbClass = nullptr;
    QTableView* grApp = nullptr;
    QPushButton* btnDelete = nullptr; // employee accounts only
    QPushButton* btnReviewLog = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* ValidationTimer = nullptr;
    QLabel* lblLogin = nullptr;

protected:
    TUserAccountForm(QWidget* owner, TChildDM& dm, const QString& geometrySection, bool nonStaff);

    // Reads the applications of the account (every one unticked without an
    // account) and sets the class field's rule.
    void loadApps();
    // Shows the account record's values: role, class, and marks the state of
    // a new or an existing account.
    void showAccountState();
    // When the dialog shows the operator's own account: the refusal of the
    // change is shown and true comes back.
    bool refuseOwnAccount(TOwnAccountChange change);
    // Stores the account inside the save's transaction; its USER_ID.
    virtual QVariant storeAccount(fb::Transaction& tr, const QString& password) = 0;
    // The password expiry to store: null when the box is empty. The save
    // refuses, and says so, a box that holds something else than a date
    // from the box's earliest on.
    QDate expiryDate() const;

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    TChildDM& m_dm;
    TAssociativeArray m_account;
    TAssociativeArray m_class;

private:
    void buildControls(bool nonStaff);
    // An expiry that is no date (or earlier than the box allows): said, the
    // box focused, and true.
    bool refuseExpiry();
    void setMarked(TAccountField field, bool on);
    void updateClassField();
    void storeGeometry();

    QString m_section;
    TRecordTableModel* m_apps = nullptr;
    TListPopupForm* m_popup = nullptr;
    bool m_loginFree = true;
    QMap<TAccountField, QLabel*> m_captions;
    QList<TAccountField> m_marked;
};

} // namespace velmor
