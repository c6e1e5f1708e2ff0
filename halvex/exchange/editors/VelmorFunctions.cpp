/*
 * Runs the client function a parameter record names and reports back in a small result record. The
 * registry turns DO_FUNC into a position in its list, so the order of registration decides which
 * function a stored number reaches. ExecuteMailAgent either hands the address to the shell or
 * borrows the text editor to ask for one, changing the record's PARAM_TYPE for that time.
 * ExecuteEmployeeSeiorityEdit works on the object window instead and leaves the record alone.
 */
#include "VelmorFunctions.h"

#include "EditListFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/objectwindow/ObjectWindow.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "platform/os/Shell.h"

#include <QPointer>
#include <QUrl>

namespace velmor {

namespace {

const QString kRc = QStringLiteral("RC");
const QString kParamType = QStringLiteral("PARAM_TYPE");
const QString kSeniorityFunction = QStringLiteral("ExecuteEmployeeSeiorityEdit");

std::unique_ptr<TAssociativeArray> newResult()
{
    // RC starts at 2, so a function that returns early tells the caller there is nothing to store.
    auto result = std::make_unique<TAssociativeArray>();
    result->SetValue(kRc, 2);
    return result;
}

} // namespace

void TVelmorFunctionRegistry::RegisterVelmorFunction(const QString& name, TVelmorFunction func)
{
    m_entries.push_back({name, std::move(func)});
}

std::unique_ptr<TAssociativeArray> TVelmorFunctionRegistry::ExecuteVelmorFunction(TAssociativeArray* record,
                                                                                  TChildDM& dm) const
{
    const auto kind = record ? KeyInt(*record, kParamType) : std::nullopt;
    if (!record || kind == 17)
        return nullptr;
    const auto doFunc = KeyInt(*record, QStringLiteral("DO_FUNC"));
    if (!doFunc || *doFunc <= 0)
        return nullptr;
    // Must come before the Count() check: with two functions registered, DO_FUNC 3 and 4 would be
    // turned away there. The entry is found by name, so its position does not matter for this
    // kind.
    if (kind == 19 && *doFunc >= 2 && *doFunc <= 4) {
        for (const TVelmorFunctionInfo& entry : m_entries)
            if (entry.Name == kSeniorityFunction)
                return entry.Func(record, dm);
        return nullptr;
    }
    if (*doFunc > Count())
        return nullptr;
    // The check above keeps the index in range: DO_FUNC 2 of two entries reads index 1.
    return Entry(int(*doFunc - 1)).Func(record, dm);
}

void RegisterVelmorFunctions(TVelmorFunctionRegistry& registry)
{
    // Records refer to these by number, so a new function belongs at the end; one put in between
    // would shift those after it.
    registry.RegisterVelmorFunction(QStringLiteral("ExecuteMailAgent"), ExecuteMailAgent);
    registry.RegisterVelmorFunction(kSeniorityFunction, ExecuteEmployeeSeiorityEdit);
}

QString MailtoUrl(const QString& address)
{
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@"));
}

QString MailAgentMissingText(const QString& address)
{
    return QStringLiteral("Письмо на адрес «%1» не открыто: на компьютере нет почтовой программы.").arg(address);
}

std::unique_ptr<TAssociativeArray> ExecuteMailAgent(TAssociativeArray* record, TChildDM& dm)
{
    auto result = newResult();
    if (!record || !record->HasKey(QStringLiteral("VAL")))
        return result;
    const QVariant val = record->GetValue(QStringLiteral("VAL"));
    const QString address = VarIsNullOrEmpty(val) ? QString() : val.toString().trimmed();
    if (!address.isEmpty()) {
        // The desktop may find no mail program, at once or later: the user
        // is told, over the window while it is there.
        QPointer<QWidget> owner = dm.OwnerForm ? dm.OwnerForm->Form() : nullptr;
        // The callback holds copies because it may run after this function has returned; the
        // QPointer is null by then if the window is gone. RC stays 2, as the record has not
        // changed.
        os::shell().openUrl(MailtoUrl(address), [owner, address] {
            ShowMessageBox(owner, MailAgentMissingText(address), QStringLiteral("Ошибка"), 2, 0);
        });
        return result;
    }

    // No address yet: the text editor asks for one.
    const bool hadType = record->HasKey(kParamType);
    const QVariant oldType = record->GetValue(kParamType);
    // Tells a missing PARAM_TYPE from an empty one, and may run repeatedly, as it does after a
    // commit.
    auto restore = [&] {
        if (hadType)
            record->SetValue(kParamType, oldType);
        else
            record->DeleteKey(kParamType);
    };
    record->SetValue(kParamType, 8);
    int answer = 2;
    // Where the caller stores the value, it is stored before the editor
    // closes: a conflict keeps the typed address for another OK, as in the
    // value editor.
    bool committed = false;
    TParamCommit outcome = TParamCommit::Dropped;
    try {
        TEditListForm form;
        form.SetParameter(record);
        if (const auto store = dm.ValueStore) {
            // The reference captures hold because the form is destroyed at the end of the try
            // block, before the locals they refer to.
            form.SetCommit([&, store] {
                const QString typed = record->GetValue(QStringLiteral("VAL")).toString().trimmed();
                if (typed.isEmpty())
                    return TParamCommit::Dropped; // nothing to store
                record->SetValue(QStringLiteral("VAL"), typed);
                // The store must see the parameter's own type, not the borrowed 8, which is set
                // again afterwards for an editor that stays open.
                restore();
                committed = true;
                outcome = store(*record);
                record->SetValue(kParamType, 8);
                return outcome;
            });
        }
        answer = form.ShowModal();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // STORED tells the caller that the store was already tried, so RC 1 here does not ask for a
    // second one; RC stays 2 when the last try did not succeed.
    if (committed) {
        result->SetValue(QStringLiteral("STORED"), 1);
        if (outcome == TParamCommit::Stored)
            result->SetValue(kRc, 1);
        return result;
    }
    // Cancelled without a commit: the old VAL returns and DELETE_ME is removed, so the caller does
    // not take the record for a deletion.
    if (answer != 1) {
        record->SetValue(QStringLiteral("VAL"), val);
        record->DeleteKey(QStringLiteral("DELETE_ME"));
        return result;
    }
    // OK on an empty text leaves nothing to store: the record stays as it was.
    const QString typed = record->GetValue(QStringLiteral("VAL")).toString().trimmed();
    if (typed.isEmpty()) {
        record->SetValue(QStringLiteral("VAL"), val);
        record->DeleteKey(QStringLiteral("DELETE_ME"));
        return result;
    }
    record->SetValue(QStringLiteral("VAL"), typed);
    result->SetValue(kRc, 1);
    return result;
}

std::unique_ptr<TAssociativeArray> ExecuteEmployeeSeiorityEdit(TAssociativeArray*, TChildDM& dm)
{
    auto result = newResult();
    QWidget* owner = dm.OwnerForm ? dm.OwnerForm->Form() : nullptr;
    // The unique_ptr destroys the form on return, even though it is given an owner window.
    const std::unique_ptr<QObject> form = GetFrameworkDialogs().CreateEmployeeSeniorityForm(owner, dm);
    const int rc = WindowAs<IModalWindow>(form.get()).ShowModal();
    if (rc == 1 && dm.OwnerForm)
        dm.OwnerForm->RefreshCurrentTab();
    // RC is 2 after OK as well, because no new value was put into the record.
    result->SetValue(kRc, 2);
    return result;
}

} // namespace velmor
