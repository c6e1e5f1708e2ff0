#include "UserText.h"

#include "Error.h"

#include <QRegularExpression>

namespace fb {
namespace {

constexpr int kConvertError = 335544334;  // conversion error from string "…"
constexpr int kStringTruncated = 335544914; // string right truncation

bool isCyrillic(QChar c)
{
    return (c >= u'А' && c <= u'я') || c == u'Ё' || c == u'ё';
}

// The first position of an engine trace in text, or -1.
qsizetype traceStart(const QString& text)
{
    static const QRegularExpression trace(
        QStringLiteral("At procedure|At trigger|At function|At block|\\bexception \\d+|conversion error|"
                       "Dynamic SQL Error|SQL error code|deadlock|update conflicts|lock conflict|"
                       "lock time-out|Statement failed|violation of"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = trace.match(text);
    return match.hasMatch() ? match.capturedStart() : -1;
}

bool hasRussianSentence(QStringView text)
{
    int letters = 0;
    for (QChar c : text)
        if (isCyrillic(c) && ++letters >= 3)
            return true;
    return false;
}

QString withFullStop(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?')
        && !text.endsWith(u'»'))
        text += u'.';
    return text;
}

QString serverTail(const QString& engine)
{
    const QString t = engine.trimmed();
    return t.isEmpty() ? QString() : QStringLiteral("\n\nСообщение сервера:\n") + t;
}

// The value an engine's conversion error quotes: conversion error from string "…".
QString convertedValue(const QString& engine)
{
    static const QRegularExpression quoted(QStringLiteral("conversion error from string \"(.*)\""));
    const auto m = quoted.match(engine);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString conflictText(const QString& notDone)
{
    return withFullStop(notDone.isEmpty() ? QStringLiteral("Изменения не сохранены") : notDone)
         + QStringLiteral(" Другой пользователь сейчас изменяет эти же данные. "
                          "Повторите попытку через несколько секунд.");
}

bool isConflict(const std::exception& e)
{
    const auto* error = dynamic_cast<const Error*>(&e);
    return error && error->kind() == Error::Kind::Conflict;
}

QString userText(const Error& e, const UserTextContext& context)
{
    const QString engine = e.message();
    const QString lead = context.notDone.isEmpty() ? QString() : withFullStop(context.notDone) + u' ';
    switch (e.kind()) {
    case Error::Kind::Conflict:
        return conflictText(context.notDone) + serverTail(engine);
    case Error::Kind::DatabaseException:
        if (!e.exceptionMessage().trimmed().isEmpty())
            return lead + e.exceptionMessage().trimmed();
        break;
    case Error::Kind::Usage:
    case Error::Kind::LibraryMissing:
        return lead + engine;
    default:
        break;
    }
    if (e.hasStatusCode(kConvertError)) {
        const QString value = convertedValue(engine);
        QString text = lead + QStringLiteral("Значение «%1» не подходит").arg(value);
        text += context.field.isEmpty() ? QStringLiteral(" для поля базы данных.")
                                        : QStringLiteral(" для поля «%1».").arg(context.field);
        return text + serverTail(engine);
    }
    if (e.hasStatusCode(kStringTruncated)) {
        QString text = lead + (context.field.isEmpty()
                                   ? QStringLiteral("Текст слишком длинный для поля базы данных.")
                                   : QStringLiteral("Текст слишком длинный для поля «%1».").arg(context.field));
        return text + serverTail(engine);
    }
    if (e.kind() == Error::Kind::UniqueViolation)
        return lead + QStringLiteral("Такая запись уже есть в базе данных.") + serverTail(engine);
    if (e.kind() == Error::Kind::LostConnection)
        return lead + QStringLiteral("Соединение с базой данных потеряно.") + serverTail(engine);
    // Text already worded for the user keeps its words.
    const QString trimmed = engine.trimmed();
    if (!isBareEngineText(engine) && (trimmed.isEmpty() || isCyrillic(trimmed.front())))
        return lead + engine;
    return (lead.isEmpty() ? QStringLiteral("Сервер базы данных не выполнил операцию.") : lead.trimmed())
         + serverTail(engine);
}

QString userText(const std::exception& e, const UserTextContext& context)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return userText(*error, context);
    QString text;
    if (const auto* own = dynamic_cast<const os::Exception*>(&e))
        text = own->message();
    else
        text = QString::fromUtf8(e.what());
    return context.notDone.isEmpty() ? text : withFullStop(context.notDone) + u' ' + text;
}

bool isBareEngineText(const QString& text)
{
    const qsizetype at = traceStart(text);
    return at >= 0 && !hasRussianSentence(QStringView(text).left(at));
}

} // namespace fb
