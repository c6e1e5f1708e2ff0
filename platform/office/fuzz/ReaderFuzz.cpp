// One spreadsheet reader on any bytes, within small caps: it reads the file
// into the model or refuses it with office::FileError; nothing else may come
// out. The bytes go through a file, as the readers take file names (libfreexl
// opens only files); for .xlsx and .ods they may be the package's parts.
#include "platform/office/SpreadsheetFiles.h"
#include "platform/zip/ZipArchive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

#include <iterator>
#include <string_view>

#include <pthread.h>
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

#if !defined(FUZZ_XLS)
// The package's parts, in the order an input gives their contents.
const char* const kParts[] = {
#if defined(FUZZ_XLSX)
    "[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
    "xl/styles.xml", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml",
#else
    "mimetype", "content.xml", "styles.xml",
#endif
};

// An input that is not a zip archive is the parts' contents one after the
// other, split at the byte 0x1E, packed into a package at `path`: mutations
// reach the XML readers without breaking the archive's checksums. A zip
// archive goes as it is (the zip layer's own fuzzer covers it in depth).
void writeInput(const QString& path, const QByteArray& input)
{
    if (!input.startsWith("PK")) {
        const QList<QByteArray> contents = input.split('\x1e');
        try {
            zipfile::Writer zip(path);
            for (qsizetype i = 0; i < contents.size() && i < qsizetype(std::size(kParts)); ++i)
                zip.addPart(QString::fromLatin1(kParts[i]), contents[i],
                            std::string_view(kParts[i]) == "mimetype");
            zip.save();
            return;
        } catch (const zipfile::Error&) {
            // an empty or odd input: written as it is
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    f.write(input);
}
#endif

} // namespace

#if defined(FUZZ_XLS) && !defined(SUITE_SEED_RUNNER)
// libfreexl runs in a child process of the reader, and its own faults there
// (reported by the sanitizer) end only the child: the reader reports a
// damaged file. The child then leaves quietly, without the fuzzer's crash
// handling, which would take its fault for the reader's.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pthread_atfork(nullptr, nullptr, [] { __sanitizer_set_death_callback([] { _exit(1); }); });
    return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = inputFile();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
#if defined(FUZZ_XLS)
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    f.write(input);
    f.close();
#else
    writeInput(path, input);
#endif
    office::ReadLimits limits;
    limits.maxPartSize = 4 << 20;
    limits.maxCells = 100'000;
    // What was read is written again, in its own format where the source's
    // parts are carried over.
    static const QString out = path + QStringLiteral(".out");
    try {
#if defined(FUZZ_XLSX)
        office::writeXlsx(*office::readXlsx(path, limits), out);
#elif defined(FUZZ_ODS)
        office::writeOds(*office::readOds(path, limits), out);
#else
        office::writeXlsx(*office::readXls(path, limits), out);
#endif
    } catch (const office::FileError&) {
    }
    return 0;
}
