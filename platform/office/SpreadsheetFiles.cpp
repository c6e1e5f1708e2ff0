#include "SpreadsheetFiles.h"

#include "SpreadsheetXml.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace office {

bool formatOfFileName(const QString& fileName, FileFormat* format)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"xlsx")
        *format = FileFormat::Xlsx;
    else if (suffix == u"ods")
        *format = FileFormat::Ods;
    else
        return false;
    return true;
}

void writeWorkbook(const Workbook& workbook, const QString& fileName, FileFormat format)
{
    if (format == FileFormat::Xlsx)
        writeXlsx(workbook, fileName);
    else
        writeOds(workbook, fileName);
}

std::unique_ptr<Workbook> readWorkbook(const QString& fileName, FileFormat format,
                                       const ReadLimits& limits)
{
    return format == FileFormat::Xlsx ? readXlsx(fileName, limits) : readOds(fileName, limits);
}

namespace detail {

QString quotedName(const QString& fileName)
{
    return u'«' + fileName + u'»';
}

FileError readError(const QString& fileName, const QString& why)
{
    return FileError(
        QStringLiteral("Не удалось прочитать файл %1: %2").arg(quotedName(fileName), why));
}

FileError writeError(const QString& fileName, const QString& why)
{
    return FileError(
        QStringLiteral("Не удалось записать файл %1: %2").arg(quotedName(fileName), why));
}

zipfile::Bounds packageBounds(const ReadLimits& limits, const QString& kind)
{
    zipfile::Bounds bounds;
    bounds.kind = kind;
    bounds.maxEntries = limits.maxParts;
    bounds.maxEntrySize = limits.maxPartSize;
    bounds.maxTotalSize = limits.maxPackageSize;
    bounds.maxRatio = limits.maxRatio;
    return bounds;
}

Package::Package(const QString& fileName, const ReadLimits& limits, const QString& kind)
    : m_fileName(fileName)
{
    const zipfile::Bounds options = packageBounds(limits, kind);
    try {
        // Through the door of chosen files: no larger than its parts may be
        // unpacked (a part stored as it is takes its size). A file of a
        // usual size is read once: the zip layer opens it from memory and
        // the workbook keeps it as its source; a larger one is read from
        // the disk part by part, from the very file the door looked at.
        m_chosen = std::make_unique<os::ChosenFile>(fileName, os::FileKind{kind, limits.maxPackageSize});
        if (m_chosen->size() <= kMaxKeptFile) {
            m_fileBytes = m_chosen->readAll();
            m_chosen.reset();
            m_zip = std::make_unique<zipfile::Reader>(m_fileBytes, fileName, options);
        } else {
            m_zip = std::make_unique<zipfile::Reader>(m_chosen->openPath(), fileName, options);
        }
        for (int i = 0; i < m_zip->count(); ++i)
            m_index.insert(m_zip->name(i), i);
    } catch (const os::EChosenFile& e) {
        throw FileError(e.message());
    } catch (const zipfile::OutOfBounds& e) {
        // The refusal names the file itself.
        throw FileError(e.message());
    } catch (const zipfile::Error& e) {
        throw readError(fileName, QString::fromUtf8(e.what()));
    }
}

Package::~Package() = default;

bool Package::has(const QString& part) const
{
    return m_index.contains(part);
}

QByteArray Package::bytes(const QString& part) const
{
    const auto it = m_index.constFind(part);
    if (it == m_index.constEnd())
        throw readError(m_fileName, QStringLiteral("в файле нет части %1.").arg(part));
    try {
        return m_zip->read(*it);
    } catch (const zipfile::Error& e) {
        throw readError(m_fileName, QString::fromUtf8(e.what()));
    }
}

void Package::parse(const QString& part, pugi::xml_document& doc) const
{
    const QByteArray data = bytes(part);
    // No doctype is parsed, so no entity of the file's own is ever expanded.
    // Whitespace that is an element's whole text is kept (a cell of one
    // space, the space of a date format).
    const unsigned options =
        (pugi::parse_default & ~pugi::parse_doctype) | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result =
        doc.load_buffer(data.constData(), size_t(data.size()), options, pugi::encoding_utf8);
    if (!result)
        throw readError(m_fileName, QStringLiteral("часть %1 не является документом XML (%2).")
                                        .arg(part, QString::fromUtf8(result.description())));
}

QStringList Package::parts() const
{
    QStringList out;
    for (int i = 0; i < m_zip->count(); ++i)
        out << m_zip->name(i);
    return out;
}

QByteArray Package::fileBytes() const
{
    return m_fileBytes;
}

bool formulaReadsCells(const QString& formula)
{
    // A cell reference outside the formula's texts: letters and digits
    // with an optional "$" before each, not inside a name (LOG10).
    static const QRegularExpression reference(QStringLiteral("(^|[^A-Za-z0-9_.])\\$?[A-Za-z]{1,3}\\$?[0-9]+($|[^A-Za-z0-9_(])"));
    QString outside;
    bool quoted = false;
    for (const QChar c : formula) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            outside += c;
    }
    return reference.match(outside).hasMatch();
}

QString text(const pugi::xml_node& node)
{
    return QString::fromUtf8(node.child_value());
}

QString attr(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

QByteArray xmlBytes(const pugi::xml_document& doc)
{
    struct Writer : pugi::xml_writer
    {
        QByteArray out;
        void write(const void* data, size_t size) override
        {
            out.append(static_cast<const char*>(data), qsizetype(size));
        }
    } w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

void CellCounter::add(const QString& fileName, qint64 n)
{
    count += n;
    if (count > max)
        throw readError(
            fileName,
            QStringLiteral("в файле больше %1 ячеек, столько не обрабатывается.").arg(max));
}

} // namespace detail

} // namespace office
