#pragma once

#include <QString>
#include <QStringList>

namespace fb {

// A root folder of the embedded engine ($FIREBIRD): the engine reads its
// settings from the root's firebird.conf when the client library starts.
// A root of the suite's own links the system's plug-ins, libraries and
// messages, holds a copy of the character sets' module (the engine looks the
// module up again by the path it was loaded from, and through a link that is
// the system's, where no character set but NONE is then found), an empty
// databases.conf, and a firebird.conf with the system's settings and its own
// lines after them in place of the system's lines with the same keys.
class EngineRoot
{
public:
    // The system's installed root the folders link to.
    static QString systemDir();

    // The settings every program of the suite runs its engine with: the
    // shared mode, in which processes that open one database coordinate
    // through the lock folder ($FIREBIRD_LOCK) instead of the first one
    // keeping the file to itself.
    static QStringList sharedConfig();

    // Fills the existing folder `dir` as a root with `configLines`; throws
    // std::runtime_error naming what could not be written.
    static void build(const QString& dir, const QStringList& configLines);

    // The root with `configLines` under the folder `base`, made when it is
    // not there yet: its name follows from its settings and the system's
    // files, so programs of another set-up or after an update of the engine
    // make one of their own beside it, and two programs starting at once
    // both end up with one whole root. Empty when it cannot be made.
    static QString ensureUnder(const QString& base, const QStringList& configLines);
};

} // namespace fb
