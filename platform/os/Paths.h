#pragma once

#include <QString>

namespace os {

// Folders of the suite. All names come back without a trailing separator.
struct Paths
{
    // The folder of the running executable (the Windows "program folder").
    static QString programDir();
    // The full name of the running executable.
    static QString programFile();
    // Replaces the Windows folder: /etc/kestrova, or $KESTROVA_SYSDIR when set.
    static QString systemDir();
    // The temporary folder ($TMPDIR or /tmp).
    static QString tempDir();
    // The per-user configuration folder ($XDG_CONFIG_HOME/kestrova or ~/.config/kestrova).
    static QString userConfigDir();
};

// The file of that name in the folder whatever its letter case (settings
// files come from systems that ignore case); empty when there is none.
QString findFileAnyCase(const QString& folder, const QString& fileName);

} // namespace os
