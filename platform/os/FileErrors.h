#pragma once

// Why a file operation failed, for a message: our words ("файл не найден",
// "нет доступа к файлу", "нет места на диске") with the system's reason after
// them in brackets, said in words too ("ошибка записи (на месте файла
// папка)"); a reason the words cannot say is left out.

#include <QString>

class QFileDevice;

namespace os {

QString fileErrorText(const QString& path, const QString& systemText, bool writing);
// The device's file and error text, for a file read or written.
QString fileErrorText(const QFileDevice& file, bool writing);

} // namespace os
