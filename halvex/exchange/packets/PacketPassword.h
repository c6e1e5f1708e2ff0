#pragma once

// The password of the data packets' zip entries. Every installation that
// exchanges packets with another must use the same one, so it is a site
// setting with the long-standing value as its default:
//   1. the environment variable KESTROVA_PACKET_PASSWORD, when set and not empty;
//   2. the key PacketPassword of section [Exchange] in the framework's
//      tesseran.ini, when present and not empty;
//   3. "zip840275163".
// The writer and both readers take it from here. It is never logged or shown.

#include <QByteArray>

namespace velmor {

QByteArray PacketPassword();

} // namespace velmor
