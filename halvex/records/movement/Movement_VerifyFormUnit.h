#pragma once

// "Движение обучающихся": the inconsistencies VERIFY_MOVEMENT finds in the
// movement records of the pupils under an object, with 17 checks the user
// switches, the way from a row to the pupil's movement record and a quick
// export. The object browser's data module keeps one verifier and shows it
// again and again: closing hides it, and the checks, the object and the
// last rows stay.

#include "halvex/lists/search/VerifierWindow.h"

#include <memory>

namespace velmor {

class IBrowserCalls;
class TChildDM;

class TMovement_VerifyForm : public TVerifierWindow
{
    Q_OBJECT

public:
    static constexpr int kCheckCount = 17;

    // CreateWithDM: the checks all switched on, the geometry restored.
    TMovement_VerifyForm(QWidget* owner, TChildDM& dm);
    ~TMovement_VerifyForm() override;
    static std::unique_ptr<TMovement_VerifyForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // Checks(): Err_ID, FLGERR and Err_Name of the 17 checks.
    // The name of a check by its Err_ID (1 to 17).
    static QString CheckName(int errId);

    // Tests hand the window a recording double.
    void SetBrowserCalls(std::unique_ptr<IBrowserCalls> calls);

    // Reads the findings of the checks switched on.
    void RunVerifier() override;
    // Errors are shown here.
    void btnRefreshClick() override;
    void btnSettingsClick() override;
    void btnGoToClick() override;

    static QString GeometrySection();

private:
    TChildDM& m_dm;
    std::unique_ptr<IBrowserCalls> m_browser;
};

} // namespace velmor
