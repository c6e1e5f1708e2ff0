#pragma once

// Makes the compressed rich-text blobs (sub_type -5) transparent: once the
// filter is registered on a database, everything written to such a blob is
// stored compressed and everything read comes back plain.

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QtGlobal>

namespace fb {
class Database;
}

// Writing a blob failed.
class EBlobPackError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// The blob sub_type the filter serves.
constexpr int ZipBlobSubType = -5;

// What a damaged blob reads as: a rich text saying that the data could not be
// unpacked, with its terminating zero byte (203 bytes).
QByteArray BlobUnpackErrorText();

// The filter itself, one routine per direction. Write: content that is not
// yet compressed is compressed (level 3); any failure raises EBlobPackError.
// Read, by the global read mode: 0 plain content, 1 the same after the (empty)
// unscrambling, 2 the stored form (compressed), 3 the stored form scrambled,
// other the bytes as stored. Reading never raises: a failure gives
// BlobUnpackErrorText().
QByteArray ZipBlobFilterWrite(const QByteArray& data);
QByteArray ZipBlobFilterRead(const QByteArray& stored);

// Sets the global read mode and registers the filter for sub_type -5 on the database.
void RegisterZipBlobFilter(fb::Database& Database, quint8 ReadMode);
quint8 ZipBlobReadMode();
