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

// The one place where an engine error becomes a user's text: the user's
// sentences alone, never a word of the engine's (that goes to the box's
// details, engineText). A database exception raised by a trigger or
// procedure gives its own text (the server's words) without the trace
// around it; a conflict (deadlock, update conflict, lock time-out) says what
// was not stored, that another user is changing the same data, and to try
// again in a moment; a value the engine cannot convert names the value and
// the field; a text too long, an empty required field, a broken CHECK or
// foreign-key rule, a division by zero are said in words with the field or
// the rule named; any other engine failure is said as one. Errors that are
// not the engine's pass through with their own message.
QString userText(const std::exception& e, const UserTextContext& context = {});
QString userText(const Error& e, const UserTextContext& context = {});

// The companion of userText: the engine's own text of e, for the details of
// the box («Подробности») and for logs; empty when there is nothing beyond
// the user's text.
QString engineText(const std::exception& e);

// The engine or the system found no room left on the disk it wrote to.
bool isDiskFull(const std::exception& e);
// That said in words: the file not written and the room left on its disk,
// when the file is named (and its folder can be seen from here).
QString diskFullText(const QString& file = {});

// A conflict or a lock time-out: the write may succeed when tried again.
bool isConflict(const std::exception& e);

// The conflict's sentences alone (see userText).
QString conflictText(const QString& notDone = {});

// True when text shows an engine trace (`At procedure`, `At trigger`,
// `exception N`, `conversion error`, `Dynamic SQL Error`, …) with no sentence
// in Russian before it: a message that is the engine's, not the user's.
bool isBareEngineText(const QString& text);

// The first piece of the engine's own text in text (a trace line, an
// engine's message, the label of the server's words), or an empty text when
// there is none: what the main text of a box never holds, wherever it
// stands.
QString engineTextIn(const QString& text);
inline bool holdsEngineText(const QString& text) { return !engineTextIn(text).isEmpty(); }

} // namespace fb
