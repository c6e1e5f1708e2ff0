#pragma once

// Small string, switch and folder routines shared by the programs.
// Switches are a slash and a name, optionally "=" and a value, compared
// without regard to case: /DBName=D:\base.fdb, /OneTest.

#include <QString>
#include <QStringList>

#include <optional>

// The program's parameters: the command line without the program name.
QStringList CmdLineParams();

// Replaces the parameters for as long as it lives (tests, embedding).
class ScopedCmdLineParams
{
public:
    explicit ScopedCmdLineParams(const QStringList& params);
    ~ScopedCmdLineParams();
    ScopedCmdLineParams(const ScopedCmdLineParams&) = delete;
    ScopedCmdLineParams& operator=(const ScopedCmdLineParams&) = delete;

private:
    std::optional<QStringList> m_previous;
};

// The value of the first parameter that starts with Name followed by "=",
// compared upper-cased; the value keeps its case. Empty when none matches.
QString GetCmdLineParamValue(const QString& Name);
// True when a parameter equals Name (upper-cased); "/Name=x" does not count.
bool ExistCmdLineParam(const QString& Name);

// True when some character of S is one of Chars.
bool ContainChars(const QString& S, const QString& Chars);
// S padded with Ch up to Len characters, in front when Left; never cut.
QString NeedLen(const QString& S, int Len, QChar Ch, bool Left);
// The files (no folders) matching a mask with * and ? (compared without
// regard to case; "*.*" matches every name), each as the mask's folder part
// followed by the name, in the order the file system gives them. A folder
// that does not exist gives an empty list.
QStringList GetDirContents(const QString& Mask);
// Dir with a trailing separator: empty stays empty; a Dir ending in ":", "\"
// or "/" is kept; a lone letter becomes "X:\"; a Dir with "/" in it gets
// "/", any other "\".
QString NormalDir(const QString& Dir);
// The Windows folder of the suite: os::Paths::systemDir().
QString GetWindowsDir();
QString IfThenStr(bool Flag, const QString& A, const QString& B);
