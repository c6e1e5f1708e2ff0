#pragma once

// The shape the curriculum and teaching-load editors share: a window that
// edits in place and closes with "Закрыть", keeping only its position in
// tesseran.ini under its form name, with the user's skin and cell hints and
// its grids following the user's font until it goes.

#include "halvex/browser/seams/FrameworkWindows.h"

#include <QDialog>
#include <QList>
#include <QVariant>

#include <functional>
#include <utility>

namespace velmor {

class TAssociativeArrayList;
class TChildDM;
class TCustomExcel;

class TEditorWindow : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    // The form's name is its object name and its section in tesseran.ini.
    TEditorWindow(QWidget* owner, const QString& formName);
    ~TEditorWindow() override;

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // 1 after OK, 2 otherwise.
    int ShowModal() override;

protected:
    // The constructor's last step, once every control exists: the skin and
    // cell hints, the controls that follow the user's font, the remembered
    // position.
    void FinishSetup(const QList<QWidget*>& fontControls);
    void done(int result) override;
    // Opens at least as large as the content asks, within the screen.
    void showEvent(QShowEvent* event) override;

private:
    QString m_formName;
    QList<QWidget*> m_fontControls;
};

// Reads the rows into the list, pending work discarded first; a failure
// leaves the list empty and is shown once.
void ReadRowsOrShowError(QWidget* owner, TChildDM& dm, const QString& sql,
                         const QList<std::pair<QString, QVariant>>& params, TAssociativeArrayList& list);

// A new spreadsheet, written by the function, then shown under the title
// (the name of the file the user opens); nothing without a spreadsheet
// program, a failure shown once.
void ExportToNewSpreadsheet(QWidget* owner, const QString& title, const std::function<void(TCustomExcel&)>& write);

} // namespace velmor
