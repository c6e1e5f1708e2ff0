#pragma once

// "Информация о пользователях": who is connected now, the connection log of
// every user over a period and the accounts of a role, read-only.

#include "EmptyTextGrid.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/VelmorUtils.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QTabWidget;
class QTimeEdit;

namespace velmor {

class NullableDateEdit;
class PopupEdit;
class TListPopupForm;

class TUserAdmLogsForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    // The period ends yesterday 00:00 and today 23:59:59 of the moment.
    explicit TUserAdmLogsForm(QWidget* owner = nullptr, const QDateTime& now = QDateTime::currentDateTime());
    ~TUserAdmLogsForm() override; // keeps the geometry

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    void LoadConnectedUsers();
    void LoadConnectionLog();
    // The period's ends as the server reads them; "" when a date box is
    // empty or a time is missing. A date box whose text is no date is
    // refused (os::Exception naming it).
    QString GetPeriodStart() const;
    QString GetPeriodEnd() const;

    // The handlers (tests call them directly).
    void cxButton1Click() { RunShowingFailure([this] { LoadConnectionLog(); }); }
    void SDateEditPropertiesEditValueChanged() { cxButton1Click(); }
    void cbUserTypePropertiesInitPopup();
    void cbUserTypePropertiesCloseUp();

    const TAssociativeArray& RoleRecord() const { return m_role; }
    TListPopupForm* Popup() const { return m_popup; }

    QTabWidget* PageControl = nullptr;
    TEmptyTextGrid* grConnected = nullptr;
    TEmptyTextGrid* grLog = nullptr;
    TEmptyTextGrid* grRoles = nullptr;
    NullableDateEdit* SDateEdit = nullptr;
    QTimeEdit* STimeEdit = nullptr;
    NullableDateEdit* EDateEdit = nullptr;
    QTimeEdit* ETimeEdit = nullptr;
    PopupEdit* cbUserType = nullptr;

private:
    static QString periodText(NullableDateEdit& date, const QTimeEdit& time, const QString& caption);

    TAssociativeArray m_role;
    TListPopupForm* m_popup = nullptr;
};

} // namespace velmor
