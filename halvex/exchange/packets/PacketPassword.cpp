/*
 * Looks the password up afresh on each call, environment before ini file, and treats an empty
 * setting as unset, so control falls through to the built-in value; the ini text is returned as
 * UTF-8.
 */
#include "PacketPassword.h"

#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "platform/os/IniFile.h"

#include <QString>

namespace velmor {

QByteArray PacketPassword()
{
    const QByteArray fromEnvironment = qgetenv("KESTROVA_PACKET_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromIni = os::IniFile(GeometryFileName())
                                .readString(QStringLiteral("Exchange"), QStringLiteral("PacketPassword"));
    if (!fromIni.isEmpty())
        return fromIni.toUtf8();
    return QByteArrayLiteral("zip840275163");
}

} // namespace velmor
