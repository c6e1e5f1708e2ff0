// The text reader on any bytes, within small caps, then the engine's edits
// on what it read: the reader gives a document or refuses the file with
// office::FileError, an edit succeeds or refuses with os::Exception; nothing
// else may come out. The first byte chooses .docx (even) or .odt (odd); the
// rest is a zip archive as it is, or the package's parts one after the
// other, split at the byte 0x1E and packed here, so that mutations reach
// the XML without breaking the archive's checksums.
#include "platform/office/TextDocument.h"
#include "platform/zip/ZipArchive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

#include <iterator>
#include <string_view>

#include <unistd.h>

namespace {

const char* const kDocxParts[] = {"[Content_Types].xml", "_rels/.rels", "word/document.xml"};
const char* const kOdtParts[] = {"mimetype", "content.xml", "META-INF/manifest.xml"};

QString inputFile(bool docx)
{
    const QString shm = QStringLiteral("/dev/shm");
    const QString folder = QDir(shm).exists() ? shm : QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("textdoc-fuzz-%1.%2")
                                     .arg(getpid())
                                     .arg(docx ? QLatin1String("docx") : QLatin1String("odt")));
}

void writeInput(const QString& path, const QByteArray& input, bool docx)
{
    if (!input.startsWith("PK")) {
        const QList<QByteArray> contents = input.split('\x1e');
        try {
            zipfile::Writer zip(path);
            const auto* parts = docx ? kDocxParts : kOdtParts;
            for (qsizetype i = 0; i < contents.size() && i < 3; ++i)
                zip.addPart(QString::fromLatin1(parts[i]), contents[i],
                            std::string_view(parts[i]) == "mimetype");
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

// The edits a report makes, at the first marker-like text.
void edit(office::TextDocument& doc)
{
    (void)doc.text();
    const auto found = doc.find(QStringLiteral("##"), 0, Qt::CaseInsensitive);
    const int at = found ? found->start : 0;
    if (doc.inTable(at)) {
        doc.insertRowsBelow(at, 2);
        auto cell = doc.nextCell(at);
        for (int i = 0; cell && i < 8; ++i)
            cell = doc.nextCell(doc.replace(*cell, QStringLiteral(" 1  2\t3\n")).start);
    }
    const office::TextDocument::Range range =
        found ? *found : office::TextDocument::Range{0, std::min(3, doc.length())};
    const auto put = doc.replace(range, QStringLiteral("значение [ ? ]  \r\n"));
    doc.highlight(put);
    doc.setBackground({0, std::min(5, doc.length())}, 0xFF3366);
    const office::TextDocument::Blocks blocks = doc.copyBlocks({0, doc.length() / 2});
    doc.pasteBlocks(blocks, doc.length() / 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool docx = data[0] % 2 == 0;
    const QString path = inputFile(docx);
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    writeInput(path, input, docx);
    office::TextReadLimits limits;
    limits.maxPartSize = 4 << 20;
    limits.maxNodes = 200'000;
    const auto format = docx ? office::TextFormat::Docx : office::TextFormat::Odt;
    std::unique_ptr<office::TextDocument> doc;
    try {
        doc = office::TextDocument::read(path, format, limits);
    } catch (const office::FileError&) {
        return 0;
    }
    try {
        edit(*doc);
    } catch (const os::Exception&) {
        // an edit the document's structure does not allow
    }
    doc->write(path + QStringLiteral(".out"));
    return 0;
}
