#include "FileErrors.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

namespace os {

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
    // A device that recorded no error (a write cut short by a full disk
    // returns the bytes it wrote) only says "Unknown error": that adds
    // nothing to our words.
    const bool saysNothing = systemText == QLatin1String("Unknown error")
        || systemText == QCoreApplication::translate("QIODevice", "Unknown error");
    return systemText.isEmpty() || saysNothing ? ours : ours + QStringLiteral(" (") + systemText + u')';
}

QString fileErrorText(const QFileDevice& file, bool writing)
{
    return fileErrorText(file.fileName(), file.error() == QFileDevice::NoError ? QString() : file.errorString(),
                         writing);
}

} // namespace os
