#include "FileErrors.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

namespace os {
namespace {

// The system's reasons for a failed file operation, in the user's words;
// empty for a reason that adds nothing to ours.
QString systemReason(const QString& systemText)
{
    static const struct
    {
        const char* system;
        const char* ours;
    } reasons[] = {
        {"Is a directory", "на месте файла папка"},
        {"Not a directory", "в пути на месте папки файл"},
        {"Permission denied", "нет прав"},
        {"Operation not permitted", "нет прав"},
        {"No space left on device", "нет места на диске"},
        {"Disk quota exceeded", "превышена квота на диске"},
        {"Read-only file system", "диск только для чтения"},
        {"Input/output error", "сбой диска или устройства"},
        {"File too large", "файл слишком большой"},
        {"No such file or directory", "нет такого файла или папки"},
        {"File exists", "такой файл уже есть"},
        {"File name too long", "слишком длинное имя файла"},
        {"Too many open files", "открыто слишком много файлов"},
        {"Text file busy", "файл занят"},
        {"Device or resource busy", "файл занят"},
        {"No such device or address", "устройство недоступно"},
        {"Stale file handle", "сетевой диск недоступен"},
        {"Transport endpoint is not connected", "сетевой диск недоступен"},
    };
    for (const auto& r : reasons)
        if (systemText == QLatin1String(r.system))
            return QString::fromUtf8(r.ours);
    return {};
}

} // namespace

QString fileErrorText(const QString& path, const QString& systemText, bool writing)
{
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    QString ours;
    if (!path.isEmpty() && !writing && !info.exists())
        ours = QStringLiteral("файл не найден");
    else if (!path.isEmpty() && writing && !folder.exists())
        ours = QStringLiteral("папка не найдена");
    else if (!path.isEmpty() && info.exists() && (writing ? !info.isWritable() : !info.isReadable()))
        ours = QStringLiteral("нет доступа к файлу");
    else if (!path.isEmpty() && writing && !info.exists() && !folder.isWritable())
        ours = QStringLiteral("нет доступа к папке");
    else if (writing && QStorageInfo(folder.absoluteFilePath()).bytesAvailable() == 0)
        ours = QStringLiteral("нет места на диске");
    else
        ours = writing ? QStringLiteral("ошибка записи") : QStringLiteral("ошибка чтения");
    // The system's reason follows in the user's words; one that has none
    // (a device that recorded no error says "Unknown error") adds nothing.
    const QString reason = systemReason(systemText);
    return reason.isEmpty() || ours.contains(reason) ? ours : ours + QStringLiteral(" (") + reason + u')';
}

QString fileErrorText(const QFileDevice& file, bool writing)
{
    return fileErrorText(file.fileName(), file.error() == QFileDevice::NoError ? QString() : file.errorString(),
                         writing);
}

} // namespace os
