/*
 * Tests the lower layers of the course file format: the primitive values, the lists of records,
 * and the header with its counts. Bytes are put together by hand with ints, fileStart and
 * goodSignature and read through an ExtReader over memory. Many checks end with a marker value or
 * with the reader's position, because a read that takes a wrong number of bytes would otherwise
 * show only in whatever is read next.
 */
#include "import/ExtItem.h"
#include "import/ExtQuestion.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts the values one after another as 4-byte integers, without a count in front; a test that
// needs a count passes it as the first value.
QByteArray ints(std::initializer_list<qint32> values)
{
    ExtWriter w;
    for (qint32 v : values)
        w.writeInt32(v);
    return w.take();
}

// A header with the given signature field and version, then a counts block.
QByteArray fileStart(const QByteArray& signatureField, qint32 version, TExtCounts counts = {})
{
    ExtWriter w;
    w.writeBytes(signatureField);
    w.writeInt32(version);
    WriteExtCounts(w, counts);
    return w.take();
}

// The length byte 16, the 16 characters and the padding: 21 bytes with a padding of four.
QByteArray goodSignature(const QByteArray& pad = QByteArray(4, '\0'))
{
    return QByteArray("\x10") + ExtSignature + pad;
}

} // namespace

TEST(ExtPrimitives, LittleEndianIntsAndTimes)
{
    ExtWriter w;
    WriteInt(w, -2);
    WriteInt(w, 0x01020304);
    WriteTime(w, 0.5);
    // -2 is FFFFFFFE, stored lowest byte first. The lengths are given explicitly because the
    // second literal below contains zeros.
    EXPECT_EQ(w.data().left(8), QByteArray("\xFE\xFF\xFF\xFF\x04\x03\x02\x01", 8));
    // 0.5 as an 8-byte double is 3FE0000000000000, again with the lowest byte first.
    EXPECT_EQ(w.data().mid(8), QByteArray("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8));

    ExtReader r(w.data());
    EXPECT_EQ(ReadInt(r), -2);
    EXPECT_EQ(ReadInt(r), 0x01020304);
    EXPECT_EQ(ReadTime(r), 0.5);
    EXPECT_EQ(r.left(), 0);
}

TEST(ExtPrimitives, EmptyAndNegativeLengthsTakeOnlyTheirLengthField)
{
    for (qint32 length : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(length);
        // 77 is the marker: reading it next proves that a length of 0 or less took its own four
        // bytes and nothing more.
        const QByteArray bytes = ints({length, 77});
        ExtReader r1(bytes);
        EXPECT_TRUE(ReadStr(r1).isEmpty());
        EXPECT_EQ(ReadInt(r1), 77);

        ExtReader r2(bytes);
        // Starts with old content, as the list below does, to show that an empty value replaces
        // the target instead of leaving it alone.
        QByteArray blob = "old";
        ReadBlob(r2, blob);
        EXPECT_TRUE(blob.isEmpty());
        EXPECT_EQ(ReadInt(r2), 77);

        ExtReader r3(bytes);
        TIntList list{1, 2};
        ReadIntList(r3, list);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(ReadInt(r3), 77);
    }
}

TEST(ExtPrimitives, ListsAndStringsRoundTrip)
{
    ExtWriter w;
    WriteStr(w, "\xC0\xE1\xE2"); // Windows-1251 bytes pass untouched
    WriteBlob(w, QByteArray("\0\1\2", 3));
    WriteIntList(w, {5, -6, 7});
    WriteIntPairList(w, {{10, 2}, {11, 1}});
    WriteStrList(w, {"a", "", "bc"});

    ExtReader r(w.data());
    EXPECT_EQ(ReadStr(r), QByteArray("\xC0\xE1\xE2"));
    QByteArray blob;
    ReadBlob(r, blob);
    EXPECT_EQ(blob, QByteArray("\0\1\2", 3));
    TIntList list;
    ReadIntList(r, list);
    EXPECT_EQ(list, TIntList({5, -6, 7}));
    TIntPairList pairs;
    ReadIntPairList(r, pairs);
    EXPECT_EQ(pairs, TIntPairList({{10, 2}, {11, 1}}));
    TStrList strings;
    ReadStrList(r, strings);
    EXPECT_EQ(strings, TStrList({"a", "", "bc"}));
    // Nothing is left over, so each read took exactly what its write had put there.
    EXPECT_EQ(r.left(), 0);
}

// Sizes and counts larger than what is left fail before anything is allocated
// for them.
TEST(ExtPrimitives, SizesBeyondTheBytesLeftFail)
{
    // Six bytes follow the length or count: too few for a string of 7, for two integers or for one
    // pair, which need 8 bytes each.
    const QByteArray body(6, 'x');
    struct Case
    {
        const char* name;
        std::function<void(ExtReader&)> read;
        // The first integer of the input, which each read takes as its length or count.
        qint32 field;
    };
    const std::vector<Case> cases = {
        {"string", [](ExtReader& r) { ReadStr(r); }, 7},
        {"huge string", [](ExtReader& r) { ReadStr(r); }, 0x7FFFFFFF},
        {"int list",
         [](ExtReader& r) {
             TIntList l;
             ReadIntList(r, l);
         },
         2},
        {"pair list",
         [](ExtReader& r) {
             TIntPairList l;
             ReadIntPairList(r, l);
         },
         1},
        {"string list",
         [](ExtReader& r) {
             TStrList l;
             ReadStrList(r, l);
         },
         0x7FFFFFFF},
        {"record list",
         [](ExtReader& r) {
             // Multiplied by 4, the count 0x40000000 gives 2^32, which is 0 in 32 bits; a size
             // check made in that width would let it through.
             TExtItemList<TAnswerVariant> l;
             l.LoadItems(r, 23);
         },
         0x40000000},
        {"int",
         [](ExtReader& r) {
             // Four field bytes and six more make ten: two integers fit, and the third finds only
             // two bytes.
             ReadInt(r);
             ReadInt(r);
             ReadInt(r);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtReader r(ints({c.field}) + body);
        EXPECT_THROW(c.read(r), EReadError);
    }
}

TEST(ExtPrimitives, ShortBlobReportsTheDifference)
{
    // The length says 10 and four bytes follow, so the message reports 4 - 10 = -6.
    ExtReader r(ints({10}) + "abcd");
    QByteArray blob;
    try {
        ReadBlob(r, blob);
        FAIL() << "no failure";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "ReadBlob: size do not match: -6");
    }
}

TEST(ExtItemList, EmptyListsAndVersionsOfTheirRecords)
{
    ExtWriter w;
    // An empty list is not left out: it is saved as a count of 0.
    TExtItemList<TAnswerVariant>().SaveItems(w);
    EXPECT_EQ(w.data(), ints({0}));

    for (qint32 count : {0, -3}) {
        ExtReader r(ints({count, 99}));
        TExtItemList<TAnswerVariant> list;
        list.LoadItems(r, 23);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(ReadInt(r), 99);
    }

    // A version-4 variant has no relation blob; a version-5 one has.
    const QByteArray one = ints({1, 3, 1, 1}) + "B" + ints({1}) + "C";
    // The bytes are a count of 1, the number 3, a flag, the content "B" and the relation "C", each
    // blob with its length in front.
    ExtReader r4(one);
    TExtItemList<TAnswerVariant> v4;
    v4.LoadItems(r4, 4);
    ASSERT_EQ(v4.Count(), 1);
    EXPECT_EQ(v4.Items(0).Version, 4);
    EXPECT_EQ(v4.Items(0).num, 3);
    EXPECT_EQ(v4.Items(0).content, "B");
    // The 4-byte length and the "C" stay unread, for whatever follows the list in a version 4
    // file.
    EXPECT_EQ(r4.left(), 5); // the relation field is not this version's

    ExtReader r5(one);
    TExtItemList<TAnswerVariant> v5;
    v5.LoadItems(r5, 5);
    EXPECT_EQ(v5.Items(0).content, "B");
    EXPECT_EQ(v5.Items(0).relation, "C");
}

TEST(ExtLayout, SignatureRules)
{
    struct Case
    {
        const char* name;
        QByteArray field;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"exact", goodSignature(), true},
        {"anything in bytes 17 to 20", goodSignature("\xFFzq\x01"), true},
        {"length byte 17", QByteArray("\x11") + ExtSignature + "abcd", false},
        {"length byte 15", QByteArray("\x0F") + ExtSignature + "abcd", false},
        {"other case", QByteArray("\x10") + "kestrova_JX_Data" + "abcd", false},
        {"other text", QByteArray("\x10") + "Kestrova_JX_Dat" + "Xabcd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the cases themselves: with another length a case could be refused for its size
        // and not for its signature.
        ASSERT_EQ(c.field.size(), 21);
        ExtReader r(fileStart(c.field, 10));
        if (c.accepted) {
            const ExtFileLayout layout = ReadExtLayout(r);
            EXPECT_EQ(layout.Version, 10);
            EXPECT_EQ(layout.SignaturePad, c.field.right(4));
            // The reader stops right behind the counts, where the sections begin.
            EXPECT_EQ(r.pos(), ExtSectionsOffset);
        } else {
            EXPECT_THROW(ReadExtLayout(r), EExtFormatError);
        }
    }
}

TEST(ExtLayout, ShortFilesAndVersionsOutsideTheRange)
{
    const QByteArray whole = fileStart(goodSignature(), 23);
    // One byte short of the 25 that the signature field and the version take together; this counts
    // as a wrong format.
    ExtReader shortHeader(whole.left(24));
    EXPECT_THROW(ReadExtLayout(shortHeader), EExtFormatError);
    // Ends inside the counts, which run from 25 to 57. The signature and version are already
    // accepted, so this is a read error.
    ExtReader shortCounts(whole.left(50));
    EXPECT_THROW(ReadExtLayout(shortCounts), EReadError);

    for (qint32 version : {2, 24, 0, -1, 0x7FFFFFFF}) {
        ExtReader r(fileStart(goodSignature(), version));
        try {
            ReadExtLayout(r);
            // ADD_FAILURE records the failure and goes on, so the remaining versions are still
            // tried.
            ADD_FAILURE() << "version " << version << " accepted";
        } catch (const EExtVersionError& e) {
            // The refused version travels with the exception, so a caller can name it.
            EXPECT_EQ(e.version(), version);
        }
    }
    for (qint32 version : {3, 23}) {
        ExtReader r(fileStart(goodSignature(), version));
        EXPECT_EQ(ReadExtLayout(r).Version, version);
    }
}

TEST(ExtLayout, CountsFollowTheVersionRules)
{
    // Elements, headers, questions, tests, terms, pages, lessons and the extra offset. The numbers
    // differ from each other, so a count read from the wrong place is noticed.
    TExtCounts counts{0, 2, 5, 6, 7, 8, 9, 57};
    {
        ExtReader r(fileStart(goodSignature(), 12, counts));
        const ExtFileLayout l = ReadExtLayout(r);
        EXPECT_EQ(l.headerCount(), 0); // no learning elements, no headers
        EXPECT_EQ(l.questionCount(), 5);
        EXPECT_EQ(l.termCount(), 0);
        EXPECT_EQ(l.pageCount(), 0);
        EXPECT_EQ(l.lessonCount(), 0);
        EXPECT_FALSE(l.hasExtraBlock());
    }
    // A negative element count is taken as 0, and the headers disappear with it just as they do
    // for a plain 0.
    counts.Zuns = -4;
    counts.ExtraOffset = 1000000; // a version 19 file never looks there
    {
        ExtReader r(fileStart(goodSignature(), 19, counts));
        const ExtFileLayout l = ReadExtLayout(r);
        EXPECT_EQ(l.zunCount(), 0);
        EXPECT_EQ(l.headerCount(), 0);
        EXPECT_EQ(l.termCount(), 7);
        EXPECT_EQ(l.pageCount(), 8);
        EXPECT_EQ(l.lessonCount(), 9);
        EXPECT_FALSE(l.hasExtraBlock());
    }
}

TEST(ExtLayout, ExtraHeaderOfAnySize)
{
    struct Case
    {
        QByteArray extra;
        TExtExtraHeader expected;
        int version;
    };
    const std::vector<Case> cases = {
        {ints({16, 3, 4, 5}), {16, 3, 4, 5}, 22},
        {ints({8, 3, 4, 5}), {8, 3, 0, 0}, 22},
        // Only the first 10 bytes count: the low half of the experiment count.
        {ints({10, 3, 0x00070004, 5}), {10, 3, 4, 0}, 22},
        {ints({20, 3, 4, 5, 6}), {20, 3, 4, 5}, 23},
        {ints({0, 3, 4, 5}), {0, 0, 0, 0}, 20},
        {ints({-5, 3, 4, 5}), {-5, 0, 0, 0}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.toHex().toStdString());
        TExtCounts counts;
        // Three filler bytes separate the counts from the extra header, so it must be found by its
        // offset.
        counts.ExtraOffset = ExtSectionsOffset + 3;
        ExtReader r(fileStart(goodSignature(), c.version, counts) + "xyz" + c.extra);
        const ExtFileLayout l = ReadExtLayout(r);
        // The extra header was read further on, yet the reader must be back at the sections, which
        // are read next.
        EXPECT_EQ(r.pos(), ExtSectionsOffset);
        EXPECT_EQ(l.Extra.Size, c.expected.Size);
        EXPECT_EQ(l.Extra.Fragments, c.expected.Fragments);
        // In the 10-byte case 0x00070004 lies in the file as 04 00 07 00, of which only 04 00 is
        // inside the header; the rest counts as zero, giving 4.
        EXPECT_EQ(l.Extra.Experiments, c.expected.Experiments);
        EXPECT_EQ(l.Extra.ExperimentFiles, c.expected.ExperimentFiles);
        EXPECT_EQ(l.hasExtraData(), c.expected.Size > 0);
        // The data starts after the size the header states, not after the 16 known bytes: for 20
        // that is 23 bytes behind the start of the sections. For a size of 0 or less hasExtraData
        // is false and the offset has no use.
        EXPECT_EQ(l.extraDataOffset(), ExtSectionsOffset + 3 + c.expected.Size);
    }

    // Version 21 counts experiments but has none.
    TExtCounts counts;
    // The extra header may stand directly behind the counts, as no section has a record here.
    counts.ExtraOffset = ExtSectionsOffset;
    ExtReader r21(fileStart(goodSignature(), 21, counts) + ints({16, 1, 2, 3}));
    const ExtFileLayout l21 = ReadExtLayout(r21);
    EXPECT_EQ(l21.fragmentCount(), 1);
    EXPECT_EQ(l21.experimentCount(), 0);
    EXPECT_EQ(l21.experimentFileCount(), 0);

    // An extra block beyond the end of the file.
    counts.ExtraOffset = 5000;
    // The file ends at byte 57, far before the offset 5000, and the layout itself fails instead of
    // treating the block as absent.
    ExtReader beyond(fileStart(goodSignature(), 23, counts));
    EXPECT_THROW(ReadExtLayout(beyond), EReadError);
}
