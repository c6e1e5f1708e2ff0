#pragma once

#include <QString>

namespace os {

// Secrets that every program of the suite has built in and a site may change.
// Each comes from one environment variable shared by all programs, and falls
// back to the built-in value when the variable is unset or empty:
//   KESTROVA_PROGRAM_KEY      the key of the printable-text cipher of stored passwords
//   KESTROVA_SYSDBA_PASSWORD  the server administrator's password used when the
//                             settings name none
// A site that changes the program key must re-encipher the stored passwords.
struct SiteSecrets
{
    static constexpr const char* ProgramKeyVariable = "KESTROVA_PROGRAM_KEY";
    static constexpr const char* SysdbaPasswordVariable = "KESTROVA_SYSDBA_PASSWORD";

    static QString programKey();
    static QString sysdbaPassword();

    static QString defaultProgramKey();
    static QString defaultSysdbaPassword();
};

} // namespace os
