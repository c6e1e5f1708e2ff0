/*
 * Decides whether a parsed XML document may be imported as a filter, turns the text of its fields
 * into values for statement parameters, and sets the limits within which the archive is read.
 * Validation and import walk the document through the same case-blind child lookup, so an element
 * accepted here is found there too. The functions keep no state: the caller passes in the database
 * version and the date format.
 */
#include "FilterFileData.h"

#include "halvex/base/VelmorVariants.h"

#include <QDate>

namespace velmor {

namespace {

bool sameName(const char* a, const char* b)
{
    // ASCII names: A-Z taken as a-z.
    return qstricmp(a, b) == 0;
}

// A missing attribute and an empty one both give an empty text; only `present` tells them apart.
QString attr(const pugi::xml_node& node, const char* name, bool& present)
{
    const pugi::xml_attribute a = node.attribute(name);
    present = !a.empty();
    return QString::fromUtf8(a.value());
}

// The name attributes of the node's `f` children.
QStringList fieldNames(const pugi::xml_node& node)
{
    QStringList names;
    for (const pugi::xml_node& f : FilterFileChildren(node, "f")) {
        bool present = false;
        const QString name = attr(f, "name", present);
        if (present)
            names.append(name);
    }
    return names;
}

bool hasAll(const QStringList& names, std::initializer_list<const char*> wanted)
{
    for (const char* w : wanted)
        if (!names.contains(QString::fromLatin1(w)))
            return false;
    return true;
}

} // namespace

std::vector<pugi::xml_node> FilterFileChildren(const pugi::xml_node& node, const char* name)
{
    std::vector<pugi::xml_node> found;
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_element && sameName(child.name(), name))
            found.push_back(child);
    return found;
}

QVariant BindField(const QString& type, const QString& text, const TFormatSettings& formats)
{
    if (type == QStringLiteral("STRING"))
        return text;
    if (type == QStringLiteral("INT")) {
        // " 42 " gives 42, "4x" gives Null.
        bool ok = false;
        const qlonglong value = text.trimmed().toLongLong(&ok);
        return ok ? QVariant(value) : VarNull();
    }
    if (type == QStringLiteral("DATE")) {
        const QString t = text.trimmed();
        // The fixed format goes first, so 2024-03-05 reads the same whatever the settings say.
        QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            date = QDate::fromString(t, formats.ShortDateFormat);
        return date.isValid() ? QVariant(date) : VarNull();
    }
    return VarNull();
}

bool IsValidFilterFile(const pugi::xml_document& document, const QString& databaseVersion)
{
    const std::vector<pugi::xml_node> roots = FilterFileChildren(document, "filterdata");
    if (roots.size() != 1)
        return false;
    const pugi::xml_node root = roots.front();
    bool present = false;
    if (attr(root, "packet_type", present) != QString::fromLatin1(kFilterPacketType) || !present)
        return false;
    // The left operand runs first and sets `present`. Without that flag a missing version would
    // equal an empty database version.
    if (attr(root, "version", present) != databaseVersion || !present)
        return false;
    if (!hasAll(fieldNames(root),
                {"TYPE_ID", "FILTER_NAME", "PARENT_TYPE_ID", "LOGICAL_OPERATOR", "ACTUAL_DATE", "IS_ACTUAL_DATE_USED"}))
        return false;
    const std::vector<pugi::xml_node> sets = FilterFileChildren(root, "filterfieldssets");
    // A document without a list of field sets passes too; the import then stores conditions only.
    if (sets.size() != 1)
        return true;
    const std::vector<pugi::xml_node> set = FilterFileChildren(sets.front(), "filterfieldsset");
    if (set.size() != 1 || FilterFileChildren(set.front(), "f").empty())
        return true;
    return hasAll(fieldNames(set.front()), {"TYPE_ID", "FILTERFIELDSSET_NAME"});
}

zipfile::Bounds FilterFileBounds()
{
    zipfile::Bounds bounds;
    bounds.kind = QStringLiteral("файл фильтра");
    bounds.maxEntries = 16;
    bounds.maxEntrySize = qint64(16) * 1024 * 1024;
    // 16 MiB is the limit for one entry and also for all entries together.
    bounds.maxTotalSize = bounds.maxEntrySize;
    bounds.bareNames = true;
    return bounds;
}

} // namespace velmor
