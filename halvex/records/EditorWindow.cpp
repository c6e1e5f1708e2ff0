/*
 * Carries an editor window from setup to closing: the derived constructor builds its controls and
 * then calls FinishSetup, showing fits the size, and done stores the position under the form name.
 * The two free functions run a database read and a spreadsheet export, turning any exception into
 * an error dialog so that none reaches the caller.
 */
#include "EditorWindow.h"

#include "RecordDialog.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "platform/os/Application.h"

#include <QShowEvent>

namespace velmor {

TEditorWindow::TEditorWindow(QWidget* owner, const QString& formName) : QDialog(owner), m_formName(formName)
{
    setObjectName(formName);
}

// Runs before the QWidget base deletes the child controls, so the pointers are unregistered while
// the controls still exist. The settings form may already be gone, hence the test.
TEditorWindow::~TEditorWindow()
{
    if (UserSettingsForm)
        for (QWidget* control : m_fontControls)
            UserSettingsForm->UnregisterControl(control);
}

int TEditorWindow::ShowModal()
{
    // Any result but mrOk becomes mrCancel, including the 0 that QDialog::reject() gives.
    return os::execModal(*this) == TRecordDialog::mrOk ? TRecordDialog::mrOk : TRecordDialog::mrCancel;
}

void TEditorWindow::FinishSetup(const QList<QWidget*>& fontControls)
{
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
        for (QWidget* control : fontControls)
            UserSettingsForm->RegisterControl(control);
        // Remembered only when registration took place, so the destructor unregisters exactly
        // these controls.
        m_fontControls = fontControls;
    }
    RestoreWindowGeometry(*this, m_formName, TGeometryKeys::PositionOnly());
}

void TEditorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // fitting then would undo the user's resizing.
    if (!event->spontaneous())
        FitWindowToContent(*this);
}

void TEditorWindow::done(int result)
{
    // accept() and reject() both end in done, so either way of closing stores the position, and it
    // is read before QDialog::done hides the window.
    SaveWindowGeometry(*this, m_formName, TGeometryKeys::PositionOnly());
    QDialog::done(result);
}

void ReadRowsOrShowError(QWidget* owner, TChildDM& dm, const QString& sql,
                         const QList<std::pair<QString, QVariant>>& params, TAssociativeArrayList& list)
{
    list.Clear();
    try {
        dm.ReadRows(sql, params, list, TDiscipline::WriteAfterRollback);
    } catch (...) {
        // The read may fail after adding some rows, so the list is emptied again rather than left
        // partial.
        list.Clear();
        ShowDialogError(owner, std::current_exception());
    }
}

void ExportToNewSpreadsheet(QWidget* owner, const QString& title, const std::function<void(TCustomExcel&)>& write)
{
    try {
        std::unique_ptr<TCustomOfficeDocument> document = CreateOfficeDocument(ocSpreadsheet);
        // The pointer only borrows from document, which owns the object until the try block ends.
        auto* excel = dynamic_cast<TCustomExcel*>(document.get());
        if (!excel)
            return;
        excel->SetTitle(title);
        excel->NewFromTemplate(QString());
        // Showing writes the file the user opens: the sheet is filled first.
        write(*excel);
        excel->Show();
    } catch (...) {
        ShowDialogError(owner, std::current_exception());
    }
}

} // namespace velmor
