#pragma once

// Attempts the database did not take when their run ended (it was busy, or
// the connection was lost, and the pupil did not try again): each is kept in
// a file of the pupil's computer, in the program's settings folder, and
// written whole at the next start on the same database, or after the next
// store that works there.

#include <QJsonObject>
#include <QString>

struct TAttemptRecord;

namespace unsaved {
// %1 the test, %2 the pupil, %3 the date of the run.
inline const QString StoredText = QStringLiteral(
    "Результаты теста «%1» учащегося %2 от %3, которые в прошлый раз не удалось записать в базу данных, "
    "теперь записаны.");
inline const QString EarlierKeptText = QStringLiteral(
    "Результаты теста «%1» учащегося %2 от %3, которые в прошлый раз не удалось записать в базу данных, "
    "не записаны и теперь: по этому тесту у учащегося уже записана попытка, а хранится только первая. "
    "Учтены лишь результаты по учебным элементам.");
} // namespace unsaved

// The folder of the kept attempts.
QString UnsavedAttemptsFolder();

// Keeps the attempt for the database it was meant for (its connection
// string). False, with Why in the pupil's words, when the file could not be
// written.
bool KeepUnsavedAttempt(const TAttemptRecord& Attempt, const QString& Database, QString& Why);

// Writes each attempt kept for this database, oldest first, the way the run's
// end does (the busy question, the reconnect), telling the pupil of each one
// written; a file goes once its attempt is in the database. Gives the number
// written. Another copy of the program doing the same meanwhile takes none of
// the same files.
int StoreUnsavedAttempts(const QString& Database);

// The file's form of an attempt, and back (false for a file that is not one).
QJsonObject AttemptToJson(const TAttemptRecord& Attempt, const QString& Database);
bool AttemptFromJson(const QJsonObject& Json, TAttemptRecord& Attempt, QString& Database);
