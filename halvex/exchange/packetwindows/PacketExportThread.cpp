/*
 * Writes one data packet on a worker thread. The constructor gathers what the run needs, including
 * a clone of the main connection, and Execute then works with that clone alone. Execute has
 * writeFiles dump the tables and save the header into a temporary folder, packs these files into
 * one archive and renames it onto the target. The clone, its transaction and its query are shared
 * by all steps, so each step closes the query before it starts the transaction again. A step that
 * returns false ends the run, and for a full export stampLastExport comes after the rename.
 */
#include "PacketExportThread.h"
#include "platform/os/DataFiles.h"

#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/TableDump.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace velmor {

namespace {

// Falls back to a default-constructed sender when there is no connector, so the null pointer is
// not dereferenced.
TPacketSender hostSender()
{
    return VelmorDMConnector ? TPacketSender::FromConnector(*VelmorDMConnector) : TPacketSender();
}

// Returns the trimmed text, not the parsed number, so " 0123 " gives "0123" with its leading zero.
// An empty text or "12a" does not parse and throws.
QString checkedRegNumber(const TPacketSender& sender)
{
    const QString reg = sender.Organization.value(QStringLiteral("REG_NUMBER")).trimmed();
    bool ok = false;
    reg.toLongLong(&ok);
    if (!ok)
        throw os::Exception(QStringLiteral("Регистрационный номер организации \"%1\" не является целым числом: "
                                           "пакет с ним не может быть загружен получателем.")
                                .arg(reg));
    return reg;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw os::Exception(QStringLiteral("Не могу открыть файл ") + path);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A write that takes fewer bytes than it was given counts as a failure, just like a file that
    // cannot be opened.
    if (!os::openDataFile(f, QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw os::Exception(QStringLiteral("Не могу создать файл ") + path);
}

} // namespace

TTesseranXMLExport::TTesseranXMLExport(const fb::Database& mainDb, const QString& target, bool byDate,
                                       const QDateTime& date, std::vector<TExportTable> tables,
                                       const QVariant& objId, const QVariant& typeId, bool objectUpdate,
                                       bool showCompletion, TStatusPanel* panel, QProgressBar* bar,
                                       TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done))
    , m_xml(this, hostSender())
    , m_target(target)
    , m_byDate(byDate)
    , m_date(date)
    , m_tables(std::move(tables))
    , m_objId(objId)
    , m_typeId(typeId)
    , m_objectUpdate(objectUpdate)
    , m_showCompletion(showCompletion)
{
    // Checked before the connection is cloned, so a refused number throws with no database object
    // created yet.
    m_regNumber = checkedRegNumber(hostSender());
    m_hint = GetResourceText(QStringLiteral("RES#EXPORT_THREAD_HINT"));
    m_finished = GetResourceText(QStringLiteral("RES#EXPORT_FINISHED"));
    m_db = CloneDatabase(mainDb);
    m_tr = CreateTransaction(*m_db);
    m_q = CreateDataSet(*m_db, *m_tr);
}

TTesseranXMLExport::~TTesseranXMLExport() = default;

void TTesseranXMLExport::FreeResources()
{
    // The query goes first, then its transaction, then the connection, because each was created on
    // the ones released after it.
    FreeDataSet(m_q);
    FreeTransaction(m_tr);
    m_db.reset();
}

bool TTesseranXMLExport::writeFiles(const QString& folder, const QString& headerFile)
{
    if (m_objectUpdate)
        m_xml.NewPacketHeader(QStringLiteral("down"), m_objId.toString(), m_typeId.toString());
    const int n = static_cast<int>(m_tables.size());
    for (int t = 0; t < n; ++t) {
        // With 3 tables a share is 33.33, so the second table fills the bar from 33 to 67 and the
        // third starts at 67. Rounding both ends from the same products leaves no gap between
        // tables.
        const double part = 100.0 / n;
        SetProgressRange(std::nearbyint(part * t), std::nearbyint(part + part * t));
        CloseQuery(*m_q);
        const TExportTable& table = m_tables[static_cast<size_t>(t)];
        // Each procedure takes one argument: the object for an update, the date for a dated
        // export, or a literal NULL. m_objectUpdate is tested first because ExportDataPacket sets
        // byDate for updates too.
        QString sql = QStringLiteral("SELECT * FROM ") + table.Procedure;
        if (m_objectUpdate)
            sql += QStringLiteral("(:OBJ_ID)");
        else if (m_byDate)
            sql += QStringLiteral("(:DT)");
        else
            sql += QStringLiteral("(NULL)");
        StartTransaction(*m_tr);
        if (!PrepareQuery(*m_q, sql))
            return false;
        // Must follow the same branches as the SQL text above: index 0 is its single placeholder,
        // and the NULL form has none to bind.
        if (m_objectUpdate)
            SetParamValue(*m_q, 0, m_objId);
        else if (m_byDate)
            SetParamValue(*m_q, 0, m_date);
        if (!OpenQuery(*m_q))
            return false;
        TTableDumpWriter dump(GetFields(*m_q));
        const int columns = m_q->columnCount();
        // Sized anew for each table, since the column count may differ, and then reused for all
        // rows of that table.
        std::vector<fb::Value> row(static_cast<size_t>(columns));
        while (NextRecord(*m_q)) {
            for (int i = 0; i < columns; ++i)
                row[static_cast<size_t>(i)] = m_q->value(i);
            dump.addRow(row.data());
        }
        writeFile(QDir(folder).filePath(table.Table + QStringLiteral(".TBL")), dump.finish());
        CommitTransaction(*m_tr);
    }
    // Reached only when every table has been dumped, so a failed table leaves no header file for
    // Execute to pack.
    m_xml.NewPacketHeader(QString(), QString(), QString());
    m_xml.SaveToFile(headerFile, false);
    return true;
}

bool TTesseranXMLExport::stampLastExport()
{
    CloseQuery(*m_q);
    StartTransaction(*m_tr);
    if (!PrepareQuery(*m_q, QStringLiteral("SELECT * FROM INFO_KEY_SET('LAST_EXPORT_DATE', 'LAST_EXPORT_DATE', "
                                           "CURRENT_TIMESTAMP)"))
        || !OpenQuery(*m_q))
        return false;
    // The loop body is empty on purpose: a Firebird selectable procedure does its work as its rows
    // are fetched, so they must be read to the end before the commit.
    while (NextRecord(*m_q)) {
    }
    CommitTransaction(*m_tr);
    return true;
}

void TTesseranXMLExport::Execute()
{
    const QFileInfo target(m_target);
    // The run's own folder beside the target; removed on every way out.
    QTemporaryDir folder(QDir(target.absolutePath()).filePath(QStringLiteral(".export-XXXXXX")));
    if (!folder.isValid())
        throw os::Exception(QStringLiteral("Не могу создать папку в ") + target.absolutePath());
    const QString headerName = m_regNumber + QStringLiteral(".xml");
    const QString headerFile = folder.filePath(headerName);
    SetHint(QString(m_hint).replace(QStringLiteral("%s"), headerFile));
    if (!writeFiles(folder.path(), headerFile))
        return;

    std::vector<TPacketEntry> entries;
    // The names must match those writeFiles gave the dumps, or readFile throws. The entries keep
    // the order of m_tables.
    for (const TExportTable& t : m_tables) {
        const QString name = t.Table + QStringLiteral(".TBL");
        entries.push_back({name, readFile(folder.filePath(name))});
    }
    const QString archive = folder.filePath(QStringLiteral("packet.zip"));
    WriteDataPacket(archive, headerName, readFile(headerFile), entries);
    SetProgress(100);
    // A rename works only within one file system, which is why the temporary folder lies in the
    // target's own folder.
    if (std::rename(QFile::encodeName(archive).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        throw os::Exception(QStringLiteral("Не могу создать файл ") + m_target);
    // A full export is stamped once its archive is in place, never before.
    if (!m_objectUpdate && !stampLastExport())
        return;
    // A full export whose stamp failed has returned above, so it shows no completion message
    // although its archive is in place.
    if (m_showCompletion)
        ShowInfo(m_finished);
}

} // namespace velmor
