// The memory a data packet takes while its importer reads it: makes a packet
// of ten tables of 48 MiB each (480 MiB unpacked, within a packet's bounds,
// each table packed no tighter than they allow), then measures, in a fresh
// process, the peak memory of reading it as the importers do: the file copied,
// its header read, each table unpacked in turn and let go. Fails when the
// peak reaches twice the largest table.
//
//     bench_packet_tables                   generate and measure
//     bench_packet_tables --generate FILE   only write the packet
//     bench_packet_tables --measure FILE    only measure an existing packet
#include "bench/common/ProcStatus.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketFile.h"
#include "halvex/exchange/packets/PacketHeaderCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kTables = 10;
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kTableSize = 48 * kMiB;
constexpr double kMaxPeakRatio = 2.0;

// A table as big as kTableSize that packs to about 256 KiB: noise, then
// zeros.
QByteArray table(quint32 seed)
{
    QByteArray data(kTableSize, '\0');
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), 256 * 1024 / 4);
    return data;
}

void generate(const QString& path)
{
    std::vector<velmor::TPacketEntry> tables;
    for (int i = 0; i < kTables; ++i)
        tables.push_back({QStringLiteral("T%1.TBL").arg(i), table(quint32(i + 1))});
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<datapacket packet_type=\"down\" packet_date=\"2026-12-14 10:30\" "
                              "OBJ_ID=\"1\" TYPE_ID=\"8\" level=\"1\" reg_number=\"7700000000123\"/>";
    velmor::WriteDataPacket(path, QStringLiteral("7700000000123.xml"), header, tables);
}

int measure(const QString& path)
{
    const qint64 baseKb = statusKb("VmRSS");
    qint64 largest = 0;
    qint64 total = 0;
    {
        const velmor::TPacketFile copy(path);
        const velmor::TPacketHead head = velmor::ReadPacketHead(copy);
        const velmor::TDataPacket packet = velmor::TDataPacket::Open(copy);
        if (head.EntryCount != packet.TableNames.size() + 1)
            throw std::runtime_error("the head and the packet disagree");
        for (int i = 0; i < packet.TableNames.size(); ++i) {
            const qint64 size = packet.ReadTable(i).size();
            largest = std::max(largest, size);
            total += size;
        }
    }
    const qint64 peakKb = statusKb("VmHWM") - baseKb;
    const double ratio = double(peakKb) * 1024 / double(largest);
    std::printf("packet: %.1f MB file, %lld MiB of tables, the largest %lld MiB\n", double(QFile(path).size()) / 1e6,
                total / kMiB, largest / kMiB);
    std::printf("peak memory of a read: %.1f MiB = %.2f x the largest table (limit %.0f)\n", double(peakKb) / 1024,
                ratio, kMaxPeakRatio);
    const bool ok = ratio < kMaxPeakRatio;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("--measure"))
            return measure(args[2]);
        if (args.size() == 3 && args[1] == QLatin1String("--generate")) {
            generate(args[2]);
            return 0;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tables.upd"));
        generate(path);
        // A fresh process, so that the generator's memory does not hide the
        // reader's peak.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--measure"), path});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
            return 1;
        return child.exitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
