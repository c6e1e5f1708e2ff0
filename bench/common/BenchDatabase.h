#pragma once

// The connection to a database file a benchmark makes for itself, opened by
// the embedded engine.

#include "platform/fb/Database.h"

inline fb::ConnectParams benchDatabase(const QString& path)
{
    fb::ConnectParams p;
    p.databaseName = path;
    p.password = QStringLiteral("bench");
    return p;
}
