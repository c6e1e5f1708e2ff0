#pragma once

#include "BusyDialog.h"

class QFrame;
class QLabel;

// The borderless wait dialog: the caller's line above "Пожалуйста, подождите...".
class TWaitDialogForm : public BusyDialog
{
    Q_OBJECT

public:
    explicit TWaitDialogForm(QWidget* parent = nullptr);
    ~TWaitDialogForm() override;
    // The dialog as wide as its lines need.
    void FitTexts();

    QLabel* Label1;
    QLabel* Label2;
    QFrame* Bevel1;
};

// Shows the process's wait dialog; an empty Text keeps the design text.
void CreateWaitDialog(const QString& Text);
// Closes it; nothing when none is shown.
void FreeWaitDialog();
// The dialog shown now, or nullptr.
TWaitDialogForm* WaitDialogForm();

// Shows the wait dialog for a scope and closes it however the scope ends.
class WaitDialogScope
{
public:
    explicit WaitDialogScope(const QString& Text) { CreateWaitDialog(Text); }
    ~WaitDialogScope() { FreeWaitDialog(); }
    WaitDialogScope(const WaitDialogScope&) = delete;
    WaitDialogScope& operator=(const WaitDialogScope&) = delete;
};
