#pragma once

// Why a file operation failed, for a message: our words ("файл не найден",
// "нет доступа к файлу", "нет места на диске") with the system's text after
// them in brackets, when the system says more than "Unknown error".

#include <QString>

class QFileDevice;

namespace os {

QString fileErrorText(const QString& path, const QString& systemText, bool writing);
// The device's file and error text, for a file read or written.
QString fileErrorText(const QFileDevice& file, bool writing);

} // namespace os
