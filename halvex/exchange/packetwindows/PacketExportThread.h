#pragma once

// TTesseranXMLExport: the worker that writes one data packet. It dumps the
// rows of each table's procedure on its own copy of the main connection,
// writes the header, and packs header and dumps under the packet password.
// A run works in a temporary folder of its own inside the target's folder
// and renames the finished archive onto the target, so an existing target
// is replaced only by a complete archive, and runs into one folder never
// mix their files. A run whose table loop failed, or that was stopped,
// leaves no archive and no folder behind. A full export stamps the time of
// the last export once its archive is in place.

#include "halvex/exchange/threads/TesseranImportExportUnit.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace velmor {

// One table of a packet: its name and the procedure that selects its rows.
struct TExportTable
{
    QString Table;
    QString Procedure;
};

class TTesseranXMLExport : public TProgressPanelThread
{
public:
    // In the GUI thread: copies the connection and what the header says of
    // the sender. An organisation REG_NUMBER that is not a whole number is
    // refused here, before anything is written.
    TTesseranXMLExport(const fb::Database& mainDb, const QString& target, bool byDate, const QDateTime& date,
                       std::vector<TExportTable> tables, const QVariant& objId, const QVariant& typeId,
                       bool objectUpdate, bool showCompletion, TStatusPanel* panel, QProgressBar* bar,
                       TEndNotification done);
    ~TTesseranXMLExport() override;

protected:
    void Execute() override;
    void FreeResources() override;

private:
    // The dumps and the header in the run's folder; false when a step failed
    // (the step has shown its error).
    bool writeFiles(const QString& folder, const QString& headerFile);
    // Stores the time of the last export (INFO_KEY_SET 'LAST_EXPORT_DATE')
    // on the run's connection, committed; false when a step failed (the
    // step has shown its error).
    bool stampLastExport();

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Query> m_q;
    TXMLWrapper m_xml;
    QString m_target;
    bool m_byDate;
    QDateTime m_date;
    std::vector<TExportTable> m_tables;
    QVariant m_objId;
    QVariant m_typeId;
    bool m_objectUpdate;
    bool m_showCompletion;
    QString m_regNumber;
    QString m_hint;
    QString m_finished;
};

} // namespace velmor
