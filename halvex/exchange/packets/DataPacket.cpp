#include "DataPacket.h"

#include "PacketPassword.h"
#include "halvex/exchange/threads/XmlDocumentText.h"
#include "platform/zip/ZipArchive.h"

#include <pugixml.hpp>

namespace velmor {

namespace {

QString badFormat() { return QStringLiteral("Неверный формат файла выгрузки."); }

TDataPacket readPacket(const zipfile::Reader& zip)
{
    if (zip.count() == 0)
        throw EDataPacket(EDataPacket::Reason::Empty, QStringLiteral("Файл пуст."));
    const QByteArray password = PacketPassword();
    TDataPacket packet;
    packet.HeaderName = zip.name(0);
    packet.HeaderBytes = zip.read(0, password);
    if (packet.HeaderBytes.isEmpty())
        throw EDataPacket(EDataPacket::Reason::EmptyHeader, QStringLiteral("XML файл пуст."));
    packet.Header = TPacketHeader::Parse(packet.HeaderBytes, packet.HeaderName);
    const QString regNumber = packet.Header.Value(QStringLiteral("reg_number"));
    if (regNumber.isEmpty() || regNumber + QStringLiteral(".xml") != packet.HeaderName)
        throw EDataPacket(EDataPacket::Reason::BadHeader, badFormat());
    packet.Tables.reserve(static_cast<size_t>(zip.count() - 1));
    for (int i = 1; i < zip.count(); ++i)
        packet.Tables.push_back({zip.name(i), zip.read(i, password)});
    return packet;
}

template <typename Open> TDataPacket openPacket(Open open)
{
    try {
        const zipfile::Reader zip = open();
        return readPacket(zip);
    } catch (const zipfile::Error& e) {
        ThrowPacketError(e);
    }
}

} // namespace

zipfile::Bounds PacketBounds()
{
    zipfile::Bounds bounds;
    bounds.kind = QStringLiteral("файл выгрузки");
    bounds.maxEntries = 1000;
    bounds.maxEntrySize = qint64(256) * 1024 * 1024;
    bounds.maxTotalSize = qint64(512) * 1024 * 1024;
    bounds.bareNames = true;
    return bounds;
}

void ThrowPacketError(const zipfile::Error& e)
{
    throw EDataPacket(dynamic_cast<const zipfile::OutOfBounds*>(&e) ? EDataPacket::Reason::OutOfBounds
                                                                     : EDataPacket::Reason::Unreadable,
                      e.message());
}

bool TPacketHeader::Has(const QString& name) const
{
    for (const auto& a : Attributes)
        if (a.first == name)
            return true;
    return false;
}

QString TPacketHeader::Value(const QString& name) const
{
    for (const auto& a : Attributes)
        if (a.first == name)
            return a.second;
    return {};
}

TPacketHeader TPacketHeader::Parse(const QByteArray& bytes, const QString& source)
{
    pugi::xml_document document;
    try {
        ParseXmlBytes(document, bytes, source);
    } catch (const EXmlError&) {
        throw EDataPacket(EDataPacket::Reason::BadHeader, badFormat());
    }
    const pugi::xml_node root = document.document_element();
    if (!root || std::string_view(root.name()) != "datapacket")
        throw EDataPacket(EDataPacket::Reason::BadHeader, badFormat());
    TPacketHeader header;
    for (const pugi::xml_attribute& a : root.attributes())
        header.Attributes.append({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
    return header;
}

TDataPacket TDataPacket::Open(const QString& path)
{
    return openPacket([&path] { return zipfile::Reader(path, PacketBounds()); });
}

TDataPacket TDataPacket::FromBytes(const QByteArray& archive, const QString& name)
{
    return openPacket([&] { return zipfile::Reader(archive, name, PacketBounds()); });
}

void WriteDataPacket(const QString& path, const QString& headerName, const QByteArray& header,
                     const std::vector<TPacketEntry>& tables)
{
    const QByteArray password = PacketPassword();
    zipfile::Writer zip(path);
    zip.addData(headerName, header, password);
    for (const TPacketEntry& t : tables)
        zip.addData(t.Name, t.Data, password);
    zip.save();
}

} // namespace velmor
