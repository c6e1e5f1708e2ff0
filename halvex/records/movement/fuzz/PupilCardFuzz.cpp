// Reading any bytes as a pupil's or an employee's card: the XML layer reads
// the bytes or refuses them with EXmlError; a read card has no further
// object of the skipped type, and a second import of the same card adds no
// row. (A further object whose "param" children all lack a param_id is kept
// with no values, as the card format has it.)
#include "halvex/exchange/threads/XmlDocumentText.h"
#include "halvex/records/movement/ObjectCardReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void readAs(const pugi::xml_document& document, qint64 typeId, qint64 skippedTypeId)
{
    const std::optional<velmor::TObjectCard> card = velmor::ReadObjectCardDocument(document, typeId, skippedTypeId);
    if (!card)
        return;
    const auto paramType = [](qint64 paramId) { return QVariant(paramId % 19); };
    velmor::TAssociativeArrayList rows;
    velmor::MergeCardParams(rows, *card->Params, paramType);
    const int count = rows.GetCount();
    if (count > card->Params->GetCount())
        std::abort();
    velmor::MergeCardParams(rows, *card->Params, paramType);
    if (rows.GetCount() != count)
        std::abort();
    for (const velmor::TCardObject& object : card->Objects) {
        if (object.TypeId == skippedTypeId)
            std::abort();
        velmor::TAssociativeArrayList objectRows;
        velmor::MergeCardParams(objectRows, *object.Params, paramType);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    pugi::xml_document document;
    try {
        velmor::ParseXmlBytes(document, bytes, QStringLiteral("card.xml"));
    } catch (const velmor::EXmlError&) {
        return 0;
    }
    readAs(document, 10, 76); // a pupil's card
    readAs(document, 14, 15); // an employee's
    return 0;
}
