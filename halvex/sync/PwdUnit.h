#pragma once

// The password window of the synchronisation: the SYSDBA password for both
// databases, prefilled with the site's administrator password. An apostrophe
// is entered as typed: the password is a connection parameter and never
// reaches SQL text.

#include "platform/os/QtPrompts.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TPwdForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPwdForm(QWidget* parent = nullptr);
    ~TPwdForm() override;

    // Shows the window modally with the text in the edit; true and the
    // typed text when it closes with "Ввод".
    bool Execute(QString& password);

    QLineEdit* ePassword;
    QPushButton* bOk;
    QPushButton* bCancel;
};

// Halvex's prompts: the Qt dialogs, with TPwdForm as the password window.
class TPwdPrompts : public os::QtPrompts
{
public:
    explicit TPwdPrompts(TPwdForm& form) : m_form(form) {}
    bool password(const QString& caption, const QString& prompt, QString& value, int maxLength = 255) override;

private:
    TPwdForm& m_form;
};
