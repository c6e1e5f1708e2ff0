/*
 * Checks the compressor for blob contents and the blob filter built on it, first as functions over
 * byte arrays and then through a real database. Packed data is the prefix "ZIP\r\n" followed by a
 * zlib stream, and data without the prefix is returned as it stands. What a read gives depends on
 * a mode set through RegisterZipBlobFilter, so the filter tests hold a ReadModeReset. The database
 * test compares a connection with the filter to one without it.
 */
#include "platform/fb/Fb.h"
#include "testing/db/BlobZlibExFilters.h"
#include "testing/db/CompressionParams.h"
#include "testing/db/zLibCompressor.h"
#include "testsupport/TempDatabase.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

const QByteArray kRtf = QByteArrayLiteral("{\\rtf1\\ansi \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\par}");

// The read mode is global: every test leaves it at the testing client's 0.
struct ReadModeReset
{
    // Tests declare this object first, so it is destroyed last, and also when an ASSERT leaves the
    // test early.
    ~ReadModeReset()
    {
        // An unconnected Database is enough, as only the mode matters here.
        fb::Database none;
        RegisterZipBlobFilter(none, 0);
    }
};

TEST(zLibCompressorTest, RoundTripsAnyBytesBehindThePrefix)
{
    // The length 4 is given explicitly because the literal starts with zero bytes and would
    // otherwise be taken as empty.
    const QByteArray samples[] = {QByteArray(), QByteArray("\0\0\x01\xff", 4), kRtf,
                                  QByteArray(100000, 'x') + QByteArray(7, '\0')};
    for (const QByteArray& data : samples) {
        QByteArray packed, unpacked;
        CompressStr(data, 3, packed);
        EXPECT_TRUE(packed.startsWith("ZIP\r\n\x78\xda")); // prefix, then a level-9 zlib header
        DecompressStr(packed, unpacked);
        EXPECT_EQ(unpacked, data);
    }
    QByteArray plain;
    // Without the prefix the input comes back unchanged.
    DecompressStr(kRtf, plain);
    EXPECT_EQ(plain, kRtf);
}

// The stream state is kept between calls: the bytes stay those of a fresh
// one-shot compression at every level, one call after another.
TEST(zLibCompressorTest, EveryCallGivesTheOneShotBytes)
{
    // Indexed by CompressStr's own level: 0 stores, 1 is the fastest, 2 is zlib's default and 3 is
    // zlib's level 9.
    static constexpr int kZlibLevels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
    const QByteArray samples[] = {kRtf, QByteArray(100000, 'x') + kRtf, QByteArray(), kRtf.repeated(300)};
    // The second round and the mix of short, long and empty samples would reveal state left over
    // from an earlier call or another level.
    for (int round = 0; round < 2; ++round)
        for (int level = 0; level <= 3; ++level)
            for (const QByteArray& data : samples) {
                // The buffer starts at zlib's worst-case size; compress2 then puts the real length
                // into size, and the array is cut to it.
                uLongf size = compressBound(static_cast<uLong>(data.size()));
                QByteArray expected(static_cast<qsizetype>(size), Qt::Uninitialized);
                ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                                    reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
                                    kZlibLevels[level]),
                          Z_OK);
                expected.truncate(static_cast<qsizetype>(size));
                QByteArray packed;
                CompressStr(data, level, packed);
                EXPECT_EQ(packed, CompressionParams.Prefix + expected) << "level " << level << ", " << data.size();
            }
}

TEST(zLibCompressorTest, IsCompressedWantsTheExactPrefix)
{
    EXPECT_TRUE(IsCompressed(QByteArrayLiteral("ZIP\r\n")));
    EXPECT_FALSE(IsCompressed(QByteArrayLiteral("ZIP\r")));
    EXPECT_FALSE(IsCompressed(QByteArrayLiteral("zip\r\nxyz")));
    EXPECT_FALSE(IsCompressed(QByteArrayLiteral("ZIP\n\r")));
}

TEST(zLibCompressorTest, ScramblerIsReversibleOnlyByItselfAndStopsAtItsLimit)
{
    QByteArray data(40, 'a');
    QByteArray copy = data;
    // Start counts from 1. With Limit 30 and Start 6 the last position is 30 - 6 + 1 = 25, so only
    // the 20 bytes at indices 5 to 24 are scrambled.
    const quint32 key = ScrambleRange(data, CompressionParams.ScrambleKey, 30, 6);
    EXPECT_NE(key, CompressionParams.ScrambleKey);
    EXPECT_EQ(data.left(5), copy.left(5));   // before Start
    EXPECT_NE(data.mid(5, 20), copy.mid(5, 20));
    EXPECT_EQ(data.mid(25), copy.mid(25));   // after min(Limit, length) - Start + 1 = 25
    // A Limit of 0 leaves nothing to scramble, so both the data and the key come back as given.
    EXPECT_EQ(ScrambleRange(copy, 7, 0, 1), 7u);
    EXPECT_EQ(copy, QByteArray(40, 'a'));
    UnscrambleRange(data, CompressionParams.ScrambleKey, 30, 6);
    EXPECT_NE(data, QByteArray(40, 'a'));
}

TEST(ZipBlobFilterTest, WritingCompressesOnceAndReadingGivesThePlainText)
{
    ReadModeReset reset;
    const QByteArray stored = ZipBlobFilterWrite(kRtf);
    EXPECT_TRUE(IsCompressed(stored));
    EXPECT_EQ(ZipBlobFilterWrite(stored), stored); // no second compression
    EXPECT_EQ(ZipBlobFilterRead(stored), kRtf);
    EXPECT_EQ(ZipBlobFilterRead(kRtf), kRtf);      // rows written without the filter

    const QByteArray error = BlobUnpackErrorText();
    // The size includes the closing zero byte, which is part of the text returned.
    EXPECT_EQ(error.size(), 203);
    EXPECT_EQ(error.back(), '\0');
    EXPECT_TRUE(error.startsWith("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Times New Roman;}}"));
    EXPECT_EQ(ZipBlobFilterRead(CompressionParams.Prefix), error);
    EXPECT_EQ(ZipBlobFilterRead(CompressionParams.Prefix + "garbage, not zlib"), error);
    // The last four bytes of a zlib stream are its checksum, so even data whose compressed part is
    // complete is refused without them.
    EXPECT_EQ(ZipBlobFilterRead(stored.left(stored.size() - 4)), error); // cut short
}

TEST(ZipBlobFilterTest, ReadModesGiveStoredOrScrambledForms)
{
    ReadModeReset reset;
    fb::Database db;
    // Taken before the mode is changed, to serve as the reference for all the modes below.
    const QByteArray stored = ZipBlobFilterWrite(kRtf);

    RegisterZipBlobFilter(db, 1);
    EXPECT_EQ(ZipBlobFilterRead(stored), kRtf);
    RegisterZipBlobFilter(db, 2);
    EXPECT_EQ(ZipBlobFilterRead(stored), stored);
    // In mode 2 a row stored plain is compressed on reading, so the caller gets the packed form
    // either way.
    EXPECT_EQ(ZipBlobFilterRead(kRtf), stored);
    RegisterZipBlobFilter(db, 3);
    const QByteArray scrambled = ZipBlobFilterRead(kRtf);
    // Mode 3 leaves the prefix readable and the length unchanged; only bytes after the prefix
    // differ.
    EXPECT_TRUE(scrambled.startsWith(CompressionParams.Prefix));
    EXPECT_EQ(scrambled.size(), stored.size());
    EXPECT_NE(scrambled, stored);
    // A mode outside 0 to 3 is accepted and gives the stored form, as mode 2 does.
    RegisterZipBlobFilter(db, 7);
    EXPECT_EQ(ZipBlobFilterRead(stored), stored);
    EXPECT_NE(db.blobFilter(ZipBlobSubType), nullptr);
}

TEST(ZipBlobFilterTest, DatabaseStoresCompressedAndReadsPlain)
{
    ReadModeReset reset;
    testsupport::TempDatabase tmp(QStringLiteral(
        "CREATE TABLE Q (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE -5, NOTE BLOB SUB_TYPE 1);"));
    auto db = tmp.connect();
    auto raw = tmp.connect(); // no filter: sees what is stored
    RegisterZipBlobFilter(*db, 0);
    {
        // Row 1 goes in without the filter and stays plain; row 2 below goes through it. The last
        // two reads show that both kinds can live in one table.
        fb::Transaction tr(*raw);
        tr.start();
        tr.execute(QStringLiteral("INSERT INTO Q (ID, BODY) VALUES (1, :B)"), {{"B", kRtf}});
        tr.commit();
    }
    fb::Transaction tr(*db);
    tr.start();
    tr.execute(QStringLiteral("INSERT INTO Q (ID, BODY, NOTE) VALUES (2, :B, :N)"),
               {{"B", QString::fromLatin1(kRtf)}, {"N", QString::fromLatin1(kRtf)}});
    tr.commit();

    fb::Transaction rt(*raw);
    rt.start();
    const QByteArray stored = rt.queryValue(QStringLiteral("SELECT BODY FROM Q WHERE ID = 2")).toBytes();
    EXPECT_TRUE(stored.startsWith("ZIP\r\n\x78\xda"));
    // other sub_types pass unfiltered
    EXPECT_EQ(rt.queryValue(QStringLiteral("SELECT NOTE FROM Q WHERE ID = 2")).toBytes(), kRtf);

    tr.start();
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT BODY FROM Q WHERE ID = 2")).toBytes(), kRtf);
    EXPECT_EQ(tr.queryValue(QStringLiteral("SELECT BODY FROM Q WHERE ID = 1")).toBytes(), kRtf);
}

} // namespace
