/*
 * Reads and changes ini files as lists of text lines, so that whatever a change does not touch
 * goes back as it was read. Each read call loads the file anew and searches the lines with
 * parseLine(); nothing is cached between calls. Each change goes through modify(), which takes the
 * lock, loads, lets a callback edit the Content and saves only if the callback returns true. The
 * encoding, line end and final line break found by load() travel in the Content to save().
 */
#include "IniFile.h"

#include "DataFiles.h"

#include "Convert.h"
#include "Cp1251.h"
#include "FileErrors.h"
#include "FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <atomic>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString writeErrorText(const QString& fileName, const QString& why)
{
    return QStringLiteral("Не удалось записать файл \"%1\": %2.").arg(QDir::toNativeSeparators(fileName), why);
}

// Counts successful opens for reading, across all IniFile objects of the process; atomic so that
// objects used in different threads can share it.
std::atomic<int> g_fileReads{0};

enum class Kind { Other, Comment, Section, Key };

struct Parsed
{
    Kind kind = Kind::Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed, quotes kept
};

// The order of the tests matters: a line such as ";a=b" is a comment and "[a=b]" a section, though
// both contain "=". A key line is split at its first "=", so "Path = x=y" gives the name "Path"
// and the value "x=y".
Parsed parseLine(const QString& line)
{
    Parsed p;
    const QString t = line.trimmed();
    if (t.isEmpty())
        return p;
    if (t.startsWith(QLatin1Char(';'))) {
        p.kind = Kind::Comment;
        return p;
    }
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        p.kind = Kind::Section;
        // Text after the bracket is ignored, and without a closing bracket the rest of the line is
        // the name: "[ Main ] x" and "[Main" both give "Main".
        p.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return p;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return p;
    p.kind = Kind::Key;
    p.name = t.left(eq).trimmed();
    p.value = t.mid(eq + 1).trimmed();
    return p;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquoted(const QString& value)
{
    // The size test keeps a lone quote character from counting as both ends of a pair; a value of
    // just two quotes becomes empty.
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

// The lines are held without their line ends. The defaults describe a file that does not exist
// yet: Windows-1251, CRLF and a line break at the end.
struct IniFile::Content
{
    QStringList lines;
    QString eol = QStringLiteral("\r\n");
    bool utf8 = false;
    bool finalEol = true;

    // [header, end): the first section of that name; header = -1 when absent.
    std::pair<qsizetype, qsizetype> section(const QString& name) const
    {
        const QString wanted = name.trimmed();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Parsed p = parseLine(lines[i]);
            if (p.kind != Kind::Section || !sameName(p.name, wanted))
                continue;
            // The range stops at the next header of whatever name, so the keys of a later section
            // with the same name stay out of it.
            qsizetype end = i + 1;
            while (end < lines.size() && parseLine(lines[end]).kind != Kind::Section)
                ++end;
            return {i, end};
        }
        return {-1, -1};
    }

    // Each key of the first section of that name once, with its first
    // value (quotes kept), in file order.
    QList<std::pair<QString, QString>> sectionValues(const QString& name) const
    {
        QList<std::pair<QString, QString>> out;
        const auto [header, end] = section(name);
        if (header < 0)
            return out;
        QSet<QString> seen;
        for (qsizetype i = header + 1; i < end; ++i) {
            Parsed p = parseLine(lines[i]);
            if (p.kind == Kind::Key && !seen.contains(p.name.toCaseFolded())) {
                // Folding the case makes "Port" and "PORT" one key, in line with sameName(), so
                // the listing agrees with what key() finds.
                seen.insert(p.name.toCaseFolded());
                out.append({std::move(p.name), std::move(p.value)});
            }
        }
        return out;
    }

    // The line of the first key of that name in the section, or -1.
    qsizetype key(const QString& sectionName, const QString& keyName, Parsed* found = nullptr) const
    {
        const auto [header, end] = section(sectionName);
        if (header < 0)
            return -1;
        const QString wanted = keyName.trimmed();
        for (qsizetype i = header + 1; i < end; ++i) {
            Parsed p = parseLine(lines[i]);
            if (p.kind == Kind::Key && sameName(p.name, wanted)) {
                if (found)
                    *found = std::move(p);
                return i;
            }
        }
        return -1;
    }
};

IniFile::IniFile(const QString& fileName, Encoding encoding)
    : m_fileName(fileName), m_encoding(encoding)
{
}

IniFile::Content IniFile::load() const
{
    Content c;
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    ++g_fileReads;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith(kUtf8Bom)) {
        c.utf8 = true;
        bytes.remove(0, kUtf8Bom.size());
    } else if (m_encoding == Encoding::Utf8WhenValid) {
        // Plain ASCII is valid UTF-8 too, so under this encoding such a file counts as UTF-8, and
        // save() then puts the byte order mark in front.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(bytes);
        c.utf8 = !decoder.hasError() && decoded.size() <= bytes.size();
    }
    // Splitting an empty text would give one empty line; returning here leaves the list empty and
    // the default line end in force.
    if (bytes.isEmpty())
        return c;
    const qsizetype lf = bytes.indexOf('\n');
    // The first line break decides for the whole file, and save() joins all lines with it.
    if (lf >= 0)
        c.eol = lf > 0 && bytes[lf - 1] == '\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString text = c.utf8 ? QString::fromUtf8(bytes) : fromCp1251(bytes);
    // A text ending in a line break splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". That piece is removed and the flag remembers the break, so that save() neither adds
    // nor loses a line.
    c.finalEol = text.endsWith(QLatin1Char('\n'));
    c.lines = text.split(QLatin1Char('\n'));
    if (c.finalEol)
        c.lines.removeLast();
    for (QString& line : c.lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return c;
}

void IniFile::save(const Content& c, bool secret) const
{
    QString text = c.lines.join(c.eol);
    if (c.finalEol && !c.lines.isEmpty())
        text += c.eol;
    // A file already in UTF-8 stays so even if its text would fit Windows-1251 again.
    const bool utf8 = c.utf8 || !isCp1251Encodable(text);
    const QByteArray bytes = utf8 ? kUtf8Bom + text.toUtf8() : toCp1251(text);

    struct stat old{};
    const bool existed = ::stat(QFile::encodeName(m_fileName).constData(), &old) == 0;
    const DataSharing sharing = secret ? dataSharingOf(m_fileName) : DataSharing::Owner;

    // The bytes go to a temporary file that commit() renames over the old one. Where no such file
    // can be created in the folder, the fallback writes to the file itself.
    QSaveFile f(m_fileName);
    // Ini files often sit in folders where only the file itself is writable.
    f.setDirectWriteFallback(true);
    bool ok = f.open(QIODevice::WriteOnly);
    // Group and mode are set on the open handle before the write below; the other way round, the
    // secret would for a moment sit in a file with the wider mode. A user id of -1 leaves the
    // owner unchanged.
    if (ok && secret) {
        if (sharing.shared)
            (void)::fchown(f.handle(), static_cast<uid_t>(-1), sharing.groupId);
        (void)::fchmod(f.handle(), dataFileMode(sharing));
    } else if (ok && existed) {
        // The new file replaces the old one by a rename and would belong to
        // the writer: a file its group shares would stop being writable by
        // the others after one write. A writer outside the group cannot
        // keep it, which the system refuses; the mode is kept all the same.
        (void)::fchown(f.handle(), static_cast<uid_t>(-1), old.st_gid);
        (void)::fchmod(f.handle(), old.st_mode & 07777);
    }
    // A short write skips commit(), so a temporary file is discarded and the old file stays in
    // place.
    ok = ok && f.write(bytes) == bytes.size() && f.commit();
    if (!ok)
        throw IniFileError(writeErrorText(m_fileName, fileErrorText(m_fileName, errorNumberOf(f.errorString()), true)));
}

bool IniFile::modify(const std::function<bool(Content&)>& change, bool createFile, bool secret)
{
    if (!createFile && !QFileInfo::exists(m_fileName))
        return false;
    // Held across read, change and write, so that programs writing other
    // keys of the same file at the same time lose none of them.
    const FileLock lock(m_fileName);
    if (!lock.ok())
        throw IniFileError(writeErrorText(
            m_fileName, lock.busy() ? QStringLiteral("файл занят другой программой")
                                    : fileErrorText(m_fileName, lock.errorCode(), true)));
    // The load has to follow the lock: contents read earlier could lack another program's change,
    // and saving them would undo it.
    Content c = load();
    if (!change(c))
        return false;
    save(c, secret);
    return true;
}

int IniFile::fileReads()
{
    return g_fileReads.load();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    Parsed p;
    // The default stands in for a missing key only; a key with nothing after "=" gives an empty
    // string.
    if (load().key(section, key, &p) < 0)
        return def;
    return unquoted(p.value);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    return strToIntDef(readString(section, key), def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    // The default passes through as 1 or 0, so a value that is no number, such as "yes", gives the
    // default, while any number but 0 gives true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeLine(const QString& section, const QString& key, const QString& value, bool secret)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // Refuses names that parseLine() would read back as something else: a key starting with "["
    // would become a section, one with ";" a comment, and "=" would move part of the name into the
    // value. Line breaks are looked for in the untrimmed names, so one at the very end is refused
    // as well.
    if (hasLineBreak(section) || sectionName.contains(QLatin1Char(']')) || hasLineBreak(key)
        || keyName.isEmpty() || keyName.contains(QLatin1Char('=')) || keyName.startsWith(QLatin1Char('['))
        || keyName.startsWith(QLatin1Char(';')) || hasLineBreak(value))
        throw IniFileError(QStringLiteral("Значение не записано в файл \"%3\": имя раздела [%1], имя ключа "
                                          "\"%2\" или значение не умещается в одну строку.")
                               .arg(section, key, QDir::toNativeSeparators(m_fileName)));

    modify([&](Content& c) { return putLine(c, sectionName, keyName, value); }, true, secret);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    writeLine(section, key, value, false);
}

void IniFile::writeSecret(const QString& section, const QString& key, const QString& value)
{
    writeLine(section, key, value, true);
}

bool IniFile::putLine(Content& c, const QString& sectionName, const QString& keyName, const QString& value)
{
    Parsed p;
    const qsizetype at = c.key(sectionName, keyName, &p);
    // The whole line is rebuilt, so spaces around "=" go: "Port = 1" set to 2 becomes "Port=2".
    if (at >= 0) {
        // Keep the spelling the file already uses for the key.
        c.lines[at] = p.name + QLatin1Char('=') + value;
    } else {
        const auto [header, end] = c.section(sectionName);
        const QString line = keyName + QLatin1Char('=') + value;
        if (header >= 0) {
            // After the section's last non-blank line, so the blank line that
            // separates it from the next section stays in place.
            qsizetype pos = end;
            // With the header at 0, a key at 1, a blank at 2 and the next header at 3, pos goes
            // from 3 to 2 and the new key lands before the blank. The bound keeps it below the
            // header when the section holds only blanks.
            while (pos > header + 1 && c.lines[pos - 1].trimmed().isEmpty())
                --pos;
            c.lines.insert(pos, line);
        } else {
            c.lines << QLatin1Char('[') + sectionName + QLatin1Char(']') << line;
            // A file whose last line had no line break gets one once a section is appended.
            c.finalEol = true;
        }
    }
    return true;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::readSection(const QString& section) const
{
    QStringList keys;
    for (const auto& [name, value] : load().sectionValues(section))
        keys << name;
    return keys;
}

QStringList IniFile::readSections() const
{
    const Content c = load();
    QStringList sections;
    for (const QString& line : c.lines) {
        const Parsed p = parseLine(line);
        if (p.kind != Kind::Section)
            continue;
        // Sections that differ only in case are listed once, in the spelling of the first.
        bool seen = false;
        for (const QString& s : std::as_const(sections))
            seen = seen || sameName(s, p.name);
        if (!seen)
            sections << p.name;
    }
    return sections;
}

QStringList IniFile::readSectionValues(const QString& section) const
{
    QStringList out;
    for (const auto& [name, value] : load().sectionValues(section))
        out << name + QLatin1Char('=') + unquoted(value);
    return out;
}

void IniFile::eraseSection(const QString& section)
{
    modify(
        [&](Content& c) {
            const auto [header, end] = c.section(section);
            if (header < 0)
                return false;
            // Comments and blank lines up to the next header go with the section. If a second
            // section has the same name, it is the one found from now on.
            c.lines.remove(header, end - header);
            return true;
        },
        false);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    modify(
        [&](Content& c) {
            const qsizetype at = c.key(section, key);
            // A missing key leaves the file unwritten. With duplicates only the first line goes,
            // and the next one then supplies the value.
            if (at < 0)
                return false;
            c.lines.removeAt(at);
            return true;
        },
        false);
}

bool IniFile::sectionExists(const QString& section) const
{
    return !readSection(section).isEmpty();
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    // A key with an empty value counts as existing.
    return load().key(section, key) >= 0;
}

} // namespace os
