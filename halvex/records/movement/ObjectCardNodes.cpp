// The walk over a parsed card and the merge of its values, apart from the
// XML layer's loading so that the fuzzer runs them without the connector.

#include "ObjectCardReader.h"

#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"

namespace velmor {

namespace {

// Element and attribute names match in any letter case, so "DataPacket" is found as "datapacket".
bool sameName(const char* name, const char* wanted)
{
    return QString::fromUtf8(name).compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// Looks at direct children only and skips text and comments. With no match it returns an empty
// node, which tests as false.
pugi::xml_node firstChild(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && sameName(n.name(), name))
            return n;
    return {};
}

// Keeps an absent attribute apart from an empty one: val="" gives an empty text, a missing val
// gives nothing. readParams turns that difference into "" or Null.
std::optional<QString> attribute(pugi::xml_node node, const char* name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (sameName(a.name(), name))
            return QString::fromUtf8(a.value());
    return std::nullopt;
}

// A type that is not wholly a number counts as missing: " 12 " gives 12, "12a" gives nothing.
std::optional<qint64> typeIdOf(pugi::xml_node object)
{
    const std::optional<QString> text = attribute(object, "type_id");
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 id = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// The attributes a value row takes, and the keys they go to.
struct AttributeKey
{
    const char* attribute;
    const char* key;
};
// Pairs each card attribute with its record key; a new attribute needs only a new entry, since
// readParams walks the whole table.
constexpr AttributeKey kAttributes[] = {
    {"val", "VAL"},       {"reg", "REGION"},  {"dst", "DISTRICT"}, {"town", "TOWN"}, {"setl", "SETTLEMENT"},
    {"street", "STREET"}, {"house", "HOUSE"}, {"liter", "LITER"},  {"corp", "CORP"}, {"flat", "FLAT"},
    {"idx", "POST_INDEX"},
};

// The "param" children with a param_id, one row each.
std::shared_ptr<TAssociativeArrayList> readParams(pugi::xml_node object)
{
    auto rows = std::make_shared<TAssociativeArrayList>();
    for (pugi::xml_node p = object.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element || !sameName(p.name(), "param"))
            continue;
        const std::optional<QString> paramId = attribute(p, "param_id");
        if (!paramId)
            continue;
        TAssociativeArray* row = rows->Add();
        row->SetValue(QStringLiteral("PARAM_ID"), VarToInt64Def(*paramId));
        // Each key of the table is set, with Null where the attribute is absent. The merge copies
        // these Nulls, so a card's value replaces the old one whole and leaves no part of a former
        // address behind.
        for (const AttributeKey& a : kAttributes) {
            const std::optional<QString> v = attribute(p, a.attribute);
            row->SetValue(QString::fromLatin1(a.key), v ? QVariant(*v) : VarNull());
        }
        const std::optional<QString> listvalId = attribute(p, "listval_id");
        row->SetValue(QStringLiteral("LISTVAL_ID"), listvalId ? VarToInt64Def(*listvalId) : qint64(0));
        // A file or picture: its bytes in base64.
        const QByteArray text = QByteArray(p.text().get()).trimmed();
        // Trimmed first, so an element holding only line breaks counts as having no file. The key
        // is then left out, not set to Null, and a merge keeps the bytes the row already had.
        if (!text.isEmpty())
            row->SetValue(QStringLiteral("BLOBSTREAM"), QByteArray::fromBase64(text));
    }
    return rows;
}

} // namespace

// Finds the packet, then its first object, and gives nothing when either is missing or the
// object's type is not the wanted one. Only the first object is tried, and only objects directly
// inside it become further objects; deeper ones are not read.
std::optional<TObjectCard> ReadObjectCardDocument(const pugi::xml_document& document, qint64 objectTypeId,
                                                  qint64 skippedChildTypeId)
{
    const pugi::xml_node packet = firstChild(document, "datapacket");
    if (!packet)
        return std::nullopt;
    const pugi::xml_node object = firstChild(packet, "object");
    // A missing or unreadable type never equals the wanted id, not even when that id is 0.
    if (!object || typeIdOf(object) != objectTypeId)
        return std::nullopt;

    TObjectCard card;
    card.Params = readParams(object);
    for (pugi::xml_node child = object.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || !sameName(child.name(), "object"))
            continue;
        const std::optional<qint64> type = typeIdOf(child);
        // An object without param elements has nothing to store. One without a readable type does
        // not match the skipped type and is kept with type 0.
        if (type == skippedChildTypeId || !firstChild(child, "param"))
            continue;
        card.Objects.append({type.value_or(0), readParams(child)});
    }
    return card;
}

// Updates the row that has the same PARAM_ID or adds one. A row with VAL "a" and HOUSE "5", merged
// with a card value that has only val="b", ends with VAL "b" and HOUSE Null. Rows the card does
// not mention stay. If the card repeats a parameter, the second finds the row the first one added
// and overwrites it.
void MergeCardParams(TAssociativeArrayList& rows, const TAssociativeArrayList& card,
                     const std::function<QVariant(qint64 paramId)>& paramType)
{
    const QString paramIdKey = QStringLiteral("PARAM_ID");
    for (int i = 0; i < card.GetCount(); ++i) {
        const TAssociativeArray* value = card.GetItem(i);
        const QVariant paramId = value->GetValue(paramIdKey);
        const int at = rows.IndexOfValue(paramIdKey, paramId);
        TAssociativeArray* row = nullptr;
        if (at >= 0) {
            row = rows.GetItem(at);
        } else {
            row = rows.Add();
            row->SetValue(paramIdKey, paramId);
            // The type is asked for only when a row is new; an existing row keeps the PARAM_TYPE
            // it had, as the card's values carry none.
            row->SetValue(QStringLiteral("PARAM_TYPE"), paramType(paramId.toLongLong()));
        }
        // PARAM_ID is left out of the copying, since the row was found or created by it.
        for (int k = 0; k < value->Count(); ++k)
            if (value->KeyText(k) != paramIdKey)
                row->SetValue(value->GetKey(k), value->GetValueAt(k));
    }
}

} // namespace velmor
