#pragma once

// The data verifier ("Верификатор"): one verifier statement run for an
// object, its rows listed (the application, the parameter, the error), the
// way from a row to the faulty object, a quick export, and, for verifiers
// with separately switchable checks, the choice of the checks.
//
// The data module keeps one window for the seven verifier buttons and
// hands it the verifier record of the button pressed at every opening: a
// record with another statement brings its own checks and an empty list.

#include "FrameworkWindows.h"
#include "VelmorUtils.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTableView;

namespace velmor {

class TChildDM;
class TRecordListModel;

class TVerifyForm : public QDialog, public IModalWindow, public IObjectIdWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // CreateForVerifier: takes the record's SQLTXT, ListErr and CountErr
    // into a record of its own, restores the geometry and makes the checks.
    TVerifyForm(QWidget* owner, const TAssociativeArray& verifier, TChildDM* dm);
    ~TVerifyForm() override;
    static std::unique_ptr<TVerifyForm>
    CreateForVerifier(QWidget* owner, const TAssociativeArray& verifier, TChildDM* dm);

    // The verifier of the current opening. Another statement than the
    // window's makes its checks anew (Err_ID from 0, all reported, no
    // names) and empties the list, whose rows were the other verifier's;
    // the same statement keeps the ticks and the rows.
    void SetVerifier(const TAssociativeArray& verifier);
    // IObjectIdWindow: the object to verify; nothing runs yet.
    void SetObjectID(const QVariant& objId) override;
    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // Runs the statement for the object and lists its rows; on an error
    // the former rows stay and the error goes to the caller.
    void RunVerifier();

    const TAssociativeArray& Verifier() const { return m_verifier; }
    TAssociativeArrayList& Checks() { return m_checks; }
    const TAssociativeArrayList& Results() const { return m_results; }
    QVariant ObjID() const { return m_objId; }

    // The handlers (tests call them directly).
    void btnRefreshClick();
    void btnSettingsClick();
    void btnGoToClick();
    void btnExportClick();

    static QString GeometrySection();

    QTableView* grVerify = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnGoTo = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void makeChecks();
    void showRows();
    bool runStep(const std::function<void()>& step);

    TChildDM* m_dm;
    QVariant m_objId;
    TAssociativeArray m_verifier;
    TAssociativeArrayList m_checks;
    TAssociativeArrayList m_results;
    TRecordListModel* m_model;
};

// The window as the host's dialog factory makes it: no owner, an empty
// verifier until SetVerifier hands it one.
std::unique_ptr<QObject> CreateVerifyWindow(TChildDM& dm);
// The factory's SetVerifier: hands a verifier window its record.
void SetVerifyWindowVerifier(QObject& window, const TAssociativeArray& verifier);

} // namespace velmor
