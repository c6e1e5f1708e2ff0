/*
 * Looks up command line switches and offers small helpers for strings, file masks and folder
 * names. Both switch lookups go through CmdLineParams on each call, so they see a
 * ScopedCmdLineParams override as soon as it is set. The override is a single process-wide value
 * without locking: change it only while no other thread reads it, and end nested scopes in reverse
 * order.
 */
#include "mFuncs.h"

#include "platform/os/Paths.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// No value means no override; an empty list is an override that hides the real parameters.
std::optional<QStringList>& overrideParams()
{
    static std::optional<QStringList> params;
    return params;
}

QStringList processParams()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments().mid(1);
    // Without an application object (the shared library in a foreign host).
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& a : f.readAll().split('\0'))
        out << QString::fromLocal8Bit(a);
    // Each argument ends in NUL, so the split leaves one empty item at the end. Only that one is
    // dropped, which keeps a real empty last argument.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.mid(1);
}

} // namespace

QStringList CmdLineParams()
{
    return overrideParams() ? *overrideParams() : processParams();
}

ScopedCmdLineParams::ScopedCmdLineParams(const QStringList& params)
    : m_previous(overrideParams())
{
    overrideParams() = params;
}

ScopedCmdLineParams::~ScopedCmdLineParams()
{
    // Puts back the outer scope's list, or no override if there was none.
    overrideParams() = m_previous;
}

QString GetCmdLineParamValue(const QString& Name)
{
    const QString prefix = Name.toUpper() + QLatin1Char('=');
    // Counts the "=" too: for "/DBName" it is 8, so "/dbname=D:\base.fdb" matches on its first 8
    // characters and yields "D:\base.fdb". A switch with nothing after "=" returns the same empty
    // string as a missing one.
    const qsizetype len = Name.size() + 1;
    for (const QString& p : CmdLineParams())
        if (p.size() >= len && p.left(len).toUpper() == prefix)
            return p.mid(len);
    return {};
}

bool ExistCmdLineParam(const QString& Name)
{
    const QString wanted = Name.toUpper();
    for (const QString& p : CmdLineParams())
        if (p.toUpper() == wanted)
            return true;
    return false;
}

bool ContainChars(const QString& S, const QString& Chars)
{
    for (QChar c : S)
        if (Chars.contains(c))
            return true;
    return false;
}

QString NeedLen(const QString& S, int Len, QChar Ch, bool Left)
{
    if (S.size() >= Len)
        return S;
    // For example, "7" with Len 3, Ch "0" and Left gives "007".
    const QString pad(Len - S.size(), Ch);
    return Left ? pad + S : S + pad;
}

QStringList GetDirContents(const QString& Mask)
{
    // With no separator cut is -1, so the folder part is empty and the whole mask is the pattern.
    const qsizetype cut = std::max(Mask.lastIndexOf(QLatin1Char('/')), Mask.lastIndexOf(QLatin1Char('\\')));
    const QString folderPart = Mask.left(cut + 1);
    QString pattern = Mask.mid(cut + 1);
    // On Windows "*.*" also matches names without a dot.
    if (pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    // Only * and ? are wildcards in a Windows mask; brackets are plain characters.
    QString rx;
    for (QChar c : pattern) {
        if (c == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the whole name match: "*.txt" takes "a.txt" but not "a.txt.bak".
    const QRegularExpression anchored(QRegularExpression::anchoredPattern(rx),
                                      QRegularExpression::CaseInsensitiveOption
                                          | QRegularExpression::DotMatchesEverythingOption);

    QStringList out;
    const QString folder = folderPart.isEmpty() ? QStringLiteral(".") : folderPart;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (anchored.match(name).hasMatch())
            out << folderPart + name;
    }
    return out;
}

QString NormalDir(const QString& Dir)
{
    if (Dir.isEmpty())
        return Dir;
    const QChar last = Dir.back();
    if (last == QLatin1Char(':') || last == QLatin1Char('\\') || last == QLatin1Char('/'))
        return Dir;
    // Only Latin letters count as drives: "d" becomes "d:\", but "1" becomes "1\".
    if (Dir.size() == 1) {
        const QChar up = Dir[0].toUpper();
        if (up >= QLatin1Char('A') && up <= QLatin1Char('Z'))
            return Dir + QStringLiteral(":\\");
    }
    return Dir + (Dir.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\'));
}

QString GetWindowsDir()
{
    return os::Paths::systemDir();
}

QString IfThenStr(bool Flag, const QString& A, const QString& B)
{
    // Both A and B are evaluated before the call, whichever is returned.
    return Flag ? A : B;
}
