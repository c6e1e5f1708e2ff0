#pragma once

#include <QString>

#include <exception>

namespace fb {

class Error;

// What the user was doing when the engine refused, for the words around the
// refusal. Both may stay empty.
struct UserTextContext
{
    // What was not stored or done, a sentence without its full stop:
    // «Значение «Фамилия» не сохранено».
    QString notDone;
    // The field a value was meant for, named when the engine cannot convert it.
    QString field;
};

// The one place where an engine error becomes a user's text. A database
// exception raised by a trigger or procedure gives its own text (the
// server's words) without the trace of procedures and lines around it; a
// conflict (deadlock, update conflict, lock time-out) says what was not
// stored, that another user is changing the same data, and to try again in
// a moment; a value the engine cannot convert names the value and the field.
// Any other engine text comes after a sentence in Russian. Errors that are
// not the engine's pass through with their own message.
QString userText(const std::exception& e, const UserTextContext& context = {});
QString userText(const Error& e, const UserTextContext& context = {});

// A conflict or a lock time-out: the write may succeed when tried again.
bool isConflict(const std::exception& e);

// The conflict's sentences alone (see userText).
QString conflictText(const QString& notDone = {});

// True when text shows an engine trace (`At procedure`, `At trigger`,
// `exception N`, `conversion error`, `Dynamic SQL Error`, …) with no sentence
// in Russian before it: a message that is the engine's, not the user's.
bool isBareEngineText(const QString& text);

} // namespace fb
