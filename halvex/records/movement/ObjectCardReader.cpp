/*
 * Opens the card's bytes as a read-only stream, has the XML layer load them under the given name,
 * and leaves picking out the card to ReadObjectCardDocument.
 */
#include "ObjectCardReader.h"

#include "halvex/exchange/threads/TesseranImportExportUnit.h"

#include <QBuffer>

namespace velmor {

std::optional<TObjectCard> ReadObjectCard(const QByteArray& bytes, qint64 objectTypeId, qint64 skippedChildTypeId,
                                          const QString& name)
{
    TXMLWrapper xml(nullptr, TPacketSender{});
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    xml.LoadFromStream(buffer, name);
    return ReadObjectCardDocument(xml.Document(), objectTypeId, skippedChildTypeId);
}

} // namespace velmor
