// One spreadsheet reader on any bytes, within small caps: it reads the file
// into the model or refuses it with office::FileError; nothing else may come
// out. The bytes go through a file, as the readers take file names (libfreexl
// opens only files).
#include "SpreadsheetFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace {

QString inputFile()
{
    const QString shm = QStringLiteral("/dev/shm");
    const QString folder = QDir(shm).exists() ? shm : QDir::tempPath();
#if defined(FUZZ_XLSX)
    const char* suffix = "xlsx";
#elif defined(FUZZ_ODS)
    const char* suffix = "ods";
#else
    const char* suffix = "xls";
#endif
    return QDir(folder).filePath(
        QStringLiteral("office-fuzz-%1.%2").arg(getpid()).arg(QLatin1String(suffix)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = inputFile();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    office::ReadLimits limits;
    limits.maxPartSize = 4 << 20;
    limits.maxCells = 100'000;
    try {
#if defined(FUZZ_XLSX)
        (void)office::readXlsx(path, limits);
#elif defined(FUZZ_ODS)
        (void)office::readOds(path, limits);
#else
        (void)office::readXls(path, limits);
#endif
    } catch (const office::FileError&) {
    }
    return 0;
}
