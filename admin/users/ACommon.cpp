/*
 * Gives the programs their base caption and year captions, and keeps integers in the registry so
 * that a failed read or write does not reach the caller as a std::exception.
 */
#include "ACommon.h"

#include "MainData.h"
#include "platform/os/Registry.h"

#include <exception>

QString GetBaseCaption()
{
    return Adm.BaseCaption;
}

QString YearCodeCaption(const QString& code)
{
    // Characters 0 to 3 and 4 to 7 fill the two places, so "20092010" gives 2009-2010; a shorter
    // code leaves a part short or empty.
    return acommon::YearCaptionFormat.arg(code.mid(0, 4), code.mid(4, 4));
}

int ReadAdmRegInt(const QString& section, const QString& name, int defaultValue)
{
    try {
        os::Registry registry;
        if (!registry.openKey(acommon::RegistryRoot + section, false) || !registry.valueExists(name))
            return defaultValue;
        return registry.readInteger(name);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

void WriteAdmRegInt(const QString& section, const QString& name, int value)
{
    try {
        os::Registry registry;
        if (registry.openKey(acommon::RegistryRoot + section, true))
            registry.writeInteger(name, value);
    } catch (const std::exception&) {
        // The value is only a convenience (the last user); nothing to tell.
    }
}
