/*
 * Tests the zip writer and reader against each other, against libzip itself and against the zip
 * and unzip programs, which must be installed. Each test works in a temporary folder of its own.
 * Most write an archive there or craft one in memory, sometimes change its bytes, and then compare
 * entries or look for words in the error message. Messages are caught by errorOf(), and the
 * standard set of entries comes from packetEntries(), whose order the tests rely on when they name
 * an entry by index.
 */
#include "platform/zip/ZipArchive.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/FileModes.h"
#include "testsupport/TestFiles.h"
#include "testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zip.h>

using testsupport::fileBytes;
using testsupport::writeFile;

namespace {

// Plain ASCII, so it reaches the zip and unzip command lines through fromLatin1() unchanged.
const QByteArray kPassword = "zip840275163";

// A fixed seed gives the same bytes on each call. The tests depend on it: they call
// packetEntries() again to compare with what was written earlier. The cast keeps the low 8 bits of
// each number.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(g.generate());
    return b;
}

// The failure's message, or an empty text when the call succeeded.
template <typename F> QString errorOf(F&& f)
{
    // Only zipfile::Error is caught; an exception of another type goes through and fails the test.
    // Since success gives an empty text, a check that looks for words also fails when nothing was
    // thrown.
    try {
        f();
    } catch (const zipfile::Error& e) {
        return e.message();
    }
    return {};
}

struct Entry
{
    QString name;
    QByteArray data;
};

// A header, a compressible table and an incompressible one, in this order.
std::vector<Entry> packetEntries()
{
    // Index 1 is 11 bytes taken 400 times, 4400 in all, and gets deflated; index 2 is noise and
    // gets stored. The last entry covers empty content, for which the writer makes no trial.
    return {{QStringLiteral("1234567.xml"), QByteArray("<?xml version=\"1.0\"?><datapacket/>")},
            {QStringLiteral("LISTVALS.TBL"), QByteArray("FIB$DATASET").repeated(400)},
            {QStringLiteral("VALB.TBL"), randomBytes(5000, 7)},
            {QStringLiteral("EMPTY.TBL"), QByteArray()}};
}

class ZipArchiveTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Writes the standard entries over whatever the file held before and returns its full path,
    // which the error messages are expected to contain.
    QString write(const char* name, const QByteArray& password)
    {
        const QString p = path(name);
        zipfile::Writer w(p);
        for (const Entry& e : packetEntries())
            w.addData(e.name, e.data, password);
        w.save();
        return p;
    }

    QTemporaryDir dir;
};

TEST_F(ZipArchiveTest, EntriesRoundTripInOrderWithAndWithoutPassword)
{
    // Both rounds use the same file name, so the second also replaces an existing archive. The
    // first round's reader is closed by then.
    for (const QByteArray& password : {QByteArray(), kPassword}) {
        SCOPED_TRACE(password.constData());
        const QString p = write("packet.zip", password);
        zipfile::Reader r(p);
        const auto entries = packetEntries();
        ASSERT_EQ(r.count(), static_cast<int>(entries.size()));
        for (int i = 0; i < r.count(); ++i) {
            EXPECT_EQ(r.name(i), entries[i].name);
            // The encryption has to show in each entry, the empty one included, and be absent when
            // no password was given.
            EXPECT_EQ(r.isEncrypted(i), !password.isEmpty());
            EXPECT_EQ(r.read(i, password), entries[i].data);
        }
    }
}

TEST_F(ZipArchiveTest, DeflatesAtTheBestLevelAndStoresWhatDoesNotShrink)
{
    const QString p = write("packet.zip", kPassword);
    int code = 0;
    // Opened with libzip directly, because Reader does not tell how an entry is compressed.
    zip_t* za = zip_open(QFile::encodeName(p).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(za, nullptr);
    const auto method = [&](int i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        return std::make_pair(st.comp_method, st.encryption_method);
    };
    EXPECT_EQ(method(1),
              std::make_pair(zip_uint16_t(ZIP_CM_DEFLATE), zip_uint16_t(ZIP_EM_TRAD_PKWARE)));
    // Deflating 5000 random bytes does not make them fewer, so the trial in save() chooses
    // storing; the password applies all the same.
    EXPECT_EQ(method(2),
              std::make_pair(zip_uint16_t(ZIP_CM_STORE), zip_uint16_t(ZIP_EM_TRAD_PKWARE)));
    zip_stat_t st;
    zip_stat_index(za, 1, 0, &st);
    // The packed size of an encrypted entry includes the 12-byte encryption header, so the limit
    // of 200 covers both that and the deflated data.
    EXPECT_LT(st.comp_size, 200u); // level 9 of 4400 repetitive bytes
    zip_close(za);
}

TEST_F(ZipArchiveTest, UnzipListsAndExtractsTheSameEntries)
{
    // Reading with an independent program shows that the archive is sound beyond what our own
    // reader accepts.
    const QString p = write("packet.zip", kPassword);
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), p});
    ASSERT_TRUE(list.waitForFinished());
    // unzip prints one name per line; skipping empty parts drops the piece after the last line
    // break.
    EXPECT_EQ(QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              QStringList({"1234567.xml", "LISTVALS.TBL", "VALB.TBL", "EMPTY.TBL"}));

    const QString out = path("out");
    QProcess extract;
    extract.start(QStringLiteral("unzip"),
                  {QStringLiteral("-q"), QStringLiteral("-P"), QString::fromLatin1(kPassword), p,
                   QStringLiteral("-d"), out});
    ASSERT_TRUE(extract.waitForFinished());
    // Stops here on failure, with unzip's own words, rather than reporting each file as different.
    ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().constData();
    for (const Entry& e : packetEntries())
        EXPECT_EQ(fileBytes(QDir(out).filePath(e.name)), e.data) << e.name.toStdString();
}

TEST_F(ZipArchiveTest, ReadsWhatZipWritesWithAPassword)
{
    writeFile(path("a.TBL"), QByteArray("row ").repeated(100));
    QProcess zip;
    // Running inside the folder lets both names be given without a path, so the entry is called
    // plain "a.TBL".
    zip.setWorkingDirectory(dir.path());
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-q"), QStringLiteral("-P"), QString::fromLatin1(kPassword),
               QStringLiteral("z.zip"), QStringLiteral("a.TBL")});
    ASSERT_TRUE(zip.waitForFinished());
    ASSERT_EQ(zip.exitCode(), 0);
    zipfile::Reader r(path("z.zip"));
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.read(0, kPassword), QByteArray("row ").repeated(100));
}

TEST_F(ZipArchiveTest, RefusalsNameTheArchiveAndTheEntry)
{
    const QString p = write("packet.zip", kPassword);
    const QByteArray good = fileBytes(p);

    // A wrong password: the check byte refuses it, or, in one case out of
    // 256, the CRC does; the same text either way.
    for (const QByteArray& wrong :
         {QByteArray("zip840275164"), QByteArray("x"), QByteArray("secret")}) {
        // A new reader for each password, so that no attempt depends on the state left by the one
        // before.
        zipfile::Reader r(p);
        const QString e = errorOf([&] { r.read(1, wrong); });
        // These two words open both refusals read() can give for a wrong password, so the check
        // holds whichever of them is met.
        EXPECT_TRUE(e.contains(QStringLiteral("Неверный пароль"))) << e.toStdString();
        EXPECT_TRUE(e.contains(QStringLiteral("LISTVALS.TBL")) && e.contains(p)) << e.toStdString();
    }
    {
        zipfile::Reader r(p);
        // No password is given, so the entry must be reported as protected, not as having a wrong
        // password.
        const QString e = errorOf([&] { r.read(0); });
        EXPECT_TRUE(e.contains(QStringLiteral("защищён паролем")) &&
                    e.contains(QStringLiteral("1234567.xml")))
            << e.toStdString();
    }

    // An entry under an encryption the reader does not know (strong
    // encryption in the central directory's flags).
    {
        const QString plain = write("plain.zip", QByteArray());
        QByteArray strong = fileBytes(plain);
        // The first central directory header belongs to the first entry, which is why the refusal
        // below must name 1234567.xml.
        const qsizetype central = strong.indexOf("PK\x01\x02");
        ASSERT_GT(central, 0);
        // The flags stand 8 bytes into the central header. 0x41 sets bit 0, encrypted, and bit 6,
        // strong encryption. The archive must still open; only reading the entry is refused.
        strong[central + 8] = static_cast<char>(0x41);
        writeFile(plain, strong);
        zipfile::Reader r(plain);
        const QString e = errorOf([&] { r.read(0, kPassword); });
        EXPECT_TRUE(e.contains(QStringLiteral("неизвестным способом")) &&
                    e.contains(QStringLiteral("1234567.xml")))
            << e.toStdString();
    }

    // Damage: a cut archive, garbage, and a flipped byte inside a stored entry.
    QByteArray flipped = good;
    // The first match is the name in the local header, as LISTVALS.TBL does not contain it. Past
    // the 8 letters of the name and the 12 bytes of the crypt header, 100 more land well within
    // the 5000 stored bytes.
    const qsizetype at =
        good.indexOf("VALB.TBL") + 8 + 12 + 100; // inside VALB's data, past its crypt header
    // XOR with a non-zero value changes the byte whatever it was.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int entry; // -1: refused when opened
    };
    // Half of the archive ends inside VALB's data, so the central directory at the end is lost and
    // opening fails. The flipped byte leaves the directory whole, so that archive opens and the
    // damage comes out in read().
    const Case cases[] = {{"cut", good.left(good.size() / 2), -1},
                          {"garbage", QByteArray("this is no archive at all"), -1},
                          {"empty file", QByteArray(), -1},
                          {"flipped", flipped, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("bad.zip"), c.bytes);
        QString e;
        if (c.entry < 0) {
            e = errorOf([&] { zipfile::Reader r(path("bad.zip")); });
            EXPECT_TRUE(e.contains(QStringLiteral("не является архивом zip"))) << e.toStdString();
        } else {
            zipfile::Reader r(path("bad.zip"));
            e = errorOf([&] { r.read(c.entry, kPassword); });
            EXPECT_TRUE(e.contains(QStringLiteral("VALB.TBL"))) << e.toStdString();
        }
        EXPECT_TRUE(e.contains(path("bad.zip"))) << e.toStdString();
    }
}

// Archives past their reader's bounds, crafted as a file from outside may be,
// are refused as a whole when opened, before any entry is unpacked, in words
// that say what the file is not and why.
TEST_F(ZipArchiveTest, AnArchivePastItsBoundsIsRefusedWhenOpened)
{
    using testsupport::CraftedEntry;
    // Limits of 2 MiB for an entry and 2.5 MiB (5 << 19) for all together; maxRatio keeps its
    // default of 250.
    zipfile::Bounds bounds;
    bounds.kind = QStringLiteral("файл выгрузки");
    bounds.maxEntries = 3;
    bounds.maxEntrySize = 2 << 20;
    bounds.maxTotalSize = 5 << 19;
    bounds.bareNames = true;
    const QByteArray head("<datapacket/>");
    // 1.5 MiB, within the entry limit, so that only the sum of two can be too much. It is random
    // so that the first entry cannot be refused for its ratio before the second is reached.
    const QByteArray noise = randomBytes(3 << 19, 5);
    struct Case
    {
        const char* what;
        QList<CraftedEntry> entries;
        QString words;
    };
    // Each case is meant to break one bound while passing the checks made before it, as
    // checkBounds() stops at the first refusal. One byte past the limit would read as "2 МБ"
    // against "2 МБ", so there the byte counts are expected as well.
    const Case cases[] = {
        {"count", {{"a", head}, {"b", head}, {"c", head}, {"d", head}}, "файлов в нём 4, а бывает не больше 3"},
        {"entry", {{"a", head}, {"VALS.TBL", {}, 496}}, "файл «VALS.TBL» в нём занимает 496 МБ"},
        {"a byte past", {{"a", QByteArray((2 << 20) + 1, '\0')}},
         QStringLiteral("файл «a» в нём занимает 2 МБ (2\u00A0097\u00A0153 байт) в распакованном виде, а бывает не "
                        "больше 2 МБ (2\u00A0097\u00A0152 байт)")},
        {"total", {{"a", noise}, {"b", noise}}, "его файлы занимают не меньше 3 МБ в распакованном виде, а бывает не больше 2,5 МБ"},
        {"ratio", {{"a", head}, {"b", {}, 2}}, "файл «b» в нём сжат в"},
        {"parent", {{"../a", head}}, "недопустимым именем «../a»"},
        {"folder", {{"dir/a", head}}, "недопустимым именем «dir/a»"},
        {"absolute", {{"/a", head}}, "недопустимым именем «/a»"},
        {"override", {{QStringLiteral("a\u202Egpj.exe"), head}}, "недопустимым именем «aU+202Egpj.exe»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = testsupport::craftedZip(c.entries);
        // The crafted files themselves stay under 4 MiB, also where the entry declares 496 МБ: the
        // refusal rests on the declared size.
        EXPECT_LT(bytes.size(), 4 << 20);
        const QString e = errorOf([&] { zipfile::Reader r(bytes, QStringLiteral("p.exp"), bounds); });
        EXPECT_TRUE(e.startsWith(QStringLiteral("Файл «p.exp» не похож на файл выгрузки: ")) && e.contains(c.words))
            << e.toStdString();
        // The message must spell the direction override out as "U+202E" and not carry the
        // character itself, which would reorder the text on screen.
        EXPECT_EQ(e.count(QChar(0x202E)), 0);
    }
    // Within the bounds the same kind of file is read; a package's parts may
    // stand in folders.
    EXPECT_EQ(zipfile::Reader(testsupport::craftedZip({{"a", head}, {"b", noise}}), "p.exp", bounds).read(1), noise);
    // With the default bounds folders are allowed. The folder's own entry "xl/" counts as entry 0,
    // which puts the file at index 1.
    EXPECT_EQ(zipfile::Reader(testsupport::craftedZip({{"xl/", {}}, {"xl/a.xml", head}}), "p.xlsx").read(1), head);
}

// A name without the UTF-8 flag that does not read as UTF-8 is code page
// 866, as Russian DOS and Windows zip programs write it.
TEST_F(ZipArchiveTest, ADosNameReadsInCyrillic)
{
    using testsupport::CraftedEntry;
    CraftedEntry dos{{}, QByteArray("x")};
    // The first byte, 0x8E, cannot begin a UTF-8 character, so the decoder reports an error and
    // the name falls back to code page 866.
    dos.rawName = QByteArray("\x8E\x96\x85\x8D\x8A\x88.TBL");
    CraftedEntry plain{{}, QByteArray("y")};
    plain.rawName = QByteArray("PLAIN.TBL");
    // The three names take the different ways through entryName(): code page 866, ASCII that is
    // valid UTF-8 as it stands, and Cyrillic in UTF-8.
    const zipfile::Reader r(testsupport::craftedZip({dos, plain, {QStringLiteral("ЖУРНАЛ.TBL"), "z"}}),
                            QStringLiteral("p.exp"));
    EXPECT_EQ(r.name(0), QStringLiteral("ОЦЕНКИ.TBL"));
    EXPECT_EQ(r.name(1), QStringLiteral("PLAIN.TBL"));
    EXPECT_EQ(r.name(2), QStringLiteral("ЖУРНАЛ.TBL"));
    EXPECT_EQ(r.read(0), QByteArray("x"));
}

// An entry that unpacks to more than its directory declares is cut off at
// the declared size and refused as damaged.
TEST_F(ZipArchiveTest, AnEntryLongerThanItDeclaresIsRefusedAsDamaged)
{
    QByteArray bytes = testsupport::craftedZip({{QStringLiteral("a"), {}, 4}});
    // The size fields of the local header (at 22) and of the central one.
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    // Both headers get the same false size, since the consistency check on opening compares them.
    // The four bytes are little-endian: 0, 0, 1, 0 is 65536.
    for (const qsizetype at : {qsizetype(22), central + 24}) {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 1; // 64 KiB
        bytes[at + 3] = 0;
    }
    zipfile::Bounds lax;
    lax.maxRatio = 1 << 20;
    // Built outside errorOf() because opening has to succeed: the directory agrees with itself,
    // and the extra length shows only on unpacking. An exception here would fail the test.
    zipfile::Reader r(bytes, QStringLiteral("lie.zip"), lax);
    const QString e = errorOf([&] { r.read(0); });
    EXPECT_TRUE(e.contains(QStringLiteral("повреждён"))) << e.toStdString();
}

TEST_F(ZipArchiveTest, AFailedWriteLeavesTheTargetAsItWas)
{
    const QString p = write("packet.zip", kPassword);
    const QByteArray before = fileBytes(p);

    // Files may not grow beyond 64 KiB for a moment: the new archive cannot
    // be written.
    QString e;
    {
        // The limit lasts to the end of this block, so it is lifted before the files are compared
        // below.
        const testsupport::FileSizeLimit limit(64 * 1024);
        zipfile::Writer w(p);
        // Random bytes do not shrink, so 300 KiB stay far above the limit of 64 KiB whichever way
        // the entry is written.
        w.addData(QStringLiteral("big.TBL"), randomBytes(300 * 1024, 3), kPassword);
        e = errorOf([&] { w.save(); });
    }

    EXPECT_TRUE(e.contains(QStringLiteral("Не удалось записать архив")) && e.contains(p))
        << e.toStdString();
    // Our words for the cause, libzip's text only after them.
    EXPECT_TRUE(e.contains(QStringLiteral(": ошибка записи ("))) << e.toStdString();
    EXPECT_EQ(fileBytes(p), before);
    // Besides the unchanged target no other file may be left, so libzip's temporary one must be
    // gone as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"packet.zip"}));
}

// What the writer writes is the user's alone under the usual umask, new or
// over an archive that all could read.
TEST_F(ZipArchiveTest, ArchivesAreTheUsersAloneWhateverTheUmask)
{
    const testsupport::UmaskGuard umask(022);
    writeFile(path("old.zip"), "earlier");
    // Confirms that the umask alone would give 0644, so the 0600 found below can only come from
    // the writer.
    ASSERT_EQ(testsupport::fileMode(path("old.zip")), 0644);
    for (const char* name : {"new.zip", "old.zip"}) {
        zipfile::Writer w(path(name));
        w.addData(QStringLiteral("a.TBL"), QByteArray("a"), kPassword);
        w.save();
        EXPECT_EQ(testsupport::fileMode(path(name)), 0600) << name;
    }
    // An archive without entries is written through QSaveFile and not by libzip, so its rights
    // need a check of their own.
    zipfile::Writer(path("empty.zip")).save();
    EXPECT_EQ(testsupport::fileMode(path("empty.zip")), 0600);
}

// A missing file or folder is said in our words, the library's text after
// them.
TEST_F(ZipArchiveTest, AMissingFileOrFolderIsSaidInOurWords)
{
    // The folder "нет" is never made, so both opening the archive and writing it must fail.
    const QString missing = path("нет/packet.zip");
    const QString read = errorOf([&] { zipfile::Reader r(missing); });
    // The colon before our words and the bracket after them pin the order: our reason first, the
    // library's text in brackets.
    EXPECT_TRUE(read.contains(QStringLiteral(": файл или папка не найдены ("))) << read.toStdString();
    zipfile::Writer w(missing);
    w.addData(QStringLiteral("a.TBL"), QByteArray("a"), kPassword);
    const QString written = errorOf([&] { w.save(); });
    EXPECT_TRUE(written.startsWith(QStringLiteral("Не удалось записать архив")) &&
                written.contains(QStringLiteral(": файл или папка не найдены (")))
        << written.toStdString();
}

TEST_F(ZipArchiveTest, WriterTakesOnlyBareUniqueNames)
{
    zipfile::Writer w(path("x.zip"));
    // An empty name, a step upwards, a folder with either slash and ".." alone; isBareName()
    // refuses each before anything is added.
    for (const char* bad : {"", "../x.TBL", "dir/x.TBL", "dir\\x.TBL", ".."})
        EXPECT_FALSE(errorOf([&] { w.addData(QString::fromLatin1(bad), "x"); }).isEmpty()) << bad;
    w.addData(QStringLiteral("x.TBL"), "x");
    EXPECT_FALSE(errorOf([&] { w.addData(QStringLiteral("x.TBL"), "y"); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { w.addFile(QStringLiteral("y.TBL"), path("missing")); }).isEmpty());
    // Of all the attempts only the first "x.TBL" was taken: a refused name, a duplicate and an
    // unreadable file leave the list unchanged.
    EXPECT_EQ(w.count(), 1);
}

TEST_F(ZipArchiveTest, PackagePartsTakeRelativeFoldersAndMayBeStored)
{
    const QString p = path("package.zip");
    zipfile::Writer w(p);
    // Unlike in addData(), folders are fine here; what is refused is an empty step at the start,
    // middle or end, "." or ".." as a step, and a backslash.
    for (const char* bad : {"", "/x.xml", "a/../x.xml", "a//x.xml", "./x.xml", "a\\x.xml", "a/"})
        EXPECT_FALSE(errorOf([&] { w.addPart(QString::fromLatin1(bad), "x"); }).isEmpty()) << bad;
    // 4000 equal bytes would shrink a great deal, so finding the first part stored proves that the
    // flag was obeyed and not that deflating did not pay.
    const QByteArray repetitive(4000, 'm');
    w.addPart(QStringLiteral("mimetype"), repetitive, true);
    w.addPart(QStringLiteral("xl/worksheets/sheet1.xml"), repetitive);
    w.save();
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(p).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    zip_stat_index(za, 0, 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    zip_stat_index(za, 1, 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    // The name is compared before zip_close(), since the text that st.name points to belongs to
    // the open archive.
    EXPECT_STREQ(st.name, "xl/worksheets/sheet1.xml");
    zip_close(za);
}

TEST_F(ZipArchiveTest, AnArchiveWithoutEntriesIsWrittenAndRead)
{
    // The old content is no archive, so a count of 0 shows that it was replaced by a valid empty
    // one. A bare end record must also pass the reader's consistency check.
    writeFile(path("old.zip"), "old");
    zipfile::Writer(path("old.zip")).save();
    EXPECT_EQ(zipfile::Reader(path("old.zip")).count(), 0);
}

} // namespace
