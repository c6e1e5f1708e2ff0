#pragma once

// What the browser window's commands call on the windows of the higher
// subsystems that FrameworkDialogs makes: each window implements the
// interfaces of its calls beside being a QObject. The commands reach them
// with WindowAs, which raises when a factory made a window without them.

#include "halvex/base/VelmorUtils.h"
#include "platform/os/Exceptions.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace velmor {

// A window the caller captions and shows modally.
class IModalWindow
{
public:
    virtual ~IModalWindow() = default;
    virtual void SetCaption(const QString& caption) = 0;
    virtual int ShowModal() = 0;
};

// A modal window whose work the program's close must stop first: closing
// the main window while it is up asks the user whether to stop the work,
// and on yes the work stops (undone whole, as the window's own stop does),
// the window closes, and so does the program.
class IStoppableWork
{
public:
    virtual ~IStoppableWork() = default;
    // The question put to the user: what runs, what stopping it leaves,
    // and whether to stop it and close the program; empty when nothing
    // runs, and the window closes with the program unasked.
    virtual QString StopQuestion() const = 0;
    // Stops the work, if any, and closes the window once it has stopped.
    virtual void StopAndClose() = 0;
};

// What storing an edited value came to: stored (the editor closes with
// OK), failed (the editor stays open with the user's input, the reason
// shown) or given up (the editor closes as after Cancel, nothing stored).
enum class TParamCommit { Stored, Failed, Dropped };

// A value editor (the descendants of TObjectParamEditorForm): it is handed
// the parameter record and, when its modal run ends with OK, has written the
// edited value into it.
class IParamEditor
{
public:
    virtual ~IParamEditor() = default;
    virtual void SetParameter(TAssociativeArray& record) = 0;
    // Called when OK has written the edited value into the record; the
    // editor stays open while it gives Failed. An editor without it leaves
    // the storing to its caller after OK.
    virtual bool SetCommit(std::function<TParamCommit()> commit)
    {
        (void)commit;
        return false;
    }
};

// The search definition window (TSearchFieldsForm).
class ISearchFieldsWindow
{
public:
    virtual ~ISearchFieldsWindow() = default;
    virtual void SetRootObject(const QVariant& objId) = 0;
    // Reloads only for another type.
    virtual void SetTypeID(const QVariant& typeId) = 0;
    virtual void LoadSearch(const QVariant& searchId) = 0;
};

// The search result window (TSearchDataForm): RunSearch starts the search
// thread; the done notification (none: nothing) is called when the result
// has arrived.
class ISearchDataWindow
{
public:
    virtual ~ISearchDataWindow() = default;
    virtual void SetOnSearchDone(std::function<void()> done) = 0;
    virtual void RunSearch(const QVariant& objId) = 0;
};

// The filter editor (TFilterForm).
class IFilterWindow
{
public:
    virtual ~IFilterWindow() = default;
    virtual void SetFilterFromText(const QString& text) = 0;
};

// The filtered-list window (TObjectFilterForm), as the search result window.
class IFilteredListWindow
{
public:
    virtual ~IFilteredListWindow() = default;
    virtual void SetOnFilterDone(std::function<void()> done) = 0;
    virtual void SetCaptionText(const QString& text) = 0;
    virtual void RunFilter(const QVariant& objId) = 0;
};

// The field-set window (TFilterFieldsForm).
class IFilterFieldsWindow
{
public:
    virtual ~IFilterFieldsWindow() = default;
    // Reloads only for another type.
    virtual void SetTypeID(const QVariant& typeId) = 0;
    // Clears the list and adds the ticked field rows.
    virtual void GetCheckedFields(TAssociativeArrayList& list) = 0;
};

// ---- the reports' and custom buttons' windows ----

// The movement journal, the movement verifier and the data verifier: the
// object they show.
class IObjectIdWindow
{
public:
    virtual ~IObjectIdWindow() = default;
    virtual void SetObjectID(const QVariant& objId) = 0;
};

// The search by surname (TObjectFilterFormPupilByName).
class IByNameSearchWindow
{
public:
    virtual ~IByNameSearchWindow() = default;
    virtual void SetRootID(const QVariant& objId) = 0;
    // 1 pupils, 2 workers.
    virtual void SetSearchKind(int kind) = 0;
};

// The template copy and the new week schedule dialogs: OK has made the new
// object on the server; the launcher shows it.
class IScheduleCopyWindow
{
public:
    virtual ~IScheduleCopyWindow() = default;
    // The new object's id and its link (Null before a copy was made).
    virtual QVariant GetCopyID() = 0;
    virtual QVariant GetLinkID() = 0;
};

// A dialog whose OK made a new object under the focused one (a hire, an
// admission): the launcher focuses it once the branch is read again.
class ICreatedObjectWindow
{
public:
    virtual ~ICreatedObjectWindow() = default;
    // Null while nothing was made.
    virtual QVariant CreatedObjectID() const = 0;
};

// The report parameter window (TReportParamsForm).
class IReportParamsWindow
{
public:
    virtual ~IReportParamsWindow() = default;
    // Keeps a copy of the record and adds its editor (none for a kind
    // without one).
    virtual void AddParamEditor(const TAssociativeArray& param) = 0;
    virtual bool HasParams() = 0;
    virtual void SetHintText(const QString& text) = 0;
    // Copies the entered values into the record.
    virtual void CollectValues(TAssociativeArray& values) = 0;
};

class EWindowInterfaceMissing : public os::Exception
{
public:
    using os::Exception::Exception;
};

template<class T>
T& WindowAs(QObject* window)
{
    if (auto* w = dynamic_cast<T*>(window))
        return *w;
    throw EWindowInterfaceMissing(QStringLiteral("Окно «%1» не поддерживает нужных вызовов.")
                                      .arg(window ? QString::fromLatin1(window->metaObject()->className())
                                                  : QStringLiteral("—")));
}

} // namespace velmor
