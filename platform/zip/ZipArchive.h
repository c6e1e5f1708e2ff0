#pragma once

// Zip archives over libzip: a writer of ordered entries with bare names, each
// deflated at the best level (stored when that is not smaller) and optionally
// under a traditional PKWARE password, and a reader that gives the entries'
// names and contents in memory, within the bounds its caller sets. Nothing is
// ever extracted to a path that an archive names.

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

// What a reader accepts of an archive from outside, set by each kind of file
// from what a real file of that kind holds, with room to spare. They are
// checked on opening, against what the directory declares, before any entry
// is unpacked, and again while an entry is unpacked; an archive past any of
// them is refused as a whole (OutOfBounds) and nothing of it is read.
struct Bounds
{
    // The kind of file, as it completes «Файл «…» не похож на …»: "архив zip".
    QString kind = QStringLiteral("архив zip");
    int maxEntries = 10000;
    // The largest entry, and all of them together, unpacked.
    qint64 maxEntrySize = qint64(512) * 1024 * 1024;
    qint64 maxTotalSize = qint64(1024) * 1024 * 1024;
    // How many times an entry may be larger unpacked than packed; entries of
    // up to kRatioFloor bytes may be packed as tightly as they like.
    int maxRatio = 250;
    static constexpr qint64 kRatioFloor = qint64(1024) * 1024;
    // Entry names without folders (an archive of a few files, not a document
    // package of parts).
    bool bareNames = false;
};

// An archive refused by its reader's bounds or for an entry's name: the
// message is the refusal in words.
class OutOfBounds : public Error
{
public:
    using Error::Error;
};

class Reader
{
public:
    // Opens the archive file; an archive of impossible structure, or past
    // the bounds, is refused.
    explicit Reader(const QString& path, Bounds bounds = {});
    // The same, with name standing for the file in the messages (a private
    // copy of a file its user chose).
    Reader(const QString& path, const QString& name, Bounds bounds);
    // An archive in memory; name stands for it in the messages.
    Reader(const QByteArray& bytes, const QString& name, Bounds bounds = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The archive as the messages name it.
    const QString& archiveName() const { return m_archive; }
    int count() const;
    QString name(int index) const;
    bool isEncrypted(int index) const;
    // The entry's size unpacked, as the directory declares it (read() never
    // gives more).
    qint64 size(int index) const;
    // The entry's content; the password is used only by encrypted entries.
    QByteArray read(int index, const QByteArray& password = {}) const;

private:
    void open(zip_source_t* source);
    void checkBounds();
    [[noreturn]] void refuse(const QString& why) const;
    void checkIndex(int index) const;

    QString m_archive;
    Bounds m_bounds;
    QByteArray m_bytes; // the memory the archive is read from, when it is
    zip_t* m_zip = nullptr;
    qint64 m_count = 0;
};

} // namespace zipfile
