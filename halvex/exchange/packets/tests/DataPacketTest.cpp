/*
 * Exercises data packets end to end on real files in temporary directories. Packets are written
 * through WriteDataPacket from one small set of tables, with the password, the header or the
 * finished file varied by the test, then opened with TDataPacket::Open and compared with what went
 * in. Refusals are told apart by the reason an EDataPacket carries, and by its message where the
 * wording matters. Tables are asked for by position, counted from 0 without the header entry, so
 * the expected indexes rest on the order of someTables().
 */
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketFile.h"

#include "PacketTestSupport.h"
#include "platform/zip/ZipArchive.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/FileModes.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using velmor::EDataPacket;
using velmor::TDataPacket;

namespace {

// Must equal the password WriteDataPacket uses when the environment names none: unzip is given
// this value to open such a packet.
const QByteArray kDefaultPassword("zip840275163");

// Builds the same entries on every call, so a test can call it again for the expected values
// instead of keeping the first result.
std::vector<velmor::TPacketEntry> someTables()
{
    // The order is deliberately not alphabetical: a reader or writer that sorted names would put
    // VALD.TBL before VALS.TBL and fail the order checks. The last table is empty, which covers a
    // zero-length entry.
    return {{QStringLiteral("LISTVALS.TBL"), QByteArray("list values")},
            {QStringLiteral("VALS.TBL"), QByteArray(5000, 'v')},
            {QStringLiteral("VALD.TBL"), QByteArray()}};
}

// At file scope because a Qt message handler is a plain function pointer and cannot capture a
// local list. It outlives a test, so it is cleared before use.
QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; }

// A packet is read back as written: the header from entry 0 under its name,
// the tables in entry order; Debian's unzip opens it with the default password.
TEST(DataPacket, RoundTripsInEntryOrderAndOpensWithUnzip)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("school.exp"));
    logged.clear();
    // Installed before the write and removed after the open, so messages from both are caught.
    const QtMessageHandler old = qInstallMessageHandler(keepMessage);
    {
        // Under umask 022 a file created with the usual 0666 would end as 0644, so the 0600
        // expected below has to come from the writer itself.
        const testsupport::UmaskGuard umask(022);
        velmor::WriteDataPacket(path, QStringLiteral("7700000000123.xml"), packettest::header(), someTables());
    }
    EXPECT_EQ(testsupport::fileMode(path), 0600) << "the packet is the user's alone";
    const TDataPacket packet = TDataPacket::Open(path);
    qInstallMessageHandler(old);
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains(QString::fromLatin1(kDefaultPassword))) << line.toStdString();

    EXPECT_EQ(packet.HeaderName, QStringLiteral("7700000000123.xml"));
    EXPECT_EQ(packet.HeaderBytes, packettest::header());
    EXPECT_EQ(packet.Header.Value(QStringLiteral("created_by")), QStringLiteral("Петрова Анна"));
    EXPECT_EQ(packet.Header.Attributes.first().first, QStringLiteral("version"));
    const auto tables = someTables();
    // Fatal on a mismatch, because the loop below indexes TableNames by the positions of the
    // expected tables.
    ASSERT_EQ(packet.TableNames.size(), qsizetype(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(packet.TableNames[qsizetype(i)], tables[i].Name);
        EXPECT_EQ(packet.ReadTable(int(i)), tables[i].Data);
    }
    // The raw archive counts the header as entry 0, so this covers its encryption as well as that
    // of the tables.
    const zipfile::Reader zip(path);
    for (int i = 0; i < zip.count(); ++i)
        EXPECT_TRUE(zip.isEncrypted(i)) << i;

    // The skip returns from the test here; the checks above have already run and any failure in
    // them still counts.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    QProcess list;
    // Lists bare names, one a line, in archive order. No password is needed, as zip encryption
    // leaves the entry names readable.
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    ASSERT_TRUE(list.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("7700000000123.xml"), QStringLiteral("LISTVALS.TBL"),
                           QStringLiteral("VALS.TBL"), QStringLiteral("VALD.TBL")}));
    QProcess extract;
    // The -p option sends only the entry's bytes to standard output, so the output can be compared
    // whole with the table.
    extract.start(QStringLiteral("unzip"),
                  {QStringLiteral("-P"), QString::fromLatin1(kDefaultPassword), QStringLiteral("-p"), path,
                   QStringLiteral("VALS.TBL")});
    ASSERT_TRUE(extract.waitForFinished());
    EXPECT_EQ(extract.exitCode(), 0);
    EXPECT_EQ(extract.readAllStandardOutput(), tables[1].Data);
}

// A packet written under another password is refused with a clear message
// that names neither password.
TEST(DataPacket, WrongPasswordIsAClearError)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("school.upd"));
    {
        // Lives for the write only: the open below runs outside this block, under the default
        // password again, and so meets a packet it has no key for.
        testsupport::EnvGuard env("KESTROVA_PACKET_PASSWORD", "another-site");
        velmor::WriteDataPacket(path, QStringLiteral("7700000000123.xml"), packettest::header(), someTables());
    }
    try {
        TDataPacket::Open(path);
        FAIL() << "opened with the wrong password";
    } catch (const EDataPacket& e) {
        EXPECT_EQ(e.reason(), EDataPacket::Reason::Unreadable);
        // The stem without its ending matches the word in whatever case the sentence puts it.
        EXPECT_TRUE(e.message().contains(QStringLiteral("парол"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("another-site")));
        EXPECT_FALSE(e.message().contains(QString::fromLatin1(kDefaultPassword)));
    }
}

// The tables stay packed until their loader asks for each: a packet whose
// last table is damaged opens, names every table and gives the others, and
// the damaged one is refused only when it is asked for, each time.
TEST(DataPacket, TablesAreUnpackedOnlyWhenAsked)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("school.exp"));
    auto tables = someTables();
    // This table is empty in someTables(); it is given content so that there is table data to
    // damage.
    tables.back().Data = QByteArray(4000, 'd');
    velmor::WriteDataPacket(path, QStringLiteral("7700000000123.xml"), packettest::header(), tables);
    testsupport::writeFile(path, packettest::damagedEntry(testsupport::fileBytes(path), QStringLiteral("VALD.TBL")));

    const TDataPacket packet = TDataPacket::Open(path);
    EXPECT_EQ(packet.TableNames, (QStringList{"LISTVALS.TBL", "VALS.TBL", "VALD.TBL"}));
    EXPECT_EQ(packet.ReadTable(1), tables[1].Data);
    // The second round shows that a failed read is not remembered as a result. ADD_FAILURE, unlike
    // FAIL, does not leave the test, so the checks after it still run.
    for (int round = 0; round < 2; ++round) {
        try {
            packet.ReadTable(2);
            ADD_FAILURE() << "a damaged table unpacked";
        } catch (const EDataPacket& e) {
            EXPECT_EQ(e.reason(), EDataPacket::Reason::Unreadable);
            EXPECT_TRUE(e.message().contains(QStringLiteral("VALD.TBL"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(packet.ReadTable(0), tables[0].Data);
    // With three tables the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(packet.ReadTable(3), EDataPacket);
}

// A packet file from outside is read from a copy of its own, made once and
// owner-only whatever the umask: what changes in the file afterwards reaches
// no reader, and the copy goes with its holder. A file larger than any
// packet within the bounds is refused by its size before it is copied.
TEST(DataPacket, PacketFileIsReadFromAPrivateCopy)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("school.upd"));
    velmor::WriteDataPacket(path, QStringLiteral("7700000000123.xml"), packettest::header(), someTables());
    // Declared outside the block so that the path can still be checked once the holder of the copy
    // is gone.
    QString copyPath;
    {
        const testsupport::UmaskGuard umask(022);
        const velmor::TPacketFile copy(path);
        copyPath = copy.CopyPath();
        EXPECT_EQ(copy.Name(), path);
        EXPECT_EQ(testsupport::fileMode(copyPath), 0600);
        // Overwritten after the copy is made but before it is opened: a reader that went back to
        // the original would find no archive here.
        testsupport::writeFile(path, QByteArray("PK changed"));
        const TDataPacket packet = TDataPacket::Open(copy);
        EXPECT_EQ(packet.ReadTable(1), someTables()[1].Data);
    }
    EXPECT_FALSE(QFile::exists(copyPath));

    // Sparse: it takes no room on the disk.
    const QString huge = QDir(dir.path()).filePath(QStringLiteral("huge.upd"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1024) * 1024 * 1024));
    }
    try {
        velmor::TPacketFile copy(huge);
        FAIL() << "copied";
    } catch (const EDataPacket& e) {
        EXPECT_EQ(e.reason(), EDataPacket::Reason::OutOfBounds);
        // The size is 1024 * 1024 * 1024 bytes, shown as 1 ГБ, against a bound of 576 МБ.
        EXPECT_EQ(e.message(), QStringLiteral("Файл «%1» не похож на файл выгрузки: он занимает 1 ГБ, а бывает не больше "
                                              "576 МБ.")
                                   .arg(huge));
    }
}

// The header rules every reader builds on.
TEST(DataPacket, HeaderMustBeEntryZeroNamedByItsRegNumber)
{
    struct Case
    {
        const char* what;
        QString headerName;
        QByteArray header;
        // When set, the archive is saved with no entry at all, and headerName and header are not
        // used.
        bool noEntries;
        EDataPacket::Reason reason;
    };
    // Each header case is meant to break one rule. In "no reg_number" the name and the number are
    // both empty, so comparing them alone would not refuse it; in "other root" the name 1.xml
    // agrees with reg_number 1, which leaves the root element as the cause.
    const Case cases[] = {
        {"no entry", {}, {}, true, EDataPacket::Reason::Empty},
        {"empty header", QStringLiteral("7700000000123.xml"), {}, false, EDataPacket::Reason::EmptyHeader},
        {"other reg_number", QStringLiteral("7700000000999.xml"), packettest::header(), false,
         EDataPacket::Reason::BadHeader},
        {"no reg_number", QStringLiteral(".xml"), packettest::header(QString()), false,
         EDataPacket::Reason::BadHeader},
        {"not xml", QStringLiteral("7700000000123.xml"), QByteArray("PK not xml"), false,
         EDataPacket::Reason::BadHeader},
        {"other root", QStringLiteral("1.xml"), QByteArray("<packet reg_number=\"1\"/>"), false,
         EDataPacket::Reason::BadHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("p.exp"));
        // WriteDataPacket takes a header to write, so the archive without entries is made with the
        // zip writer directly.
        if (c.noEntries)
            zipfile::Writer(path).save();
        else
            velmor::WriteDataPacket(path, c.headerName, c.header, someTables());
        try {
            TDataPacket::Open(path);
            // Not fatal, so one accepted case does not hide the results of those after it.
            ADD_FAILURE() << "accepted";
        } catch (const EDataPacket& e) {
            EXPECT_EQ(e.reason(), c.reason) << e.message().toStdString();
        }
    }
}

} // namespace
