#pragma once

// Files made by hand, as someone who means harm would make them, small on
// the disk and huge unpacked or decoded. Nothing large is ever held while
// they are made.
//
// Zip archives: entries of any name, and entries of zeros that declare and
// unpack to hundreds of megabytes while the file holds about a kilobyte for
// each megabyte (one deflated megabyte repeated).

#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport {

struct CraftedEntry
{
    QString name;
    QByteArray data;   // deflated as it is, when zeroMiB is 0
    int zeroMiB = 0;   // else: this many mebibytes of zeros
    QByteArray rawName = {}; // when set: the name's bytes in place of name, not flagged UTF-8
};

QByteArray craftedZip(const QList<CraftedEntry>& entries);

// A valid black-and-white PNG of the given size, all black: 30000x30000
// takes about half a megabyte.
QByteArray craftedPng(int width, int height);

// Names a user may choose that are no file: a named pipe that no one writes
// (opening it for reading waits for ever) and a link to /dev/zero (read, it
// never ends). False when it cannot be made.
bool makeFifo(const QString& path);
bool makeZeroLink(const QString& path);

} // namespace testsupport
