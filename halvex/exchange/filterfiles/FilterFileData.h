#pragma once

// The document of a filter file, apart from the threads: which documents may
// be imported, and a field's value as its statement parameter takes it.
// Element names are compared without regard to case, attribute names
// exactly.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/zip/ZipArchive.h"

#include <QString>
#include <QVariant>

#include <pugixml.hpp>

#include <vector>

namespace velmor {

// The packet type of a filter file.
inline constexpr const char* kFilterPacketType = "user_filter";

// The value of an `f` element as its statement parameter takes it: STRING
// its text; INT a 64-bit integer, Null when the text is none; DATE a date
// read as "yyyy-MM-dd" (how files are written) or, for files of older
// installations, in the short date format of the settings, Null when it is
// neither; any other type Null.
QVariant BindField(const QString& type, const QString& text, const TFormatSettings& formats = {});

// True when the loaded document may be imported into a database of that
// version: exactly one `filterdata` at the top, packet_type "user_filter",
// the same version, the six header fields, and a single field set (when
// there is exactly one with fields) with TYPE_ID and FILTERFIELDSSET_NAME.
bool IsValidFilterFile(const pugi::xml_document& document, const QString& databaseVersion);

// What a filter file is read within: one XML document of a filter and its
// field sets, a few hundred kilobytes at the most.
zipfile::Bounds FilterFileBounds();

// The element's children of that name, compared without regard to case.
std::vector<pugi::xml_node> FilterFileChildren(const pugi::xml_node& node, const char* name);

} // namespace velmor
