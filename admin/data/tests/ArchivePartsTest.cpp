/*
 * Tests splitting an archive into part files over several disks and joining them back into a
 * backup. makeArchive() packs a backup, writeOnDisks() spreads it over simulated disks, and the
 * tests then inspect the parts or pass them to AssembleParts(). FakeDrive stands for the drive,
 * ScriptedPrompts answers the messages and changes disks while one is shown, and m_host supplies
 * the next folders and records what was asked. Prompts have to be scripted before the call that
 * shows them, in the order they will appear.
 */
#include "ArchiveTestSupport.h"
#include "admin/data/ArchiveParts.h"
#include "admin/data/BackupArchive.h"

#include "testsupport/FakeDrive.h"
#include "testsupport/ScriptedPrompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

#include <gtest/gtest.h>

using os::ModalResult;
using testsupport::FakeDrive;
using testsupport::ScriptedPrompts;

namespace {

const QString kDiskFull = QStringLiteral("Диск заполнен.\rВставьте другой диск.");
const QString kNotReady = QStringLiteral("Устройство не готово.\rПовторить?");

// A part file cut into its 58-byte header and the archive bytes behind it. The total lies at
// offset 39, after the length byte, 22 characters and 16 further bytes, and the last-part flag
// follows its four bytes at 43.
struct Part
{
    QByteArray header;
    QByteArray slice;
    qint32 total() const { return qFromLittleEndian<qint32>(header.constData() + 39); }
    bool last() const { return header[43] == 1; }
};

Part readPart(const QString& path)
{
    const QByteArray bytes = readAll(path);
    EXPECT_GE(bytes.size(), 58) << path.toStdString();
    // EXPECT_GE doesn't stop the function, so the length is limited to what the file has. A file
    // shorter than a header then gives an empty slice.
    return {bytes.first(qMin<qsizetype>(58, bytes.size())), bytes.mid(58)};
}

// A data folder with a backup and its archive, a target disk and a shelf for
// the disks taken out.
class ArchivePartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char* f : {"data", "disk", "shelf"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(f)));
        m_host.folder = data(QString());
    }
    QString data(const QString& name) const { return m_root.filePath(QStringLiteral("data/") + name); }
    // Ends with a separator because the tests append file names to it directly.
    QString disk() const { return m_root.filePath(QStringLiteral("disk")) + QLatin1Char('/'); }
    QString shelf() const { return m_root.filePath(QStringLiteral("shelf")); }

    // Packs `content` as data/<name>.ca2 and gives the archive an old date.
    QString makeArchive(const QByteArray& content, const QString& name = QStringLiteral("2008"))
    {
        // Both the .fbk and the .ca2 stay in the data folder. Tests that list the folder
        // afterwards have to expect them or remove them first, and a second call with the same
        // name replaces their content.
        writeAll(data(name + QStringLiteral(".fbk")), content);
        QString archive;
        EXPECT_TRUE(PackBackup(data(name + QStringLiteral(".fbk")), archive, m_host));
        QFile f(archive);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        // The fixed old date lets the tests tell a part that took over the archive's time from one
        // that merely has the time of its writing.
        EXPECT_TRUE(f.setFileTime(m_date, QFileDevice::FileModificationTime));
        return archive;
    }

    // Writes the archive onto disks of `capacity` bytes, swapping the disk at
    // every "disk full" prompt; returns the folders of the disks in order.
    QStringList writeOnDisks(const QString& archive, qint64 capacity)
    {
        FakeDrive drive;
        drive.mount(disk(), capacity);
        ScriptedPrompts prompts;
        QStringList disks;
        const qint64 archiveSize = QFileInfo(archive).size();
        const qint64 room = capacity - 58;
        // Rounds up, with each disk giving 58 bytes to the header. An archive of 400000 bytes on
        // disks of 200000 has room for 199942 a disk, and (400000 + 199941) / 199942 gives 3
        // parts, since two would hold only 399884.
        const int parts = static_cast<int>((archiveSize + room - 1) / room);
        // onNext arms one prompt: the hook arms itself again for the next.
        std::function<void()> swap = [&] {
            // Runs while the prompt is open, so the new disk is in place when the answer OK lets
            // the writing go on. The path noted is where the full disk now lies on the shelf.
            disks << drive.swapDisk(disk(), shelf());
            prompts.onNext(swap);
        };
        prompts.onNext(swap);
        // Starts at 1 because the first part goes to the disk already mounted: three parts need
        // two prompts.
        for (int i = 1; i < parts; ++i)
            prompts.answerMessage(ModalResult::OK, kDiskFull);
        EXPECT_TRUE(WritePartFiles(archive, disk(), m_host));
        // The last disk filled triggers no prompt, so it's taken out here. The list then has one
        // folder for each part, with its index equal to the part's number in the file name.
        disks << drive.swapDisk(disk(), shelf());
        EXPECT_EQ(m_host.openWork, 0);
        return disks;
    }

    QTemporaryDir m_root;
    RecordingHost m_host;
    const QDateTime m_date = QDateTime(QDate(2009, 6, 30), QTime(14, 15, 16));
};

} // namespace

TEST_F(ArchivePartsTest, ArchiveThatFitsIsOnePart)
{
    const QString archive = makeArchive(randomBytes(300000));
    const QByteArray bytes = readAll(archive);
    FakeDrive drive;
    // The archive plus one header fills the disk to the last byte. No prompt is scripted, so this
    // limit still has to count as fitting.
    drive.mount(disk(), bytes.size() + 58); // exactly enough
    ScriptedPrompts prompts;
    ASSERT_TRUE(WritePartFiles(archive, disk(), m_host));

    EXPECT_EQ(filesIn(disk()), QStringList{"2008.a00"});
    const Part p = readPart(disk() + QStringLiteral("2008.a00"));
    EXPECT_EQ(p.header.toHex(), TArchivePartHeader::forPart(static_cast<qint32>(bytes.size()), true).toBytes().toHex());
    EXPECT_TRUE(p.slice == bytes);
    EXPECT_EQ(QFileInfo(disk() + QStringLiteral("2008.a00")).lastModified(), m_date);
    // Progress is measured in archive bytes, without the 58 bytes of the header.
    EXPECT_EQ(m_host.progressMax, bytes.size());
    EXPECT_EQ(m_host.progressPos, bytes.size());
    EXPECT_EQ(m_host.openWork, 0);
}

TEST_F(ArchivePartsTest, SplitsAcrossDisksAndJoinsBack)
{
    // Random bytes hardly compress, so the archive stays near 2.1 million bytes and needs four
    // disks with room for 599942 each. The checks below ask for at least three, so that there is a
    // part that is neither first nor last.
    const QByteArray content = randomBytes(2 * 1024 * 1024 + 333, 7);
    const QString archive = makeArchive(content);
    const QByteArray bytes = readAll(archive);
    const qint64 capacity = 600000;
    const QStringList disks = writeOnDisks(archive, capacity);
    ASSERT_EQ(disks.size(), (bytes.size() + capacity - 58 - 1) / (capacity - 58));
    ASSERT_GE(disks.size(), 3);

    QByteArray joined;
    for (int i = 0; i < disks.size(); ++i) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("2008.a%1").arg(i, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(filesIn(disks[i]), QStringList{name});
        const Part p = readPart(QDir(disks[i]).filePath(name));
        EXPECT_EQ(p.total(), bytes.size());
        EXPECT_EQ(p.last(), i == disks.size() - 1);
        if (i < disks.size() - 1) {
            EXPECT_EQ(p.slice.size() + 58, capacity) << "a part fills its disk";
        }
        EXPECT_EQ(QFileInfo(QDir(disks[i]).filePath(name)).lastModified(), m_date);
        joined += p.slice;
    }
    EXPECT_TRUE(joined == bytes);

    // Join in the data folder: part 0 chosen, the others given folder by folder.
    QFile::remove(data(QStringLiteral("2008.fbk")));
    // With the backup and its archive gone, the data folder starts empty. The listing after the
    // join then proves that the result comes from the parts and that no intermediate file is left.
    QFile::remove(archive);
    // Part 0 is passed to AssembleParts() directly, so the folders for the questions begin with
    // the second disk.
    for (int i = 1; i < disks.size(); ++i)
        m_host.nextParts.push_back(disks[i] + QLatin1Char('/'));
    ScriptedPrompts prompts;
    // The target here is "Orrery" although the parts are named 2008. With the host's advanced flag
    // set, as in a later test, the name comes from the part file instead.
    prompts.answerMessage(ModalResult::Yes, QStringLiteral("Сборка резервной копии \"Orrery\".\rПродолжить?"));
    ASSERT_TRUE(AssembleParts(QDir(disks[0]).filePath(QStringLiteral("2008.a00")), m_host));
    EXPECT_EQ(m_host.partNumbersAsked.size(), disks.size() - 1);
    // The user sees numbers counted from 1, so the file ending in .a01 is asked for as part 2, and
    // the last number equals the count of disks.
    EXPECT_EQ(m_host.partNumbersAsked.first(), 2);
    EXPECT_EQ(m_host.partNumbersAsked.last(), disks.size());
    // Each question shows the folder given last, at first part 0's own.
    EXPECT_EQ(m_host.foldersOffered.first(), disks[0] + QLatin1Char('/'));
    // When the last part is asked for, the folder given most recently is that of the part before
    // it, hence size - 2.
    EXPECT_EQ(m_host.foldersOffered.last(), disks[disks.size() - 2] + QLatin1Char('/'));
    EXPECT_EQ(m_host.replaceAsked, QStringList{"Orrery"});
    EXPECT_TRUE(readAll(data(QStringLiteral("Orrery.fbk"))) == content);
    EXPECT_EQ(filesIn(data(QString())), QStringList{"Orrery.fbk"}) << "the joined archive is removed";
    EXPECT_EQ(m_host.refreshes, 1);
    EXPECT_EQ(m_host.openWork, 0);
}

TEST_F(ArchivePartsTest, PartSizesAtBufferBoundaries)
{
    // The room of a part and the bytes left are exact multiples of the buffer.
    struct Case
    {
        const char* what;
        qint64 archiveSize;
        qint64 capacity;
        QList<qint64> slices;
    };
    const qint64 B = kArchiveCopyBlock;
    // The capacity includes the header, so B + 58 leaves room for exactly B. In the last case B +
    // 57 leaves B - 1, and an archive of B + 1 bytes splits into B - 1 and 2.
    const Case cases[] = {
        {"one part of two buffers", 2 * B, 10 * B, {2 * B}},
        {"room of one buffer", 3 * B, B + 58, {B, B, B}},
        {"room of two buffers, rest one", 3 * B, 2 * B + 58, {2 * B, B}},
        {"room just under a buffer", B + 1, B + 57, {B - 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The slices are raw bytes: any file serves as the archive here.
        const QString archive = data(QStringLiteral("raw.ca2"));
        const QByteArray bytes = randomBytes(c.archiveSize, 11);
        writeAll(archive, bytes);
        const QStringList disks = writeOnDisks(archive, c.capacity);
        ASSERT_EQ(disks.size(), c.slices.size());
        QByteArray joined;
        for (int i = 0; i < disks.size(); ++i) {
            const QString name = QStringLiteral("raw.a%1").arg(i, 2, 10, QLatin1Char('0'));
            const Part p = readPart(QDir(disks[i]).filePath(name));
            EXPECT_EQ(p.slice.size(), c.slices[i]) << i;
            // With three slices of B the last one fills its disk exactly. It must still carry the
            // flag, and the count of disks checked above shows that no empty part follows it.
            EXPECT_EQ(p.last(), i == disks.size() - 1) << i;
            joined += p.slice;
        }
        EXPECT_TRUE(joined == bytes);
    }
}

TEST_F(ArchivePartsTest, DiskPromptsRetryOrCancel)
{
    const QString archive = makeArchive(randomBytes(200000));
    FakeDrive drive;
    // The room is 149942 bytes for an archive of about 200000, so one part fills the disk and a
    // second is needed.
    drive.mount(disk(), 150000);

    // No disk in the drive: asked until one is there.
    {
        drive.setNotReady(disk(), true);
        ScriptedPrompts prompts;
        // The drive becomes ready while the prompt is shown, so OK leads to a successful retry.
        prompts.onNext([&] { drive.setNotReady(disk(), false); });
        prompts.answerMessage(ModalResult::OK, kNotReady);
        // The first part fills the disk; cancelled at the next one.
        prompts.answerMessage(ModalResult::Cancel, kDiskFull);
        EXPECT_FALSE(WritePartFiles(archive, disk(), m_host));
        EXPECT_EQ(prompts.shown().first().message.type, os::MsgType::Information);
        EXPECT_EQ(prompts.shown().first().message.buttons, os::Button::OK | os::Button::Cancel);
    }
    // The first part was complete, but it is removed too: its disk is still in the drive and the
    // series can't be finished.
    EXPECT_TRUE(filesIn(disk()).isEmpty()) << "a cancelled run leaves none of its parts";
    EXPECT_EQ(m_host.openWork, 0);
    // A cancelled run also moves the progress to its end, so the indicator isn't left halfway.
    EXPECT_EQ(m_host.progressPos, m_host.progressMax);

    // A disk with no more than a header's room never receives a part.
    QFile::remove(disk() + QStringLiteral("2008.a00"));
    // Leaves exactly 58 bytes free, enough for a header but for no archive byte. The prompt has to
    // come before a part file is created, or a part without content would result.
    writeAll(disk() + QStringLiteral("other"), QByteArray(150000 - 58, 'x'));
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Cancel, kDiskFull);
        EXPECT_FALSE(WritePartFiles(archive, disk(), m_host));
    }
    EXPECT_EQ(filesIn(disk()), QStringList{"other"});
    {
        drive.setNotReady(disk(), true);
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Cancel, kNotReady);
        EXPECT_FALSE(WritePartFiles(archive, disk(), m_host));
    }
    EXPECT_EQ(filesIn(disk()), QStringList{"other"});
}

// Once a part has filled its disk only another disk takes the next one: the
// same disk again, or the bare mount point once the disk is out, is asked for
// again as a drive that is not ready.
TEST_F(ArchivePartsTest, NextPartGoesOnlyToAnotherDisk)
{
    const QString archive = makeArchive(randomBytes(200000));
    const QByteArray bytes = readAll(archive);
    FakeDrive drive;
    drive.mount(disk(), 150000);
    {
        ScriptedPrompts prompts;
        QString first;
        // The first hook arms the second, because each one serves a single prompt. At the
        // disk-full message the drive gets a disk that still counts as the same device, which OK
        // turns into the not-ready message. At that one a different disk goes in, and the second
        // part is written.
        prompts.onNext([&] {
            first = drive.swapDisk(disk(), shelf(), FakeDrive::Device::Same);
            prompts.onNext([&] { drive.swapDisk(disk(), shelf()); });
        });
        prompts.answerMessage(ModalResult::OK, kDiskFull);
        prompts.answerMessage(ModalResult::OK, kNotReady);
        ASSERT_TRUE(WritePartFiles(archive, disk(), m_host));
        EXPECT_EQ(prompts.messageTexts().size(), 2);
        EXPECT_EQ(filesIn(first), QStringList{"2008.a00"});
        EXPECT_EQ(filesIn(disk()), QStringList{"2008.a01"});
        EXPECT_TRUE(readPart(QDir(first).filePath(QStringLiteral("2008.a00"))).slice
                        + readPart(disk() + QStringLiteral("2008.a01")).slice
                    == bytes);
    }
    // Clears the second part of the run above, so that the checks on the folder below see only
    // what the next run leaves.
    QFile::remove(disk() + QStringLiteral("2008.a01"));
    {
        // The disk taken out: the folder is a plain one on the system disk.
        ScriptedPrompts prompts;
        QString first;
        prompts.onNext([&] { first = drive.takeOut(disk(), shelf()); });
        prompts.answerMessage(ModalResult::OK, kDiskFull);
        // OK without a disk put back brings the same question again, so the loop ends only with
        // the Cancel that follows.
        prompts.answerMessage(ModalResult::OK, kNotReady);
        prompts.answerMessage(ModalResult::Cancel, kNotReady);
        EXPECT_FALSE(WritePartFiles(archive, disk(), m_host));
        // The first part survives the cancel because its disk is out of the drive by then. Compare
        // the cancelled run in DiskPromptsRetryOrCancel, where the disk was still in and its part
        // was removed.
        EXPECT_EQ(filesIn(first), QStringList{"2008.a00"});
        EXPECT_TRUE(filesIn(disk()).isEmpty()) << "nothing of the run is left on the system disk";
    }
    EXPECT_EQ(m_host.openWork, 0);
}

// A disk that calls itself fixed is no less taken out of its mount point, and
// a new card in the same reader may come back on the old device number.
TEST_F(ArchivePartsTest, AnotherDiskIsToldByItsMountAndItsVolume)
{
    const QString archive = makeArchive(randomBytes(200000));
    const QByteArray bytes = readAll(archive);
    // Checks that each disk holds just its own part and that the two slices, put together, give
    // the archive byte for byte.
    const auto expectSeries = [&](const QString& first) {
        EXPECT_EQ(filesIn(first), QStringList{"2008.a00"});
        EXPECT_EQ(filesIn(disk()), QStringList{"2008.a01"});
        EXPECT_TRUE(readPart(QDir(first).filePath(QStringLiteral("2008.a00"))).slice
                        + readPart(disk() + QStringLiteral("2008.a01")).slice
                    == bytes);
    };
    {
        FakeDrive drive;
        drive.mount(disk(), 150000, false);
        ScriptedPrompts prompts;
        QString first;
        prompts.onNext([&] {
            first = drive.takeOut(disk(), shelf());
            // Runs at the not-ready prompt, after the first OK met the bare folder. The folder
            // must still be empty at that moment; only then is the disk for the second part
            // mounted.
            prompts.onNext([&] {
                EXPECT_TRUE(filesIn(disk()).isEmpty()) << "nothing goes to the system disk";
                drive.mount(disk(), 150000, false);
            });
        });
        prompts.answerMessage(ModalResult::OK, kDiskFull);
        prompts.answerMessage(ModalResult::OK, kNotReady);
        ASSERT_TRUE(WritePartFiles(archive, disk(), m_host));
        expectSeries(first);
    }
    QFile::remove(disk() + QStringLiteral("2008.a01"));
    {
        FakeDrive drive;
        drive.mount(disk(), 150000);
        ScriptedPrompts prompts;
        QString first;
        // The new disk has the old device number, so the number alone can't decide whether the
        // disk was changed. A single prompt is scripted: the disk must be accepted at the first
        // OK.
        prompts.onNext([&] { first = drive.swapDisk(disk(), shelf(), FakeDrive::Device::SameNumber); });
        prompts.answerMessage(ModalResult::OK, kDiskFull);
        ASSERT_TRUE(WritePartFiles(archive, disk(), m_host));
        EXPECT_EQ(prompts.messageTexts().size(), 1);
        expectSeries(first);
    }
    QFile::remove(disk() + QStringLiteral("2008.a01"));
    {
        // Cancelled at a full disk that holds an older part of the same name:
        // that part is not the run's own and stays.
        FakeDrive drive;
        drive.mount(disk(), 150000);
        ScriptedPrompts prompts;
        QString first;
        prompts.onNext([&] {
            first = drive.swapDisk(disk(), shelf());
            // This file takes the whole capacity, so the disk counts as full and the prompt
            // returns. It has the same path as the part the run wrote to the first disk, so a
            // cleanup that went by path alone would delete the older file.
            writeAll(disk() + QStringLiteral("2008.a00"), QByteArray(150000, 'x'));
        });
        prompts.answerMessage(ModalResult::OK, kDiskFull);
        prompts.answerMessage(ModalResult::Cancel, kDiskFull);
        EXPECT_FALSE(WritePartFiles(archive, disk(), m_host));
        EXPECT_EQ(filesIn(first), QStringList{"2008.a00"});
        EXPECT_EQ(QFileInfo(disk() + QStringLiteral("2008.a00")).size(), 150000);
    }
}

TEST_F(ArchivePartsTest, SymbolicLinkInPlaceOfAPartIsRefused)
{
    const QString archive = makeArchive(randomBytes(1000));
    const QString victim = data(QStringLiteral("victim"));
    writeAll(victim, "not to be overwritten");
    // If the part were written through the link, the bytes would land in the victim file outside
    // the disk. Creating the part has to fail instead, leaving both the link and its target as
    // they were.
    ASSERT_TRUE(QFile::link(victim, disk() + QStringLiteral("2008.a00")));
    FakeDrive drive;
    drive.mount(disk(), 1000000);
    ScriptedPrompts prompts;
    try {
        WritePartFiles(archive, disk(), m_host);
        // Reached only when the call returns without throwing, which would otherwise let the test
        // pass unnoticed.
        ADD_FAILURE() << "no error raised";
    } catch (const EArchiveError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Ошибка создания файла \"%1\".").arg(disk() + QStringLiteral("2008.a00")));
    }
    EXPECT_EQ(readAll(victim), QByteArray("not to be overwritten"));
    EXPECT_TRUE(QFileInfo(disk() + QStringLiteral("2008.a00")).isSymLink());
}

TEST_F(ArchivePartsTest, WriteFailuresRaiseTheirTexts)
{
    FakeDrive drive;
    drive.mount(disk(), 1000000);
    ScriptedPrompts prompts;
    try {
        WritePartFiles(data(QStringLiteral("missing.ca2")), disk(), m_host);
        ADD_FAILURE() << "no error raised";
    } catch (const EArchiveError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Ошибка открытия файла \"%1\".").arg(data(QStringLiteral("missing.ca2"))));
    }
    // The work must also be closed when the run ends with an exception, here before a single part
    // was begun.
    EXPECT_EQ(m_host.openWork, 0);

    // A folder in the way of the part file.
    const QString archive = makeArchive(randomBytes(1000));
    // A folder that has the part's name can't be opened as a file, so creating the part fails with
    // the same text as for a link.
    ASSERT_TRUE(QDir(disk()).mkdir(QStringLiteral("2008.a00")));
    try {
        WritePartFiles(archive, disk(), m_host);
        ADD_FAILURE() << "no error raised";
    } catch (const EArchiveError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Ошибка создания файла \"%1\".").arg(disk() + QStringLiteral("2008.a00")));
    }
    EXPECT_EQ(m_host.openWork, 0);
    QDir(disk()).rmdir(QStringLiteral("2008.a00"));
}

// Nothing locks the archive against other writers: one that shrinks it while
// the user changes disks ends the run with a read error, and the part begun on
// the new disk is removed.
TEST_F(ArchivePartsTest, ArchiveCutWhileWritingIsAReadError)
{
    const QString archive = makeArchive(randomBytes(300000));
    FakeDrive drive;
    drive.mount(disk(), 200000);
    ScriptedPrompts prompts;
    QString firstDisk;
    prompts.onNext([&] {
        firstDisk = drive.swapDisk(disk(), shelf());
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The first part took 199942 bytes, so 50058 are left of the shortened archive where the
        // second part expects about 100000. The run must report this, not write a short part with
        // a total that no longer fits.
        ASSERT_TRUE(f.resize(250000));
    });
    prompts.answerMessage(ModalResult::OK, kDiskFull);
    try {
        WritePartFiles(archive, disk(), m_host);
        ADD_FAILURE() << "no error raised";
    } catch (const EArchiveError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Ошибка чтения."));
    }
    // The finished first part is on the shelf and stays there, while the part begun on the disk in
    // the drive is removed.
    EXPECT_EQ(filesIn(firstDisk), QStringList{"2008.a00"});
    EXPECT_TRUE(filesIn(disk()).isEmpty());
    EXPECT_EQ(m_host.openWork, 0);
}

TEST_F(ArchivePartsTest, JoiningAsksAgainForAMissingPartAndCancelsCleanly)
{
    const QByteArray content = randomBytes(500000, 5);
    const QStringList disks = writeOnDisks(makeArchive(content), 200000);
    ASSERT_EQ(disks.size(), 3);
    QFile::remove(data(QStringLiteral("2008.ca2")));
    writeAll(data(QStringLiteral("Orrery.fbk")), "earlier backup");
    writeAll(data(QStringLiteral("Orrery.ca2")), "an archive of the same name");
    const QString part0 = QDir(disks[0]).filePath(QStringLiteral("2008.a00"));
    const QString notFound = QStringLiteral("Требуемая часть резервной копии\rпо указанному пути не найдена.");

    // A wrong folder, a folder with a file that is no part, then Cancel.
    writeAll(QDir(m_root.path()).filePath(QStringLiteral("2008.a01")), "not a part");
    // The third disk has a .a02 but no .a01, the root folder has a .a01 without a part header, and
    // nullopt stands for Cancel. The first two are answered with the same warning.
    m_host.nextParts = {disks[2] + QLatin1Char('/'), m_root.path() + QLatin1Char('/'), std::nullopt};
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes);
        prompts.answerMessage(ModalResult::OK, notFound);
        prompts.answerMessage(ModalResult::OK, notFound);
        EXPECT_FALSE(AssembleParts(part0, m_host));
        // Index 0 is the question whether to go on, so the first warning is at index 1.
        EXPECT_EQ(prompts.shown().at(1).message.type, os::MsgType::Warning);
    }
    // A refused folder doesn't advance the series: part 2 is asked for three times.
    EXPECT_EQ(m_host.partNumbersAsked, QList<int>({2, 2, 2}));
    // The existing backup may be replaced only once the series is whole, so a cancelled join must
    // leave its content alone.
    EXPECT_EQ(readAll(data(QStringLiteral("Orrery.fbk"))), QByteArray("earlier backup"));
    EXPECT_EQ(readAll(data(QStringLiteral("Orrery.ca2"))), QByteArray("an archive of the same name"));
    // The listing shows that the partly joined archive was removed and didn't take the place of
    // the Orrery.ca2 already there.
    EXPECT_EQ(filesIn(data(QString())), QStringList({"2008.fbk", "Orrery.ca2", "Orrery.fbk"}));
    EXPECT_EQ(m_host.openWork, 0);

    // The right folders make the series whole; the archive of the target's
    // name that lay in the data folder is not touched.
    m_host.nextParts = {disks[1] + QLatin1Char('/'), disks[2] + QLatin1Char('/')};
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes);
        EXPECT_TRUE(AssembleParts(part0, m_host));
    }
    EXPECT_TRUE(readAll(data(QStringLiteral("Orrery.fbk"))) == content);
    EXPECT_EQ(readAll(data(QStringLiteral("Orrery.ca2"))), QByteArray("an archive of the same name"));
}

TEST_F(ArchivePartsTest, JoiningRefusesAPartOfAnotherArchive)
{
    const QByteArray content = randomBytes(500000, 5);
    const QStringList disks = writeOnDisks(makeArchive(content), 200000);
    // Packed under the same name, so both series have a 2008.a01 and the file name can't tell them
    // apart. With room for 199942 bytes a disk, 500000 and 520000 both come to three parts.
    const QStringList others = writeOnDisks(makeArchive(randomBytes(520000, 6)), 200000);
    ASSERT_EQ(disks.size(), 3);
    ASSERT_EQ(others.size(), 3);
    // The total in the header is what tells the two series apart, so the test makes sense only if
    // the totals differ.
    ASSERT_NE(readPart(QDir(disks[1]).filePath(QStringLiteral("2008.a01"))).total(),
              readPart(QDir(others[1]).filePath(QStringLiteral("2008.a01"))).total());

    // The other archive's second part is refused like a missing one.
    m_host.nextParts = {others[1] + QLatin1Char('/'), disks[1] + QLatin1Char('/'), disks[2] + QLatin1Char('/')};
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::Yes);
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Требуемая часть резервной копии\rпо указанному пути не найдена."));
    EXPECT_TRUE(AssembleParts(QDir(disks[0]).filePath(QStringLiteral("2008.a00")), m_host));
    // Part 2 is asked for twice, as the foreign part is refused, and part 3 once.
    EXPECT_EQ(m_host.partNumbersAsked, QList<int>({2, 2, 3}));
    EXPECT_TRUE(readAll(data(QStringLiteral("Orrery.fbk"))) == content);
}

TEST_F(ArchivePartsTest, JoiningRefusesOrStopsEarly)
{
    const QString notPart = data(QStringLiteral("x.a00"));
    // A complete archive under a part's name: its header has the archive's signature, so the
    // extension alone must not be enough.
    writeAll(notPart, readAll(makeArchive("abc")));
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK);
        EXPECT_FALSE(AssembleParts(notPart, m_host));
        EXPECT_EQ(prompts.messageTexts(),
                  QStringList{QStringLiteral("Файл \"%1\" не является частью резервной копии.").arg(notPart)});
        EXPECT_EQ(prompts.shown().first().message.type, os::MsgType::Error);
    }

    // No to the question, or to replacing the backup: nothing happens.
    const QString part0 = disk() + QStringLiteral("Year.a00");
    // The header claims 1000 bytes, while the archive of "abc" behind it is far shorter. The
    // mismatch is used further down, where the last-part flag has to decide.
    writeAll(part0, TArchivePartHeader::forPart(1000, true).toBytes() + readAll(makeArchive("abc")));
    m_host.advanced = true;
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::No, QStringLiteral("Сборка резервной копии \"Year\".\rПродолжить?"));
        EXPECT_FALSE(AssembleParts(part0, m_host));
        // Shows the order of the questions: after No to the joining, the one about replacing a
        // backup isn't asked.
        EXPECT_TRUE(m_host.replaceAsked.isEmpty());
    }
    m_host.replaceAnswer = false;
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes);
        EXPECT_FALSE(AssembleParts(part0, m_host));
        EXPECT_EQ(m_host.replaceAsked, QStringList{"Year"});
    }
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("Year.fbk"))));

    // The last-part flag ends the series whatever the total says.
    m_host.replaceAnswer = true;
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes);
        EXPECT_TRUE(AssembleParts(part0, m_host));
    }
    EXPECT_EQ(readAll(data(QStringLiteral("Year.fbk"))), QByteArray("abc"));

    // A series whose content is no archive goes through the unpack checks.
    writeAll(part0, TArchivePartHeader::forPart(100, true).toBytes() + QByteArray(100, 'g'));
    {
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes);
        prompts.answerMessage(ModalResult::OK, QStringLiteral("Неверный формат файла."));
        EXPECT_FALSE(AssembleParts(part0, m_host));
    }
    // The failed unpacking keeps the backup from the run before, and the listing below shows that
    // the joined file is gone.
    EXPECT_EQ(readAll(data(QStringLiteral("Year.fbk"))), QByteArray("abc"));
    EXPECT_EQ(filesIn(data(QString())), QStringList({"2008.ca2", "2008.fbk", "Year.fbk", "x.a00"}));

    // A part file whose name gives no backup's name is refused before the
    // question: no backup named "." or hidden, nor one that reads mirrored.
    for (const QString& name : {QStringLiteral("..a00"), QStringLiteral(".Year.a00"), QStringLiteral(" .a00"),
                                QStringLiteral("Y\u202Eraey.a00")}) {
        SCOPED_TRACE(name.toStdString());
        const QString odd = disk() + name;
        // Header and content are valid, so the refusal can come only from the name.
        writeAll(odd, TArchivePartHeader::forPart(1000, true).toBytes() + readAll(makeArchive("abc")));
        ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::OK, QStringLiteral("не получается имя резервной копии"));
        EXPECT_FALSE(AssembleParts(odd, m_host));
        // The character U+202E reverses the direction of the text after it. The message about the
        // name must not contain it, or the name would be shown mirrored in the error as well.
        EXPECT_EQ(prompts.messageTexts()[0].count(QChar(0x202E)), 0);
        QFile::remove(odd);
    }
    EXPECT_EQ(filesIn(data(QString())), QStringList({"2008.ca2", "2008.fbk", "Year.fbk", "x.a00"}));
}
