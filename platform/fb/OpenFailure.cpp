#include "OpenFailure.h"

#include "LockFolderMark.h"

#include <QFileInfo>

namespace fb {

OpenError::OpenError(const Error& error, QString databaseName)
    : Error(error)
    , m_databaseName(std::move(databaseName))
{
}

QString openFailureReason(const QList<int>& codes, const QString& databaseName)
{
    if (codes.contains(status::AlreadyOpened))
        return QStringLiteral("Файл открыт другой программой, которая держит его одна: сервером Firebird, "
                              "восстановлением или заменой базы данных либо программой, работающей с другой "
                              "папкой блокировок (FIREBIRD_LOCK).\rЗакройте ту программу или дождитесь конца её "
                              "работы и повторите попытку.");
    if (codes.contains(status::Shutdown))
        return QStringLiteral("База данных закрыта на обслуживание: её восстанавливают или заменяют.\r"
                              "Дождитесь конца этой работы и повторите попытку.");
    // Only a file of this computer can be looked at.
    if (!codes.contains(status::FileNotFound) || !databaseName.startsWith(u'/'))
        return {};
    if (!QFileInfo::exists(databaseName))
        return QStringLiteral("Такого файла нет.\rПроверьте путь к базе данных в настройках программы или "
                              "восстановите базу данных из резервной копии.");
    return QStringLiteral("Файл есть, но открыть его нельзя: нет прав на чтение и запись файла или его "
                          "папки.\rДайте их пользователю, под которым работает программа.");
}

bool isOpenInAProgram(const QString& fileName)
{
    return detail::anyLockFolderMark(fileName);
}

QString openFailureText(const OpenError& error)
{
    QString text = QStringLiteral("Не открывается база данных \"%1\".").arg(error.databaseName());
    const QString reason = openFailureReason(error.statusCodes(), error.databaseName());
    if (!reason.isEmpty())
        text += u'\r' + reason;
    return text;
}

} // namespace fb
