#pragma once

// The window of a verifier: the rows a verifying statement finds for an
// object (a hidden object id and link id last), the checks the user
// switches, the way from a row to the faulty object and a quick export of
// the rows in the statement's order. The data verifier and the pupils'
// movement verifier differ in their statement, their columns and the way
// to an object.

#include "halvex/lists/windows/ListWindow.h"
#include "halvex/base/VelmorUtils.h"

class QPushButton;
class QTableView;

namespace velmor {

class TRecordListModel;

class TVerifierWindow : public TListWindow, public IObjectIdWindow
{
    Q_OBJECT

public:
    ~TVerifierWindow() override;

    // IObjectIdWindow: the object verified at the next run; nothing runs yet.
    void SetObjectID(const QVariant& objId) override { m_objId = objId; }
    QVariant ObjectID() const { return m_objId; }

    TAssociativeArrayList& Checks() { return m_checks; }
    const TAssociativeArrayList& Results() const { return m_results; }

    // Runs the statement for the object and lists its rows; on an error
    // the former rows stay and the error goes to the caller.
    virtual void RunVerifier() = 0;
    // The handlers (tests call them directly).
    virtual void btnRefreshClick() = 0;
    virtual void btnSettingsClick() = 0;
    virtual void btnGoToClick() = 0;
    void btnExportClick();

    QTableView* grVerify = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnGoTo = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    // The grid shows the model, which the window takes; the geometry is
    // kept maximized under the section.
    TVerifierWindow(QWidget* owner, const QString& geometrySection, TRecordListModel* model);

    // The results into the grid.
    void showRows();
    // The record of the focused row, none without one.
    const TAssociativeArray* focusedRow() const;

    QVariant m_objId;
    TAssociativeArrayList m_checks;
    TAssociativeArrayList m_results;
    TRecordListModel* m_model;
};

} // namespace velmor
