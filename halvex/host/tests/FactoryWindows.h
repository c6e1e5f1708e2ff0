#pragma once

// The windows the production dialog factory makes on a data module, each
// named by its class, for the tests that open every one of them: the lists,
// searches, pickers and editors, the value editors and the modal dialogs.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/seams/FrameworkDialogs.h"
#include "halvex/host/ProductionDialogs.h"
#include "halvex/base/VelmorVariants.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace hosttest {

struct FactoryWindow
{
    QString window;
    std::function<std::unique_ptr<QObject>()> create;
};

class FactoryWindows
{
public:
    // The filter fields open for filterFieldsObject; the export's fields and
    // the pickers for the object type 10 on the level of the browser.
    FactoryWindows(halvexhost::ProductionDialogs& dialogs, velmor::TChildDM& dm, const QVariant& filterFieldsObject,
                   const QVariant& browserLevel)
        : m_dialogs(dialogs)
        , m_dm(dm)
        , m_filterFieldsObject(filterFieldsObject)
        , m_browserLevel(browserLevel)
    {
        m_typeRecord.SetValue(QStringLiteral("TYPE_ID"), 10);
    }
    FactoryWindows(const FactoryWindows&) = delete;
    FactoryWindows& operator=(const FactoryWindows&) = delete;

    // The windows that open on the data module wherever it stands.
    QList<FactoryWindow> lists()
    {
        halvexhost::ProductionDialogs& d = m_dialogs;
        velmor::TChildDM& dm = m_dm;
        return {
            {"TObjectFilterForm", [&d, &dm] { return d.CreateFilteredListForm(dm); }},
            {"TObjectFilterFormPupilByName", [&d, &dm] { return d.CreateByNameSearchForm(dm); }},
            {"TMovement_JournalForm", [&d, &dm] { return d.CreateMovementJournalForm(dm); }},
            {"TMovement_VerifyForm", [&d, &dm] { return d.CreateMovementVerifyForm(dm); }},
            {"TVerifyForm", [&d, &dm] { return d.CreateVerifyForm(dm); }},
            {"TFilterForm", [&d, &dm] { return d.CreateFilterForm(dm, QVariant(), QString()); }},
            {"TFilterFieldsForm", [this] { return m_dialogs.CreateFilterFieldsForm(m_dm, m_filterFieldsObject); }},
            {"TSearchFieldsForm", [&d, &dm] { return d.CreateSearchFieldsForm(dm); }},
            {"TSearchDataForm", [&d, &dm] { return d.CreateSearchDataForm(dm); }},
            {"TSelectObjectsForm", [this] { return m_dialogs.CreateSelectObjectsForm(nullptr, m_dm, m_typeRecord); }},
            {"TExportParamsSelectForm",
             [this] {
                 return m_dialogs.CreateExportParamsSelectForm(nullptr, m_dm, m_objects, m_fields, m_browserLevel, 10);
             }},
            {"TExcelImportForm", [&d, &dm] { return d.CreateExcelImportForm(nullptr, dm); }},
            {"TListEditorForm", [&d, &dm] { return d.CreateListEditor(nullptr, dm, 30); }},
            {"TReportParamsForm", [&d, &dm] { return d.CreateReportParamsForm(nullptr, dm); }},
        };
    }

    // The seniority of the employee the data module stands on.
    FactoryWindow seniority()
    {
        return {"TEmployeeSeniorityForm", [this] { return m_dialogs.CreateEmployeeSeniorityForm(nullptr, m_dm); }};
    }

    // One value editor of each kind.
    QList<FactoryWindow> paramEditors()
    {
        using velmor::TParamEditorKind;
        QList<FactoryWindow> windows;
        for (const TParamEditorKind kind : {TParamEditorKind::Int, TParamEditorKind::DateTime, TParamEditorKind::List,
                                            TParamEditorKind::File, TParamEditorKind::Address,
                                            TParamEditorKind::OUList, TParamEditorKind::OUSubtype})
            windows.append({velmor::ParamEditorClassName(kind),
                            [this, kind] { return m_dialogs.CreateParamEditor(kind, {}); }});
        return windows;
    }

    // The modal dialog of that kind.
    FactoryWindow modal(velmor::TModalDialog kind)
    {
        return {velmor::ModalDialogClass(kind),
                [this, kind] { return m_dialogs.CreateModalDialog(kind, nullptr, &m_dm); }};
    }

    // Every modal dialog the factory knows, built or not.
    QList<FactoryWindow> modalDialogs()
    {
        QList<FactoryWindow> windows;
        for (int kind = 0; kind <= int(velmor::TModalDialog::UserAdmLogs); ++kind)
            windows.append(modal(velmor::TModalDialog(kind)));
        return windows;
    }

private:
    halvexhost::ProductionDialogs& m_dialogs;
    velmor::TChildDM& m_dm;
    QVariant m_filterFieldsObject;
    QVariant m_browserLevel;
    velmor::TAssociativeArray m_typeRecord;
    velmor::TAssociativeArrayList m_objects;
    velmor::TAssociativeArrayList m_fields;
};

} // namespace hosttest
