#include "FileErrors.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace os {
namespace {

// The system's reasons for a failed file operation, in the user's words;
// empty for a reason that adds nothing to ours.
QString systemReason(int systemError)
{
    switch (systemError) {
    case EISDIR: return QStringLiteral("на месте файла папка");
    case ENOTDIR: return QStringLiteral("в пути на месте папки файл");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав");
    case ENOSPC: return QStringLiteral("нет места на диске");
    case EDQUOT: return QStringLiteral("превышена квота на диске");
    case EROFS: return QStringLiteral("диск только для чтения");
    case EIO: return QStringLiteral("сбой диска или устройства");
    case EFBIG: return QStringLiteral("файл слишком большой");
    case ENOENT: return QStringLiteral("нет такого файла или папки");
    case EEXIST: return QStringLiteral("такой файл уже есть");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя файла");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    case ETXTBSY:
    case EBUSY: return QStringLiteral("файл занят");
    case ENXIO:
    case ENODEV: return QStringLiteral("устройство недоступно");
    case ESTALE:
    case ENOTCONN: return QStringLiteral("сетевой диск недоступен");
    default: return {};
    }
}

// Every error number a file operation is refused with.
constexpr int kFileErrors[] = {EISDIR, ENOTDIR, EACCES, EPERM, ENOSPC, EDQUOT, EROFS, EIO, EFBIG, ENOENT,
                               EEXIST, ENAMETOOLONG, EMFILE, ENFILE, ETXTBSY, EBUSY, ENXIO, ENODEV, ESTALE,
                               ENOTCONN};

} // namespace

int errorNumberOf(const QString& systemText)
{
    if (systemText.isEmpty())
        return 0;
    // The C library's texts in its own language and in English (the "C"
    // locale's), and Qt's own English for the few it words itself.
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    static const struct
    {
        int error;
        const char* text;
    } qtTexts[] = {{EACCES, "Permission denied"},
                   {EMFILE, "Too many open files"},
                   {ENOENT, "No such file or directory"},
                   {ENOSPC, "No space left on device"}};
    for (const auto& t : qtTexts)
        if (systemText == QLatin1String(t.text))
            return t.error;
    for (const int error : kFileErrors) {
        if (systemText == QString::fromLocal8Bit(std::strerror(error)))
            return error;
        if (english && systemText == QString::fromLocal8Bit(strerror_l(error, english)))
            return error;
    }
    return 0;
}

QString fileErrorText(const QString& path, int systemError, bool writing)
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
    // (a device that recorded no error) adds nothing.
    const QString reason = systemReason(systemError);
    return reason.isEmpty() || ours.contains(reason) ? ours : ours + QStringLiteral(" (") + reason + u')';
}

QString fileErrorText(const QFileDevice& file, bool writing)
{
    return fileErrorText(file.fileName(), file.error() == QFileDevice::NoError ? 0 : errorNumberOf(file.errorString()),
                         writing);
}

} // namespace os
