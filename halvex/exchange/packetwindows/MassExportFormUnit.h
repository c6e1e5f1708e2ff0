#pragma once

// "Сформировать обновления": object updates for many subordinate objects at
// once. The window lists the schools under a district body (or the district
// bodies under a regional body), each ticked, asks for a folder, and on
// "Экспорт" starts one object update export per ticked row into that folder
// without further questions. The exports run on after the window closes.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/FrameworkWindows.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace velmor {

class TMassExportForm : public QDialog, public IModalWindow, private IRowSink
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // CreateWithDM: placed where it was closed last, with its last folder,
    // and the rows loaded.
    TMassExportForm(QWidget* owner, TChildDM& dm);
    ~TMassExportForm() override;

    static QString GeometrySection();

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // mrOk after "Экспорт", mrCancel otherwise.
    int ShowModal() override;

    // The focused object's children of the kind it sends updates to, ticked.
    void LoadObjects();
    // At least one ticked row and a folder.
    bool IsReady() const;

    // The handlers (tests call them directly).
    void edDirectoryPropertiesButtonClick();
    void ValidationTimerTimer();
    // One export per ticked row; the last ticked one reports its completion.
    // An export that cannot start ends the loop there (its error is shown);
    // the window closes with OK either way.
    void btnOkClick();

    QLineEdit* edDirectory = nullptr;
    QAction* edDirectoryButton = nullptr;
    QTableWidget* grExportObjects = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* ValidationTimer = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ClearRows() override;
    void AppendRow(const QVariantList& values) override;

    TChildDM& m_dm;
};

} // namespace velmor
