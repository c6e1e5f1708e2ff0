/*
 * Reads and writes packets through the zip reader and writer. The functions that open a packet
 * differ only in how they make the reader: each hands a lambda to the template read, which takes
 * the head, parses its attributes, checks that the header names its own entry and lists the other
 * entries as tables. The reader then stays with the packet, so that ReadTable can unpack a table
 * later by its index. On the reading side, zip errors pass through ThrowPacketError and reach the
 * caller as EDataPacket.
 */
#include "DataPacket.h"

#include "PacketFile.h"
#include "PacketPassword.h"
#include "halvex/exchange/threads/XmlDocumentText.h"
#include "platform/os/Convert.h"
#include "platform/zip/ZipArchive.h"

#include <pugixml.hpp>

namespace velmor {

namespace {

QString badFormat() { return QStringLiteral("Неверный формат файла выгрузки."); }

} // namespace

template <typename OpenArchive> TDataPacket TDataPacket::read(OpenArchive open, const TPacketHead* known)
{
    // The lambda is called inside the try, so an archive that fails while it is being opened is
    // reported in the same way as one that fails while its header is read.
    try {
        // The reader checks every entry's name and size against the bounds
        // as it opens, before anything is unpacked.
        std::shared_ptr<const zipfile::Reader> zip = open();
        if (zip->count() == 0)
            throw EDataPacket(EDataPacket::Reason::Empty, QStringLiteral("Файл пуст."));
        // A head already read from the packet file's private copy is used again, which saves
        // unpacking entry 0 a second time.
        const TPacketHead head = known ? *known : ReadPacketHead(*zip);
        TDataPacket packet;
        packet.HeaderName = head.HeaderName;
        packet.HeaderBytes = head.HeaderBytes;
        if (packet.HeaderBytes.isEmpty())
            throw EDataPacket(EDataPacket::Reason::EmptyHeader, QStringLiteral("XML файл пуст."));
        packet.Header = TPacketHeader::Parse(packet.HeaderBytes, packet.HeaderName);
        // The comparison is exact, without trimming: "125" fits an entry named "125.xml" and
        // nothing else. An absent attribute reads as empty and is refused as well.
        const QString regNumber = packet.Header.Value(QStringLiteral("reg_number"));
        if (regNumber.isEmpty() || regNumber + QStringLiteral(".xml") != packet.HeaderName)
            throw EDataPacket(EDataPacket::Reason::BadHeader, badFormat());
        // Entry 0 is the header, so TableNames[0] is archive entry 1. ReadTable adds the one back,
        // and the two must change together.
        for (int i = 1; i < zip->count(); ++i)
            packet.TableNames << zip->name(i);
        packet.m_zip = std::move(zip);
        return packet;
    } catch (const zipfile::Error& e) {
        ThrowPacketError(e);
    }
}

QByteArray TDataPacket::ReadTable(int index) const
{
    try {
        // A default-constructed packet has no reader. It and a bad index are thrown as a zip
        // error, so that the catch below turns them into Unreadable like a damaged entry.
        if (!m_zip || index < 0 || index >= TableNames.size())
            throw zipfile::Error(QStringLiteral("В пакете нет таблицы с номером %1.").arg(index));
        return m_zip->read(index + 1, PacketPassword());
    } catch (const zipfile::Error& e) {
        ThrowPacketError(e);
    }
}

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

TPacketHead ReadPacketHead(const zipfile::Reader& zip)
{
    TPacketHead head;
    head.EntryCount = zip.count();
    // There is no entry 0 to ask about. The zero count goes back to the caller, which
    // CheckPacketHeader turns into its own refusal.
    if (head.EntryCount == 0)
        return head;
    // The size is compared before the read, so a header past the bound is never unpacked; one of
    // exactly 1048576 bytes still passes.
    const qint64 size = zip.size(0);
    if (size > kMaxPacketHeaderSize)
        throw EDataPacket(EDataPacket::Reason::OutOfBounds,
                          QStringLiteral("Файл «%1» не похож на %2: его заголовок «%3» занимает %4 в распакованном "
                                         "виде, а бывает не больше %5.")
                              .arg(zip.archiveName(), PacketBounds().kind, zip.name(0),
                                   os::sizeText(size, kMaxPacketHeaderSize), os::sizeText(kMaxPacketHeaderSize, size)));
    head.HeaderName = zip.name(0);
    head.HeaderBytes = zip.read(0, PacketPassword());
    return head;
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
    // The first match in document order wins, and names are compared with regard to case.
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
    // Only the attributes of the root are taken; child elements are passed over without an error.
    for (const pugi::xml_attribute& a : root.attributes())
        header.Attributes.append({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
    return header;
}

TDataPacket TDataPacket::Open(const QString& path)
{
    return read([&path] { return std::make_shared<const zipfile::Reader>(path, PacketBounds()); });
}

TDataPacket TDataPacket::Open(const TPacketFile& file)
{
    // The reader opens the private copy but is given the user's own file name, which is the one
    // its messages should show.
    return read([&file] { return std::make_shared<const zipfile::Reader>(file.CopyPath(), file.Name(), PacketBounds()); },
                &file.Head());
}

TDataPacket TDataPacket::FromBytes(const QByteArray& archive, const QString& name)
{
    return read([&] { return std::make_shared<const zipfile::Reader>(archive, name, PacketBounds()); });
}

void WriteDataPacket(const QString& path, const QString& headerName, const QByteArray& header,
                     const std::vector<TPacketEntry>& tables)
{
    const QByteArray password = PacketPassword();
    zipfile::Writer zip(path);
    // The header has to be added first, since readers take entry 0 for it. Its name is not checked
    // here: one that differs from "reg_number" and ".xml" makes a packet that Open refuses.
    zip.addData(headerName, header, password);
    for (const TPacketEntry& t : tables)
        zip.addData(t.Name, t.Data, password);
    zip.save();
}

} // namespace velmor
