/*
 * Runs a table of cases, each with its own mix of environment variable and ini key, and compares
 * what PacketPassword() returns with the expected bytes.
 */
#include "halvex/exchange/packets/PacketPassword.h"

#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "platform/os/IniFile.h"
#include "testsupport/EnvGuard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <optional>

namespace {

// Where the password comes from: the environment variable over the key in
// tesseran.ini over the built-in default; an empty value counts as none.
TEST(PacketPassword, EnvironmentOverIniOverDefault)
{
    struct Case
    {
        const char* what;
        QByteArray environment; // null: unset
        std::optional<QString> iniValue;
        QByteArray expected;
    };
    const Case cases[] = {
        {"nothing set", {}, std::nullopt, "zip840275163"},
        {"empty variable, no key", "", std::nullopt, "zip840275163"},
        {"empty key", {}, QString(), "zip840275163"},
        {"key", {}, QStringLiteral("site-secret"), "site-secret"},
        {"key with an empty variable", "", QStringLiteral("site-secret"), "site-secret"},
        {"variable over key", "from-env", QStringLiteral("site-secret"), "from-env"},
        {"variable alone", "from-env", std::nullopt, "from-env"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so a key written by one case can't be read by the next.
        QTemporaryDir dir;
        const QString ini = QDir(dir.path()).filePath(QStringLiteral("tesseran.ini"));
        velmor::SetGeometryFileName(ini);
        // Without a value the key is not written at all, which is a different case from the empty
        // string that "empty key" writes.
        if (c.iniValue)
            os::IniFile(ini).writeString(QStringLiteral("Exchange"), QStringLiteral("PacketPassword"), *c.iniValue);
        testsupport::EnvGuard env("KESTROVA_PACKET_PASSWORD", c.environment);
        EXPECT_EQ(velmor::PacketPassword(), c.expected);
        // The file name outlives the case, so it is cleared before the temporary folder is
        // removed; EXPECT_EQ lets a failed case get this far too.
        velmor::SetGeometryFileName({});
    }
}

} // namespace
