#pragma once

// The institutions' data for the regional portal: one XML file whose root
// is "package", with the kinds of institution (reference list 6) and, per
// institution, the required and additional fields the server prepares
// (PORTAL_OU_DATA_GET). The server selects everything; the document is
// built from the two row lists by a pure function and written in UTF-8 with
// CR LF line ends, under a temporary name renamed onto the chosen file.

#include "halvex/base/VelmorUtils.h"

#include <QDate>
#include <QString>

class QWidget;

namespace velmor {

class TChildDM;

// Tab, line feed and carriage return as "\t", "\n", "\r" (two characters
// each); the double quote, ampersand, apostrophe and angle brackets as
// entities; everything else as it is.
QString EscapeInstitutionText(const QString& text);
// The portal's tag of an address part or field: "post_index" → "index",
// "region" → "area", "town" → "city", "CORP" → "corpus" (any letter case);
// other names unchanged.
QString InstitutionTagName(const QString& name);

// The document: the kinds' rows (LISTVAL_ID, PARENT_ID, VAL in list order)
// and the institutions' rows (SCHOOL_ID, FIELD_NAME, FIELD_VAL,
// FIELD_BLOCK, FIELD_TYPE, FIELD_ITEM), with CR LF after every line.
QString BuildInstitutionXml(const QString& version, const QDate& date, const TAssociativeArrayList& kinds,
                            const TAssociativeArrayList& institutions);

// Reads both lists on the connector's main connection and transaction
// (whatever that transaction held is rolled back first), then asks for the
// file over the window and writes it; cancelling writes nothing. A failing
// query propagates before the dialog.
void ExportInstitutionXML(TChildDM& dm, QWidget* window);

} // namespace velmor
