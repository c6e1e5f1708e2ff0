/*
 * Turns tables and text documents into OpenDocument files in the user's documents folder and has
 * the desktop open them. Each Show method derives a file stem from a title, reserves an unused
 * name with an empty file, and passes both the name and a writer callback to saveAndShow, which
 * opens the result or removes the file when writing fails. Spreadsheets are built here as XML and
 * packed with libzip, while text documents go through Qt's own ODF writer. The exporter itself
 * comes from CreateOfficeExport, which prefers an installed factory to this default.
 */
#include "OfficeExport.h"

#include "platform/os/DataFiles.h"
#include "platform/os/Shell.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QXmlStreamWriter>

#include <zip.h>

namespace {

// The factory is a function-local static, made on first use, so it can be set even while other
// static objects are still being initialised.
TOfficeExportFactory& factory()
{
    static TOfficeExportFactory f;
    return f;
}

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents), made
// when it is missing; the home folder when it cannot be made.
QString documentsDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !dir.isEmpty() && QDir().mkpath(dir) ? dir : QDir::homePath();
}

// A new file in the user's documents folder: "<stem>.odt", else
// "<stem> (2).odt" and so on. Made empty here, so that no other export
// takes the same name.
QString newFileName(const QString& stem, const QString& suffix)
{
    const QDir dir(documentsDir());
    // NewOnly makes the open fail on an existing file, so testing for the name and taking it are
    // one step. With "Report.ods" present, the next try is "Report (2).ods"; after 999 names the
    // search gives up with an empty result.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1.%2").arg(stem, suffix)
                                    : QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(suffix);
        QFile file(dir.filePath(name));
        if (os::openDataFile(file, QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        // The open failed although no such file exists, so the name is not the obstacle and
        // further numbers would not help.
        if (!file.exists())
            return {};
    }
    return {};
}

const char* const OfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char* const StyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
const char* const TextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char* const TableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const char* const FoNs = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
const char* const ManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
const QString SpreadsheetType = QStringLiteral("application/vnd.oasis.opendocument.spreadsheet");

// Writes one style with a single properties element. Attribute names come as "prefix:name":
// "fo:border" is split at the colon and written as "border" in the FoNs namespace, and a prefix
// other than "fo" goes to StyleNs.
void writeStyle(QXmlStreamWriter& w, const QString& name, const QString& family, const QString& properties,
                const QList<std::pair<QString, QString>>& attributes)
{
    w.writeStartElement(StyleNs, QStringLiteral("style"));
    w.writeAttribute(StyleNs, QStringLiteral("name"), name);
    w.writeAttribute(StyleNs, QStringLiteral("family"), family);
    w.writeStartElement(StyleNs, properties);
    for (const auto& a : attributes) {
        const qsizetype colon = a.first.indexOf(u':');
        const QString prefix = a.first.left(colon);
        w.writeAttribute(prefix == QLatin1String("fo") ? FoNs : StyleNs, a.first.mid(colon + 1), a.second);
    }
    w.writeEndElement();
    w.writeEndElement();
}

// Writes one cell; an empty style leaves it without a border, and empty text leaves it without a
// value type or paragraph.
void writeCell(QXmlStreamWriter& w, const QString& text, const QString& style)
{
    w.writeStartElement(TableNs, QStringLiteral("table-cell"));
    if (!style.isEmpty())
        w.writeAttribute(TableNs, QStringLiteral("style-name"), style);
    if (!text.isEmpty()) {
        // Numbers become numbers, as a spreadsheet takes typed-in text.
        bool number = false;
        const double value = text.toDouble(&number);
        if (number) {
            w.writeAttribute(OfficeNs, QStringLiteral("value-type"), QStringLiteral("float"));
            w.writeAttribute(OfficeNs, QStringLiteral("value"), QString::number(value, 'g', 15));
        } else {
            w.writeAttribute(OfficeNs, QStringLiteral("value-type"), QStringLiteral("string"));
        }
        w.writeTextElement(TextNs, QStringLiteral("p"), text);
    }
    w.writeEndElement();
}

// Builds content.xml in document order: the styles first, then the column declarations, the title
// rows and the table rows. The style names co1, co2, ce1 and ce2 tie the parts together, so a
// renamed style must be renamed where it is used as well.
QByteArray spreadsheetContent(const TOfficeTable& table)
{
    // The widest row sets the width; starting at 1 keeps the count valid for a table without rows.
    int columns = 1;
    for (const QStringList& row : table.Rows)
        columns = qMax(columns, static_cast<int>(row.size()));

    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(false);
    w.writeStartDocument();
    // Namespaces declared before the first start element are attached to that element, so the
    // whole document can use these prefixes.
    w.writeNamespace(OfficeNs, QStringLiteral("office"));
    w.writeNamespace(StyleNs, QStringLiteral("style"));
    w.writeNamespace(TextNs, QStringLiteral("text"));
    w.writeNamespace(TableNs, QStringLiteral("table"));
    w.writeNamespace(FoNs, QStringLiteral("fo"));
    w.writeStartElement(OfficeNs, QStringLiteral("document-content"));
    w.writeAttribute(OfficeNs, QStringLiteral("version"), QStringLiteral("1.2"));

    w.writeStartElement(OfficeNs, QStringLiteral("automatic-styles"));
    writeStyle(w, QStringLiteral("co1"), QStringLiteral("table-column"), QStringLiteral("table-column-properties"),
               {{QStringLiteral("style:use-optimal-column-width"), QStringLiteral("true")}});
    writeStyle(w, QStringLiteral("co2"), QStringLiteral("table-column"), QStringLiteral("table-column-properties"),
               {{QStringLiteral("style:column-width"), QStringLiteral("0.6cm")}});
    writeStyle(w, QStringLiteral("ce1"), QStringLiteral("table-cell"), QStringLiteral("table-cell-properties"),
               {{QStringLiteral("fo:border"), QStringLiteral("0.5pt solid #000000")}});
    writeStyle(w, QStringLiteral("ce2"), QStringLiteral("table-cell"), QStringLiteral("table-cell-properties"),
               {{QStringLiteral("fo:border"), QStringLiteral("0.5pt solid #000000")},
                {QStringLiteral("style:rotation-angle"), QStringLiteral("90")}});
    w.writeEndElement();

    w.writeStartElement(OfficeNs, QStringLiteral("body"));
    w.writeStartElement(OfficeNs, QStringLiteral("spreadsheet"));
    w.writeStartElement(TableNs, QStringLiteral("table"));
    w.writeAttribute(TableNs, QStringLiteral("name"), QStringLiteral("Лист1"));
    w.writeEmptyElement(TableNs, QStringLiteral("table-column"));
    // An attribute written right after writeEmptyElement still belongs to that empty element, so
    // nothing may be written between the two.
    w.writeAttribute(TableNs, QStringLiteral("style-name"), QStringLiteral("co1"));
    // With upright captions the columns after the first can be narrow. One declaration covers them
    // all: for 5 columns it is repeated 4 times.
    if (columns > 1 && table.VerticalHeaders) {
        w.writeEmptyElement(TableNs, QStringLiteral("table-column"));
        w.writeAttribute(TableNs, QStringLiteral("style-name"), QStringLiteral("co2"));
        w.writeAttribute(TableNs, QStringLiteral("number-columns-repeated"), QString::number(columns - 1));
    }
    for (const QString& title : table.TitleLines) {
        w.writeStartElement(TableNs, QStringLiteral("table-row"));
        writeCell(w, title, {});
        w.writeEndElement();
    }
    for (int r = 0; r < table.Rows.size(); ++r) {
        const QStringList& row = table.Rows.at(r);
        w.writeStartElement(TableNs, QStringLiteral("table-row"));
        for (int c = 0; c < columns; ++c) {
            const bool upward = r == 0 && c > 0 && table.VerticalHeaders;
            // value(c) gives an empty string past the end of a short row, so such a row is filled
            // up with bordered cells and the grid stays rectangular.
            writeCell(w, row.value(c), upward ? QStringLiteral("ce2") : QStringLiteral("ce1"));
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // table
    w.writeEndElement(); // spreadsheet
    w.writeEndElement(); // body
    w.writeEndElement(); // document-content
    w.writeEndDocument();
    return xml;
}

// Lists the package's contents: the entry "/" carries the media type of the whole document, and
// content.xml is the only part named besides it.
QByteArray manifest(const QString& mediaType)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeNamespace(ManifestNs, QStringLiteral("manifest"));
    w.writeStartElement(ManifestNs, QStringLiteral("manifest"));
    w.writeAttribute(ManifestNs, QStringLiteral("version"), QStringLiteral("1.2"));
    w.writeEmptyElement(ManifestNs, QStringLiteral("file-entry"));
    w.writeAttribute(ManifestNs, QStringLiteral("full-path"), QStringLiteral("/"));
    w.writeAttribute(ManifestNs, QStringLiteral("version"), QStringLiteral("1.2"));
    w.writeAttribute(ManifestNs, QStringLiteral("media-type"), mediaType);
    w.writeEmptyElement(ManifestNs, QStringLiteral("file-entry"));
    w.writeAttribute(ManifestNs, QStringLiteral("full-path"), QStringLiteral("content.xml"));
    w.writeAttribute(ManifestNs, QStringLiteral("media-type"), QStringLiteral("text/xml"));
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// An OpenDocument package: the media type first and stored, as readers expect.
bool writePackage(const QString& fileName, const QString& mediaType, const QByteArray& content)
{
    // These two arrays and the content must live until zip_close: libzip keeps only pointers to
    // the buffers and reads them when the archive is written.
    const QByteArray mimetype = mediaType.toLatin1();
    const QByteArray manifestXml = manifest(mediaType);
    int error = 0;
    // The file usually exists already, empty, because newFileName reserved it; ZIP_TRUNCATE makes
    // libzip start afresh instead of reading it as an archive.
    zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    const auto add = [archive](const char* name, const QByteArray& data, bool store) {
        zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (!source)
            return false;
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive owns a source only once it has been added, so after a failed add it must
            // be freed here.
            zip_source_free(source);
            return false;
        }
        return !store || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
    };
    // The entries are added in this order, and the short-circuit stops at the first failure, so
    // mimetype must stay in front.
    const bool added = add("mimetype", mimetype, true) && add("META-INF/manifest.xml", manifestXml, false)
                       && add("content.xml", content, false);
    if (!added) {
        // Drops the archive without writing anything to disk.
        zip_discard(archive);
        return false;
    }
    // The data is compressed and written only here, so a full disk or a lost folder shows up as a
    // failure of this call.
    return zip_close(archive) == 0;
}

} // namespace

TOfficeExport::~TOfficeExport() = default;

void SetOfficeExportFactory(TOfficeExportFactory Factory)
{
    factory() = std::move(Factory);
}

std::unique_ptr<TOfficeExport> CreateOfficeExport()
{
    if (factory())
        return factory()();
    return std::make_unique<TOpenDocumentExport>();
}

// Runs Write on the reserved name and opens the file only after it succeeded. An empty name means
// none could be reserved. The return value tells whether the file was made, not whether a program
// opened it.
bool TOpenDocumentExport::saveAndShow(const QString& FileName, const std::function<bool(const QString&)>& Write)
{
    if (FileName.isEmpty())
        return false;
    if (!Write(FileName)) {
        // Removes the reserved empty file or a partly written one, so a failed export leaves no
        // broken document behind.
        QFile::remove(FileName);
        return false;
    }
    os::openSavedDocument(FileName);
    return true;
}

bool TOpenDocumentExport::WriteSpreadsheet(const TOfficeTable& Table, const QString& FileName)
{
    return writePackage(FileName, SpreadsheetType, spreadsheetContent(Table));
}

// Lays the table out in a QTextDocument, one paragraph for each title line and the grid below.
// VerticalHeaders has no effect here: captions run horizontally.
bool TOpenDocumentExport::WriteTextTable(const TOfficeTable& Table, const QString& FileName)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    for (const QString& title : Table.TitleLines) {
        cursor.insertText(title);
        cursor.insertBlock();
    }
    int columns = 0;
    for (const QStringList& row : Table.Rows)
        columns = qMax(columns, static_cast<int>(row.size()));
    // A Qt table needs at least one row and one column; without them the document holds just the
    // title lines.
    if (columns > 0 && !Table.Rows.isEmpty()) {
        QTextTableFormat format;
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorder(0.5);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        // Marks row 0, the captions, as the header that is repeated when the table runs over a
        // page break.
        format.setHeaderRowCount(1);
        QTextTable* table = cursor.insertTable(static_cast<int>(Table.Rows.size()), columns, format);
        for (int r = 0; r < Table.Rows.size(); ++r) {
            for (int c = 0; c < columns; ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(Table.Rows.at(r).value(c));
        }
    }
    return WriteDocument(document, FileName);
}

bool TOpenDocumentExport::WriteDocument(const QTextDocument& Document, const QString& FileName)
{
    // The format is named outright, so the suffix of FileName does not decide it.
    QTextDocumentWriter writer(FileName, "odf");
    return writer.write(&Document);
}

QString ExportFileStem(const QString& Title, const QString& Fallback)
{
    QString stem;
    // "9/A: results" becomes "9 A  results" here, and simplified() then joins the double blank,
    // giving "9 A results".
    for (const QChar c : Title)
        stem += c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar(u' ') : c;
    stem = stem.simplified();
    // Trimming inside the loop also handles dots parted by blanks: ". .plan" becomes ".plan" and
    // then "plan".
    while (stem.startsWith(u'.'))
        stem = stem.mid(1).trimmed();
    // A name of a reasonable length, cut between words where it can be.
    constexpr int MaxLength = 100;
    if (stem.size() > MaxLength) {
        // A last blank at position 93 cuts the name to 93 characters. If the last one is at 50 or
        // earlier, too much would be lost, so the name is cut at 100 in the middle of a word.
        const int space = stem.lastIndexOf(u' ', MaxLength);
        stem = stem.left(space > MaxLength / 2 ? space : MaxLength).trimmed();
    }
    return stem.isEmpty() ? Fallback : stem;
}

namespace {

// The first title line that is not blank names the file; without one the empty result makes
// ExportFileStem use its fallback.
QString tableTitle(const TOfficeTable& Table)
{
    for (const QString& line : Table.TitleLines)
        if (!line.trimmed().isEmpty())
            return line;
    return {};
}

} // namespace

bool TOpenDocumentExport::ShowSpreadsheet(const TOfficeTable& Table)
{
    // The name is reserved before saveAndShow starts, and the callback runs before it returns, so
    // capturing Table by reference is enough.
    return saveAndShow(newFileName(ExportFileStem(tableTitle(Table), QStringLiteral("Таблица")), QStringLiteral("ods")),
                       [&](const QString& file) { return WriteSpreadsheet(Table, file); });
}

bool TOpenDocumentExport::ShowTextTable(const TOfficeTable& Table)
{
    return saveAndShow(newFileName(ExportFileStem(tableTitle(Table), QStringLiteral("Документ")), QStringLiteral("odt")),
                       [&](const QString& file) { return WriteTextTable(Table, file); });
}

bool TOpenDocumentExport::ShowDocument(const QTextDocument& Document, const QString& Name)
{
    return saveAndShow(newFileName(ExportFileStem(Name, QStringLiteral("Документ")), QStringLiteral("odt")),
                       [&](const QString& file) { return WriteDocument(Document, file); });
}
