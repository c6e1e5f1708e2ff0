#pragma once

// Zip archives over libzip: a writer of ordered entries with bare names, each
// deflated at the best level (stored when that is not smaller) and optionally
// under a traditional PKWARE password, and a reader that gives the entries'
// names and contents in memory. Nothing is ever extracted to a path that an
// archive names.

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <vector>

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace zipfile {

// A failure that names the archive (and the entry where there is one).
class Error : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The entries are kept in memory until save(), which writes them all at once:
// libzip writes a temporary file beside the target and renames it, so a
// failed save leaves the target as it was. What it writes is owner-only
// (os::openDataFile), whatever the umask.
class Writer
{
public:
    explicit Writer(QString path);

    // An entry after those added before. The name must be bare (no folder);
    // an empty password leaves the entry unencrypted.
    void addData(const QString& name, const QByteArray& data, const QByteArray& password = {});
    // The file's content as read now, under the given name.
    void addFile(const QString& name, const QString& filePath, const QByteArray& password = {});
    // A part of a document package (an .xlsx or .ods): the name is a
    // relative path of folders separated by '/', none of them "." or "..".
    // A stored part is not deflated (the package's "mimetype"); the others
    // are deflated at zlib's default level, as office programs write them,
    // XML parts (.xml, .rels) without first trying whether they shrink.
    void addPart(const QString& name, const QByteArray& data, bool stored = false);
    int count() const { return static_cast<int>(m_entries.size()); }

    void save();

private:
    struct Entry
    {
        QString name;
        QByteArray data;
        QByteArray password;
        bool stored = false;
        int level = 9;
        bool shrinks = false; // deflated without a trial
    };
    void add(Entry entry);
    QString m_path;
    std::vector<Entry> m_entries;
};

struct ReaderOptions
{
    // An entry larger than this is refused, whatever it claims.
    qint64 maxEntrySize = qint64(512) * 1024 * 1024;
};

class Reader
{
public:
    // Opens the archive file; an archive of impossible structure is refused.
    explicit Reader(const QString& path, ReaderOptions options = {});
    // An archive in memory; name stands for it in the messages.
    Reader(const QByteArray& bytes, const QString& name, ReaderOptions options = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    int count() const;
    QString name(int index) const;
    bool isEncrypted(int index) const;
    // The entry's content; the password is used only by encrypted entries.
    QByteArray read(int index, const QByteArray& password = {}) const;

private:
    void open(zip_source_t* source);
    void checkIndex(int index) const;

    QString m_archive;
    ReaderOptions m_options;
    QByteArray m_bytes; // the memory the archive is read from, when it is
    zip_t* m_zip = nullptr;
    qint64 m_count = 0;
};

} // namespace zipfile
