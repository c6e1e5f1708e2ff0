// The door of the files a user chooses: what is no plain file, or is larger
// than its kind, is refused in words without waiting on it or reading it
// whole; a good file is read once, within its bound.
#include "platform/os/ChosenFiles.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/TestFiles.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// The bound is 1,048,576 bytes. Both tests size their files from it, and the expected messages
// give it as 1 МБ.
const os::FileKind kSheet{QStringLiteral("лист Excel"), 1024 * 1024};

TEST(ChosenFiles, RefusesWhatIsNoFileOfItsKindInWords)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.xlsx"));
    // Opening a named pipe for reading normally blocks until a writer turns up, and nothing here
    // opens the writing end. A door that simply opened the path would hang the test instead of
    // failing it.
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    const QString zero = dir.filePath(QStringLiteral("zero.xlsx"));
    ASSERT_TRUE(testsupport::makeZeroLink(zero));
    const QString folder = dir.filePath(QStringLiteral("folder.xlsx"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString sparse = dir.filePath(QStringLiteral("sparse.xlsx"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The factor is a qint64 so that the product, 2,147,483,648, is worked out in 64 bits; as
        // an int it would overflow by one.
        ASSERT_TRUE(f.resize(qint64(2) * 1024 * 1024 * 1024)); // 2 GiB of holes
    }
    const QString justOver = dir.filePath(QStringLiteral("over.xlsx"));
    // One byte too many, 1,048,577, still rounds to 1 МБ, so the message expected for this case
    // gives both exact byte counts as well.
    testsupport::writeFile(justOver, QByteArray(kSheet.maxSize + 1, 'x'));

    const struct
    {
        QString path;
        QString says;
    } cases[] = {
        {fifo, QStringLiteral("Файл «%1» не похож на лист Excel: это не файл, а именованный канал.").arg(fifo)},
        {zero, QStringLiteral("Файл «%1» не похож на лист Excel: это не файл, а устройство.").arg(zero)},
        {folder, QStringLiteral("Файл «%1» не похож на лист Excel: это не файл, а папка.").arg(folder)},
        {sparse, QStringLiteral("Файл «%1» не похож на лист Excel: он занимает 2 ГБ, а бывает не больше 1 МБ.")
                     .arg(sparse)},
        {justOver, QStringLiteral("Файл «%1» не похож на лист Excel: он занимает 1 МБ (%2 байт), а бывает не больше "
                                  "1 МБ (%3 байт).")
                       .arg(justOver, QLocale(QLocale::Russian).toString(kSheet.maxSize + 1),
                            QLocale(QLocale::Russian).toString(kSheet.maxSize))},
        {dir.filePath(QStringLiteral("none.xlsx")),
         QStringLiteral("Не удалось открыть файл «%1»: файл не найден").arg(dir.filePath(QStringLiteral("none.xlsx")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            // The constructor alone has to refuse; no read is asked for.
            os::ChosenFile file(c.path, kSheet);
            ADD_FAILURE() << "opened";
        } catch (const os::EChosenFile& e) {
            EXPECT_TRUE(e.message().startsWith(c.says)) << e.message().toStdString();
        }
    }
}

TEST(ChosenFiles, ReadsAndCopiesAFileOnceWithinItsBoundEvenWhenItGrows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    const QByteArray bytes(kSheet.maxSize, 'a');
    testsupport::writeFile(path, bytes);
    const QString link = dir.filePath(QStringLiteral("link.xlsx"));
    ASSERT_TRUE(QFile::link(path, link));

    // The file is exactly maxSize long, so this also shows that the bound itself is still allowed.
    EXPECT_EQ(os::readChosenFile(link, kSheet), bytes) << "a link to a plain file is that file";
    {
        os::ChosenFile chosen(path, kSheet);
        const std::unique_ptr<QTemporaryFile> copy = chosen.copy();
        EXPECT_EQ(testsupport::fileBytes(copy->fileName()), bytes);
        EXPECT_EQ(copy->permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }

    // Grows past the bound after the door has looked at its size.
    for (const bool copying : {false, true}) {
        // The size check passes here, because the file is exactly at the bound. The append then
        // makes it four times as long, so the refusal has to come from the reading or copying
        // itself.
        os::ChosenFile chosen(path, kSheet);
        QFile more(path);
        ASSERT_TRUE(more.open(QIODevice::Append));
        more.write(QByteArray(3 * kSheet.maxSize, 'b'));
        more.close();
        try {
            if (copying)
                chosen.copy();
            else
                chosen.readAll();
            ADD_FAILURE() << "read past the bound";
        } catch (const os::EChosenFile& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("а бывает не больше 1 МБ"))) << e.message().toStdString();
        }
        // Puts the file back at its bound for the copying pass. The constructor stands outside the
        // try, so a file still too large would end the test there.
        testsupport::writeFile(path, bytes);
    }
}

} // namespace
