/*
 * Turns errors of the database layer into Russian sentences for the user and extracts the engine's
 * own words for a technical view. userText() goes from the specific to the general: the kind of
 * the error, then the refusals that refusalText() recognises, then a message already worded in
 * Russian, and at last a general sentence. engineWords() marks where a text starts to quote the
 * engine, which lets the Russian part before it be kept. engineText() supplies the technical side
 * and stays empty where it would repeat the user's sentence.
 */
#include "UserText.h"

#include "Error.h"

#include "platform/os/Convert.h"
#include "platform/os/DriveInfo.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace fb {
namespace {

// Firebird's public error numbers. refusalText() mostly picks its sentence by them and reads the
// message text for names, values and lengths.
constexpr int kArithExcept = 335544321;    // arithmetic exception, numeric overflow, or string truncation
constexpr int kConvertError = 335544334;   // conversion error from string "…"
constexpr int kNotValid = 335544347;       // validation error for column …, value "…"
constexpr int kCheckConstraint = 335544558; // Operation violates CHECK constraint … on view or table …
constexpr int kFloatDivide = 335544772;    // Floating-point divide by zero
constexpr int kIntegerDivide = 335544778;  // Integer divide by zero
constexpr int kTargetMissing = 335544838;  // Foreign key reference target does not exist
constexpr int kReferencesPresent = 335544839; // Foreign key references are present for the record
constexpr int kNotValidFor = 335544880;    // validation error for …, value "…"
constexpr int kStringTruncated = 335544914; // string right truncation
constexpr int kNumericRange = 335544916;   // numeric value is out of range

bool isCyrillic(QChar c)
{
    // The letters from А to я form one unbroken Unicode range, but Ё and ё lie outside it and need
    // their own tests.
    return (c >= u'А' && c <= u'я') || c == u'Ё' || c == u'ё';
}

// The engine's own words: trace lines, its messages in English, the labels
// under which the suite once showed them.
const QRegularExpression& engineWords()
{
    // Compiled once and shared. A phrase added here affects traceStart() and engineTextIn() alike,
    // and through them what userText() cuts from a Russian message. The word boundaries keep short
    // patterns such as "isc_" from matching in the middle of a longer word.
    static const QRegularExpression words(
        QStringLiteral(
            "At procedure|At trigger|At function|At block|\\bexception \\d+|conversion error|"
            "Dynamic SQL Error|SQL error code|\\bdeadlock\\b|update conflicts|lock conflict|"
            "lock time-?out|Statement failed|violation of|string (right )?truncation|"
            "arithmetic exception|numeric overflow|numeric value is out of range|divide by zero|"
            "validation error|Operation violates|CHECK constraint|FOREIGN KEY|\\*\\*\\* null \\*\\*\\*|"
            "expected backup description|unsuccessful metadata update|Token unknown|Column unknown|"
            "Table unknown|I/O error|Error while|gbak:|SQLSTATE|\\bisc_|"
            "attempt to store duplicate|unavailable database|not a valid database|"
            "Unable to complete network request|connection shutdown|Error reading data from the connection|"
            "no permission for|Your user name and password|request synchronization|invalid request BLR|"
            "Сообщение сервера|Сообщение Firebird|Неизвестная ошибка: -?\\d"),
        QRegularExpression::CaseInsensitiveOption);
    return words;
}

// The first position of an engine trace in text, or -1.
qsizetype traceStart(const QString& text)
{
    const auto match = engineWords().match(text);
    return match.hasMatch() ? match.capturedStart() : -1;
}

bool hasRussianSentence(QStringView text)
{
    // Three Cyrillic letters anywhere in the text are enough; they need not stand together. "Да"
    // has two and does not count.
    int letters = 0;
    for (QChar c : text)
        if (isCyrillic(c) && ++letters >= 3)
            return true;
    return false;
}

QString withFullStop(QString text)
{
    text = text.trimmed();
    // A closing » also counts as an end, so a sentence that ends in a quoted name gets no full
    // stop. Empty text stays empty, which lets callers test for it afterwards.
    if (!text.isEmpty() && !text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?')
        && !text.endsWith(u'»'))
        text += u'.';
    return text;
}

QString captured(const QString& engine, const QString& pattern, int group = 1)
{
    const QRegularExpression re(pattern);
    const auto m = re.match(engine);
    // An empty result means either no match or an empty group; callers that leave out a part of
    // their sentence test for just that.
    return m.hasMatch() ? m.captured(group) : QString();
}

// A name of the engine's ("PUPILS"."SURNAME", "FK_X") without its quotes.
QString bare(QString name)
{
    name.remove(u'"');
    return name.trimmed();
}

// The field of a refusal: the one the caller names, else the column the
// engine names.
QString fieldOf(const UserTextContext& context, const QString& column)
{
    if (!context.field.isEmpty())
        return context.field;
    const QString c = bare(column);
    // The part after the last dot is the column: "PUPILS"."SURNAME" gives SURNAME. A name without
    // a dot is returned whole.
    const qsizetype dot = c.lastIndexOf(u'.');
    return dot >= 0 ? c.mid(dot + 1) : c;
}

QString tableOf(const QString& column)
{
    const QString c = bare(column);
    const qsizetype dot = c.lastIndexOf(u'.');
    // The counterpart of fieldOf(): "PUPILS"."SURNAME" gives PUPILS. Without a dot the table is
    // unknown and the result is empty, so the caller leaves the table out of its sentence.
    return dot >= 0 ? c.left(dot) : QString();
}

// The engine's words for a disk with no room left, its own and the system's.
const QRegularExpression& diskFullWords()
{
    static const QRegularExpression words(QStringLiteral("free disk space exhausted|No space left on device"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words;
}

// The words of an engine refusal the user can act on; empty when the error
// is none of them.
QString refusalText(const Error& e, const QString& engine, const UserTextContext& context)
{
    // Tested first, because a full disk can also be reported as an I/O error, and the branch for
    // that further down would give a vaguer sentence. The file name may stand in the message or in
    // the details, so both are searched.
    if (isDiskFull(e))
        return diskFullText(captured(engine + u'\n' + e.os::Exception::details(),
                                     QStringLiteral("for file \"([^\"]*)\"")));
    if (e.hasStatusCode(kConvertError)) {
        // The greedy pattern runs to the last quote on the line, so a value that holds quotes
        // itself is kept whole: "a"b" yields a"b.
        const QString value = captured(engine, QStringLiteral("conversion error from string \"(.*)\""));
        return QStringLiteral("Значение «%1» не подходит").arg(value)
             + (context.field.isEmpty() ? QStringLiteral(" для поля базы данных.")
                                        : QStringLiteral(" для поля «%1».").arg(context.field));
    }
    // Must come before the test for kArithExcept, a code that covers string truncation as well;
    // otherwise a text that is too long would be reported as a number that is too large.
    if (e.hasStatusCode(kStringTruncated) || engine.contains(QLatin1String("string right truncation"))) {
        // From "expected length 30, actual 41" this takes 30, the room the field has. Without such
        // words the sentence names no limit.
        const QString length = captured(engine, QStringLiteral("expected length (\\d+)"));
        QString text = context.field.isEmpty() ? QStringLiteral("Текст слишком длинный для поля базы данных.")
                                               : QStringLiteral("Текст слишком длинный для поля «%1».").arg(context.field);
        if (!length.isEmpty())
            text += QStringLiteral(" Поле вмещает не больше %1 знаков: сократите текст.").arg(length);
        else
            text += QStringLiteral(" Сократите текст.");
        return text;
    }
    if (e.hasStatusCode(kNotValid) || e.hasStatusCode(kNotValidFor)) {
        // The name is read up to the next blank and so may bring the comma that follows it; the
        // removal strips that. For column "PUPILS"."SURNAME", value "*** null ***" the field
        // becomes SURNAME, the table PUPILS, and the user is told that a required field is empty.
        const QString column = captured(engine, QStringLiteral("validation error for (?:column |variable )?(\\S+)"))
                                   .remove(QRegularExpression(QStringLiteral(",$")));
        const QString value = captured(engine, QStringLiteral("value \"(.*)\""));
        const QString field = fieldOf(context, column);
        // The table comes from the engine's text even when the caller has named the field.
        const QString table = tableOf(column);
        const QString where = table.isEmpty() ? QString() : QStringLiteral(" (таблица %1)").arg(table);
        if (value == QLatin1String("*** null ***"))
            return QStringLiteral("Не заполнено обязательное поле «%1»%2. Заполните его и повторите.")
                .arg(field, where);
        return QStringLiteral("Значение «%1» не подходит для поля «%2»%3: оно не проходит проверку базы данных.")
            .arg(value, field, where);
    }
    if (e.hasStatusCode(kCheckConstraint)) {
        const QString rule = bare(captured(engine, QStringLiteral("CHECK constraint (\\S+)")));
        const QString table = bare(captured(engine, QStringLiteral("on view or table (\\S+)")));
        return QStringLiteral("Значения не соответствуют правилу «%1» базы данных%2. Исправьте их и повторите.")
            .arg(rule, table.isEmpty() ? QString() : QStringLiteral(" для таблицы %1").arg(table));
    }
    if (e.hasStatusCode(status::ForeignKey) || e.hasStatusCode(kTargetMissing) || e.hasStatusCode(kReferencesPresent)) {
        // The quoted form is tried first, so a name with blanks inside is taken whole; an unquoted
        // name ends at the next blank.
        const QString rule = bare(captured(engine, QStringLiteral("FOREIGN KEY constraint (\"[^\"]*\"|\\S+)")));
        const QString table = bare(captured(engine, QStringLiteral("on table (\"[^\"]*\"|\\S+)")));
        const QString named = QStringLiteral("связь «%1»%2").arg(
            rule, table.isEmpty() ? QString() : QStringLiteral(" таблицы %1").arg(table));
        // One constraint can fail from two sides. This code means that other records still point
        // to the one being deleted or changed; in the remaining cases the record itself points to
        // one that does not exist.
        if (e.hasStatusCode(kReferencesPresent))
            return QStringLiteral("На запись ссылаются другие записи (%1): сначала удалите или измените их.").arg(named);
        return QStringLiteral("Запись ссылается на запись, которой нет в базе данных (%1): выберите существующую.")
            .arg(named);
    }
    if (e.hasStatusCode(status::IoError)) {
        const QString file = captured(engine, QStringLiteral("for file \"([^\"]*)\""));
        // An I/O error that names no file falls through to the tests below and, if none fits, to
        // the general wording of userText().
        if (!file.isEmpty())
            return QStringLiteral("Сервер базы данных не смог открыть или записать файл «%1». Проверьте, что "
                                  "такая папка есть, что в неё можно писать и что на диске есть место.")
                .arg(file);
    }
    // Stands before the range test because a division by zero arrives together with the general
    // arithmetic code, which would otherwise turn it into a number that is too large.
    if (e.hasStatusCode(kIntegerDivide) || e.hasStatusCode(kFloatDivide))
        return QStringLiteral("Сервер базы данных не смог вычислить значение: в расчёте деление на ноль. "
                              "Проверьте введённые числа.");
    if (e.hasStatusCode(kNumericRange) || e.hasStatusCode(kArithExcept))
        return QStringLiteral("Число слишком велико для поля базы данных. Проверьте введённое значение.");
    return {};
}

// A layer's misuse carries our words and, in brackets, the layer's own.
void splitUsage(const QString& message, QString& words, QString& own)
{
    words = message;
    own.clear();
    const qsizetype open = message.indexOf(QStringLiteral(" ("));
    // Splitting needs a Russian beginning and a closing bracket at the very end. "Нет базы (no
    // database)" gives the words "Нет базы." and the layer's own text "no database". Other
    // messages stay whole in words, with own left empty. The test of open comes first and also
    // rules out an empty message, for which front() would not be allowed.
    if (open > 0 && message.endsWith(u')') && isCyrillic(message.front())) {
        words = message.left(open) + u'.';
        own = message.mid(open + 2, message.size() - open - 3);
    }
}

} // namespace

bool isDiskFull(const std::exception& e)
{
    const auto* error = dynamic_cast<const Error*>(&e);
    // Both texts are searched, as the engine's words may stand in either. An exception of another
    // type gives false.
    return error
           && (diskFullWords().match(error->message()).hasMatch()
               || diskFullWords().match(error->os::Exception::details()).hasMatch());
}

QString diskFullText(const QString& file)
{
    QString text = QStringLiteral("На диске закончилось место");
    if (!file.isEmpty()) {
        text += QStringLiteral(": файл «%1» не записан").arg(file);
        const qint64 room = os::driveInfo().freeBytes(QFileInfo(file).absolutePath());
        // A negative figure means that the free space is not known, and the sentence then goes
        // without it.
        if (room >= 0)
            text += QStringLiteral(", на диске свободно %1").arg(os::sizeText(room));
    }
    return text + QStringLiteral(". Освободите место на диске или выберите другую папку и повторите.");
}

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
    // Ends with a blank so that a sentence can follow directly; empty when the caller did not say
    // what was left undone.
    const QString lead = context.notDone.isEmpty() ? QString() : withFullStop(context.notDone) + u' ';
    switch (e.kind()) {
    case Error::Kind::Conflict:
        // Passes notDone itself and not lead, because conflictText() puts it in front on its own
        // and has a default sentence for an empty one.
        return conflictText(context.notDone);
    case Error::Kind::DatabaseException:
        // The text of an exception raised in the database is shown as it is, unless it is blank or
        // holds engine words; in that case the later tests look for a better sentence.
        if (!e.exceptionMessage().trimmed().isEmpty() && !holdsEngineText(e.exceptionMessage()))
            return lead + e.exceptionMessage().trimmed();
        break;
    case Error::Kind::Usage:
    case Error::Kind::LibraryMissing: {
        QString words, own;
        splitUsage(engine, words, own);
        // Only the part in front of the brackets reaches the user; engineText() returns the
        // bracketed part. A message that does not begin in Russian goes on to the tests below.
        if (!holdsEngineText(words) && !words.isEmpty() && isCyrillic(words.front()))
            return lead + words;
        break;
    }
    default:
        break;
    }
    // Comes before the sentences for the remaining kinds, so a recognised cause such as a full
    // disk wins over a general one such as a lost connection.
    const QString refusal = refusalText(e, engine, context);
    if (!refusal.isEmpty())
        return lead + refusal;
    if (e.kind() == Error::Kind::UniqueViolation)
        return lead + QStringLiteral("Такая запись уже есть в базе данных.");
    if (e.kind() == Error::Kind::LostConnection)
        return lead + QStringLiteral("Соединение с базой данных потеряно. Проверьте сеть и сервер и "
                                     "откройте программу снова.");
    if (e.kind() == Error::Kind::LibraryMissing)
        return lead + QStringLiteral("Не найдена клиентская библиотека сервера баз данных. "
                                     "Переустановите программу.");
    // Text already worded for the user keeps its words; a text in Russian
    // that quotes the engine keeps its sentences before the quote.
    const QString trimmed = engine.trimmed();
    if (!trimmed.isEmpty() && isCyrillic(trimmed.front())) {
        const qsizetype at = traceStart(trimmed);
        if (at < 0)
            return lead + trimmed;
        const QString before = trimmed.left(at).trimmed();
        // "Не удалось сохранить: Dynamic SQL Error" is cut at the English words, loses its colon
        // and becomes "Не удалось сохранить." If fewer than three Russian letters precede the
        // quote, the general answer below is used.
        if (hasRussianSentence(before))
            return lead + withFullStop(before.endsWith(u':') ? before.chopped(1) : before);
    }
    // When the caller has said what was not done, that sentence alone is the answer; its trailing
    // blank is trimmed off.
    return lead.isEmpty() ? QStringLiteral("Сервер базы данных не выполнил операцию.") : lead.trimmed();
}

QString userText(const std::exception& e, const UserTextContext& context)
{
    // Error has to be tested before os::Exception, which is its base: the later cast would succeed
    // for it too and bypass the sentences above.
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return userText(*error, context);
    QString text;
    if (const auto* own = dynamic_cast<const os::Exception*>(&e))
        text = own->userMessage();
    else
        text = os::exceptionMessage(e);
    return context.notDone.isEmpty() ? text : withFullStop(context.notDone) + u' ' + text;
}

QString engineText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        // The qualified call reads the base class's text, whatever Error itself may define under
        // this name. Details that were given explicitly take precedence over anything derived from
        // the message.
        const QString given = error->os::Exception::details();
        if (!given.isEmpty())
            return given;
        QString engine = error->message().trimmed();
        if (error->kind() == Error::Kind::Usage || error->kind() == Error::Kind::LibraryMissing) {
            QString words, own;
            splitUsage(engine, words, own);
            if (!own.isEmpty())
                return own;
        }
        // If the user already sees exactly this text, nothing is returned, so that a technical
        // view does not repeat it. The comparison uses userText() without a context, hence without
        // a leading sentence.
        return engine == userText(*error).trimmed() ? QString() : engine;
    }
    if (const auto* own = dynamic_cast<const os::Exception*>(&e))
        return own->details();
    return {};
}

bool isBareEngineText(const QString& text)
{
    const qsizetype at = traceStart(text);
    // True when engine words occur and no Russian sentence leads up to them: "deadlock" alone is
    // bare, "Ошибка: deadlock" is not.
    return at >= 0 && !hasRussianSentence(QStringView(text).left(at));
}

QString engineTextIn(const QString& text)
{
    const auto match = engineWords().match(text);
    if (!match.hasMatch())
        return {};
    // The line the engine's words stand in (lines break at "\n" or "\r").
    qsizetype start = match.capturedStart();
    // Grows the match to both sides up to the line breaks. From three lines of which the second
    // holds engine words, that second line is returned whole; later lines with such words are not
    // looked at.
    while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
        --start;
    qsizetype end = match.capturedEnd();
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
        ++end;
    return text.mid(start, end - start).trimmed();
}

} // namespace fb
