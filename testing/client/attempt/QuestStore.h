#pragma once

// Storing an attempt from the run window: the store with a reconnect when the
// connection to the database was lost.

#include <QDateTime>
#include <QString>
#include <QList>
#include <QTime>

#include <functional>

class TTestQuestList;

namespace queststore {
inline const QString BadLevelText = QStringLiteral("Некорректный уровень задания (0).");
inline const QString NotStoredText = QStringLiteral("Ответы учащегося не сохранены.");
// The run is locked by then: the pupil can change nothing, only learn what
// was stored. %2 lists the characters, %3 is the stored answer.
inline const QString ReplacedText = QStringLiteral(
    "Задание %1: в ответе есть символы, которые нельзя сохранить в базе данных (она хранит текст в кодировке "
    "Windows-1251): %2.\r\rОтвет сохранён со знаком \"?\" на месте каждого из них: «%3».");
inline const QString ReconnectText = QStringLiteral(
    "Произошла ошибка при записи результатов теста в БД:\r\n\r\n%1\r\n\r\nПереподключиться к БД и сохранить результаты?");
inline const QString LostConnectionText = QStringLiteral("Соединение с базой данных потеряно.");
// Another program holds a row the store writes, past the lock time-out.
inline const QString BusyText = QStringLiteral(
    "Результаты теста ещё не сохранены: база данных занята, другой пользователь сейчас изменяет те же данные.\r\n\r\n"
    "Повторить?");
// Why a store failed, when the engine's words are all there is (they go to
// the log, not into the box).
inline const QString RefusedText = QStringLiteral(
    "База данных отказалась их записать. Сообщите об этом учителю или администратору.");
inline const QString AnswerRefusedText = QStringLiteral(
    "Ответ на вопрос «%1» не сохранён: база данных его не приняла. Остальные ответы сохранены.");
inline const QString NoCourseText = QStringLiteral(
    "Курс этого теста не найден в базе данных. Сообщите об этом учителю или администратору.");
// The attempt not written now is kept on this computer; %1 says why.
inline const QString KeptText = QStringLiteral(
    "Результаты теста не записаны в базу данных. %1\r\n\r\nОни сохранены на этом компьютере и будут записаны "
    "в базу данных при следующем запуске программы тестирования на этой базе данных.");
inline const QString BusyReason =
    QStringLiteral("База данных занята: другой пользователь сейчас изменяет те же данные.");
inline const QString KeptNoKeepText = QStringLiteral("Сохранить их на этом компьютере тоже не удалось: %1");
// The database refused the attempt (a trigger's exception, a check); its own
// words go to the box's «Подробности».
inline const QString RefusedKeptReason = QStringLiteral(
    "База данных отказалась их записать: этого не допускает её правило (что она ответила - в «Подробностях»). "
    "Сообщите об этом учителю или администратору.");
// A kept attempt met an attempt another computer stored while it was being written.
inline const QString StoredMeanwhileText = QStringLiteral(
    "Пока их записывали, с другого компьютера в базу данных была записана попытка этого учащегося по этому тесту.");
} // namespace queststore

// The time limit "hh:mm:ss" (or "hh:mm") as a time of day; a text that is
// no time raises a conversion error.
QTime StrToTime(const QString& Text);
// The test's time limit; an invalid time when it has none.
QTime TestTimeLimit(int TestID);

// What the store at a run's end did with the attempt.
enum class StoreOutcome {
    Stored,         // written whole
    AlreadyStored,  // a kept attempt found as it stands in the database: its file outlived the store
    EarlierKept,    // the pupil's first attempt at the test is kept; this one is not written
    KeptOnComputer, // not written now: kept in a file of this computer until it is
    NotStored,      // not written, and the pupil was told why
};

// One answer row of an attempt.
struct AttemptAnswer
{
    int QID = 0;
    QString Caption; // "A3", for what the pupil is told
    QString Answer;
    double Points = 0;
    int Level = 0;
};

// One top-level question, for the element results.
struct AttemptQuestion
{
    int QID = 0;
    int ZunID = 0;
    bool Correct = false;
    double Points = 0;
    int Level = 0;
};

// An attempt as the database receives it: all that the store needs of a run,
// so that an attempt not written now can be kept in a file and written later.
struct TAttemptRecord
{
    int TestID = 0;
    int UserID = 0;
    bool Overwrite = false;
    bool UpdateZunResults = false;
    bool Placeholder = false;
    QDateTime TestDate;
    QTime ExecTime;
    QDate ElementDate; // the date of the pupil's element results: the run's end
    double Points = 0;
    int MaxPoints = 0;
    bool AnyLevelZero = false;
    // Kept on this computer and scored again from the test's questions: it
    // is written only where no attempt stands in its way (see StoreAttempt),
    // and nothing of it when it is not.
    bool Kept = false;
    QList<AttemptQuestion> Questions;
    QList<AttemptAnswer> Answers; // each question's row, then its sub-questions'
};

TAttemptRecord RecordAttempt(const TTestQuestList& Questions, int UserID, bool Overwrite, const QDateTime& TestDate,
                             const QTime& ExecTime, bool UpdateZunResults, bool Placeholder);

// Stores the attempt in one transaction: the attempt row with its element
// rows, the mark and the answers (when Overwrite is set or the pupil has no
// attempt at the test yet) and the pupil's element results (when
// UpdateZunResults is set or there was no attempt yet). A kept attempt
// (Kept) replaces a stored one only when that is the placeholder of a
// once-only run's start, or an attempt at a training test of an earlier day;
// an attempt identical to the stored one is AlreadyStored (it is the same
// attempt, whose file outlived its store); else nothing of it is written, not
// even the element results. An element the
// database does not know is asked about before the transaction starts. A
// failure leaves nothing behind and throws.
StoreOutcome StoreAttempt(const TAttemptRecord& Attempt);

// Runs Store, quieting the data module's lost-connection handler meanwhile.
// After a lost connection the pupil is asked whether to reconnect; on Yes the
// database is opened again and the whole store repeated. When another program
// holds a row past the lock time-out the pupil is asked whether to try again.
// Any other failure, and a declined or failed reconnect, tells the pupil that
// the answers were not stored and gives False. A silent abort passes through.
// Store's transaction leaves nothing behind on any of these paths.
bool StoreWithReconnect(const std::function<void()>& Store);

// The store at a run's end: as above, and an attempt not written because the
// database was busy or the connection lost (the pupil declined to try again),
// or because the database refused it (a trigger's exception, a check: its
// words go to the box's details), is kept on this computer (UnsavedAttempts)
// and the pupil told so.
StoreOutcome StoreWithReconnect(TTestQuestList& Questions, int UserID, bool Overwrite, const QDateTime& TestDate,
                                const QTime& ExecTime, bool UpdateZunResults);
StoreOutcome StoreWithReconnect(const TAttemptRecord& Attempt, bool KeepOnComputer);
bool StorePlaceholderWithReconnect(TTestQuestList& Questions, int UserID, const QDateTime& TestDate);
