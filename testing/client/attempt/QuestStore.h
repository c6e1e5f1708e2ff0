#pragma once

// Storing an attempt from the run window: the store with a reconnect when the
// connection to the database was lost.

#include <QDateTime>
#include <QString>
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
// Another program holds a row the store writes, past the lock time-out.
inline const QString BusyText = QStringLiteral(
    "Результаты теста ещё не сохранены: база данных занята, другой пользователь сейчас изменяет те же данные.\r\n\r\n"
    "%1\r\n\r\nПовторить?");
} // namespace queststore

// Runs Store, quieting the data module's lost-connection handler meanwhile.
// After a lost connection the pupil is asked whether to reconnect; on Yes the
// database is opened again and the whole store repeated. When another program
// holds a row past the lock time-out the pupil is asked whether to try again
// (Store's transaction left nothing behind). Any other failure,
// and a declined or failed reconnect, tells the pupil that the answers were
// not stored (Store's transaction left nothing behind) and gives False. A
// silent abort passes through.
bool StoreWithReconnect(const std::function<void()>& Store);

// The two stores of the run window.
bool StoreWithReconnect(TTestQuestList& Questions, int UserID, bool Overwrite, const QDateTime& TestDate,
                        const QTime& ExecTime, bool UpdateZunResults);
bool StorePlaceholderWithReconnect(TTestQuestList& Questions, int UserID, const QDateTime& TestDate);
