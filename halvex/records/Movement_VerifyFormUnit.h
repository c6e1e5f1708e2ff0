#pragma once

// "Движение обучающихся": the inconsistencies VERIFY_MOVEMENT finds in the
// movement records of the pupils under an object, with 17 checks the user
// switches, the way from a row to the pupil's movement record and a quick
// export. The object browser's data module keeps one verifier and shows it
// again and again: closing hides it, and the checks, the object and the
// last rows stay.

#include "FrameworkWindows.h"
#include "VelmorUtils.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTableView;

namespace velmor {

class IBrowserCalls;
class TChildDM;
class TRecordListModel;

class TMovement_VerifyForm : public QDialog, public IModalWindow, public IObjectIdWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kCheckCount = 17;

    // CreateWithDM: the checks all switched on, the geometry restored.
    TMovement_VerifyForm(QWidget* owner, TChildDM& dm);
    ~TMovement_VerifyForm() override;
    static std::unique_ptr<TMovement_VerifyForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // IObjectIdWindow: the object verified at the next refresh.
    void SetObjectID(const QVariant& objId) override { m_objId = objId; }
    QVariant ObjectID() const { return m_objId; }
    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // Err_ID, FLGERR and Err_Name of the 17 checks.
    TAssociativeArrayList& Checks() { return m_checks; }
    const TAssociativeArrayList& Results() const { return m_results; }
    // The name of a check by its Err_ID (1 to 17).
    static QString CheckName(int errId);

    // Tests hand the window a recording double.
    void SetBrowserCalls(std::unique_ptr<IBrowserCalls> calls);

    // Reads the findings; on an error the previous rows stay and the error
    // goes to the caller.
    void RunVerifier();
    // The handlers (tests call them directly); errors are shown here.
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
    void showRows();
    bool runStep(const std::function<void()>& step);

    TChildDM& m_dm;
    std::unique_ptr<IBrowserCalls> m_browser;
    QVariant m_objId;
    TAssociativeArrayList m_checks;
    TAssociativeArrayList m_results;
    TRecordListModel* m_model;
};

} // namespace velmor
