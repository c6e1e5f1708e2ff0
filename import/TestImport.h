#pragma once

// Importing course data files into the environment database: one file per
// transaction, every record written by its writer as soon as it is read,
// with one question to the user once the course structure is known.

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QStringList>
#include <QTime>

#include <optional>

class QIODevice;

namespace fb {
class Transaction;
}

// A course file that could not be opened, or is no file of a course's size
// (a pipe, a device); its message names the file and the reason.
class EFOpenError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// Imports the file through the data module's database and commits. Every
// failure rolls the whole file back: a file that cannot be opened, or is
// refused by the door of chosen files, fails with EFOpenError, anything else
// with a silent abort after its message. A row another user's program holds
// is waited for as long as a user's own write waits, the wait dialog saying
// so; past that the file is rolled back and the message says why
// (HeldRowText), never that the file is damaged.
void ImportCourseFile(const QString& FileName);

// The reading and writing of ImportCourseFile in the caller's transaction,
// which is neither committed nor rolled back here. Fails with a silent abort
// after showing its message.
void ReadCourseFile(QIODevice& Stream, const QString& FileName, fb::Transaction& Transaction);

// The rules the run follows, for the window and for tests.
namespace courseimport {

inline const QString WrongFormatText = QStringLiteral("Файл \"%1\"\rимеет неверный формат.");
inline const QString VersionText =
    QStringLiteral("Версия файла (%1) не поддерживается.\rПоддерживамые версии: от 3 до %2.");
inline const QString ConfirmText = QStringLiteral(
    "%1\r  Учебных элементов: %2.\r  Заданий: %3.\r  Тестов: %4.\r\rИмпортировать данные?");
inline const QString ZunWaitText = QStringLiteral("Импорт учебных элементов.");
inline const QString QuestionProgressCaption = QStringLiteral("Импорт заданий");
inline const QString ReadOnlyStructureText = QStringLiteral("Нельзя расширять структуру (%1)\rнередактируемых курсов.");
inline const QString TopicWord = QStringLiteral("раздел");
inline const QString ZunWord = QStringLiteral("учебный элемент");
inline const QString NoHeaderQuestion =
    QStringLiteral("Заголовок для задания не найден.\rИмпортировать задание без заголовка?");
inline const QString MissingQuestionText = QStringLiteral(
    "%1.\rЗадание не найдено.\r\rДля импорта задания должен существовать курс\r\"%2\".");
inline const QString PageKeyMissingText = QStringLiteral("Внутренняя ошибка при восстановлении опорных схем.");
// A row another user's program holds, while the import waits for it and
// when it gave up.
inline const QString HeldWaitText =
    QStringLiteral("Данные курса сейчас изменяет другой пользователь. Жду, пока он закончит (до %1 с)...");
inline const QString HeldRowText = QStringLiteral(
    "Файл \"%1\" не импортирован: данные курса, которые он меняет, другой пользователь изменяет дольше %2 с.\r"
    "База данных не изменена. Повторите импорт, когда другой пользователь закончит работу.");

// The confirmation: each course name once, sorted without regard to case,
// each followed by ".\r\n", then the counts.
QString ConfirmationText(const QStringList& CourseNames, int Zuns, int Questions, int Tests);

// The progress bar of the question section: its maximum, and whether it moves
// after the given number of counted questions.
int ProgressMaximum(int QuestionCount);
bool ProgressStepsAfter(int CountedQuestions);

// An order text of the file: a decimal integer with an optional sign and
// blanks around it, or empty for none. Anything else is no order text and
// fails the file (EReadError).
std::optional<int> ParseOrderText(const QByteArray& Text);

// A test's time limit, stored as a fraction of a day: none for 0; else the
// time of day to the second after rounding to milliseconds (whole days left
// out). A negative or non-finite value fails the file (EReadError).
std::optional<QTime> TimeLimit(double DayFraction);

} // namespace courseimport
