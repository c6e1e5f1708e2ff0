/*
 * Exercises os::Registry, a tree of backslash-separated keys with typed values kept in a file. The
 * fixture gives each test its own temporary folder, so no store passes from one case to the next.
 * A case opens a key, writes through it and reads back, in places through a second Registry on the
 * same path, which shows that the data went through the file and not just through the object.
 * Other cases cover relative and absolute paths, the choice of the default file, writers in
 * parallel and a store that cannot be parsed.
 */
#include "platform/os/Registry.h"
#include "testsupport/EnvGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The mixed case matters: a test opens this key in other letter cases and expects exactly this
// spelling back from currentPath(), without a leading backslash.
const QString kRoot = QStringLiteral("Software\\Kestrova\\Orrery\\JX\\Tarnel");

class RegistryTest : public ::testing::Test
{
protected:
    // The fixture does not create the cfg folder, so tests that start by writing through Registry
    // also check that it makes the folder itself.
    QString store() const { return m_dir.filePath(QStringLiteral("cfg/registry.json")); }
    // Removes the folder and the store in it when the fixture is destroyed, after the test body
    // and its local Registry objects are gone.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RegistryTest, ValuesSurviveInTheStoreAndNamesIgnoreCase)
{
    {
        // The inner scope destroys the writer before the second Registry is made, so the reads
        // below cannot come from the first object's memory.
        os::Registry reg(store());
        ASSERT_TRUE(reg.openKey(kRoot, true));
        reg.writeInteger(QStringLiteral("LastTest"), 42);
        reg.writeString(QStringLiteral("Name"), QStringLiteral("Иванов \\ \"x\""));
        reg.writeBool(QStringLiteral("Flag"), true);
        // The length is given because the data begins with a zero byte; without it the QByteArray
        // would end there and be empty.
        reg.writeBinary(QStringLiteral("Placement"), QByteArray("\x00\x01\xFF", 3));
    }
    os::Registry reg(store());
    // With false as the second argument a missing key is refused, not created, and the same object
    // can still open another key afterwards.
    EXPECT_FALSE(reg.openKey(QStringLiteral("software\\kestrova\\orrery\\jx\\other"), false));
    // A leading and a trailing backslash and a different letter case still lead to the key written
    // above.
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\kestrova\\ORRERY\\jx\\TARNEL\\"), false));
    EXPECT_EQ(reg.currentPath(), kRoot); // the stored spelling
    EXPECT_EQ(reg.readInteger(QStringLiteral("lasttest")), 42);
    EXPECT_EQ(reg.readString(QStringLiteral("NAME")), QStringLiteral("Иванов \\ \"x\""));
    EXPECT_TRUE(reg.readBool(QStringLiteral("flag")));
    EXPECT_EQ(reg.readBinary(QStringLiteral("placement")), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(reg.getDataType(QStringLiteral("LastTest")), os::Registry::DataType::Integer);
    // Sorted first, so the comparison does not depend on the order in which the names are listed.
    // They keep the case they were written in.
    QStringList names = reg.getValueNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Flag"), QStringLiteral("LastTest"), QStringLiteral("Name"),
                                  QStringLiteral("Placement")}));
    // The mask leaves just the read bits of group and others: a file of mode 0600 gives 0, one of
    // mode 0644 does not.
    EXPECT_EQ(QFileInfo(store()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(RegistryTest, MissingOrMistypedValuesBehaveAsTheWindowsClasses)
{
    os::Registry reg(store());
    ASSERT_TRUE(reg.openKey(kRoot, true));
    reg.writeString(QStringLiteral("Text"), QStringLiteral("12"));
    // A missing string reads as empty without an error, so valueExists() is what tells it from a
    // stored empty one. Integers and binary data throw instead.
    EXPECT_EQ(reg.readString(QStringLiteral("Missing")), QString());
    EXPECT_FALSE(reg.valueExists(QStringLiteral("Missing")));
    EXPECT_THROW(reg.readInteger(QStringLiteral("Missing")), os::RegistryError);
    EXPECT_THROW(reg.readBinary(QStringLiteral("Missing")), os::RegistryError);
    // The text "12" would convert to a number, but the stored type decides, not the content.
    EXPECT_THROW(reg.readInteger(QStringLiteral("Text")), os::RegistryError);
    reg.writeInteger(QStringLiteral("Text"), 5); // a write may change the type
    EXPECT_THROW(reg.readString(QStringLiteral("Text")), os::RegistryError);
    EXPECT_EQ(reg.readInteger(QStringLiteral("TEXT")), 5);
}

TEST_F(RegistryTest, KeysRelativeAbsoluteListedAndDeleted)
{
    os::Registry reg(store());
    ASSERT_TRUE(reg.openKey(QStringLiteral("Software\\Kestrova"), true));
    ASSERT_TRUE(reg.openKey(QStringLiteral("Orrery\\JX\\Tarnel\\SelTestForm"), true)); // relative
    EXPECT_EQ(reg.currentPath(), kRoot + QStringLiteral("\\SelTestForm"));
    reg.writeInteger(QStringLiteral("Width"), 300);
    // The leading backslash starts from the root; without it the path would be looked for below
    // SelTestForm, the key now open.
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Kestrova\\Orrery\\Adm\\Corrant"), true));
    reg.writeInteger(QStringLiteral("LastUser"), 3);

    EXPECT_TRUE(reg.keyExists(QStringLiteral("\\software\\kestrova\\orrery\\jx")));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\Kestrova\\Orrery\\Nope")));
    ASSERT_TRUE(reg.openKeyReadOnly(QStringLiteral("\\Software\\Kestrova\\Orrery")));
    // Lists direct children alone: Tarnel and Corrant lie one level deeper and must not appear.
    QStringList children = reg.getKeyNames();
    children.sort();
    EXPECT_EQ(children, (QStringList{QStringLiteral("Adm"), QStringLiteral("JX")}));
    EXPECT_TRUE(reg.hasSubKeys());
    EXPECT_THROW(reg.writeInteger(QStringLiteral("x"), 1), os::RegistryError);

    // With no key open, a path without a leading backslash counts from the root again, as the
    // deletions below need.
    reg.closeKey();
    // Deleting a key takes its whole subtree, here Tarnel and SelTestForm too; a second attempt
    // finds nothing and returns false.
    EXPECT_TRUE(reg.deleteKey(QStringLiteral("Software\\Kestrova\\Orrery\\JX")));
    EXPECT_FALSE(reg.keyExists(kRoot + QStringLiteral("\\SelTestForm")));
    EXPECT_FALSE(reg.deleteKey(QStringLiteral("Software\\Kestrova\\Orrery\\JX")));
    ASSERT_TRUE(reg.openKey(QStringLiteral("Software\\Kestrova\\Orrery\\Adm\\Corrant"), false));
    EXPECT_EQ(reg.readInteger(QStringLiteral("LastUser")), 3);
    EXPECT_TRUE(reg.deleteValue(QStringLiteral("lastuser")));
    EXPECT_FALSE(reg.deleteValue(QStringLiteral("lastuser")));
    EXPECT_TRUE(reg.keyExists(QStringLiteral("\\Software\\Kestrova\\Orrery\\Adm\\Corrant"))); // key stays
}

TEST_F(RegistryTest, DefaultStoreComesFromTheEnvironmentOrTheSetter)
{
    const QString viaEnv = m_dir.filePath(QStringLiteral("env.json"));
    // Stays in force to the end of the test, since the last check needs the variable again.
    testsupport::EnvGuard env("KESTROVA_REGISTRY_FILE", viaEnv.toLocal8Bit());
    EXPECT_EQ(os::Registry().storeFile(), viaEnv);
    os::Registry::setDefaultStoreFile(store());
    EXPECT_EQ(os::Registry().storeFile(), store());
    // Clearing the setter's choice lets the variable count again. The choice is static, so left in
    // place it would reach later tests of the same process and name a folder already removed.
    os::Registry::setDefaultStoreFile(QString());
    EXPECT_EQ(os::Registry::defaultStoreFile(), viaEnv);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    // Each writer rewrites the whole file; without the lock some values vanish.
    constexpr int kWriters = 4;
    // The names run from v0_0 to v3_19, all different, so 4 * 20 = 80 values must remain.
    constexpr int kValues = 20;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // w is copied because the loop goes on changing it; this may be shared because the threads
        // are joined before the test ends. Each thread has its own Registry, so they meet only in
        // the file.
        threads.emplace_back([this, w] {
            os::Registry reg(store());
            if (!reg.openKey(kRoot, true))
                return;
            for (int i = 0; i < kValues; ++i)
                reg.writeInteger(QStringLiteral("v%1_%2").arg(w).arg(i), i);
        });
    }
    // Joined before counting, and because destroying a std::thread that is still joinable
    // terminates the program.
    for (auto& t : threads)
        t.join();
    os::Registry reg(store());
    ASSERT_TRUE(reg.openKeyReadOnly(kRoot));
    EXPECT_EQ(reg.getValueNames().size(), kWriters * kValues);
}

TEST_F(RegistryTest, UnreadableStoreIsSetAsideAndReadsAsEmpty)
{
    // QFile::open() does not create missing folders, so the path has to exist before the broken
    // file is written.
    QDir().mkpath(QFileInfo(store()).absolutePath());
    QFile f(store());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    os::Registry reg(store());
    EXPECT_FALSE(reg.keyExists(kRoot));
    ASSERT_TRUE(reg.openKey(kRoot, true));
    reg.writeInteger(QStringLiteral("LastTest"), 1);
    EXPECT_EQ(reg.readInteger(QStringLiteral("LastTest")), 1);
    // The broken text is kept beside the new store, as registry.json.corrupt.
    EXPECT_TRUE(QFile::exists(store() + QStringLiteral(".corrupt")));
}

TEST_F(RegistryTest, ValuesOfTheRootKeyCanBeReadBack)
{
    os::Registry reg(store());
    // No key has been opened, so these values belong to the root itself.
    reg.writeString(QStringLiteral("Top"), QStringLiteral("v"));
    reg.writeInteger(QStringLiteral("Count"), 7);
    EXPECT_TRUE(reg.valueExists(QStringLiteral("top")));
    EXPECT_EQ(reg.readString(QStringLiteral("Top")), QStringLiteral("v"));
    EXPECT_EQ(reg.readInteger(QStringLiteral("Count")), 7);
    ASSERT_TRUE(reg.openKey(kRoot, true));
    // Closing the key leads back to the root, whose list holds its own two values and not the
    // Software key made in between.
    reg.closeKey();
    QStringList names = reg.getValueNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Count"), QStringLiteral("Top")}));
    EXPECT_TRUE(reg.deleteValue(QStringLiteral("Top")));
    EXPECT_FALSE(reg.valueExists(QStringLiteral("Top")));
}
