/*
 * Pins the byte layout of the archive and part headers, the version check and the naming of part
 * files. The header tests build the expected 58 bytes by hand with le32(), compare them with
 * toBytes(), then read them back through fromBytes(). A change to the stored format therefore
 * fails here even if writing and reading still agree with each other.
 */
#include "admin/data/ArchiveFormat.h"

#include <gtest/gtest.h>

namespace {
// Puts the least significant byte first whatever the host's byte order: 0x01020304 becomes 04 03
// 02 01.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}
} // namespace

TEST(ArchiveFormat, ArchiveHeaderBytes)
{
    QByteArray expected;
    // The leading byte 0x16 is 22, the length of the text after it. The sizes add up as 23 + 16 +
    // 4 + 15 = 58.
    expected.append('\x16').append("Kestrovan Data Archive");
    expected.append(le32(2)).append(le32(0)).append(le32(0)).append(le32(0));
    expected.append(le32(0x01020304));
    expected.append(QByteArray(15, '\0'));
    ASSERT_EQ(expected.size(), 58);

    const QByteArray bytes = TDataArchiveHeader::forBackup(0x01020304).toBytes();
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    const auto back = TDataArchiveHeader::fromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->hasValidSignature());
    EXPECT_TRUE(back->isSupportedVersion());
    EXPECT_EQ(back->length, 0x01020304);
    // One byte short of a header yields no header at all, not a partly filled one.
    EXPECT_FALSE(TDataArchiveHeader::fromBytes(bytes.first(57)));
}

TEST(ArchiveFormat, PartHeaderBytes)
{
    for (bool last : {false, true}) {
        QByteArray expected;
        expected.append('\x16').append("Kestrovan Archive Part");
        expected.append(QByteArray(16, '\0'));
        expected.append(le32(123456789));
        // Appended as a single char, so the zero of a part that isn't the last still takes its
        // byte, at offset 43.
        expected.append(last ? '\x01' : '\x00');
        expected.append(QByteArray(14, '\0'));
        ASSERT_EQ(expected.size(), 58);

        const QByteArray bytes = TArchivePartHeader::forPart(123456789, last).toBytes();
        EXPECT_EQ(bytes.toHex(), expected.toHex()) << "last=" << last;
        const auto back = TArchivePartHeader::fromBytes(bytes);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->hasValidSignature());
        EXPECT_EQ(back->total, 123456789);
        EXPECT_EQ(back->last, last);
    }
    // The archive's header is no part header, and the other way round.
    EXPECT_FALSE(TArchivePartHeader::fromBytes(TDataArchiveHeader::forBackup(1).toBytes())->hasValidSignature());
    EXPECT_FALSE(TDataArchiveHeader::fromBytes(TArchivePartHeader::forPart(1, true).toBytes())->hasValidSignature());
}

TEST(ArchiveFormat, VersionsCompareOnlyTheFirstTwoNumbers)
{
    struct Case
    {
        TVersionRec version;
        bool supported;
    };
    const Case cases[] = {
        {{2, 0, 0, 0}, true},
        {{2, 0, 7, -1}, true},
        {{2, 1, 0, 0}, false},
        {{1, 0, 0, 0}, false},
        {{3, 0, 0, 0}, false},
        {{0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        TDataArchiveHeader h = TDataArchiveHeader::forBackup(0);
        h.version = c.version;
        // The version goes through the bytes, so the test also covers how its four numbers are
        // stored, including the -1.
        const auto back = TDataArchiveHeader::fromBytes(h.toBytes());
        EXPECT_EQ(back->isSupportedVersion(), c.supported)
            << c.version[0] << "." << c.version[1] << "." << c.version[2] << "." << c.version[3];
    }
}

TEST(ArchiveFormat, PartFileNames)
{
    struct Case
    {
        const char* archive;
        int index;
        const char* part;
    };
    // The index is padded to two digits but not cut, so 100 gives ".a100". Only the last extension
    // is replaced, and a dot in a folder name, as in "/d.x/archive", doesn't count as one.
    const Case cases[] = {
        {"/media/disk/2008.ca2", 0, "/media/disk/2008.a00"},
        {"/media/disk/2008.ca2", 1, "/media/disk/2008.a01"},
        {"/media/disk/2008.ca2", 99, "/media/disk/2008.a99"},
        {"/media/disk/2008.ca2", 100, "/media/disk/2008.a100"},
        {"/media/disk/2008.ca2", 1234, "/media/disk/2008.a1234"},
        {"/d/a.b.ca2", 5, "/d/a.b.a05"},
        {"/d.x/archive", 2, "/d.x/archive.a02"},
        {"C:\\d.x\\archive", 0, "C:\\d.x\\archive.a00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPartFileName(QString::fromUtf8(c.archive), c.index), QString::fromUtf8(c.part));
}
