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
#include "halvex/exchange/packets/PacketLoader.h"
#include "halvex/exchange/packets/PacketTables.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/OpenFiles.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTime>
#include <QVBoxLayout>

namespace velmor {

namespace {

const QString kBadFile = QStringLiteral("Неверный формат файла выгрузки. Импорт невозможен.");

TGeometryKeys geometryKeys()
{
    return TGeometryKeys{};
}

QString refusalText(THeaderRefusal refusal)
{
    switch (refusal) {
    case THeaderRefusal::Empty: return QStringLiteral("Файл пуст. Импорт невозможен.");
    case THeaderRefusal::EmptyHeader: return QStringLiteral("XML файл пуст. Импорт невозможен.");
    default: return kBadFile;
    }
}

} // namespace

QString TImportTBLForm::GeometrySection()
{
    return QStringLiteral("ImportTBLForm");
}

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
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnOpenFile, &QPushButton::clicked, this, [this] { btnOpenFileClick(); });
    connect(btnClose, &QPushButton::clicked, this, &TImportTBLForm::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpenFile);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memoLog, 1);
    layout->addLayout(buttons);
    resize(640, 480);

    if (UserSettingsForm)
        UserSettingsForm->RegisterControl(memoLog);
    RestoreWindowGeometry(*this, GeometrySection(), geometryKeys());
}

TImportTBLForm::~TImportTBLForm()
{
    if (UserSettingsForm)
        UserSettingsForm->UnregisterControl(memoLog);
}

int TImportTBLForm::ShowModal()
{
    return os::execModal(*this) == QDialog::Accepted ? mrOk : mrCancel;
}

void TImportTBLForm::done(int result)
{
    if (m_running)
        return;
    SaveWindowGeometry(*this, GeometrySection(), geometryKeys());
    QDialog::done(m_imported ? QDialog::Accepted : result);
}

void TImportTBLForm::reject()
{
    if (!m_running)
        done(QDialog::Rejected);
}

void TImportTBLForm::closeEvent(QCloseEvent* event)
{
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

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
    const auto enable = qScopeGuard([this] {
        m_running = false;
        btnOpenFile->setEnabled(true);
        btnClose->setEnabled(true);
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
        os::showException(std::current_exception());
    }
}

bool TImportTBLForm::importFile(fb::Database& db, const QString& path, int& objects, int& links, int& values)
{
    log({QString(), QStringLiteral("Загружаю файл: ") + path});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log({QStringLiteral("Не могу открыть файл ") + path});
        return false;
    }
    const QByteArray archive = file.readAll();
    file.close();
    THeaderVerdict verdict;
    try {
        verdict = CheckPacketHeader(TPacketReader::ImportWindow, ReadPacketHead(archive, path),
                                    m_dm.Connector().DatabaseLevel);
    } catch (const EDataPacket&) {
        verdict.Refusal = THeaderRefusal::BadFormat;
    }
    if (verdict.Refusal != THeaderRefusal::None) {
        log({refusalText(verdict.Refusal)});
        return false;
    }
    const TPacketHeader& h = verdict.Header;
    if (!PacketOrderValid(m_dm, h.Value(QStringLiteral("reg_number")), h.Value(QStringLiteral("packet_type")),
                          ISOStrToDateTime(h.Value(QStringLiteral("packet_date"))))) {
        log({QStringLiteral("В базу данных уже импортирован файл с более поздней датой создания. Импорт невозможен.")});
        return false;
    }
    log({QStringLiteral("Отправитель: ") + h.Value(QStringLiteral("organization_full_name")),
         QStringLiteral("Дата выгрузки: ") + h.Value(QStringLiteral("packet_date")),
         QStringLiteral("Файл создал: ") + h.Value(QStringLiteral("created_by")), QString()});

    const TDataPacket packet = TDataPacket::FromBytes(archive, path);
    fb::Transaction tr(db);
    fb::TransactionGuard guard(tr);
    if (ClearsSenderLinks(h)) {
        fb::Query clear(tr, QStringLiteral("SELECT * FROM IMPORT_CLEAR_LINKS(:REG_NUMBER, :LEVEL)"));
        clear.setParam(QStringLiteral("REG_NUMBER"),
                       fb::Value(static_cast<long long>(h.Value(QStringLiteral("reg_number")).trimmed().toLongLong())));
        clear.setParam(QStringLiteral("LEVEL"), h.Value(QStringLiteral("level")).trimmed().toInt());
        clear.execute();
        while (clear.next()) {
        }
        log({QStringLiteral("Завершено стирание предыдущих данных.")});
    }
    TPacketLoadOptions options;
    options.RootObjectId = fb::Value::fromVariant(m_rootId);
    options.RowRefused = [this](const TRefusedRow& row) { log({row.Text()}); };
    options.UnknownEntry = [&path](const QString& entry) -> bool {
        throw os::Exception(QStringLiteral("В файле выгрузки неизвестная таблица %1. Файл %2 не загружен, база данных "
                                           "не изменена.")
                                .arg(entry, path));
    };
    options.TableLoaded = [this](const QString& entry) { log({QStringLiteral("Загружена таблица: ") + entry}); };
    TPacketLoadResult result;
    try {
        result = LoadDataPacket(tr, packet, options);
    } catch (const ETableFormat& e) {
        // Every table written goes, and the clearing of links with them.
        tr.rollback();
        m_shortfall.Damaged += 1;
        log({e.message(), QStringLiteral("Файл не загружен, база данных не изменена: ") + path,
             QStringLiteral("Текущее время: ") + m_dm.Connector().TimeToText(QTime::currentTime())});
        return false;
    }
    guard.commit();
    objects = result.Objects;
    links = result.Links;
    values = result.Values;
    if (!result.Complete()) {
        m_shortfall.Files += 1;
        m_shortfall.Rows += result.RefusedRows();
    }
    log(QStringList{(result.Complete() ? QStringLiteral("Загружен файл ") : QStringLiteral("Файл загружен не полностью: "))
                        + path,
                    QStringLiteral("Загружено объектов : ") + QString::number(objects),
                    QStringLiteral("Загружено связей   : ") + QString::number(links),
                    QStringLiteral("Загружено значений : ") + QString::number(values)}
        + result.ShortfallLines()
        + QStringList{QStringLiteral("Текущее время: ") + m_dm.Connector().TimeToText(QTime::currentTime())});
    return true;
}

void TImportTBLForm::ImportFiles(const QStringList& files)
{
    const bool wasRunning = m_running;
    m_running = true;
    m_shortfall = {};
    const auto finish = qScopeGuard([this, wasRunning] {
        m_running = wasRunning;
        QStringList lines{QString()};
        if (m_shortfall.Files == 0 && m_shortfall.Damaged == 0) {
            lines << QStringLiteral("Импорт закончен.");
        } else {
            lines << QStringLiteral("Импорт закончен, но загружено не всё:");
            if (m_shortfall.Damaged > 0)
                lines << QStringLiteral("  файлов, не загруженных из-за таблиц неверного формата: %1")
                             .arg(m_shortfall.Damaged);
            if (m_shortfall.Files > 0)
                lines << QStringLiteral("  файлов, загруженных не полностью: %1").arg(m_shortfall.Files);
            if (m_shortfall.Rows > 0)
                lines << QStringLiteral("  строк, которые сервер отказался записать: %1").arg(m_shortfall.Rows);
        }
        log(lines
            << QStringLiteral("Для повышения быстродействия выполните резервное копирование и восстановление базы данных."));
    });
    memoLog->clear();
    log({QStringLiteral("Начало импорта."),
         QStringLiteral("Текущее время: ") + m_dm.Connector().TimeToText(QTime::currentTime())});
    std::unique_ptr<fb::Database> db = m_dm.Connector().dbBase.cloneUnconnected();
    db->connect();
    for (const QString& path : files) {
        int objects = 0, links = 0, values = 0;
        if (importFile(*db, path, objects, links, values))
            m_imported = true;
    }
}

} // namespace velmor
