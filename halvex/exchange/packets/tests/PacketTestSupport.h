#pragma once

// Packet headers and archives for the packet tests.

#include "halvex/exchange/packets/DataPacket.h"

#include <QByteArray>
#include <QString>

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

} // namespace packettest
