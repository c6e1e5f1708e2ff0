/*
 * Cuts a SQL script into statements and executes them one after another through a single
 * transaction object. The splitter moves through the text in the pieces that sqlSpanAt() reports,
 * so a terminator inside a literal, a quoted name or a comment ends nothing. The runner then
 * judges each statement by its first words: skip it, end the transaction, or hand it to the
 * engine. The whole script is split before the first statement runs.
 */
#include "SqlScript.h"

#include "Database.h"
#include "Error.h"
#include "Query.h"
#include "SqlText.h"
#include "Transaction.h"

#include <QFile>
#include <QRegularExpression>

namespace fb {
namespace {

QString firstWords(const QString& s, int count)
{
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    return s.trimmed().section(ws, 0, count - 1).toUpper();
}

} // namespace

QStringList SqlScript::split(const QString& script)
{
    QStringList statements;
    QString term = QStringLiteral(";");
    QString current;
    const int n = script.size();
    int i = 0;
    // Runs at each terminator and once more after the loop, so a last statement without a
    // terminator still counts. Text that is blank after trimming is dropped.
    auto flush = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (s.isEmpty())
            return;
        // SET TERM is the script tool's own: it changes the terminator.
        static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = setTerm.match(s);
        if (m.hasMatch()) {
            // With ";" in force, "SET TERM ^ ;" arrives here as "SET TERM ^" and makes "^" the
            // terminator; the statement itself is not added to the result.
            term = m.captured(1);
            return;
        }
        statements << s;
    };
    while (i < n) {
        const detail::SqlSpan span = detail::sqlSpanAt(script, i);
        const int end = static_cast<int>(span.end);
        if (span.piece == detail::SqlPiece::Literal || span.piece == detail::SqlPiece::Identifier) {
            current += QStringView(script).mid(i, end - i);
            i = end;
        } else if (span.piece == detail::SqlPiece::LineComment) {
            // The span stops before the line break, which is then copied as code, so the words on
            // both sides of the comment stay apart.
            i = end;
        } else if (span.piece == detail::SqlPiece::BlockComment) {
            // keep comments inside statements: procedure bodies may carry them
            if (!current.trimmed().isEmpty())
                current += QStringView(script).mid(i, end - i);
            i = end;
        } else if (QStringView(script).mid(i).startsWith(term)) {
            flush();
            i += term.size();
        } else {
            current += script[i];
            ++i;
        }
    }
    flush();
    return statements;
}

void SqlScript::run(Database& db, const QString& script)
{
    Transaction tr(db);
    tr.start();
    for (const QString& statement : split(script)) {
        const QString head = firstWords(statement, 3);
        if (head.startsWith(QLatin1String("SET SQL DIALECT")) || head.startsWith(QLatin1String("SET NAMES"))
            || head.startsWith(QLatin1String("SET AUTODDL")) || head.startsWith(QLatin1String("CONNECT "))
            || head.startsWith(QLatin1String("CREATE DATABASE")) || head.startsWith(QLatin1String("SET SQL"))) {
            continue;
        }
        if (head == QLatin1String("COMMIT") || head == QLatin1String("COMMIT WORK")) {
            tr.commit();
            tr.start();
            continue;
        }
        if (head == QLatin1String("ROLLBACK") || head == QLatin1String("ROLLBACK WORK")) {
            tr.rollback();
            tr.start();
            continue;
        }
        // Parameter parsing is off because a colon in a procedure or trigger body marks a local
        // variable, not a value to bind.
        Query q(tr, statement, ParamParsing::Off);
        q.execute();
        if (q.statementType() == StatementType::Ddl) {
            // like the script tool's AUTODDL: later statements see the new objects
            q.unprepare();
            tr.commit();
            tr.start();
        }
    }
    // Commits what ran since the last commit. If a statement throws, this line is not reached and
    // the destructor of tr rolls back the open work; earlier commits stay.
    tr.commit();
}

void SqlScript::runFile(Database& db, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(Error::Kind::Usage,
                    QStringLiteral("Cannot read SQL script %1: %2").arg(path, f.errorString()));
    // The bytes are decoded as UTF-8 whatever a SET NAMES line in the script says, since run()
    // skips that line.
    run(db, QString::fromUtf8(f.readAll()));
}

} // namespace fb
