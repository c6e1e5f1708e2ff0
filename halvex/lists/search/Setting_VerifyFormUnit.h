#pragma once

// "Настройка": the checks of a data verifier with a tick each. The dialog
// works on the caller's own list of check rows (Err_ID, FLGERR, Err_Name):
// "Обновить" writes the ticks back into it and closes with OK, "Отмена"
// leaves it as it was. The data verifiers and the movement verifier open it.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTableWidget;

namespace velmor {

class TChildDM;

class TSetting_VerifyForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // Restores the geometry and lists the checks; the list stays the caller's.
    TSetting_VerifyForm(QWidget* owner, TAssociativeArrayList& checks, TChildDM* dm);
    ~TSetting_VerifyForm() override;
    static std::unique_ptr<TSetting_VerifyForm>
    CreateForChecks(QWidget* owner, TAssociativeArrayList& checks, TChildDM* dm);

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // The tick of a row of the grid.
    void SetTicked(int row, bool ticked);
    bool IsTicked(int row) const;

    void btnRefreshClick();

    static QString GeometrySection();

    QTableWidget* grColumns = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnCancel = nullptr;

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TAssociativeArrayList& m_checks;
};

} // namespace velmor
