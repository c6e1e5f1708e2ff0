/*
 * Turns the engine's status codes for a refused attachment into a Russian explanation with advice.
 * OpenError carries the database name along with the error, openFailureReason() picks the sentence
 * by code and, for local files, by looking at the file and its lock-folder marks, and
 * openFailureText() puts the parts together. Line breaks in these texts are '\r'.
 */
#include "OpenFailure.h"

#include "LockFolderMark.h"

#include <QFileInfo>

namespace fb {

// Copies the whole base error, so that the status codes and the message remain there for
// openFailureText().
OpenError::OpenError(const Error& error, QString databaseName)
    : Error(error)
    , m_databaseName(std::move(databaseName))
{
}

// The order of the tests matters: LockFolderMark throws OtherLockFolder together with
// AlreadyOpened, so the more exact code has to be asked first or its text would never be given.
QString openFailureReason(const QList<int>& codes, const QString& databaseName)
{
    if (codes.contains(status::OtherLockFolder)) {
        // The same fallback as in folderByte() and otherLockFolderText(); the three must stay
        // alike, or the user is told of a folder other than the one the mark stands for.
        QString folder = QString::fromLocal8Bit(qgetenv("FIREBIRD_LOCK"));
        if (folder.isEmpty())
            folder = QStringLiteral("/tmp/firebird");
        return QStringLiteral("Файл открыт программой, которая работает с другой папкой блокировок (FIREBIRD_LOCK), "
                              "чем эта (у этой: \"%1\"). Две такие программы испортили бы базу данных, поэтому "
                              "эта программа её не открывает.\rЗакройте ту программу или запускайте обе с одной "
                              "папкой блокировок и повторите попытку.")
            .arg(folder);
    }
    if (codes.contains(status::AlreadyOpened))
        return QStringLiteral("Файл открыт другой программой, которая держит его одна: сервером Firebird, "
                              "восстановлением или заменой базы данных либо программой, работающей с другой "
                              "папкой блокировок (FIREBIRD_LOCK).\rЗакройте ту программу или дождитесь конца её "
                              "работы и повторите попытку.");
    if (codes.contains(status::Shutdown)) {
        const QString closed = QStringLiteral(
            "База данных закрыта для других программ на время её обновления или обслуживания (восстановления, "
            "замены).");
        // A program of the suite that closes a file of this computer (the
        // update runner, a restore) keeps it marked until it opens it again.
        if (databaseName.startsWith(u'/') && isOpenInAProgram(databaseName))
            return closed + QStringLiteral("\rСейчас её держит программа этого компьютера: дождитесь конца "
                                           "обновления или обслуживания и повторите попытку.");
        // Reached when no mark was found, which includes a file that could not be opened to look
        // for one.
        if (databaseName.startsWith(u'/'))
            return closed + QStringLiteral(
                "\rНа этом компьютере эта работа сейчас не идёт. Если обновление базы данных было прервано, "
                "запустите программу обновления снова: она вернёт базу данных в обычный режим. Иначе "
                "обратитесь к администратору: он вернёт её в обычный режим командой gfix -online.");
        // Names that do not begin with a slash: a server's "host:/path", and also a relative file
        // name, although detail::isLocal() counts that as local. For these no marks are looked up.
        return closed + QStringLiteral(
            "\rДождитесь конца обновления и повторите попытку. Если обновление не идёт (его прервали), "
            "запустите программу обновления снова или обратитесь к администратору.");
    }
    // Only a file of this computer can be looked at.
    if (!codes.contains(status::FileNotFound) || !databaseName.startsWith(u'/'))
        return {};
    // The engine's code alone does not tell a missing file from one it may not open, so the disk
    // is asked.
    if (!QFileInfo::exists(databaseName))
        return QStringLiteral("Такого файла нет.\rПроверьте путь к базе данных в настройках программы или "
                              "восстановите базу данных из резервной копии.");
    return QStringLiteral("Файл есть, но открыть его нельзя: нет прав на чтение и запись файла или его "
                          "папки.\rДайте их пользователю, под которым работает программа.");
}

// The probe opens the file anew, and OFD locks belong to an open file, so a mark held by this very
// process is seen too. A file that cannot be opened gives false.
bool isOpenInAProgram(const QString& fileName)
{
    return detail::anyLockFolderMark(fileName);
}

// A failure without a known reason still gets the first sentence and the engine's message.
QString openFailureText(const OpenError& error)
{
    QString text = QStringLiteral("Не открывается база данных \"%1\".").arg(error.databaseName());
    const QString reason = openFailureReason(error.statusCodes(), error.databaseName());
    if (!reason.isEmpty())
        text += u'\r' + reason;
    // The refusal of a program of another lock folder is this suite's own:
    // its reason says all of it, and no engine's text comes with it.
    if (error.hasStatusCode(status::OtherLockFolder))
        return text;
    return text + QStringLiteral("\r\rСообщение Firebird:\r") + error.message();
}

} // namespace fb
