/*
 * Loads one object update on a worker thread, in a single transaction on a cloned connection.
 * Execute sets the hint, calls load, and then shows a summary if the packet was committed. In load
 * the packet is opened, the callbacks for refused rows, held rows and progress are set up, and
 * LoadDataPacket does the writing through them. The callbacks are also where a stop request is
 * heard while rows are being loaded. The outcomes load handles itself are rolled back and reported
 * there; other exceptions pass through Execute, and FreeResources ends the transaction.
 */
#include "PacketImportThread.h"

#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "platform/fb/HeldRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QElapsedTimer>
#include <QTime>

#include <cmath>

namespace velmor {

TTesseranXMLImport::TTesseranXMLImport(const fb::Database& mainDb, std::shared_ptr<const TPacketFile> file,
                                       const QString& description, const QVariant& rootId, TStatusPanel* panel,
                                       QProgressBar* bar, TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done))
    , m_file(std::move(file))
    , m_description(description)
    , m_rootId(rootId)
{
    m_timeFormat = VelmorDMConnector ? VelmorDMConnector->FormatSettings.LongTimeFormat : QStringLiteral("hh:mm:ss");
    m_db = CloneDatabase(mainDb);
    // Only created here; load starts it once the worker runs.
    m_tr = std::make_unique<fb::Transaction>(*m_db, fb::longWriteOptions());
}

TTesseranXMLImport::~TTesseranXMLImport() = default;

void TTesseranXMLImport::FreeResources()
{
    // The transaction is freed before the connection it was made on. The packet file is shared, so
    // this drops only the worker's hold on it.
    FreeTransaction(m_tr);
    m_db.reset();
    m_file.reset();
}

bool TTesseranXMLImport::load(TPacketLoadResult& result)
{
    // Opened before the transaction starts, so an exception from here leaves nothing to roll back.
    const TDataPacket packet = TDataPacket::Open(*m_file);
    StartTransaction(*m_tr);
    // The header counts as one share of the bar. With 3 tables there are 4 shares of 25, the first
    // for the header, and the callback's entry 0 fills 25 to 50.
    const int n = static_cast<int>(packet.TableNames.size()) + 1;
    const double part = 100.0 / n;
    TPacketLoadOptions options;
    // The fourteen tables: an update carries eleven of them, and LINKS rows
    // without a parent go under the window's root.
    options.RootObjectId = fb::Value::fromVariant(m_rootId);
    // Rows the server refuses are gathered to be named; the packet is then
    // rolled back whole and stays unrecorded.
    QStringList refused;
    // Limits the names in the message, not the count: RefusedRows() still gives the full number.
    constexpr int kNamedRows = 10;
    options.RowRefused = [&](const TRefusedRow& row) {
        if (refused.size() < kNamedRows)
            refused << row.Text();
        StopIfAsked();
    };
    // A row another user holds is waited for as a user's own write waits,
    // the bar saying so; a stop is heard between two tries.
    options.RowHeld = [this](const QString&, qint64, bool first) {
        // Set at the first try only; later tries just listen for a stop.
        if (first)
            SetWaitText(QStringLiteral("Жду другого пользователя"));
        StopIfAsked();
    };
    options.RowFreed = [this] {
        // Clears the wait text and puts back the hint Execute had set.
        SetWaitText({});
        SetHint(QStringLiteral("Импорт данных из файла ") + m_description);
    };
    // Entry i (the header is entry 0) fills the bar from i/n to (i+1)/n,
    // rows or none.
    int rangeEntry = -1;
    // The range is set only when the entry changes. Since rangeEntry starts at -1, entry 0 sets it
    // as well.
    options.Progress = [&](int entry, qint64 row, qint64 rows) {
        StopIfAsked();
        if (entry != rangeEntry) {
            rangeEntry = entry;
            SetProgressRange(part * (entry + 1), part + part * (entry + 1));
        }
        // Computed in doubles, because dividing the integers would give 0 until the last row. Row
        // 50 of 200 gives 25.
        SetProgress(static_cast<int>(std::nearbyint(100.0 * double(row) / double(rows))));
    };
    int tablesDone = 0;
    options.TableLoaded = [&](const QString&) {
        ++tablesDone;
        // Both ends of the range are the same, which puts the bar at the end of the table's share.
        // With shares of 25, the first finished table gives 50.
        const double done = part * (tablesDone + 1);
        SetProgressRange(done, done);
    };
    const QString notLoaded = QStringLiteral("Обновление не загружено, база данных не изменена.\n");
    // Each handler rolls back before it shows its message, because the text tells the user that
    // the database is unchanged.
    try {
        result = LoadDataPacket(*m_tr, packet, options);
    } catch (const ETableFormat& e) {
        m_tr->rollback();
        ShowError(notLoaded + e.message() + QStringLiteral("."));
        return false;
    } catch (const EDataPacket& e) {
        m_tr->rollback();
        ShowError(notLoaded + e.message());
        return false;
    } catch (const ERowHeld& e) {
        m_tr->rollback();
        ShowError(notLoaded + e.message()
                  + QStringLiteral(" Загрузите обновление ещё раз, когда другой пользователь закончит работу с этими "
                                   "данными."));
        return false;
    }
    // LoadDataPacket can also fail without an exception, by leaving the packet unregistered. An
    // unknown table is reported by name; otherwise the refused rows are listed.
    if (!result.Registered) {
        m_tr->rollback();
        if (!result.UnknownEntry.isEmpty()) {
            ShowError(notLoaded + QStringLiteral("В файле неизвестная таблица %1: файл сделан другой версией программы "
                                                 "или повреждён.")
                                      .arg(result.UnknownEntry));
        } else {
            QString text = notLoaded
                + QStringLiteral("Сервер отказался записать строк: %1.").arg(result.RefusedRows());
            text += u'\n' + refused.join(u'\n');
            // With 13 refused rows, 10 are named and this line adds the remaining 3.
            if (result.RefusedRows() > refused.size())
                text += QStringLiteral("\n… и ещё строк: %1.").arg(result.RefusedRows() - refused.size());
            ShowError(text);
        }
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
    // Runs from before the packet is opened until after the commit, so time spent waiting for held
    // rows is included.
    QElapsedTimer elapsed;
    elapsed.start();
    TPacketLoadResult result;
    bool loaded = false;
    try {
        loaded = load(result);
    } catch (...) {
        // An error still reloads the branch before it is passed on; a requested stop does not.
        if (!isInterruptionRequested())
            RefreshObject(m_rootId);
        throw;
    }
    if (loaded) {
        QStringList summary{
            QStringLiteral("Импорт данных завершен."),
            m_description + QStringLiteral(" загружен."),
            QString(),
            QStringLiteral("Продолжительность импорта ")
                + QTime(0, 0).addMSecs(static_cast<int>(elapsed.elapsed())).toString(m_timeFormat),
            QStringLiteral("Загружено объектов : ") + QString::number(result.Objects),
            QStringLiteral("Загружено связей   : ") + QString::number(result.Links),
            QStringLiteral("Загружено значений : ") + QString::number(result.Values),
        };
        summary << QString() << QStringLiteral("Для повышения быстродействия выполните")
                << QStringLiteral("резервное копирование и восстановление") << QStringLiteral("базы данных.");
        ShowInfo(summary.join(u'\n'));
    }
    // Also reached when load returned false, so the windows reload after a reported failure too.
    RefreshObject(m_rootId);
}

} // namespace velmor
