/*
 * Runs a modal import of chosen packet files, with a log pane that shows each step.
 * btnOpenFileClick() asks for the files, ImportFiles() opens a separate connection and walks the
 * list, and importFile() checks and loads one file in its own transaction. All of it runs in the
 * GUI thread, so the load's callbacks call pump(), which lets the window answer and turns a
 * requested stop into an exception. m_running keeps the window open, m_loading marks the part that
 * can be stopped, and m_imported decides the result the caller gets.
 */
#include "ImportTBLFormUnit.h"

#include "PacketImportUnit.h"
#include "ShowLogFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/exchange/packets/DataPacket.h"
#include "halvex/exchange/packets/PacketFile.h"
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/HeldRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/OpenFiles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Saving and restoring both take their keys from here, so what done() writes is what the
// constructor reads back.
TGeometryKeys geometryKeys()
{
    return TGeometryKeys{};
}

// The run's stop, thrown from inside a load.
struct TStopped
{
};

// How often a load lets the window answer.
constexpr int kPumpMs = 50;

} // namespace

QString TImportTBLForm::GeometrySection()
{
    return QStringLiteral("ImportTBLForm");
}

// The root id is copied here, so every file of this window is loaded under the root that was
// current when it opened, even if the data module's RootID changes later. The window flags leave a
// title bar without a close button.
TImportTBLForm::TImportTBLForm(QWidget* owner, TChildDM& dm)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_dm(dm)
    , m_rootId(dm.RootID)
{
    setObjectName(GeometrySection());
    setWindowTitle(QStringLiteral("Импорт данных"));
    memoLog = CreateLogMemo(this);

    btnOpenFile = new QPushButton(QStringLiteral("Выбрать файлы для импорта"), this);
    btnOpenFile->setObjectName(QStringLiteral("btnOpenFile"));
    btnStop = new QPushButton(QStringLiteral("Остановить"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    btnStop->setToolTip(QStringLiteral("Остановить импорт: файл, который загружается, не будет загружен совсем"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnOpenFile, &QPushButton::clicked, this, [this] { btnOpenFileClick(); });
    connect(btnClose, &QPushButton::clicked, this, &TImportTBLForm::reject);
    connect(btnStop, &QPushButton::clicked, this, &TImportTBLForm::Stop);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpenFile);
    buttons->addWidget(btnStop);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memoLog, 1);
    layout->addLayout(buttons);
    // The size for a window with no stored geometry; it has to come before
    // RestoreWindowGeometry(), which would otherwise be overridden by it.
    resize(640, 480);

    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(memoLog);
    RestoreWindowGeometry(*this, GeometrySection(), geometryKeys());
}

// The memo is a child widget and is destroyed only after this body, in the base class, so it is
// still valid when it is unregistered.
TImportTBLForm::~TImportTBLForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(memoLog);
}

int TImportTBLForm::ShowModal()
{
    return os::execModal(*this) == QDialog::Accepted ? mrOk : mrCancel;
}

// Every way of closing ends here. During a run the call is dropped, so the window and its log
// outlive the load that is still on the stack below. Once any file has been committed the result
// is Accepted whatever was passed in: closing with "Закрыть" after one loaded file out of three
// still gives mrOk from ShowModal().
void TImportTBLForm::done(int result)
{
    if (m_running)
        return;
    SaveWindowGeometry(*this, GeometrySection(), geometryKeys());
    QDialog::done(m_imported ? QDialog::Accepted : result);
}

void TImportTBLForm::reject()
{
    // Closing the window while files load stops the run; the window stays
    // and shows what became of them.
    if (m_running)
        Stop();
    else
        done(QDialog::Rejected);
}

// A close request from the system does not go through the buttons, so the run is guarded here too:
// the event is ignored and only the stop is asked for.
void TImportTBLForm::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        Stop();
        event->ignore();
    } else {
        QDialog::closeEvent(event);
    }
}

// Only sets a flag; the load notices it in its next pump(). The call does nothing while the open
// dialog is up, because m_running is then set but m_loading is not, and a second call during the
// same run changes nothing.
void TImportTBLForm::Stop()
{
    if (!m_loading || m_stopAsked)
        return;
    m_stopAsked = true;
    btnStop->setEnabled(false);
}

// The text is empty unless files are being loaded, so there is a question only when there is a
// load to interrupt.
QString TImportTBLForm::StopQuestion() const
{
    if (!m_loading)
        return {};
    return QStringLiteral("Идёт импорт данных. Если закрыть программу сейчас, импорт будет остановлен: файл, "
                          "который загружается, не будет загружен совсем, и база данных останется такой, какой "
                          "была до него.\n\nОстановить импорт и закрыть программу?");
}

// The wish to close is stored before the stop is asked for, because a running load still has to
// unwind first. With no run going on, closeIfAsked() acts at once; otherwise the guard that ends
// the run calls it again.
void TImportTBLForm::StopAndClose()
{
    m_closeAsked = true;
    Stop();
    closeIfAsked();
}

// The close is queued with a zero timer, so it happens after the calling function has returned to
// the event loop and not in the middle of a scope guard. Both conditions are tested again then,
// since a new run may have begun or the window may have been closed meanwhile. With this form as
// the timer's context, the call is dropped if the form is destroyed first.
void TImportTBLForm::closeIfAsked()
{
    if (m_closeAsked && !m_running)
        QTimer::singleShot(0, this, [this] {
            if (!m_running && isVisible())
                done(QDialog::Rejected);
        });
}

// Called from the load's callbacks, possibly for each row. Events are handled at most once per
// kPumpMs, while the stop flag is tested on every call: if a row took 1 ms, the window would
// answer about every fiftieth row, yet a stop already noted would end the load at the very next
// one. The exception passes through the loader and importFile(), which does not catch it, up to
// ImportFiles().
void TImportTBLForm::pump()
{
    static QElapsedTimer clock;
    if (!clock.isValid() || clock.elapsed() >= kPumpMs) {
        QCoreApplication::processEvents();
        // Restarted after the events were handled, so the time they took is not counted and the
        // load gets a full interval before the next round.
        clock.start();
    }
    if (m_stopAsked)
        throw TStopped();
}

// Handles events so that the lines are painted at once, but unlike pump() it does not throw the
// stop. That lets it be used in scope guards and after a commit, where a stop must not interrupt
// anything; a stop clicked meanwhile waits for the next pump().
void TImportTBLForm::log(const QStringList& lines)
{
    for (const QString& line : lines)
        memoLog->appendPlainText(line);
    QCoreApplication::processEvents();
}

void TImportTBLForm::btnOpenFileClick()
{
    // From here on the window stays, the open dialog included.
    m_running = true;
    btnOpenFile->setEnabled(false);
    btnClose->setEnabled(false);
    // Runs on every way out, also when no file was chosen or an error was shown. m_running must be
    // cleared before closeIfAsked(), which does nothing while it is set.
    const auto enable = qScopeGuard([this] {
        m_running = false;
        btnOpenFile->setEnabled(true);
        btnClose->setEnabled(true);
        closeIfAsked();
    });
    QCoreApplication::processEvents();
    os::FileRequest request;
    request.filter = QtFileFilter(QStringLiteral("Файлы содержащие импорт данных|*.exp"));
    request.defaultSuffix = QStringLiteral("exp");
    request.folder = m_dm.Connector().ExchangeStartFolder();
    request.owner = this;
    const QStringList files = os::openFiles(request);
    if (files.isEmpty())
        return;
    try {
        ImportFiles(files);
    } catch (...) {
        // ImportFiles() has already unwound at this point, so its closing lines are in the log
        // before the message appears. The guard above has not run yet, so the window cannot be
        // closed underneath the message.
        os::showException(std::current_exception());
    }
}

// Has three outcomes: true after the commit, false with the reason filled in, or an exception (a
// stop, a database error) that ImportFiles() turns into a reason. The checks go from cheap to
// costly: header, packet order, then the transaction with the load. The header checks return
// directly because nothing has been written yet; from the transaction on, refusals go through
// notLoaded(), which rolls back.
bool TImportTBLForm::importFile(fb::Database& db, const QString& path, QString& reason)
{
    log({QString(), QStringLiteral("Загружаю файл: ") + path});
    // Copied once: what is checked is what is loaded.
    std::unique_ptr<const TPacketFile> copy;
    const unsigned level = m_dm.Connector().DatabaseLevel;
    THeaderVerdict verdict;
    try {
        copy = std::make_unique<const TPacketFile>(path);
        verdict = CheckPacketHeader(TPacketReader::ImportWindow, ReadPacketHead(*copy), level);
    } catch (const EDataPacket& e) {
        // A packet that is out of bounds keeps its own message. Any other packet error while the
        // head is read is treated as a header of bad format, so it shares the refusal text used
        // below.
        if (e.reason() == EDataPacket::Reason::OutOfBounds) {
            reason = e.message();
            log({reason + QStringLiteral(" Импорт невозможен.")});
            return false;
        }
        verdict.Refusal = THeaderRefusal::BadFormat;
    }
    if (verdict.Refusal != THeaderRefusal::None) {
        reason = HeaderRefusalText(verdict, TPacketReader::ImportWindow, level);
        log({reason});
        return false;
    }
    // A reference into verdict, which therefore has to live until the end of the function.
    const TPacketHeader& h = verdict.Header;
    if (!PacketOrderValid(m_dm, h.Value(QStringLiteral("reg_number")), h.Value(QStringLiteral("packet_type")),
                          ISOStrToDateTime(h.Value(QStringLiteral("packet_date"))))) {
        reason = QStringLiteral("в базу данных уже импортирован файл этого отправителя с более поздней датой создания");
        log({QStringLiteral("В базу данных уже импортирован файл с более поздней датой создания. Импорт невозможен.")});
        return false;
    }
    log({QStringLiteral("Отправитель: ") + h.Value(QStringLiteral("organization_full_name")),
         QStringLiteral("Дата выгрузки: ") + h.Value(QStringLiteral("packet_date")),
         QStringLiteral("Файл создал: ") + h.Value(QStringLiteral("created_by")), QString()});

    // Opened from the same copy whose header was checked above, so a change to the file on disk in
    // between cannot slip in.
    const TDataPacket packet = TDataPacket::Open(*copy);
    fb::Transaction tr(db, fb::longWriteOptions());
    // Declared after the transaction and so destroyed before it; the guard never outlives what it
    // guards.
    fb::TransactionGuard guard(tr);
    const bool clears = ClearsSenderLinks(h);
    // How many links of the sender's earlier files the load replaces (none
    // for the first file of a sender; -1 while not known).
    qint64 cleared = -1;
    // What became of the file, said once it is known.
    const auto notLoaded = [&](const QString& why) {
        // The rollback comes before the log lines, so the text that the database is unchanged is
        // already true when it appears, and the locks are not held while log() handles events.
        tr.rollback();
        reason = why;
        QStringList lines{QStringLiteral("Файл не загружен, база данных не изменена: ") + path,
                          QStringLiteral("Причина: ") + why};
        // A count of 0 means the sender had no earlier data, so there is nothing to say about it.
        // Both -1 (the clearing did not finish) and a positive count lead to the line, because in
        // either case the rollback leaves the earlier data in place.
        if (clears && cleared != 0)
            lines << QStringLiteral("Данные, загруженные ранее от этого отправителя, остались как были.");
        log(lines << QStringLiteral("Текущее время: ") + m_dm.Connector().TimeToText(QTime::currentTime()));
        return false;
    };
    try {
        // The sender's earlier links go in the file's own transaction: they
        // are replaced only once the file is loaded whole, and nothing is
        // said of them before.
        if (clears) {
            fb::Query clear(tr, QStringLiteral("SELECT * FROM IMPORT_CLEAR_LINKS(:REG_NUMBER, :LEVEL)"));
            clear.setParam(QStringLiteral("REG_NUMBER"),
                           fb::Value(static_cast<long long>(h.Value(QStringLiteral("reg_number")).trimmed().toLongLong())));
            clear.setParam(QStringLiteral("LEVEL"), h.Value(QStringLiteral("level")).trimmed().toInt());
            fb::HeldRowWait held;
            // The first call explains the wait in the log; later ones only pump, so a long wait
            // does not fill the log and can still be stopped.
            held.waiting = [&](bool first) {
                if (first)
                    log({QStringLiteral("Эти данные сейчас изменяет другой пользователь. Жду, пока он закончит (до %1 с)…")
                             .arg(fb::defaultLockTimeoutSeconds())});
                pump();
            };
            held.run(tr, [&] {
                clear.execute();
                // Set inside the repeated part, so a fresh attempt counts from zero: rows of 5,
                // null and 7 give 12, and a second attempt gives 12 again, not 24.
                cleared = 0;
                while (clear.next())
                    cleared += clear.value(0).isNull() ? 0 : clear.value(0).toInt64();
            });
        }
    } catch (const fb::HeldRowError& e) {
        return notLoaded(QStringLiteral("данные, загруженные ранее от этого отправителя, изменяет другой пользователь "
                                        "дольше %1 с. Загрузите файл ещё раз, когда он закончит работу.")
                             .arg(e.seconds()));
    }
    TPacketLoadOptions options;
    options.RootObjectId = fb::Value::fromVariant(m_rootId);
    // This callback and the next ones run inside LoadDataPacket(). They capture only this, and the
    // stop that pump() may throw leaves the loader through them.
    options.RowRefused = [this](const TRefusedRow& row) {
        log({row.Text()});
        pump();
    };
    options.RowHeld = [this](const QString& entry, qint64 row, bool first) {
        if (first)
            log({QStringLiteral("Строку %1 таблицы %2 держит другой пользователь. Жду, пока он её освободит (до %3 с)…")
                     .arg(row)
                     .arg(entry)
                     .arg(fb::defaultLockTimeoutSeconds())});
        pump();
    };
    options.RowFreed = [this] { log({QStringLiteral("Строка освобождена, загрузка продолжается.")}); };
    // The figures are not shown; the callback is there to keep the window answering during
    // stretches with no refused or held row.
    options.Progress = [this](int, qint64, qint64) { pump(); };
    // No table is said to be loaded before the file as a whole is.
    options.TableLoaded = [this](const QString& entry) { log({QStringLiteral("Обработана таблица: ") + entry}); };
    TPacketLoadResult result;
    try {
        result = LoadDataPacket(tr, packet, options);
    } catch (const ETableFormat& e) {
        return notLoaded(QStringLiteral("таблица %1 повреждена или имеет неверный формат").arg(e.entryName()));
    } catch (const EDataPacket& e) {
        return notLoaded(e.message());
    } catch (const ERowHeld& e) {
        return notLoaded(e.message() + QStringLiteral(" Загрузите файл ещё раз, когда он закончит работу."));
    }
    // A load that returns normally is not yet a success. An unknown table or an unregistered
    // packet is turned down here, before the commit, so that no part of the file stays in the
    // database.
    if (!result.UnknownEntry.isEmpty())
        return notLoaded(QStringLiteral("в файле неизвестная таблица %1: файл сделан другой версией программы или "
                                        "повреждён")
                             .arg(result.UnknownEntry));
    if (!result.Registered) {
        QStringList tables;
        // Builds one "table - rows" pair per table: 3 refused rows in A and 2 in B read "A - 3, B
        // - 2". The rows themselves were logged by RowRefused as they came.
        for (const auto& [entry, rows] : result.Refused)
            tables << QStringLiteral("%1 - %2").arg(entry).arg(rows);
        return notLoaded(QStringLiteral("сервер отказался записать строк: %1 (%2); они названы выше")
                             .arg(result.RefusedRows())
                             .arg(tables.join(QStringLiteral(", "))));
    }
    // The point of no return: the success lines come after it, so if the commit throws, the log
    // does not claim that the file was loaded.
    guard.commit();
    QStringList lines{QStringLiteral("Загружен файл ") + path,
                      QStringLiteral("Загружено объектов : ") + QString::number(result.Objects),
                      QStringLiteral("Загружено связей   : ") + QString::number(result.Links),
                      QStringLiteral("Загружено значений : ") + QString::number(result.Values)};
    if (clears && cleared > 0)
        lines << QStringLiteral("Данные, загруженные ранее от этого отправителя, заменены данными файла.");
    log(lines << QStringLiteral("Текущее время: ") + m_dm.Connector().TimeToText(QTime::currentTime()));
    return true;
}

// Works both from btnOpenFileClick() and when called directly, which is why the earlier m_running
// is kept and put back. In the first case the flag stays set until the caller's own guard clears
// it, and that guard then performs a pending close; in the second the guard here does.
void TImportTBLForm::ImportFiles(const QStringList& files)
{
    const bool wasRunning = m_running;
    m_running = true;
    m_loading = true;
    m_stopAsked = false;
    m_notLoaded.clear();
    btnStop->setEnabled(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Declared before the guard that refers to it, so it still exists when the closing lines are
    // written.
    bool stopped = false;
    // Writes the closing lines on a normal end and on an exception alike. The flags are reset
    // before log(), since that handles events and the window must by then know that nothing is
    // loading.
    const auto finish = qScopeGuard([this, wasRunning, &stopped] {
        QApplication::restoreOverrideCursor();
        m_running = wasRunning;
        m_loading = false;
        m_stopAsked = false;
        btnStop->setEnabled(false);
        QStringList lines{QString()};
        if (m_notLoaded.isEmpty()) {
            lines << QStringLiteral("Импорт закончен.");
        } else {
            lines << (stopped ? QStringLiteral("Импорт остановлен.")
                              : QStringLiteral("Импорт закончен, но загружено не всё."))
                  << QStringLiteral("Не загружены файлы (%1):").arg(m_notLoaded.size());
            for (const TNotLoaded& f : m_notLoaded)
                lines << QStringLiteral("  %1 - %2").arg(f.Path, f.Reason);
        }
        log(lines
            << QStringLiteral("Для повышения быстродействия выполните резервное копирование и восстановление базы данных."));
        closeIfAsked();
    });
    memoLog->clear();
    log({QStringLiteral("Начало импорта."),
         QStringLiteral("Текущее время: ") + m_dm.Connector().TimeToText(QTime::currentTime())});
    // A connection of its own keeps the load's transactions apart from those of the main
    // connection. It is declared after the guard, so it is gone before the closing lines are
    // written.
    std::unique_ptr<fb::Database> db = m_dm.Connector().dbBase.cloneUnconnected();
    db->connect();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // After a stop the loop goes on only to name the rest. With four files and a stop in the
        // second, the first stays committed and the closing lines list three.
        if (stopped) {
            m_notLoaded.append({path, QStringLiteral("импорт остановлен до этого файла")});
            continue;
        }
        QString reason;
        try {
            // Set as soon as one file is committed and not reset by later failures or runs,
            // because the caller has to reload in any case.
            if (importFile(*db, path, reason))
                m_imported = true;
            else
                m_notLoaded.append({path, reason});
        } catch (const TStopped&) {
            stopped = true;
            m_notLoaded.append({path, QStringLiteral("импорт остановлен во время загрузки этого файла")});
            log({QStringLiteral("Импорт остановлен. Файл не загружен, база данных не изменена: ") + path});
        } catch (const fb::Error& e) {
            // A lost connection ends the run; the files after it are named.
            if (e.isLostConnection()) {
                m_notLoaded.append({path, e.userMessage()});
                // If the connection drops at the second of four files, that file gets the server's
                // message, and the third and fourth are listed as not reached. The rethrow then
                // ends the run, since each further file would need the same connection.
                for (qsizetype j = i + 1; j < files.size(); ++j)
                    m_notLoaded.append({files[j], QStringLiteral("импорт прерван до этого файла")});
                throw;
            }
            m_notLoaded.append({path, e.userMessage()});
            log({QStringLiteral("Файл не загружен, база данных не изменена: ") + path,
                 QStringLiteral("Причина: ") + e.userMessage()});
        } catch (const os::Exception& e) {
            m_notLoaded.append({path, e.userMessage()});
            log({QStringLiteral("Файл не загружен, база данных не изменена: ") + path,
                 QStringLiteral("Причина: ") + e.userMessage()});
        }
    }
}

} // namespace velmor
