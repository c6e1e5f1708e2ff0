#include "PacketImportThread.h"

#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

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
    m_timeFormat = VelmorDMConnector ? VelmorDMConnector->FormatSettings.LongTimeFormat : QStringLiteral("hh:mm:ss");
    m_db = CloneDatabase(mainDb);
    m_tr = CreateTransaction(*m_db);
}

TTesseranXMLImport::~TTesseranXMLImport() = default;

void TTesseranXMLImport::FreeResources()
{
    FreeTransaction(m_tr);
    m_db.reset();
}

bool TTesseranXMLImport::load(TPacketLoadResult& result)
{
    const TDataPacket packet = TDataPacket::FromBytes(m_archive, m_name);
    m_archive.clear();
    StartTransaction(*m_tr);
    const int n = static_cast<int>(packet.Tables.size()) + 1;
    const double part = 100.0 / n;
    TPacketLoadOptions options;
    // The fourteen tables: an update carries eleven of them, and LINKS rows
    // without a parent go under the window's root.
    options.RootObjectId = fb::Value::fromVariant(m_rootId);
    // A refused LINKS row is skipped and named in the summary; a refused row
    // of another table, a damaged table or an unknown entry ends the load:
    // the error once, then everything is rolled back and the packet stays
    // unrecorded.
    options.RowRefused = [this](const TRefusedRow& row) {
        if (row.Entry == QLatin1String("LINKS.TBL"))
            return;
        ShowError(QStringLiteral("Обновление не загружено. ") + row.Text());
        throw TRefused();
    };
    options.UnknownEntry = [this](const QString& entry) -> bool {
        ShowError(QStringLiteral("Обновление не загружено. В файле выгрузки неизвестная таблица ") + entry
                  + QStringLiteral("."));
        throw TRefused();
    };
    // Entry i (the header is entry 0) fills the bar from i/n to (i+1)/n,
    // rows or none.
    int rangeEntry = -1;
    options.Progress = [&](int entry, qint64 row, qint64 rows) {
        if (entry != rangeEntry) {
            rangeEntry = entry;
            SetProgressRange(part * (entry + 1), part + part * (entry + 1));
        }
        SetProgress(static_cast<int>(std::nearbyint(100.0 * double(row) / double(rows))));
    };
    int tablesDone = 0;
    options.TableLoaded = [&](const QString&) {
        ++tablesDone;
        const double done = part * (tablesDone + 1);
        SetProgressRange(done, done);
    };
    try {
        result = LoadDataPacket(*m_tr, packet, options);
    } catch (const TRefused&) {
        m_tr->rollback();
        return false;
    } catch (const ETableFormat& e) {
        m_tr->rollback();
        ShowError(QStringLiteral("Обновление не загружено. ") + e.message() + QStringLiteral("."));
        return false;
    }
    SetProgressRange(100, 100);
    SetProgress(100);
    // Ends the thread instead when a stop was asked: FreeResources then
    // rolls the packet back.
    CommitTransaction(*m_tr);
    return true;
}

void TTesseranXMLImport::Execute()
{
    SetHint(QStringLiteral("Импорт данных из файла ") + m_description);
    SetProgress(0);
    QElapsedTimer elapsed;
    elapsed.start();
    TPacketLoadResult result;
    bool loaded = false;
    try {
        loaded = load(result);
    } catch (...) {
        if (!isInterruptionRequested())
            RefreshObject(m_rootId);
        throw;
    }
    if (loaded) {
        // A packet with rows or tables left out says so from its first line.
        const bool complete = result.Complete();
        QStringList summary{
            complete ? QStringLiteral("Импорт данных завершен.") : QStringLiteral("Импорт данных завершен не полностью."),
            m_description + (complete ? QStringLiteral(" загружен.") : QStringLiteral(" загружен не полностью.")),
            QString(),
            QStringLiteral("Продолжительность импорта ")
                + QTime(0, 0).addMSecs(static_cast<int>(elapsed.elapsed())).toString(m_timeFormat),
            QStringLiteral("Загружено объектов : ") + QString::number(result.Objects),
            QStringLiteral("Загружено связей   : ") + QString::number(result.Links),
            QStringLiteral("Загружено значений : ") + QString::number(result.Values),
        };
        summary << result.ShortfallLines() << QString() << QStringLiteral("Для повышения быстродействия выполните")
                << QStringLiteral("резервное копирование и восстановление") << QStringLiteral("базы данных.");
        ShowInfo(summary.join(u'\n'));
    }
    RefreshObject(m_rootId);
}

} // namespace velmor
