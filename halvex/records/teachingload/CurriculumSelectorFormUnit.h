#pragma once

// "Выбор учебного плана": the curricula the server offers, one of which the
// server copies for the current object.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace velmor {

class TChildDM;

class TCurriculumSelectorForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    TCurriculumSelectorForm(QWidget* owner, TChildDM& dm);
    ~TCurriculumSelectorForm() override;
    // Builds the window and reads the curricula.
    static std::unique_ptr<TCurriculumSelectorForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // IModalWindow: 1 after a copy, 2 otherwise.
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    // Reads the list again; a failure is shown and leaves the list empty.
    void LoadCurriculums();
    // The focused curriculum's copy; closes with OK only when it succeeded.
    void btnCopyClick();

    QTreeView* grCurriculums = nullptr;
    QStandardItemModel* Model = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void focusedRowChanged();

    TChildDM& m_dm;
};

} // namespace velmor
