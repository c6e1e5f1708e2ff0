// The words of a failed file write. A write the disk cuts short is stood in
// for by the process's file size limit: the first 65,536 bytes go in, the
// rest is refused, and the device records no error of its own.
#include "platform/os/FileErrors.h"
#include "testsupport/FileSizeLimit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileErrors, AWriteCutShortIsNamedInOurWordsWithoutAnUnknownError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("копия.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    qint64 written = 0;
    {
        const testsupport::FileSizeLimit limit(65536);
        written = file.write(QByteArray(300000, 'x'));
    }
    ASSERT_EQ(written, 65536);
    EXPECT_EQ(os::fileErrorText(file, true), QStringLiteral("ошибка записи"));

    // The same words when only the text says "Unknown error"; a real
    // reason follows in brackets in words, never in the system's English.
    EXPECT_EQ(os::fileErrorText(file.fileName(), QStringLiteral("Unknown error"), true),
              QStringLiteral("ошибка записи"));
    EXPECT_EQ(os::fileErrorText(file.fileName(), QStringLiteral("Input/output error"), true),
              QStringLiteral("ошибка записи (сбой диска или устройства)"));
    EXPECT_EQ(os::fileErrorText(dir.path(), QStringLiteral("Is a directory"), true),
              QStringLiteral("ошибка записи (на месте файла папка)"));
    EXPECT_EQ(os::fileErrorText(file.fileName(), QStringLiteral("Device not configured by the vendor"), true),
              QStringLiteral("ошибка записи"));
}
