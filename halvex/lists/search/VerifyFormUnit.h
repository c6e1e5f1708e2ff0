#pragma once

// The data verifier ("Верификатор"): one verifier statement run for an
// object, its rows listed (the application, the parameter, the error), the
// way from a row to the faulty object, a quick export, and, for verifiers
// with separately switchable checks, the choice of the checks.
//
// The data module keeps one window for the seven verifier buttons and
// hands it the verifier record of the button pressed at every opening: a
// record with another statement brings its own checks and an empty list.

#include "VerifierWindow.h"

#include <memory>

namespace velmor {

class TChildDM;

class TVerifyForm : public TVerifierWindow
{
    Q_OBJECT

public:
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

    // A statement without OBJ_ID or a check's parameter runs without it.
    void RunVerifier() override;

    const TAssociativeArray& Verifier() const { return m_verifier; }

    void btnRefreshClick() override;
    void btnSettingsClick() override;
    void btnGoToClick() override;

    static QString GeometrySection();

private:
    void makeChecks();

    TChildDM* m_dm;
    TAssociativeArray m_verifier;
};

// The window as the host's dialog factory makes it: no owner, an empty
// verifier until SetVerifier hands it one.
std::unique_ptr<QObject> CreateVerifyWindow(TChildDM& dm);
// The factory's SetVerifier: hands a verifier window its record.
void SetVerifyWindowVerifier(QObject& window, const TAssociativeArray& verifier);

} // namespace velmor
