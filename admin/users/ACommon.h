#pragma once

// Small services the administration programs share: the base caption, the
// caption of an archived year, and integers in the programs' registry key.

#include <QString>

// The caption of the open base.
QString GetBaseCaption();
// "2009-2010 учебный год" for the code "20092010".
QString YearCodeCaption(const QString& code);
// Values under "Software\Kestrova\Orrery\Adm\<section>" of the current user.
// A missing key or value, or any failure, reads as the default.
int ReadAdmRegInt(const QString& section, const QString& name, int defaultValue);
// Creates the key when missing; a key that cannot be opened gets nothing.
void WriteAdmRegInt(const QString& section, const QString& name, int value);

namespace acommon {
inline const QString RegistryRoot = QStringLiteral("\\Software\\Kestrova\\Orrery\\Adm\\");
inline const QString YearCaptionFormat = QStringLiteral("%1-%2 учебный год");
} // namespace acommon
