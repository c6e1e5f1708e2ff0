#pragma once

// The windows a data module creates and keeps, made through one factory so
// that this library needs none of the libraries above it that hold the real
// windows. The framework's host program installs the production factory;
// until one is installed every creation raises a "not available" error.

#include "Exceptions.h"
#include "VelmorUtils.h"

#include <QObject>

#include <memory>

namespace velmor {

class TChildDM;

class FrameworkDialogs
{
public:
    virtual ~FrameworkDialogs();

    virtual std::unique_ptr<QObject> CreateFilteredListForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateByNameSearchForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateMovementJournalForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateMovementVerifyForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateVerifyForm(TChildDM& dm);
    // Hands the data verifier the verifier record (SQLTXT, ListErr,
    // CountErr) of the current call.
    virtual void SetVerifier(QObject& verifyForm, const TAssociativeArray& verifier);
    virtual std::unique_ptr<QObject> CreateFilterForm(TChildDM& dm, const QVariant& filterId, const QString& path);
    virtual std::unique_ptr<QObject> CreateFilterFieldsForm(TChildDM& dm, const QVariant& typeId);
    virtual std::unique_ptr<QObject> CreateSearchFieldsForm(TChildDM& dm);
    virtual std::unique_ptr<QObject> CreateSearchDataForm(TChildDM& dm);

protected:
    [[noreturn]] static void NotAvailable(const QString& window);
};

class EDialogNotAvailable : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The installed factory (not owned; none: the default that raises).
void SetFrameworkDialogs(FrameworkDialogs* dialogs);
FrameworkDialogs& GetFrameworkDialogs();

} // namespace velmor
