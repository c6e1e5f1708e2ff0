#pragma once

// Small text packages for tests: body content of a .docx or .odt written
// into a package of its format, and the package's parts read back.

#include "platform/office/TextDocument.h"
#include "platform/zip/ZipArchive.h"

#include <QList>
#include <QPair>

namespace office::testpackages {

inline const char* const kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
inline const char* const kOdfNs =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"";

// The same content in both formats.
struct Content
{
    const char* docx;
    const char* odt;
};

inline QString bodyPartOf(TextFormat format)
{
    return format == TextFormat::Docx ? QStringLiteral("word/document.xml")
                                      : QStringLiteral("content.xml");
}

// The body part's whole text around the content.
inline QByteArray bodyXml(TextFormat format, const QByteArray& content)
{
    if (format == TextFormat::Docx)
        return QByteArray("<w:document ") + kWordNs + "><w:body>" + content + "</w:body></w:document>";
    return QByteArray("<office:document-content ") + kOdfNs +
           "><office:automatic-styles/><office:body><office:text>" + content +
           "</office:text></office:body></office:document-content>";
}

// A package of the format with the content and any further parts.
inline void writeTextPackage(const QString& file, TextFormat format, const QByteArray& content,
                             const QList<QPair<QString, QByteArray>>& more = {})
{
    zipfile::Writer zip(file);
    if (format == TextFormat::Docx) {
        zip.addPart(QStringLiteral("[Content_Types].xml"),
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    } else {
        zip.addPart(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", true);
    }
    zip.addPart(bodyPartOf(format), bodyXml(format, content));
    for (const auto& [name, bytes] : more)
        zip.addPart(name, bytes);
    zip.save();
}

inline QStringList partNamesOf(const QString& file)
{
    const zipfile::Reader zip(file);
    QStringList out;
    for (int i = 0; i < zip.count(); ++i)
        out << zip.name(i);
    return out;
}

inline QByteArray partOf(const QString& file, const QString& name)
{
    const zipfile::Reader zip(file);
    for (int i = 0; i < zip.count(); ++i)
        if (zip.name(i) == name)
            return zip.read(i);
    return {};
}

} // namespace office::testpackages
