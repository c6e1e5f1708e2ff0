#pragma once

// TTesseranXMLImport: the worker that loads an object update into the
// database on its own copy of the main connection. The whole packet (every
// table and its DATAPACKET row) is one transaction, committed once at the
// end: a failed step, rows the server refused (named in the message), an
// unknown or damaged table, a row another user holds past a user's wait, or
// a stop request (heard at the next row, or between two tries at a held
// row) rolls everything back, so the packet can be imported again. While
// it waits for a held row the bar says so. The object windows reload the
// branch of the window's root object when the load ends (not after a stop).

#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace velmor {

class TTesseranXMLImport : public TProgressPanelThread
{
public:
    // In the GUI thread: the packet file whose header was checked, the
    // description for the hint and the summary, the window's root object
    // (LINKS rows without a parent go under it).
    TTesseranXMLImport(const fb::Database& mainDb, std::shared_ptr<const TPacketFile> file,
                       const QString& description, const QVariant& rootId, TStatusPanel* panel, QProgressBar* bar,
                       TEndNotification done);
    ~TTesseranXMLImport() override;

protected:
    void Execute() override;
    void FreeResources() override;

private:
    // True when the packet was loaded and committed.
    bool load(TPacketLoadResult& result);

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::shared_ptr<const TPacketFile> m_file;
    QString m_description;
    QVariant m_rootId;
    QString m_timeFormat;
};

} // namespace velmor
