#pragma once

// What the .xlsx and .ods files share inside: the package read part by part
// under the caps, the errors that name the file, and small XML helpers.

#include "SpreadsheetFiles.h"
#include "platform/os/ChosenFiles.h"
#include "platform/zip/ZipArchive.h"

#include <QHash>

#include <pugixml.hpp>

namespace office::detail {

QString quotedName(const QString& fileName);
FileError readError(const QString& fileName, const QString& why);
FileError writeError(const QString& fileName, const QString& why);

// The zip reader's bounds of a package read under the limits.
zipfile::Bounds packageBounds(const ReadLimits& limits, const QString& kind);

class Package
{
public:
    // kind completes the refusal of a package past the limits, «Файл «…» не
    // похож на …».
    Package(const QString& fileName, const ReadLimits& limits,
            const QString& kind = QStringLiteral("электронную таблицу"));
    ~Package();

    bool has(const QString& part) const;
    QByteArray bytes(const QString& part) const;
    // The part parsed into doc.
    void parse(const QString& part, pugi::xml_document& doc) const;
    QStringList parts() const;
    // The whole file as it is, kept by the workbook as its source; empty
    // for a file larger than kMaxKeptFile (read from the disk part by part).
    QByteArray fileBytes() const;
    static constexpr qint64 kMaxKeptFile = qint64(64) * 1024 * 1024;

private:
    QString m_fileName;
    // The file held open while the zip layer reads it from the disk.
    std::unique_ptr<os::ChosenFile> m_chosen;
    QByteArray m_fileBytes;
    std::unique_ptr<zipfile::Reader> m_zip;
    QHash<QString, int> m_index;
};

// The formula refers to cells (A1, $B$2:C3, a sheet's cell), so that a
// result written with it may be stale; a formula of constants (a date's
// DATE(2013;3;14)) keeps its result.
bool formulaReadsCells(const QString& formula);

QString text(const pugi::xml_node& node);
QString attr(const pugi::xml_node& node, const char* name);
QByteArray xmlBytes(const pugi::xml_document& doc);

inline std::string utf8(const QString& s)
{
    return s.toStdString();
}

inline void setAttr(pugi::xml_node node, const char* name, const QString& value)
{
    node.append_attribute(name).set_value(utf8(value).c_str());
}

struct CellCounter
{
    qint64 max = 0;
    qint64 count = 0;
    void add(const QString& fileName, qint64 n = 1);
};

} // namespace office::detail
