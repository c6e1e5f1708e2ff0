#pragma once

// The object card of a pupil or an employee: an XML file with a
// "datapacket" whose first "object" is the person, its "param" children the
// values and its "object" children further objects under the person (one
// level deep). Element and attribute names are compared without regard to
// case; attribute values are texts.

#include "halvex/base/VelmorUtils.h"

#include <QByteArray>

#include <pugixml.hpp>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

// One further object of a card: its type and its values.
struct TCardObject
{
    qint64 TypeId = 0;
    std::shared_ptr<TAssociativeArrayList> Params;
};

// A card as read: the person's values and the further objects in file
// order. Each value is a row with PARAM_ID, VAL, LISTVAL_ID (0 when absent
// or not an integer), the ten address parts REGION, DISTRICT, TOWN,
// SETTLEMENT, STREET, HOUSE, LITER (the house letter), CORP, FLAT,
// POST_INDEX (Null when absent) and, for a file
// or picture, BLOBSTREAM with the decoded bytes.
struct TObjectCard
{
    std::shared_ptr<TAssociativeArrayList> Params;
    QList<TCardObject> Objects;
};

// Reads a card from the file's bytes. None when the file holds no card of
// the object type (no datapacket, no object, type_id missing or another);
// further objects of the skipped type, and those without values, are left
// out. A text that is no XML raises the XML layer's error, which names the
// file's name when one is given.
std::optional<TObjectCard> ReadObjectCard(const QByteArray& bytes, qint64 objectTypeId, qint64 skippedChildTypeId,
                                          const QString& name = {});
// The same on a document the XML layer has loaded.
std::optional<TObjectCard> ReadObjectCardDocument(const pugi::xml_document& document, qint64 objectTypeId,
                                                  qint64 skippedChildTypeId);

// The card's values into a list of parameter rows: the row of the same
// PARAM_ID takes them (the keys the card has), a parameter the list lacks
// gets a new row with the PARAM_TYPE the database gives for it.
void MergeCardParams(TAssociativeArrayList& rows, const TAssociativeArrayList& card,
                     const std::function<QVariant(qint64 paramId)>& paramType);

} // namespace velmor
