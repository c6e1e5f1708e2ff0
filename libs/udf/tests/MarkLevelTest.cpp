/*
 * Tests the exported MarkLevel function on two paths. The first two tests load the library with
 * dlopen and call the function through a pointer, covering the arithmetic and null arguments. The
 * last one has a separate probe process declare it as an external function and call it from SQL,
 * which also checks the declaration and how arguments and result are passed.
 */
#include "testsupport/FirebirdRoot.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdint>

namespace {

using MarkLevelFn = std::int32_t (*)(const std::int32_t*, const std::int32_t*);

// The library as the server sees it: loaded by file name, the entry point by name.
MarkLevelFn loadMarkLevel()
{
    // The handle is not closed, so the returned function pointer stays valid after this function
    // ends.
    void* library = dlopen(GRELBY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    return reinterpret_cast<MarkLevelFn>(dlsym(library, "MarkLevel"));
}

} // namespace

TEST(MarkLevel, Arithmetic)
{
    const MarkLevelFn markLevel = loadMarkLevel();
    ASSERT_NE(markLevel, nullptr) << dlerror();
    struct Case
    {
        std::int32_t mark, level, result;
    };
    // An odd and an even mark share a level: 3 gives 4 / 2 = 2 and 4 gives 5 / 2 = 2, rounded
    // down. INT_MAX gives 2147483648 / 2 = 1073741824, a sum that does not fit in 32 bits.
    const Case cases[] = {
        {1, 1, 1},  {2, 1, 1},  {3, 1, 2},   {4, 1, 2},  {5, 1, 3},
        {10, 1, 5}, {0, 1, 0},  {-3, 1, -3}, {7, 2, 7},  {7, 0, 7},
        {7, -1, 7}, {INT_MAX, 1, 1073741824}, {INT_MIN, 1, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markLevel(&c.mark, &c.level), c.result) << c.mark << ", " << c.level;
}

TEST(MarkLevel, NullArguments)
{
    const MarkLevelFn markLevel = loadMarkLevel();
    ASSERT_NE(markLevel, nullptr) << dlerror();
    const std::int32_t five = 5;
    EXPECT_EQ(markLevel(nullptr, &five), 0);
    // A null level counts as a level other than 1, so the mark comes back unchanged instead of
    // becoming 3.
    EXPECT_EQ(markLevel(&five, nullptr), 5);
}

TEST(MarkLevel, CalledByTheEmbeddedEngine)
{
    // A root that lets the engine load external functions from the library's folder.
    const QString udfDir = QFileInfo(QStringLiteral(GRELBY_LIBRARY)).absolutePath();
    testsupport::FirebirdRoot root(testsupport::FirebirdRoot::udfConfig(udfDir));
    QTemporaryDir dir;

    QProcess probe;
    probe.setProcessEnvironment(root.environment());
    probe.start(QStringLiteral(UDF_SQL_PROBE),
                {dir.filePath(QStringLiteral("udf.fdb")),
                 // The declaration of README.md.
                 QStringLiteral("DECLARE EXTERNAL FUNCTION MARKLEVEL INTEGER, INTEGER "
                                "RETURNS INTEGER BY VALUE "
                                "ENTRY_POINT 'MarkLevel' MODULE_NAME 'grelby'"),
                 QStringLiteral("SELECT MARKLEVEL(5, 1) FROM RDB$DATABASE"),
                 QStringLiteral("SELECT MARKLEVEL(10, 1) FROM RDB$DATABASE"),
                 QStringLiteral("SELECT MARKLEVEL(-3, 1) FROM RDB$DATABASE"),
                 QStringLiteral("SELECT MARKLEVEL(7, 2) FROM RDB$DATABASE"),
                 QStringLiteral("SELECT MARKLEVEL(0, 1) FROM RDB$DATABASE")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // One line for each SELECT, in the order given: 6 / 2 = 3, 11 / 2 = 5, then three marks left
    // as they are.
    EXPECT_EQ(probe.readAllStandardOutput(), "3\n5\n-3\n7\n0\n");
}
