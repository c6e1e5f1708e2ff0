/*
 * Runs the start-up steps in order and stops at the first that fails, then opens the main window
 * for account 0 or the password dialog for another user. CorrantMain enters the message loop only
 * when there is a window. Its clean-up follows refusals and exceptions too.
 */
#include "Corrant.h"

#include "AddFields.h"
#include "AddObj.h"
#include "ChPass.h"
#include "CorrantMainForm.h"
#include "CorrantUpdate.h"
#include "MainData.h"

#include "platform/os/Application.h"
#include "testing/db/BaseVerUpdate.h"

#include <QApplication>

bool CorrantStart(std::unique_ptr<TMainForm>& form, bool* finished)
{
    if (finished)
        *finished = false;
    os::setApplicationTitle(corrant::Title);
    // The user manager lists the cards' fields; it never shows their sheets.
    SetAddObjSkipSheets(true);
    if (!StartAdmProgram(QStringLiteral("Corrant"), false))
        return false;
    try {
        InitAddFields();
    } catch (...) {
        os::showException(std::current_exception());
        return false;
    }
    SetBaseUpdateFlavour(TBaseUpdateFlavour::UserManager);
    RegisterCorrantUpdates();
    if (!RunCorrantUpdates())
        return false;
    if (Adm.CurrentUserID != 0) {
        try {
            // EAbort is swallowed: a user not found in USERDICT still ends the run with finished
            // set.
            ChangeUserPassword(Adm.CurrentUserID);
        } catch (const os::EAbort&) {
        }
        if (finished)
            *finished = true;
        return false;
    }
    form = std::make_unique<TMainForm>();
    form->FormCreate();
    form->show();
    return true;
}

int CorrantMain()
{
    std::unique_ptr<TMainForm> form;
    int code = 1;
    try {
        bool finished = false;
        if (CorrantStart(form, &finished))
            code = QApplication::exec();
        else if (finished)
            code = 0;
    } catch (const os::EAbort&) {
    } catch (...) {
        os::showException(std::current_exception());
        code = 1;
    }
    // The window is destroyed before the program data it works with is freed.
    form.reset();
    DoneAddFields();
    FreeBaseUpdates();
    FreeAdmProgram();
    return code;
}
