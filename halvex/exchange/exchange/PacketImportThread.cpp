/*
 * Imports a data packet on a worker thread, over a database connection and transaction of its own.
 * Execute shows the progress hint and calls load, which unpacks the archive, passes the tables to
 * LoadDataPacket with callbacks for messages, refusals and progress, and commits the whole packet
 * or nothing. A refusal leaves the loader as a TRefused exception, which load turns into false;
 * other exceptions go on through Execute. The object under which the import was started is
 * refreshed at the end.
 */
#include "PacketImportThread.h"

#include "DataPacket.h"
#include "PacketLoader.h"
#include "PacketTables.h"
#include "Query.h"
#include "StatusBarPanels.h"
#include "Transaction.h"
#include "VelmorDMConnectorUnit.h"

#include <QElapsedTimer>
#include <QTime>

#include <cmath>

namespace velmor {

TTesseranXMLImport::TTesseranXMLImport(const fb::Database& mainDb, QByteArray archive, const QString& name,
                                       const QString& description, const QVariant& rootId, TStatusPanel* panel,
                                       QProgressBar* bar, TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done))
    , m_archive(std::move(archive))
    , m_name(name)
    , m_description(description)
    , m_rootId(rootId)
{
    // The format is copied while the thread object is being built, so the running import does not
    // read the global connector.
    m_timeFormat = VelmorDMConnector ? VelmorDMConnector->FormatSettings.LongTimeFormat : QStringLiteral("hh:mm:ss");
    m_db = CloneDatabase(mainDb);
    m_tr = CreateTransaction(*m_db);
}

TTesseranXMLImport::~TTesseranXMLImport() = default;

void TTesseranXMLImport::FreeResources()
{
    // The transaction was created on this connection and must go before it.
    FreeTransaction(m_tr);
    m_db.reset();
}

bool TTesseranXMLImport::load(int& objects, int& links, int& values)
{
    const TDataPacket packet = TDataPacket::FromBytes(m_archive, m_name);
    // The packet is built by now, and clearing the archive means that load can run only once.
    m_archive.clear();
    StartTransaction(*m_tr);
    // One share more than there are tables, so that the first stays for the work before them. With
    // 9 tables each share is 10: entry 0 fills 10 to 20 and entry 8 fills 90 to 100.
    const int n = static_cast<int>(packet.Tables.size()) + 1;
    int rangeEntry = -1;
    TPacketLoadOptions options;
    // The fourteen tables: an update carries eleven of them, and LINKS rows
    // without a parent go under the window's root.
    options.RootObjectId = fb::Value::fromVariant(m_rootId);
    options.RowErrors = TRowErrors::IgnoreLinksReportOthers;
    options.Report = [this](const QString& message) { ShowInfo(message); };
    // A refused row of another table or an unknown entry ends the load: the
    // error once, then everything is rolled back.
    options.RowRefused = [this](const QString& message) {
        ShowError(message);
        throw TRefused();
    };
    options.UnknownEntry = [this](const QString& entry) -> bool {
        ShowError(QStringLiteral("В файле выгрузки неизвестная таблица ") + entry);
        throw TRefused();
    };
    options.Progress = [&](int entry, qint64 row, qint64 rows) {
        if (entry != rangeEntry) {
            rangeEntry = entry;
            const double part = 100.0 / n;
            SetProgressRange(part * (entry + 1), part + part * (entry + 1));
        }
        // The percentage is within the current entry's range: row 50 of 200 gives 25.
        SetProgress(static_cast<int>(std::nearbyint(100.0 * double(row) / double(rows))));
    };
    TPacketLoadResult result;
    try {
        result = LoadDataPacket(*m_tr, packet, options);
    } catch (const TRefused&) {
        m_tr->rollback();
        return false;
    }
    SetProgress(100);
    // Ends the thread instead when a stop was asked: FreeResources then
    // rolls the packet back.
    CommitTransaction(*m_tr);
    // The counts are handed out only after the commit, so a refused packet leaves the caller's
    // zeros.
    objects = result.Objects;
    links = result.Links;
    values = result.Values;
    return true;
}

void TTesseranXMLImport::Execute()
{
    SetHint(QStringLiteral("Импорт данных из файла ") + m_description);
    SetProgress(0);
    QElapsedTimer elapsed;
    elapsed.start();
    int objects = 0, links = 0, values = 0;
    bool loaded = false;
    try {
        loaded = load(objects, links, values);
    } catch (...) {
        // After a failure the object is still refreshed, but not when the thread was asked to
        // stop.
        if (!isInterruptionRequested())
            RefreshObject(m_rootId);
        throw;
    }
    if (loaded) {
        const QStringList summary{
            QStringLiteral("Импорт данных завершен."),
            m_description + QStringLiteral(" загружен."),
            QString(),
            QStringLiteral("Продолжительность импорта ")
                + QTime(0, 0).addMSecs(static_cast<int>(elapsed.elapsed())).toString(m_timeFormat),
            QStringLiteral("Загружено объектов : ") + QString::number(objects),
            QStringLiteral("Загружено связей   : ") + QString::number(links),
            QStringLiteral("Загружено значений : ") + QString::number(values),
            QString(),
            QStringLiteral("Для повышения быстродействия выполните"),
            QStringLiteral("резервное копирование и восстановление"),
            QStringLiteral("базы данных."),
        };
        ShowInfo(summary.join(u'\n'));
    }
    // Reached after a refused packet too, which gets no summary.
    RefreshObject(m_rootId);
}

} // namespace velmor
