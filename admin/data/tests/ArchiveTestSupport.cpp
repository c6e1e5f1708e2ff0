/*
 * Plays back prepared answers to the archive routines' questions and moves whole files between
 * memory and disk, so that a failed open or a short write is reported as a test failure.
 */
#include "ArchiveTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

bool RecordingHost::askNextPart(int partNumber, QString& shownFolder)
{
    partNumbersAsked << partNumber;
    foldersOffered << shownFolder;
    if (nextParts.empty()) {
        ADD_FAILURE() << "unexpected question for part " << partNumber;
        return false;
    }
    const std::optional<QString> answer = nextParts.front();
    nextParts.pop_front();
    // Cancel leaves shownFolder as the caller passed it.
    if (!answer)
        return false;
    shownFolder = *answer;
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A function with a return value cannot use ASSERT, so after a failed open the caller gets an
    // empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(gen.generate() & 0xFF);
    return bytes;
}

QStringList filesIn(const QString& folder)
{
    // Without Hidden, leftovers whose names start with a dot would be missed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
