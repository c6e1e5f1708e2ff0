// The words of a failed file write. A write the disk cuts short is stood in
// for by the process's file size limit: the first 65,536 bytes go in, the
// rest is refused, and the device records no error of its own.
#include "platform/os/FileErrors.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/FileSizeLimit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>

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

    // The same words with no error number; a real reason follows in
    // brackets in words, never in the system's text.
    EXPECT_EQ(os::fileErrorText(file.fileName(), 0, true), QStringLiteral("ошибка записи"));
    EXPECT_EQ(os::fileErrorText(file.fileName(), EIO, true), QStringLiteral("ошибка записи (сбой диска или устройства)"));
    EXPECT_EQ(os::fileErrorText(dir.path(), EISDIR, true), QStringLiteral("ошибка записи (на месте файла папка)"));
    EXPECT_EQ(os::fileErrorText(file.fileName(), EILSEQ, true), QStringLiteral("ошибка записи"));
}

// The reason is found by the error's number, not by its English: a C
// library that speaks Russian gives a device a Russian text, and the reason
// is still said in our words.
TEST(FileErrors, TheReasonIsFoundUnderALocalisedCLibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("отчёт.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QByteArray oldLocale = std::setlocale(LC_ALL, nullptr);
    const testsupport::EnvGuard language("LANGUAGE", "ru");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const QString localised = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    // A file where the path needs a folder.
    QFile inner(plain.fileName() + QStringLiteral("/итог.txt"));
    EXPECT_FALSE(inner.open(QIODevice::WriteOnly));
    const QString said = os::fileErrorText(inner, true);
    const QString systemText = inner.errorString();
    std::setlocale(LC_ALL, oldLocale.constData());

    EXPECT_NE(localised, QStringLiteral("Not a directory")) << "the C library speaks Russian here";
    EXPECT_EQ(systemText, localised);
    EXPECT_EQ(said, QStringLiteral("ошибка записи (в пути на месте папки файл)"));
    EXPECT_EQ(os::errorNumberOf(QStringLiteral("Not a directory")), ENOTDIR);
    EXPECT_EQ(os::errorNumberOf(QStringLiteral("Permission denied")), EACCES);
    EXPECT_EQ(os::errorNumberOf(QStringLiteral("Device not configured by the vendor")), 0);
}
