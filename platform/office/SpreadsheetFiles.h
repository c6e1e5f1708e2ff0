#pragma once

// Workbook files: .xlsx (Office Open XML) and .ods (OpenDocument) read into
// the workbook model and written from it, over the zip layer and pugixml.
// Files come from outside: every part read is capped in size, the cells a
// file may give are counted, rows and columns past the format's limits are
// refused, no entity is expanded and no external reference followed.
// A file is written beside the target under a temporary name and renamed,
// so a failed write leaves the target as it was.

#include "Workbook.h"
#include "platform/os/Exceptions.h"

#include <memory>

namespace office {

// A file that cannot be read or written; the message names the file.
class FileError : public os::Exception
{
public:
    using os::Exception::Exception;
};

enum class FileFormat
{
    Xlsx,
    Ods
};

struct ReadLimits
{
    // The largest uncompressed part (an XML part of the package).
    qint64 maxPartSize = qint64(256) * 1024 * 1024;
    // The most cells (with content or a format) a file may give.
    qint64 maxCells = 10'000'000;
    // The package as a whole: its parts, all of them unpacked, and how many
    // times a large part may be larger unpacked than packed.
    int maxParts = 10000;
    qint64 maxPackageSize = qint64(1024) * 1024 * 1024;
    int maxRatio = 400;
};

// The largest row and column either format allows.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// The format a file name's extension names; false when it names neither.
bool formatOfFileName(const QString& fileName, FileFormat* format);

void writeXlsx(const Workbook& workbook, const QString& fileName);
void writeOds(const Workbook& workbook, const QString& fileName);
void writeWorkbook(const Workbook& workbook, const QString& fileName, FileFormat format);

std::unique_ptr<Workbook> readXlsx(const QString& fileName, const ReadLimits& limits = {});
std::unique_ptr<Workbook> readOds(const QString& fileName, const ReadLimits& limits = {});
// The 97 binary format: values, their types and the sheets' names only.
std::unique_ptr<Workbook> readXls(const QString& fileName, const ReadLimits& limits = {});
std::unique_ptr<Workbook> readWorkbook(const QString& fileName, FileFormat format,
                                       const ReadLimits& limits = {});

} // namespace office
