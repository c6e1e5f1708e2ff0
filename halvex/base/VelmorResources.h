#pragma once

// The framework's user texts by RES# key, and the hooks the host installs so
// that this library needs nothing above it: the resource list behind
// GetResourceText(key), the applier of the user's skin and cell hints, and
// the fallback owner of ShowMessageBox.

#include "platform/os/Exceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace velmor {

// Keys in upper case (the part of a line before the first "="), texts as
// written after it.
using TResourceList = QHash<QString, QString>;

class EResourceNotFound : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The resource component: holds the list built from "key=text" lines.
class TVelmorResourcesInterpreter
{
public:
    // Lines without "=" are skipped; the key is trimmed and upper-cased.
    void LoadLines(const QStringList& lines);
    // A UTF-8 text of "key=text" lines.
    void LoadText(const QString& text);
    const TResourceList& GetResourceList() const { return m_list; }

private:
    TResourceList m_list;
};

// The text of a key, looked up trimmed and upper-cased; a missing key raises
// "В списке ресурсов нет ресурса с именем " followed by the key as passed.
void GetResourceText(const TResourceList& list, const QString& key, QString& text);
// The same on the host's list (see SetResourceListHook).
QString GetResourceText(const QString& key);

// Installed by the host: the list behind GetResourceText(key) (none: empty).
void SetResourceListHook(std::function<const TResourceList*()> hook);
// Installed by the host: applies the user's skin and cell hints to a new
// framework window (none: nothing).
void SetSkinApplier(std::function<void(QWidget*)> applier);
void ApplySkin(QWidget* window);
// Installed by the host: the owner of a message box shown without one (the
// main window); none: the active window.
void SetMessageBoxOwnerHook(std::function<QWidget*()> hook);
QWidget* MessageBoxFallbackOwner();

} // namespace velmor
