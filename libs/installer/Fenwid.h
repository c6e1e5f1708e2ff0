#pragma once

// The installer functions behind the exports of libfenwid.so, in Qt terms.
// Each returns an empty text on success, else the text for the installer.

#include <QString>

#include <exception>

namespace fenwid {

inline const QString WrongPasswordText = QStringLiteral("Неверный пароль.\r\r");
inline const QString ServerNotRunningText = QStringLiteral("Firebird должен быть запущен.\r\r");
inline const QString OriginalMessageText = QStringLiteral("Оригинальное сообщение:\r\r");

// The server the password check talks to: the local one, over loopback (the
// Debian server listens on loopback only).
inline const QString LocalServer = QStringLiteral("localhost");

// The text a database error starts with: the first status code that says
// "password refused" or "server not running" decides; empty otherwise.
QString GetFibErrorText(const std::exception& E);

// GetFibErrorText, "Оригинальное сообщение:\r\r" and the exception's message.
QString FailureText(const std::exception& E);

// Attaches to the local server's service manager as User and detaches.
QString CheckUserPassword(const QString& User, const QString& Password);
// Connects to DBName (dialect 3, WIN1251) and disconnects.
QString TryConnectToDB(const QString& DBName, const QString& User, const QString& Password);
// The enciphered text for Orrery.ini ([Common] CryptedPassword); a text that
// does not begin with the header tag "<|-" is an error text.
QString Mizzel(const QString& Text);

} // namespace fenwid
