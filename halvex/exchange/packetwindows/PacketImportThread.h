#pragma once

// TTesseranXMLImport: the worker that loads an object update into the
// database on its own copy of the main connection. The whole packet (every
// table and its DATAPACKET row) is one transaction, committed once at the
// end: a failed step, an error that stops the load, or a stop request rolls
// everything back, so the packet can be imported again. The object windows
// reload the branch of the window's root object when the load ends (not
// after a stop). Refused LINKS rows are skipped; they and dumps that do not
// match their tables are named in the summary, which then says the import
// is not complete.

#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

namespace velmor {

class TTesseranXMLImport : public TProgressPanelThread
{
public:
    // In the GUI thread: the archive's bytes (name stands for it in
    // messages), the description for the hint and the summary, the window's
    // root object (LINKS rows without a parent go under it).
    TTesseranXMLImport(const fb::Database& mainDb, QByteArray archive, const QString& name,
                       const QString& description, const QVariant& rootId, TStatusPanel* panel, QProgressBar* bar,
                       TEndNotification done);
    ~TTesseranXMLImport() override;

protected:
    void Execute() override;
    void FreeResources() override;

private:
    struct TRefused
    {
    };

    // True when the packet was loaded and committed.
    bool load(TPacketLoadResult& result);

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    QByteArray m_archive;
    QString m_name;
    QString m_description;
    QVariant m_rootId;
    QString m_timeFormat;
};

} // namespace velmor
