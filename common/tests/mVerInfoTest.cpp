/*
 * Checks the conversion between version records and text, their comparison, and the search for the
 * version marker in files. The files searched are a library of the suite, the running test binary,
 * and small ones written to a temporary directory from magic() and chosen endings. A marker counts
 * only with four numbers closed by a zero byte; without one the result is 0.0.0.0.
 */
#include "common/mVerInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Built in pieces: this test binary must not carry a marker of its own.
QByteArray magic()
{
    // Joined by operator+ at run time. Without the plus sign the compiler would merge the
    // neighbouring literals, and the whole marker would stand in the binary.
    return QByteArray(1, '\x01') + "KESTROVA-FILE-" + "VERSION:";
}

TVerRec ver(int a, int b, int c, int d)
{
    return TVerRec{a, b, c, d};
}

} // namespace

TEST(mVerInfo, TextAndBack)
{
    EXPECT_EQ(VerToStr(ver(3, 1, 0, 204), false), QStringLiteral("3.1"));
    EXPECT_EQ(VerToStr(ver(3, 1, 0, 204), true), QStringLiteral("3.1.0.204"));
    EXPECT_EQ(VerToStr(ver(-1, 0, 0, 0), false), QStringLiteral("-1.0"));

    // After the third full stop all the rest is Build, so "1.2.3.4.5" leaves "4.5", which is no
    // number, and gives 1.2.3.0. In "1.2.3" the 3 is Build and Release is 0. A dollar sign starts
    // a hexadecimal number: "$10" is 16.
    const std::pair<const char*, TVerRec> cases[] = {
        {"3.1.0.204", ver(3, 1, 0, 204)}, {"2.x.1.7", ver(2, 0, 1, 7)}, {"1.2", ver(1, 0, 0, 2)},
        {"5", ver(0, 0, 0, 5)},           {"", ver(0, 0, 0, 0)},        {"1.2.3.4.5", ver(1, 2, 3, 0)},
        {"1.2.3", ver(1, 2, 0, 3)},       {"$10.0.0.1", ver(16, 0, 0, 1)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StrToVer(QString::fromLatin1(text)), expected) << text;
}

TEST(mVerInfo, Comparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool greater;
    };
    const Case cases[] = {
        {"1.10.0.0", "1.9.0.0", true}, {"1.9.0.0", "1.10.0.0", false}, {"3.1.0.204", "3.1.0.204", false},
        {"2.0.0.0", "1.99.99.99", true}, {"3.1.0.205", "3.1.0.204", true}, {"1.2", "1.0.0.1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerGreater(QLatin1String(c.a), QLatin1String(c.b)), c.greater) << c.a << " > " << c.b;
}

TEST(mVerInfo, VersionOfABuiltLibrary)
{
    EXPECT_EQ(GetFileVerStr(QStringLiteral(COBBET_FILE), true), QStringLiteral(SUITE_VERSION_TEXT));
    // The short form has to equal the first two parts of the full text: 4.2 for 4.2.0.312.
    EXPECT_EQ(GetFileVerStr(QStringLiteral(COBBET_FILE), false),
              QStringLiteral(SUITE_VERSION_TEXT).section(QLatin1Char('.'), 0, 1));
}

TEST(mVerInfo, FilesWithoutMarkerGiveZero)
{
    // The test binary holds mVerInfo's search code but no marker.
    EXPECT_EQ(GetFileVersion(QString()), TVerRec());
    QTemporaryDir dir;
    EXPECT_EQ(GetFileVersion(dir.filePath(QStringLiteral("missing.exe"))), TVerRec());
    // In turn: an empty file, no marker, too few parts, a part that is no number, and four good
    // parts without the closing zero byte.
    for (const QByteArray& content : {QByteArray(), QByteArray("plain text"), magic() + "1.2.3",
                                      magic() + "1.2.3.x", magic() + "1.2.3.4"}) {
        QFile f(dir.filePath(QStringLiteral("f.bin")));
        // Every round writes the same file, so the earlier content has to be cut off first.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        EXPECT_EQ(GetFileVersion(f.fileName()), TVerRec()) << content.toStdString();
    }
}

TEST(mVerInfo, FirstWellFormedMarkerCounts)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("prog")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first marker has only two parts and is passed over, the second is complete and counts,
    // the third must not be reached. The 5000 zero bytes in front put the markers well inside the
    // file.
    f.write(QByteArray(5000, '\0') + magic() + "9.9" + QByteArray(1, '\0') + QByteArray(100, 'z') + magic()
            + "4.2.0.312" + QByteArray(1, '\0') + magic() + "5.0.0.1" + QByteArray(1, '\0'));
    f.close();
    EXPECT_EQ(GetFileVersion(f.fileName()), ver(4, 2, 0, 312));
}
