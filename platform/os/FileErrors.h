#pragma once

// Why a file operation failed, for a message: our words ("файл не найден",
// "нет доступа к файлу", "нет места на диске") with the system's reason after
// them in brackets, said in words too ("ошибка записи (на месте файла
// папка)"); a reason the words cannot say is left out.

#include <QString>

class QFileDevice;

namespace os {

// systemError: the errno value the system refused the operation with, 0
// for none.
QString fileErrorText(const QString& path, int systemError, bool writing);
// The device's file and error, for a file read or written.
QString fileErrorText(const QFileDevice& file, bool writing);

// The errno value of a system's error text as a device gives it: the C
// library's text in its own language or in English, or Qt's own English for
// it; 0 for a text of no error a file operation is refused with.
int errorNumberOf(const QString& systemText);

} // namespace os
