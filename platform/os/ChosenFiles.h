#pragma once

// The one door through which a file that its user chose is read (a packet, a
// filter file, a sheet, a template, a course file, a card, a picture, a
// backup, an archive or its part). The name is looked at before it is
// opened: what is not a plain file (a folder, a named pipe, a device, a
// socket, or a link to one) is refused without opening it, so that nothing
// waits on a pipe for ever or reads a device without end. It is then opened
// without waiting, and the open file is looked at again, so that a plain file
// swapped for something else in between is refused too. A file larger than a
// file of its kind can be is refused before a byte of it is read, and no
// reading through the door ever takes more than that bound, even from a file
// that grows while it is read.

#include "Exceptions.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class QFileDevice;
class QTemporaryFile;

namespace os {

// What a kind of chosen file is called, as it completes «Файл «…» не похож
// на …» ("файл выгрузки"), and the largest a real one can be.
struct FileKind
{
    QString name;
    qint64 maxSize = 0;
};

// A chosen file refused by the door: the message says why, in words.
class EChosenFile : public Exception
{
public:
    using Exception::Exception;
};

class ChosenFile
{
public:
    // Opens the file for reading; EChosenFile when it is refused or cannot
    // be opened.
    ChosenFile(const QString& path, FileKind kind);
    ~ChosenFile();
    ChosenFile(const ChosenFile&) = delete;
    ChosenFile& operator=(const ChosenFile&) = delete;

    // The file as its user chose it, for messages.
    const QString& path() const { return m_path; }
    const FileKind& kind() const { return m_kind; }
    // Its size when it was opened.
    qint64 size() const { return m_size; }
    // The open file, at its start; nothing more than the bound is read from
    // it through readAll() or copy().
    QFile& file() { return m_file; }
    // A name for this very open file, for a reader of this process that
    // opens files by name (libzip, the engine): valid while this object lives.
    QString openPath() const;

    // The whole file, read once; EChosenFile when it grew past the bound.
    QByteArray readAll();
    // A private copy (the user's alone, with a name no one can take before
    // it) written piece by piece: what was checked is what the readers of
    // the copy read. EChosenFile when the file grew past the bound,
    // os::Exception when it cannot be read or the copy cannot be written.
    std::unique_ptr<QTemporaryFile> copy();
    // The same into a file the caller opened for writing, for a copy that
    // must bear a name (one another program is given).
    void copyTo(QFileDevice& target);

private:
    [[noreturn]] void refuseGrown(qint64 read) const;

    QString m_path;
    FileKind m_kind;
    qint64 m_size = 0;
    QFile m_file;
};

// The whole of a chosen file through the door.
QByteArray readChosenFile(const QString& path, const FileKind& kind);

// The refusal of a file past its kind's bound, as the door words it, for a
// reader that finds the size some other way (a part of a file).
QString tooLargeFileText(const QString& path, const QString& kindName, qint64 size, qint64 maxSize);

} // namespace os
