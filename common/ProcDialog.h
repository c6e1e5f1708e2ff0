#pragma once

#include "BusyDialog.h"

#include <QPoint>

class QFrame;
class QProgressBar;

// The progress dialog: a bar, borderless, or with a title bar showing the
// caller's caption; it cannot be moved or closed by the user.
class TProcDialogForm : public BusyDialog
{
    Q_OBJECT

public:
    explicit TProcDialogForm(bool withCaption, QWidget* parent = nullptr);
    ~TProcDialogForm() override;

    // Sets the bar's maximum and clears the position.
    void SetMax(int Max);
    void IncPosition();
    void ClearPosition();
    void MaxPosition();

    QFrame* Bevel1;
    QProgressBar* pb1;

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void stepTo(int position);

    QPoint m_place;
    bool m_placed = false;
};

// Shows the process's progress dialog; a non-empty Caption gives it a title bar.
void CreateProcessDialog(const QString& Caption);
// Closes it; nothing when none is shown.
void FreeProcessDialog();
// The dialog shown now, or nullptr.
TProcDialogForm* ProcDialogForm();

// Shows the progress dialog for a scope and closes it however the scope ends.
class ProcessDialogScope
{
public:
    explicit ProcessDialogScope(const QString& Caption) { CreateProcessDialog(Caption); }
    ~ProcessDialogScope() { FreeProcessDialog(); }
    ProcessDialogScope(const ProcessDialogScope&) = delete;
    ProcessDialogScope& operator=(const ProcessDialogScope&) = delete;
    // The dialog this scope shows.
    TProcDialogForm& form() const { return *ProcDialogForm(); }
};
