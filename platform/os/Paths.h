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
    // A folder of the temporary folder that is the user's alone
    // (kestrova-<uid>, 0700), made when first needed, for files that name a
    // user's data (shown reports, logs). One of that name that another
    // account made first, a link, or a folder others may enter, is not
    // used: the process makes a folder of a new name for itself instead.
    // Empty when none can be made.
    static QString privateTempDir();
    // The per-user configuration folder ($XDG_CONFIG_HOME/kestrova or ~/.config/kestrova).
    static QString userConfigDir();
};

// The file of that name in the folder whatever its letter case (settings
// files come from systems that ignore case); empty when there is none.
QString findFileAnyCase(const QString& folder, const QString& fileName);

} // namespace os
