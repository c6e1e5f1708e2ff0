/*
 * Runs the backup archive code on real files in temporary folders: packs a backup, unpacks the
 * result, and compares bytes, header fields, message texts and folder listings. The damage tests
 * take a good archive, change or cut chosen bytes, and expect a refusal that leaves the earlier
 * backup alone. Lower-level tests call WriteBackupArchive directly, to choose the number of
 * threads and to disturb the source or the output during the work. The hooks for that are
 * installed by a separate call and stay in force until replaced, so a test that sets them has to
 * clear them afterwards. The last two tests check free room against a fake drive.
 */
#include "ArchiveTestSupport.h"
#include "admin/data/ArchiveStream.h"
#include "admin/data/BackupArchive.h"

#include "testsupport/FakeDrive.h"
#include "testsupport/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

using testsupport::ScriptedPrompts;
using os::ModalResult;

namespace {

// GoogleTest builds a new fixture for each test, so tests share neither the folder nor the
// counters in m_host, and the folder is deleted with the fixture. That is why fixed names such as
// base.fbk can be used again and again.
class BackupArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(m_dir.isValid());
        m_host.folder = m_dir.path() + QLatin1Char('/');
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // An archive of `content` made by PackBackup; the source backup is removed.
    QString packed(const QByteArray& content, const QString& name = QStringLiteral("base"))
    {
        writeAll(path(name + QStringLiteral(".fbk")), content);
        QString archive;
        EXPECT_TRUE(PackBackup(path(name + QStringLiteral(".fbk")), archive, m_host));
        // With the source gone, a base.fbk found later must have been written by unpacking or by
        // the test itself, and folder listings show the archive alone.
        QFile::remove(path(name + QStringLiteral(".fbk")));
        return archive;
    }

    QTemporaryDir m_dir;
    RecordingHost m_host;
};

// A backup's content and what it stands for.
struct ContentCase
{
    // Goes to SCOPED_TRACE, so that a failure inside a loop names its case.
    const char* what;
    QByteArray content;
};

// The text depends on the position alone, so a shorter result is the beginning of a longer one;
// the test of a shortened length relies on this. The counter starts again after 4999, which keeps
// the text repetitive.
QByteArray compressible(qsizetype size)
{
    QByteArray b;
    b.reserve(size);
    for (qsizetype i = 0; b.size() < size; ++i)
        b.append(QByteArray::number(i % 5000)).append(" PUPIL ");
    // The last piece can run past the size: for 10 bytes the loop stops at 16, "0 PUPIL 1 PUPIL ",
    // and the cut leaves "0 PUPIL 1 ".
    b.truncate(size);
    return b;
}

} // namespace

TEST_F(BackupArchiveTest, PackAndUnpackRoundTrip)
{
    // Sizes run from nothing to several copy blocks, and the contents from repetitive to hardly
    // compressible, since the two kinds give archives of very different length from the same path.
    const ContentCase cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"one buffer", randomBytes(kArchiveCopyBlock, 2)},
        {"several buffers", compressible(3 * kArchiveCopyBlock)},
        {"a power of two", randomBytes(1 << 20, 5)},
        {"a few MB random", randomBytes(5 * 1024 * 1024 + 17, 3)},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString backup = path(QStringLiteral("base.fbk"));
        writeAll(backup, c.content);
        QString archive;
        ASSERT_TRUE(PackBackup(backup, archive, m_host));
        EXPECT_EQ(archive, path(QStringLiteral("base.ca2")));
        EXPECT_EQ(readAll(backup), c.content) << "the backup must be left as it was";

        const QByteArray bytes = readAll(archive);
        ASSERT_GE(bytes.size(), 58);
        // The first byte, 0x16 or 22, is the length of the text behind it, so the signature takes
        // 1 + 22 = 23 bytes.
        EXPECT_EQ(bytes.first(23), QByteArray("\x16Kestrovan Data Archive"));
        // Four little-endian 32-bit version numbers, 2, 0, 0 and 0, at offsets 23, 27, 31 and 35.
        EXPECT_EQ(bytes.mid(23, 16).toHex(), "02000000000000000000000000000000");
        // The length of the unpacked backup, lowest byte first: the last case, 5242897 bytes or
        // 0x500011, is stored as 11 00 50 00.
        const QByteArray len = bytes.mid(39, 4);
        EXPECT_EQ(qFromLittleEndian<qint32>(len.constData()), c.content.size());
        // Zero bytes fill offsets 43 to 57, which puts the start of the stream at 23 + 16 + 4 + 15
        // = 58.
        EXPECT_EQ(bytes.mid(43, 15), QByteArray(15, '\0'));
        EXPECT_EQ(static_cast<unsigned char>(bytes[58]), 0x78) << "a zlib stream follows the header";
        EXPECT_EQ(static_cast<unsigned char>(bytes[59]), 0xDA) << "at the best compression level";

        // The source has to go before unpacking, or the comparison below would pass on the
        // original file.
        ASSERT_TRUE(QFile::remove(backup));
        ASSERT_TRUE(UnpackBackup(archive, m_host));
        EXPECT_EQ(readAll(backup), c.content);
        // An exact listing also shows that neither step left a temporary file behind.
        EXPECT_EQ(filesIn(m_dir.path()), QStringList({"base.ca2", "base.fbk"}));
        QFile::remove(archive);
        QFile::remove(backup);
    }
    // Packing and unpacking each add one text, so the first two entries come from the first case;
    // later cases append the same pair.
    EXPECT_EQ(m_host.waits.first(), QStringLiteral("Упаковка резервной копии."));
    EXPECT_EQ(m_host.waits.at(1), QStringLiteral("Распаковка резервной копии."));
    EXPECT_EQ(m_host.openWaits, 0);
}

TEST_F(BackupArchiveTest, ReplacesEarlierFilesOfTheSameName)
{
    writeAll(path(QStringLiteral("base.ca2")), "old archive");
    const QString archive = packed("new content");
    writeAll(path(QStringLiteral("base.fbk")), "old backup");
    // Both directions meet an existing target here: packing had to replace base.ca2, and unpacking
    // has to replace base.fbk. Had the old archive stayed, the new content could not come out of
    // it.
    ASSERT_TRUE(UnpackBackup(archive, m_host));
    EXPECT_EQ(readAll(path(QStringLiteral("base.fbk"))), QByteArray("new content"));
}

// The format is plain zlib after the header: another zlib reads ours, and ours
// reads another's.
TEST_F(BackupArchiveTest, StreamIsPlainZlib)
{
    // Debian's own interpreter first: wrappers earlier in PATH can take
    // seconds to start.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    // If /usr/bin has no interpreter, the whole PATH is searched; if that finds none either, the
    // test is skipped and does not fail.
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QByteArray content = compressible(2 * kArchiveCopyBlock + 5) + randomBytes(1000, 9);
    const QString archive = packed(content);

    QProcess inflate;
    // The script drops the 58 header bytes and hands the rest to zlib. A bad stream raises an
    // exception in Python, which shows up as a nonzero exit code.
    inflate.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import sys,zlib; d=open(sys.argv[1],'rb').read(); "
                                          "sys.stdout.buffer.write(zlib.decompress(d[58:]))"),
                           archive});
    ASSERT_TRUE(inflate.waitForFinished(60000));
    ASSERT_EQ(inflate.exitCode(), 0) << inflate.readAllStandardError().toStdString();
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both arrays, each
    // longer than two copy blocks.
    EXPECT_TRUE(inflate.readAllStandardOutput() == content);

    // Python's stream (level 6, other block boundaries) behind our header.
    const QString foreign = path(QStringLiteral("foreign.ca2"));
    writeAll(path(QStringLiteral("src")), content);
    QProcess deflate;
    deflate.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import sys,zlib; d=open(sys.argv[1],'rb').read(); "
                                          "sys.stdout.buffer.write(zlib.compress(d, 6))"),
                           path(QStringLiteral("src"))});
    ASSERT_TRUE(deflate.waitForFinished(60000));
    // The header carries the size of the content, not that of the compressed stream that follows
    // it.
    writeAll(foreign, TDataArchiveHeader::forBackup(static_cast<qint32>(content.size())).toBytes()
                          + deflate.readAllStandardOutput());
    ASSERT_TRUE(UnpackBackup(foreign, m_host));
    EXPECT_TRUE(readAll(path(QStringLiteral("foreign.fbk"))) == content);
}

TEST_F(BackupArchiveTest, ForeignHeadersAreRefusedAndNothingIsWritten)
{
    const QByteArray good = readAll(packed("content"));
    struct Case
    {
        const char* what;
        // Where the replacement starts. As many bytes are taken out as are put in, so the fields
        // behind it keep their offsets.
        int offset;
        QByteArray bytes;
        const char* message;
    };
    // 0x15 announces 21 characters where 22 follow, k shows that case matters, and offset 22 is
    // the very end of the signature. Offsets 23 and 27 hold the low bytes of the first two version
    // numbers, so 2 becomes 3 and 0 becomes 1. A wrong signature and a wrong version have
    // different messages.
    const Case cases[] = {
        {"length byte", 0, QByteArray("\x15"), "Неверный формат файла."},
        {"lower case", 1, QByteArray("k"), "Неверный формат файла."},
        {"last character", 22, QByteArray("f"), "Неверный формат файла."},
        {"part header", 0, TArchivePartHeader::forPart(100, true).toBytes().first(23), "Неверный формат файла."},
        {"major version", 23, QByteArray("\x03", 1), "Версия файла не поддерживается."},
        {"minor version", 27, QByteArray("\x01", 1), "Версия файла не поддерживается."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = good;
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        writeAll(path(QStringLiteral("base.ca2")), bytes);
        // Both files are written anew in each round, so a result left by one case cannot hide a
        // failure in the next.
        writeAll(path(QStringLiteral("base.fbk")), "earlier backup");
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QString::fromUtf8(c.message));
        EXPECT_FALSE(UnpackBackup(path(QStringLiteral("base.ca2")), m_host));
        EXPECT_EQ(prompts.messageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(readAll(path(QStringLiteral("base.fbk"))), QByteArray("earlier backup"));
        EXPECT_EQ(filesIn(m_dir.path()), QStringList({"base.ca2", "base.fbk"}));
    }
    // Any third and fourth version numbers are fine.
    QByteArray bytes = good;
    // Sets the third number to 7 and the fourth to 0xFFFFFFFF. The explicit size 8 is needed
    // because the literal contains zero bytes, at which a plain C string would end.
    bytes.replace(31, 8, QByteArray("\x07\0\0\0\xff\xff\xff\xff", 8));
    writeAll(path(QStringLiteral("base.ca2")), bytes);
    ASSERT_TRUE(UnpackBackup(path(QStringLiteral("base.ca2")), m_host));
    EXPECT_EQ(readAll(path(QStringLiteral("base.fbk"))), QByteArray("content"));
}

TEST_F(BackupArchiveTest, DamagedStreamsFailAndKeepTheEarlierBackup)
{
    // Random bytes hardly shrink, so the archive stays long and half of it still reaches well into
    // the stream.
    const QByteArray content = randomBytes(2 * kArchiveCopyBlock + 100, 4);
    const QByteArray good = readAll(packed(content));
    // Changes the four length bytes at offset 39 in a copy and leaves the stream whole, so the
    // header and the data contradict each other.
    auto withLength = [&](qint32 length) {
        QByteArray b = good;
        qToLittleEndian<qint32>(length, b.data() + 39);
        return b;
    };
    struct Case
    {
        const char* what;
        QByteArray archive;
    };
    // The first 40 bytes hold the signature, the versions and one of the four length bytes. A run
    // of 0x55 is no zlib stream, because the low four bits of the first byte must be 8 for
    // deflate. The last four bytes of a stream are the Adler-32 sum of the unpacked data: one case
    // drops them, another flips the lowest bit of the last one.
    const Case cases[] = {
        {"length beyond the stream", withLength(static_cast<qint32>(content.size() + 1))},
        {"file cut short", good.first(good.size() / 2)},
        {"header only", good.first(58)},
        // A file that ends inside the header is a cut archive, not a foreign one.
        {"header cut short", good.first(40)},
        {"empty file", QByteArray()},
        {"damaged stream", good.first(58) + QByteArray(5000, '\x55')},
        {"negative length", withLength(-5)},
        // The data are whole, the stream's check value at the end is not.
        {"check value cut off", good.first(good.size() - 4)},
        {"check value damaged", good.first(good.size() - 1) + char(good.back() ^ 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path(QStringLiteral("base.ca2")), c.archive);
        writeAll(path(QStringLiteral("base.fbk")), "earlier backup");
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        EXPECT_FALSE(UnpackBackup(path(QStringLiteral("base.ca2")), m_host));
        // Each kind of damage gets the same short message while debug mode is off.
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Ошибка распаковки.")});
        EXPECT_EQ(readAll(path(QStringLiteral("base.fbk"))), QByteArray("earlier backup"));
        EXPECT_EQ(filesIn(m_dir.path()), QStringList({"base.ca2", "base.fbk"}));
    }
    // A wait dialog shown during a failed unpacking has to be hidden again, or the count would
    // stay above zero.
    EXPECT_EQ(m_host.openWaits, 0);

    // Without an earlier backup none is left behind either; in debug mode the
    // box tells why.
    QFile::remove(path(QStringLiteral("base.fbk")));
    writeAll(path(QStringLiteral("base.ca2")), withLength(static_cast<qint32>(content.size() + 1)));
    m_host.debug = true;
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Ошибка распаковки.\r\r"));
    EXPECT_FALSE(UnpackBackup(path(QStringLiteral("base.ca2")), m_host));
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{"base.ca2"});
}

// An archive that would unpack far beyond itself, or beyond the room on the
// disk, is refused in words before anything is unpacked.
TEST_F(BackupArchiveTest, AnArchiveIsUnpackedOnlyWithinItsBoundsAndTheRoomOnTheDisk)
{
    const QString archive = path(QStringLiteral("base.ca2"));
    // The header claims 2147483647 bytes, while the file has 58 + 2097152 = 2097210. The ratio is
    // 1023.97, which the message cuts to 1023. The zeros are no zlib stream, so getting this
    // message and not the unpacking error shows that the sizes are compared first.
    writeAll(archive, TDataArchiveHeader::forBackup(0x7FFFFFFF).toBytes() + QByteArray(2 << 20, '\0'));
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        EXPECT_FALSE(UnpackBackup(archive, m_host));
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{QStringLiteral("Файл «%1» не похож на архив резервной копии: он распаковывается в 2 ГБ, "
                                             "в 1023 раз больше своего размера.")
                                  .arg(archive)});
        EXPECT_EQ(filesIn(m_dir.path()), QStringList{"base.ca2"});
    }
    // The room is measured against the backup, not the archive.
    const QByteArray content = compressible(20000);
    packed(content);
    {
        testsupport::FakeDrive drive;
        // The archive already takes up its own size on the drive, so 10000 bytes plus that size
        // remain free. This would hold a second copy of the archive but not the 20000 bytes of the
        // backup, which the message gives as 20000 / 1024 = 19,5 КБ.
        drive.mount(m_dir.path(), 10000 + 2 * readAll(archive).size());
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        EXPECT_FALSE(UnpackBackup(archive, m_host));
        ASSERT_EQ(prompts.messageTexts().size(), 1);
        EXPECT_TRUE(prompts.messageTexts()[0].startsWith(
            QStringLiteral("Не хватает места на диске: резервная копия из архива «base.ca2» займёт 19,5 КБ, а свободно ")))
            << prompts.messageTexts()[0].toStdString();
        EXPECT_EQ(filesIn(m_dir.path()), QStringList{"base.ca2"});
    }
    // The fake drive went out of scope with the block above, so the same archive now finds enough
    // room.
    ScriptedPrompts quiet;
    ASSERT_TRUE(UnpackBackup(archive, m_host));
    EXPECT_EQ(readAll(path(QStringLiteral("base.fbk"))), content);
}

TEST_F(BackupArchiveTest, ShorterLengthCutsTheBackup)
{
    QByteArray archive = readAll(packed(compressible(kArchiveCopyBlock + 10)));
    // A length below the real one is not damage: unpacking stops after 1000 bytes and succeeds,
    // whereas a length one byte too large fails. The expected result can be generated separately
    // because it is the beginning of the longer text.
    qToLittleEndian<qint32>(1000, archive.data() + 39);
    writeAll(path(QStringLiteral("base.ca2")), archive);
    ASSERT_TRUE(UnpackBackup(path(QStringLiteral("base.ca2")), m_host));
    EXPECT_EQ(readAll(path(QStringLiteral("base.fbk"))), compressible(1000));
}

TEST_F(BackupArchiveTest, FailedPackLeavesNoArchive)
{
    // A missing backup; an earlier archive of that name stays.
    writeAll(path(QStringLiteral("gone.ca2")), "earlier archive");
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        QString archive;
        // The failure must come before the target is touched, since the archive already there
        // belongs to an earlier backup.
        EXPECT_FALSE(PackBackup(path(QStringLiteral("gone.fbk")), archive, m_host));
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Ошибка упаковки.")});
        EXPECT_EQ(readAll(path(QStringLiteral("gone.ca2"))), QByteArray("earlier archive"));
    }
    // 2 GiB do not fit the length field: refused with the reason (a sparse
    // file costs no disk).
    {
        QFile big(path(QStringLiteral("big.fbk")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte above the limit gives 2147483648, the first value that a signed 32-bit length
        // cannot hold.
        ASSERT_TRUE(big.resize(kArchiveMaxLength + 1));
        big.close();
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        QString archive;
        EXPECT_FALSE(PackBackup(big.fileName(), archive, m_host));
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Ошибка упаковки.\r\r") + ArchiveText::tooLarge()});
        // The refusal must leave the source at its full size too.
        EXPECT_EQ(QFileInfo(big).size(), kArchiveMaxLength + 1);
        QFile::remove(big.fileName());
    }
    // An archive given as the backup would be overwritten by its own output.
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("Ошибка упаковки.\r\r"));
        QString archive;
        EXPECT_FALSE(PackBackup(path(QStringLiteral("gone.ca2")), archive, m_host));
        EXPECT_EQ(readAll(path(QStringLiteral("gone.ca2"))), QByteArray("earlier archive"));
    }
    // After three refusals the folder holds just the archive that was there at the start, with no
    // partial output.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{"gone.ca2"});
    EXPECT_EQ(m_host.openWaits, 0);
}

// Packing on several workers: one zlib stream that a single call of zlib's
// own uncompress reads, and our unpack as well.
TEST_F(BackupArchiveTest, ParallelPackIsOneZlibStream)
{
    PackTuning parallel;
    parallel.threads = 4;
    parallel.parallelFrom = 0;
    // Sizes below are built from the block size in use, so the cases keep hitting a block's exact
    // end and the byte after it if that size changes.
    const qsizetype block = parallel.blockSize;
    const qsizetype MiB = 1024 * 1024;
    const ContentCase cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"exactly one block", randomBytes(block, 2)},
        {"one block and a byte", compressible(block + 1)},
        {"5 MiB random", randomBytes(5 * MiB, 3)},
        {"20 MiB text", compressible(20 * MiB)},
    };
    const QString backup = path(QStringLiteral("base.fbk"));
    const QString archive = path(QStringLiteral("base.ca2"));
    const QString unpacked = path(QStringLiteral("unpacked.fbk"));
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(backup, c.content);
        ASSERT_NO_THROW(WriteBackupArchive(backup, archive, parallel));
        const QByteArray bytes = readAll(archive);
        // The 58 header bytes and the two bytes that open a zlib stream are the least that the
        // next check reads.
        ASSERT_GE(bytes.size(), 60);
        EXPECT_EQ(bytes.mid(58, 2).toHex(), "78da");
        // The spare byte gives uncompress a buffer even for empty content, and lets a stream one
        // byte too long show up as a wrong length.
        QByteArray inflated(c.content.size() + 1, '\0');
        // On input this is the room in the buffer; uncompress replaces it with the number of bytes
        // it wrote.
        uLongf length = static_cast<uLongf>(inflated.size());
        // uncompress stops at the end of the first stream. If the blocks were separate streams
        // placed one after another, the content would come out short.
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                             reinterpret_cast<const Bytef*>(bytes.constData() + 58), static_cast<uLong>(bytes.size() - 58)),
                  Z_OK);
        inflated.truncate(static_cast<qsizetype>(length));
        EXPECT_TRUE(inflated == c.content);
        ASSERT_TRUE(UnpackBackupTo(archive, unpacked, m_host));
        EXPECT_TRUE(readAll(unpacked) == c.content);

        if (c.content.size() == 20 * MiB) {
            // Within a fraction of a percent of one stream.
            PackTuning single;
            single.threads = 1;
            WriteBackupArchive(backup, path(QStringLiteral("single.ca2")), single);
            // Allows half a percent: if the single stream makes 1000000 bytes, the parallel one
            // may have up to 1005000.
            EXPECT_LE(bytes.size(), QFileInfo(path(QStringLiteral("single.ca2"))).size() * 1.005);
            // The listings further down name the exact files expected in the folder, and this one
            // is not among them.
            QFile::remove(path(QStringLiteral("single.ca2")));
        }
    }

    // A backup that grows or shrinks while it is read: no archive, the
    // earlier one stays.
    for (const qsizetype change : {qsizetype(1), -block}) {
        SCOPED_TRACE(change);
        writeAll(backup, compressible(3 * block));
        writeAll(archive, "earlier archive");
        PackTestHooks hooks;
        // The lambda holds references to locals of this loop, so the hook must be cleared before
        // they go out of scope.
        hooks.afterRead = [&](qint64 fed) {
            // Acts when the reported count equals one block, at which point two of the three
            // blocks are still to be read.
            if (fed != block)
                return;
            QFile f(backup);
            // ReadWrite keeps the content; WriteOnly alone would empty the file and turn both
            // rounds into a different change.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(f.size() + change));
        };
        SetPackTestHooks(hooks);
        // EXPECT_THROW does not leave the test when it fails, so the line that clears the hook is
        // still reached.
        EXPECT_THROW(WriteBackupArchive(backup, archive, parallel), EArchiveError);
        SetPackTestHooks({});
        EXPECT_EQ(readAll(archive), QByteArray("earlier archive"));
        EXPECT_EQ(filesIn(m_dir.path()), QStringList({"base.ca2", "base.fbk", "unpacked.fbk"}));
    }
}

TEST_F(BackupArchiveTest, WriteFailureInTheMiddleLeavesNoArchive)
{
    const QString backup = path(QStringLiteral("base.fbk"));
    // Data that hardly compress keep the output large, so that writing is still under way when the
    // failure strikes.
    writeAll(backup, randomBytes(3 * 1024 * 1024, 8));
    PackTuning parallel;
    parallel.threads = 4;
    // One thread and four are both tried, since the earlier archive must survive whichever way the
    // stream is produced.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        writeAll(path(QStringLiteral("base.ca2")), "earlier archive");
        PackTestHooks hooks;
        hooks.failingWrite = 5;
        SetPackTestHooks(hooks);
        parallel.threads = threads;
        // Caught by hand because the text of the error is checked as well as its type.
        try {
            WriteBackupArchive(backup, path(QStringLiteral("base.ca2")), parallel);
            ADD_FAILURE() << "no error raised";
        } catch (const EArchiveError& e) {
            EXPECT_EQ(e.text(), ArchiveText::writeError());
        }
        SetPackTestHooks({});
        EXPECT_EQ(readAll(path(QStringLiteral("base.ca2"))), QByteArray("earlier archive"));
        EXPECT_EQ(filesIn(m_dir.path()), QStringList({"base.ca2", "base.fbk"}));
    }
    // Through the window's routine: the failure is shown.
    PackTestHooks hooks;
    hooks.failingWrite = 5;
    SetPackTestHooks(hooks);
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Ошибка упаковки."));
    // base.ca2 still holds the text written in the last round above, so its content again shows
    // whether the failed packing touched it.
    QString archive;
    EXPECT_FALSE(PackBackup(backup, archive, m_host));
    SetPackTestHooks({});
    EXPECT_EQ(readAll(path(QStringLiteral("base.ca2"))), QByteArray("earlier archive"));
    EXPECT_EQ(m_host.openWaits, 0);
}

TEST(DiskShort, ComparesNeedWithFreeRoom)
{
    QTemporaryDir dir;
    testsupport::FakeDrive drive;
    drive.mount(dir.path(), 1000);
    writeAll(dir.filePath(QStringLiteral("used")), QByteArray(400, 'x')); // 600 left

    qint64 freeRoom = 0;
    // The limit is inclusive: 600 bytes fit into the 600 that are left, 601 do not.
    EXPECT_FALSE(IsDiskShort(dir.path(), 600, freeRoom));
    EXPECT_EQ(freeRoom, 600);
    EXPECT_TRUE(IsDiskShort(dir.path(), 601, freeRoom));
    drive.setNotReady(dir.path(), true);
    // A drive that is not ready counts as short even for a need of 0. The free room of -1 tells
    // this state from a full disk, which would give 0.
    EXPECT_TRUE(IsDiskShort(dir.path(), 0, freeRoom));
    EXPECT_EQ(freeRoom, -1);
}

TEST(DiskShort, CheckShowsWhyTheDiskIsShort)
{
    QTemporaryDir dir, other;
    testsupport::FakeDrive drive;
    drive.mount(dir.path(), 1000);
    // The file lies outside the fake drive, so its own size does not reduce the 1000 bytes
    // measured there.
    const QString file = other.filePath(QStringLiteral("file"));
    writeAll(file, QByteArray(1500, 'x'));

    {
        ScriptedPrompts prompts; // short, but quietly
        EXPECT_TRUE(CheckDiskShort(dir.path(), file, false));
    }
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        EXPECT_TRUE(CheckDiskShort(dir.path(), file, true));
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Не хватает места.")});
        EXPECT_EQ(prompts.shown().first().message.type, os::MsgType::Error);
    }
    {
        drive.setNotReady(dir.path(), true);
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        // The file is still too large at 1500 bytes, yet the message names the drive's state and
        // not the lack of room.
        EXPECT_TRUE(CheckDiskShort(dir.path(), file, true));
        EXPECT_EQ(prompts.messageTexts(), QStringList{QStringLiteral("Устройство не готово.")});
    }
    // The drive has to be ready again first, or the file that fits exactly would be reported as
    // short as well.
    drive.setNotReady(dir.path(), false);
    writeAll(file, QByteArray(1000, 'x'));
    {
        ScriptedPrompts prompts;
        EXPECT_FALSE(CheckDiskShort(dir.path(), file, true));
    }
    // A file of 4 GiB + 1 byte needs all of it, not its low 32 bits.
    QFile big(file);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The size is 4294967297, whose low 32 bits are 1. Cut to those bits it would seem to fit into
    // the 1000 free bytes.
    ASSERT_TRUE(big.resize((Q_INT64_C(1) << 32) + 1));
    big.close();
    EXPECT_TRUE(CheckDiskShort(dir.path(), file, false));
}
