/*
 * Keeps the one factory through which the windows of a data module are made, and supplies a
 * default that refuses every request. Callers get the factory from GetFrameworkDialogs and call
 * its virtual methods. Those not overridden end in NotAvailable, which raises an error naming the
 * window.
 */
#include "FrameworkDialogs.h"

namespace velmor {

namespace {

// Returns a reference to the pointer, so the setter can assign through it. The local static is
// initialised on first use, whatever the start-up order of other files.
FrameworkDialogs*& installed()
{
    static FrameworkDialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

FrameworkDialogs::~FrameworkDialogs() = default;

// It never returns, which is why the methods below need no return statement despite their result
// types.
void FrameworkDialogs::NotAvailable(const QString& window)
{
    throw EDialogNotAvailable(QStringLiteral("Окно «%1» недоступно: окна этого вида не подключены к программе.")
                                  .arg(window));
}

// A factory that overrides only some of the methods keeps this error for the rest.
std::unique_ptr<QObject> FrameworkDialogs::CreateFilteredListForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TObjectFilterForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateByNameSearchForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TObjectFilterFormPupilByName"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateMovementJournalForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TMovement_JournalForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateMovementVerifyForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TMovement_VerifyForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateVerifyForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TVerifyForm"));
}

void FrameworkDialogs::SetVerifier(QObject&, const TAssociativeArray&)
{
    NotAvailable(QStringLiteral("TVerifyForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateFilterForm(TChildDM&, const QVariant&, const QString&)
{
    NotAvailable(QStringLiteral("TFilterForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateFilterFieldsForm(TChildDM&, const QVariant&)
{
    NotAvailable(QStringLiteral("TFilterFieldsForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateSearchFieldsForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TSearchFieldsForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateSearchDataForm(TChildDM&)
{
    NotAvailable(QStringLiteral("TSearchDataForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateSelectObjectsForm(QWidget*, TChildDM&, const TAssociativeArray&)
{
    NotAvailable(QStringLiteral("TSelectObjectsForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateExportParamsSelectForm(QWidget*, TChildDM&,
                                                                        const TAssociativeArrayList&,
                                                                        const TAssociativeArrayList&, const QVariant&,
                                                                        const QVariant&)
{
    NotAvailable(QStringLiteral("TExportParamsSelectForm"));
}

std::unique_ptr<QObject> FrameworkDialogs::CreateExcelImportForm(QWidget*, TChildDM&)
{
    NotAvailable(QStringLiteral("TExcelImportForm"));
}

// The caller keeps the object alive while it is installed; null brings the default back.
void SetFrameworkDialogs(FrameworkDialogs* dialogs)
{
    installed() = dialogs;
}

FrameworkDialogs& GetFrameworkDialogs()
{
    // The choice is made on each call, so a reference kept from before a SetFrameworkDialogs call
    // still leads to the earlier factory.
    static FrameworkDialogs fallback;
    return installed() ? *installed() : fallback;
}

} // namespace velmor
