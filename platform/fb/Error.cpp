/*
 * Turns failures of the database layer into one exception type and converts text to the
 * single-byte form the database stores. Both constructors pass their message through a rewording
 * step that touches only misuse errors, so engine text arrives unchanged. The longer constructor
 * also records its status codes per thread, where they can still be read once the exception object
 * is gone. Classification is a separate pure function over a list of codes: the constructors store
 * whatever kind they are given and do not call it.
 */
#include "Error.h"

#include "UserText.h"

#include "platform/os/Cp1251.h"

namespace fb {
namespace {

thread_local QList<int> t_lastStatusCodes;

bool anyOf(const QList<int>& codes, std::initializer_list<int> wanted)
{
    for (int c : codes)
        for (int w : wanted)
            if (c == w)
                return true;
    return false;
}

// A misuse of this layer reaches the user only as the program's fault: our
// words first, the layer's own text after them. Texts already worded for
// the user (in Russian) stay as they are.
QString usageText(Error::Kind kind, const QString& text)
{
    // Only the first character decides whether a text counts as Russian. Ё needs its own test
    // because it lies outside the contiguous range А to я.
    if (kind != Error::Kind::Usage || text.isEmpty() || (text[0] >= u'А' && text[0] <= u'я') || text[0] == u'Ё')
        return text;
    QString ours = QStringLiteral("Внутренняя ошибка программы при работе с базой данных");
    // The first match wins, and these are plain substring tests: rewording such a message where it
    // is raised silently drops it to the general text.
    if (text.contains(QLatin1String("not connected")))
        ours = QStringLiteral("Нет соединения с базой данных");
    else if (text.contains(QLatin1String("is too long for parameter")))
        ours = QStringLiteral("Текст слишком длинный для базы данных");
    else if (text.contains(QLatin1String("is not a valid")))
        ours = QStringLiteral("Значение не подходит для поля базы данных");
    return ours + QStringLiteral(" (") + text + u')';
}

} // namespace

Error::Error(Kind kind, const QString& message)
    : os::Exception(usageText(kind, message)), m_kind(kind)
{
}

Error::Error(Kind kind, const QString& message, int sqlCode, QList<int> statusCodes,
             QString exceptionName, QString exceptionMessage, QString sql)
    : os::Exception(usageText(kind, message))
    , m_kind(kind)
    , m_sqlCode(sqlCode)
    , m_statusCodes(std::move(statusCodes))
    , m_exceptionName(std::move(exceptionName))
    , m_exceptionMessage(std::move(exceptionMessage))
    , m_sql(std::move(sql))
{
    // An error without codes leaves the earlier ones in place, so a misuse error raised after an
    // engine failure does not erase what that failure reported.
    if (!m_statusCodes.isEmpty())
        t_lastStatusCodes = m_statusCodes;
}

QString Error::userMessage() const
{
    return userText(*this);
}

QList<int> Error::lastStatusCodes()
{
    return t_lastStatusCodes;
}

Error::Kind Error::classify(const QList<int>& codes, bool waitedOutLockTimeout)
{
    // A foreign key violation counts only here; without the wait, that code alone falls through to
    // Other.
    if (waitedOutLockTimeout && !anyOf(codes, {status::UserException})
        && anyOf(codes, {status::UniqueKeyViolation, status::NoDuplicates, status::ForeignKey}))
        return Kind::Conflict;
    // Order matters: a refused login on an unreachable server is still a login
    // failure for the user, and a database exception may wrap a unique violation.
    if (anyOf(codes, {status::UserException}))
        return Kind::DatabaseException;
    if (anyOf(codes, {status::LoginFailed}))
        return Kind::LoginFailure;
    if (anyOf(codes, {status::UniqueKeyViolation, status::NoDuplicates}))
        return Kind::UniqueViolation;
    if (anyOf(codes, {335544721 /* network_error */, 335544726 /* net_read_err */,
                      335544727 /* net_write_err */, 335544741 /* lost_db_connection */,
                      335544528 /* shutdown */, 335544856 /* att_shutdown */,
                      335544648 /* conn_lost */}))
        return Kind::LostConnection;
    if (anyOf(codes, {335544336 /* deadlock */, 335544451 /* update_conflict */,
                      335544345 /* lock_conflict */, 335544510 /* lock_timeout */}))
        return Kind::Conflict;
    return Kind::Other;
}

QByteArray encodeText(QStringView text)
{
    // Each UTF-16 unit becomes exactly one byte, so the size is final and every byte is written
    // before a normal return.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            d[i] = static_cast<char>(u);
            continue;
        }
        const int b = os::charToCp1251(text[i]);
        if (b >= 0) {
            d[i] = static_cast<char>(b);
            continue;
        }
        // A surrogate pair is reported as one character: D83D DE00 gives U+1F600. A lone surrogate
        // is named by its own value, and short codes are padded, as in U+00E9.
        char32_t code = u;
        qsizetype n = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            n = 2;
        }
        throw Error(Error::Kind::Usage,
                    QStringLiteral("Символ «%1» (U+%2) нельзя сохранить в базе данных: она хранит "
                                   "текст в кодировке Windows-1251. Замените или удалите этот символ.")
                        .arg(text.mid(i, n).toString(),
                             QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, u'0')));
    }
    return out;
}

} // namespace fb
