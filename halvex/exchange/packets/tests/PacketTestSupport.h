#pragma once

// Packet headers and archives for the packet tests.

#include "halvex/exchange/packets/DataPacket.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace packettest {

// A header as the export writes it; reg_number and the type may be changed.
inline QByteArray header(const QString& regNumber = QStringLiteral("7700000000123"),
                         const QString& packetType = QStringLiteral("up"),
                         const QString& packetDate = QStringLiteral("2026-12-14 10:30"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<datapacket version=\"3.1.0.77\" created_by=\"Петрова Анна\" packet_date=\"%3\" "
                          "packet_type=\"%2\" packet_repl_type=\"full\" organization_full_name=\"Школа № 5\" "
                          "organization_short_name=\"Школа 5\" customer=\"Отдел образования\" phone=\"+7 000\" "
                          "address=\"ул. Мира, 1\" e_mail=\"school5@example.org\" level=\"1\" reg_number=\"%1\"/>")
        .arg(regNumber, packetType, packetDate)
        .toUtf8();
}

// The archive with a byte of the named entry's packed data changed half way
// through it: the directory is left as it was, so the archive opens and only
// that entry fails to unpack. The archive as it was when there is no such
// entry.
inline QByteArray damagedEntry(QByteArray archive, const QString& name)
{
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(archive.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(archive.constData() + at); };
    const qsizetype end = archive.size() - 22; // the end record, without a comment
    qsizetype at = u32(end + 16);
    for (int i = 0; i < u16(end + 10); ++i) {
        const qsizetype nameLength = u16(at + 28);
        if (archive.mid(at + 46, nameLength) == name.toUtf8()) {
            const qsizetype local = u32(at + 42);
            const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
            archive[data + u32(at + 20) / 2] = char(archive[data + u32(at + 20) / 2] ^ 0x5a);
            return archive;
        }
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return archive;
}

} // namespace packettest
