#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "Exceptions.h"

namespace os {

class IniFileError : public Exception
{
public:
    using Exception::Exception;
};

// A Windows ini file read and written the way the Windows profile functions
// do it, so that files shared with the Windows programs keep their meaning:
// - section and key names are compared without regard to case;
// - names and values are trimmed; a value enclosed in one pair of matching
//   quotes ("..." or '...') loses them on reading; nothing else is
//   interpreted (a backslash is an ordinary character, ";" after a value is
//   part of it);
// - lines starting with ";" are comments; the first of two equal sections or
//   keys wins;
// - a missing file reads as empty; each call reads the file as it is now, so
//   changes by other programs are seen;
// - writing changes only the one line (or appends the key at the end of its
//   section, or the section at the end of the file); comments, blank lines,
//   unknown lines and the line ends (CRLF or LF) are kept;
// - each change holds a lock on the file from reading to writing, so that
//   programs changing the same file at once lose none of each other's
//   changes, and the file keeps its group and mode.
// The bytes are Windows-1251 unless the file starts with a UTF-8 byte order
// mark. A text that Windows-1251 cannot hold turns the file into UTF-8 with a
// byte order mark rather than losing characters.
class IniFile
{
public:
    // How a file without a UTF-8 byte order mark is read.
    enum class Encoding {
        Windows1251,   // always (the Windows programs' files)
        Utf8WhenValid, // UTF-8 when the bytes are valid UTF-8, else Windows-1251
    };

    explicit IniFile(const QString& fileName, Encoding encoding = Encoding::Windows1251);

    QString fileName() const { return m_fileName; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // The value read as an integer (see os::tryStrToInt); def when missing
    // or not a number.
    int readInteger(const QString& section, const QString& key, int def) const;
    // readInteger() != 0.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // These throw IniFileError when the file cannot be written, or when a
    // name or value cannot be stored as one line (line breaks, "=" in a key,
    // "]" in a section name).
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value); // "1" or "0"
    // Writes a secret (a password, its digest, a key): the file becomes its
    // users' alone (owner-only, or its group's where the file or its folder
    // belongs to a group that shares it) before the value is in it, and
    // stays so at later writes.
    void writeSecret(const QString& section, const QString& key, const QString& value);

    // Key names of a section, in file order.
    QStringList readSection(const QString& section) const;
    // Section names, in file order.
    QStringList readSections() const;
    // "key=value" for each key of a section, values as readString gives them.
    QStringList readSectionValues(const QString& section) const;

    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    // As the Windows ini classes define it: a section exists when it has at
    // least one key.
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    // How many times this process has read an ini file's contents (for tests).
    static int fileReads();

private:
    struct Content;
    Content load() const;
    void save(const Content& content, bool secret) const;
    // Runs change() on the file's contents under the file's lock and saves
    // them when it returns true. A missing file is left alone unless
    // createFile. False when nothing was saved.
    bool modify(const std::function<bool(Content&)>& change, bool createFile, bool secret = false);
    void writeLine(const QString& section, const QString& key, const QString& value, bool secret);
    static bool putLine(Content& c, const QString& section, const QString& key, const QString& value);

    QString m_fileName;
    Encoding m_encoding;
};

} // namespace os
