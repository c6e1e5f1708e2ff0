#pragma once

// Attempts the database did not take when their run ended (it was busy, the
// connection was lost, or a rule of the database refused them, and the pupil
// did not try again): each is kept in a file of the pupil's computer, in the
// program's settings folder, and written at the next start on the same
// database, or after the next store that works there.
//
// A file holds only what the pupil did (the test, the pupil, the run's date
// and time taken, the questions he was given and his answers), under a keyed
// digest whose key is a secret of the database (see PrepareKeptAttempts):
// whoever can make a file pass can read the database, and so could write a
// mark there. The file is readable by its owner only. At the store the
// questions must be a draw the test gives (for a once-only test, the ones its
// start stored), the time within the test's limit and the run's date not
// after the file's; the answers are scored again from the test's own
// questions, as the run scores them, and the attempt is written by the rules
// of a kept attempt (see StoreAttempt). A file that is changed, not written
// by the program, damaged, unreadable or not such a run is never stored: the
// pupil is told, and the file is moved to the folder RefusedAttemptsFolder
// for the teacher.

#include <QByteArray>
#include <QString>

struct TAttemptRecord;

namespace unsaved {
// %1 the test, %2 the pupil, %3 the date of the run.
inline const QString StoredText = QStringLiteral(
    "Результаты теста «%1» учащегося %2 от %3, которые в прошлый раз не удалось записать в базу данных, "
    "теперь записаны.");
inline const QString EarlierKeptText = QStringLiteral(
    "Результаты теста «%1» учащегося %2 от %3, которые в прошлый раз не удалось записать в базу данных, "
    "не записаны и теперь: по этому тесту у учащегося уже записана попытка, а хранится только первая.");
inline const QString NewerKeptText = QStringLiteral(
    "Результаты теста «%1» учащегося %2 от %3, которые в прошлый раз не удалось записать в базу данных, "
    "не записаны и теперь: по этому тесту у учащегося уже записана попытка того же дня или более поздняя.");
// A file that is not stored: %1 what it holds (AttemptOfText or FileOfText),
// %2 why (one of the reasons), %3 where the file is now (MovedText or NotMovedText).
inline const QString FileRefusedText =
    QStringLiteral("%1 не записаны в базу данных: %2.\r\n\r\n%3");
inline const QString AttemptOfText = QStringLiteral("Результаты теста «%1» учащегося %2 от %3, сохранённые на этом компьютере,");
inline const QString FileOfText = QStringLiteral("Результаты теста из файла «%1», сохранённые на этом компьютере,");
inline const QString ChangedReason = QStringLiteral("файл изменён или записан не программой тестирования");
inline const QString DamagedReason = QStringLiteral("файл повреждён или не читается");
inline const QString NotScoredReason =
    QStringLiteral("их не удалось оценить заново: в тесте больше нет заданий, на которые отвечал учащийся");
inline const QString DrawReason = QStringLiteral("в них не те задания, которые выдаёт этот тест");
inline const QString StartReason =
    QStringLiteral("в них не те задания, которые учащийся получил в начале этой попытки");
inline const QString TimeReason =
    QStringLiteral("время выполнения в них больше, чем отводит на этот тест его ограничение времени");
inline const QString DateReason = QStringLiteral("дата теста в них позже даты самого файла");
// Why a run's attempt could not be kept: its start did not get the database's key.
inline const QString NoKeyText = QStringLiteral(
    "при начале теста не удалось получить из базы данных ключ, которым подписываются сохраняемые на компьютере "
    "результаты.");
inline const QString MovedText = QStringLiteral("Файл перенесён в папку «%1». Покажите его учителю.");
inline const QString NotMovedText = QStringLiteral(
    "Перенести файл в папку «%1» не удалось (%2): он остался в папке «%3». Покажите его учителю.");
} // namespace unsaved

// The folder of the kept attempts, and the folder the refused files go to.
QString UnsavedAttemptsFolder();
QString RefusedAttemptsFolder();

// Reads the database's key of kept files (made at random the first time)
// and holds it in memory for the run's end; a run storing its attempt calls
// it at its start, while the database is reachable. False when the database
// gave none (then the run's attempt cannot be kept).
bool PrepareKeptAttempts(const QString& Database);

// Keeps the attempt for the database it was meant for (its connection
// string). False, with Why in the pupil's words, when the file could not be
// written.
bool KeepUnsavedAttempt(const TAttemptRecord& Attempt, const QString& Database, QString& Why);

// Writes each attempt kept for this database, oldest first, the way the run's
// end does (the busy question, the reconnect), telling the pupil of each one
// written or refused; a file goes once its attempt is in the database, or is
// moved aside when it is refused. Gives the number written. Another copy of
// the program doing the same meanwhile takes none of the same files.
int StoreUnsavedAttempts(const QString& Database);

// Whether two connection strings name the same database: a local path and
// the same file through this computer's server ("localhost:/path") do.
bool SameDatabase(const QString& Name1, const QString& Name2);

// The file's content for an attempt (what KeepUnsavedAttempt writes); empty
// when no key is held for the database.
QByteArray AttemptFileContent(const TAttemptRecord& Attempt, const QString& Database);
