// Any bytes as a packet file: opened as an archive and its header checked by
// both readers (the update import and the packet import window), and opened
// whole as the import thread opens it. Every failure is EDataPacket or a
// refusal, never anything else, and never with more memory than a packet's
// entries hold.
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketHeaderCheck.h"
#include "halvex/exchange/packets/PacketPassword.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

QByteArray header(const char* type, const char* level, bool objectId)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket version=\"3.1.0.7\" "
                     "created_by=\"Петров\" packet_date=\"2026-12-01 10:30:00\" packet_type=\"";
    xml += type;
    xml += "\" packet_repl_type=\"full\" organization_full_name=\"Школа\" level=\"";
    xml += level;
    xml += "\" reg_number=\"7700000000001\"";
    if (objectId)
        xml += " OBJ_ID=\"4294967303\" TYPE_ID=\"8\"";
    return xml + "/>";
}

// Packets of the writer (an update, a full export, a header alone) and
// damaged copies of them: cut short, and with bytes changed here and there.
void writeSeeds(const QString& dir)
{
    const std::vector<velmor::TPacketEntry> tables{{QStringLiteral("LISTVALS.TBL"), QByteArray(40, 'x')},
                                                   {QStringLiteral("VALS.TBL"), QByteArray("dump")}};
    struct Seed
    {
        const char* name;
        QByteArray header;
        std::vector<velmor::TPacketEntry> tables;
    };
    // A crafted header of 250 MiB of XML, within every bound of the archive
    // (its own bound refuses it).
    QByteArray huge = header("up", "1", false);
    huge.chop(2);
    huge += " note=\"";
    huge.resize(huge.size() + (250 << 20), ' ');
    huge += "\"/>";
    const Seed seeds[] = {{"update", header("down", "2", true), tables},
                          {"full", header("up", "1", false), tables},
                          {"alone", header("up", "1", false), {}},
                          {"huge-header", huge, {}}};
    for (const Seed& s : seeds) {
        const QString path = dir + QStringLiteral("/seed-") + QString::fromLatin1(s.name);
        velmor::WriteDataPacket(path, QStringLiteral("7700000000001.xml"), s.header, s.tables);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        f.close();
        QFile cut(path + QStringLiteral("-cut"));
        if (cut.open(QIODevice::WriteOnly))
            cut.write(bytes.left(bytes.size() * 2 / 3));
        QByteArray changed = bytes;
        for (qsizetype i = 7; i < changed.size(); i += 61)
            changed[i] = static_cast<char>(changed[i] ^ 0x5a);
        QFile damaged(path + QStringLiteral("-damaged"));
        if (damaged.open(QIODevice::WriteOnly))
            damaged.write(changed);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString seeds = qEnvironmentVariable("PACKET_IMPORT_FUZZ_SEEDS");
    if (!seeds.isEmpty())
        writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray archive(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const velmor::TPacketHead head = velmor::ReadPacketHead(archive, QStringLiteral("fuzz.upd"));
        for (const auto reader : {velmor::TPacketReader::UpdateImport, velmor::TPacketReader::ImportWindow}) {
            const velmor::THeaderVerdict verdict = velmor::CheckPacketHeader(reader, head, 2);
            if (verdict.Refusal == velmor::THeaderRefusal::None)
                velmor::ClearsSenderLinks(verdict.Header);
            else
                velmor::HeaderRefusalText(verdict, reader, 2);
        }
        const velmor::TDataPacket packet = velmor::TDataPacket::FromBytes(archive, QStringLiteral("fuzz.upd"));
        for (int i = 0; i < packet.TableNames.size(); ++i)
            packet.ReadTable(i);
    } catch (const velmor::EDataPacket&) {
        return 0;
    }
    return 0;
}
