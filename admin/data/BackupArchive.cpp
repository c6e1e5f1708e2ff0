/*
 * Packs and unpacks backups on behalf of a window, turning the errors of the archive routines into
 * message boxes and a plain true or false. The entry points for packing, unpacking and checking
 * pass their work as a lambda to runUnderWait, which shows the wait dialog, runs the work on the
 * calling thread and maps each handled exception to a box. The disk room helpers stand apart from
 * that path, except that unpacking asks them before it writes.
 */
#include "BackupArchive.h"

#include "ArchiveStream.h"
#include "common/mDialogs.h"
#include "platform/os/Convert.h"
#include "platform/os/DriveInfo.h"

#include <QFileInfo>

namespace {

// Shows the wait dialog until closed or destroyed.
class WaitDialog
{
public:
    WaitDialog(ArchiveHost& host, const QString& text)
        : m_host(host)
    {
        m_host.showWait(text);
    }
    ~WaitDialog() { close(); }
    // May be called twice: the handlers in runUnderWait close early and the destructor closes
    // again, so m_open lets hideWait run once per showWait.
    void close()
    {
        if (m_open)
            m_host.hideWait();
        m_open = false;
    }

private:
    ArchiveHost& m_host;
    bool m_open = true;
};

void showFailure(const QString& headline, const EArchiveError& e, const ArchiveHost& host)
{
    QString text = headline;
    // The detail is added only when the error counts itself as explained or the host is in debug
    // mode; otherwise the user sees the bare headline.
    if (e.explained() || host.debugMode())
        text += QStringLiteral("\r\r") + e.text();
    Err(text);
}

// Runs the work under the wait dialog. A refused file shows its own text, any
// other failure the headline; the dialog is gone before the box appears.
template <class Work>
bool runUnderWait(ArchiveHost& host, const QString& waitText, const QString& headline, Work work)
{
    // Declared outside the try block so the handlers can close it before their box. An exception
    // that no handler takes still hides the dialog through the destructor.
    WaitDialog wait(host, waitText);
    try {
        work();
        return true;
    } catch (const EArchiveRefused& e) {
        wait.close();
        Err(e.text());
    } catch (const EArchiveError& e) {
        wait.close();
        showFailure(headline, e, host);
    } catch (const std::bad_alloc&) {
        wait.close();
        showFailure(headline, EArchiveError(ArchiveText::outOfMemory()), host);
    }
    return false;
}

} // namespace

bool PackBackup(const QString& backupPath, QString& archivePath, ArchiveHost& host)
{
    // Set before the work starts, so the caller gets the archive's name even when packing fails.
    archivePath = replaceFileExtension(backupPath, QStringLiteral(".ca2"));
    return runUnderWait(host, QStringLiteral("Упаковка резервной копии."), QStringLiteral("Ошибка упаковки."),
                        [&] { WriteBackupArchive(backupPath, archivePath); });
}

bool UnpackBackup(const QString& archivePath, ArchiveHost& host)
{
    return UnpackBackupTo(archivePath, replaceFileExtension(archivePath, QStringLiteral(".fbk")), host);
}

bool UnpackBackupTo(const QString& archivePath, const QString& backupPath, ArchiveHost& host)
{
    return runUnderWait(host, QStringLiteral("Распаковка резервной копии."), QStringLiteral("Ошибка распаковки."),
                        [&] {
                            // The room is what the backup will take, not what its archive does.
                            const qint64 length = BackupArchiveLength(archivePath);
                            qint64 freeRoom = 0;
                            // The folder is queried, as the backup itself need not exist yet.
                            // Thrown as a refusal, the text is shown without the general headline.
                            if (IsDiskShort(QFileInfo(backupPath).absolutePath(), length, freeRoom))
                                throw EArchiveRefused(
                                    freeRoom < 0 ? QStringLiteral("Устройство не готово.")
                                                 : QStringLiteral("Не хватает места на диске: резервная копия из "
                                                                  "архива «%1» займёт %2, а свободно %3. Освободите "
                                                                  "место и повторите распаковку.")
                                                       .arg(QFileInfo(archivePath).fileName(),
                                                            os::sizeText(length), os::sizeText(freeRoom)));
                            ReadBackupArchive(archivePath, backupPath);
                        });
}

bool CheckBackupArchive(const QString& archivePath, ArchiveHost& host)
{
    // The length is dropped: the call matters only for the exceptions its checks raise.
    return runUnderWait(host, QStringLiteral("Проверка архива резервной копии."), QStringLiteral("Ошибка распаковки."),
                        [&] { BackupArchiveLength(archivePath); });
}

bool IsDiskShort(const QString& path, qint64 needed, qint64& freeRoom)
{
    freeRoom = os::driveInfo().freeBytes(path);
    // Every negative answer becomes -1, the value CheckDiskShort compares with.
    if (freeRoom < 0)
        freeRoom = -1;
    // Room exactly equal to the need is enough: 500 needed and 500 free is not short. With -1 even
    // a need of 0 is short, since 0 > -1.
    return needed > freeRoom;
}

bool IsDiskShort(const QString& path, qint64 needed)
{
    qint64 freeRoom = 0;
    return IsDiskShort(path, needed, freeRoom);
}

bool CheckDiskShort(const QString& path, const QString& filePath, bool showMessages)
{
    qint64 freeRoom = 0;
    const bool isShort = IsDiskShort(path, QFileInfo(filePath).size(), freeRoom);
    if (isShort && showMessages)
        Err(freeRoom == -1 ? QStringLiteral("Устройство не готово.") : QStringLiteral("Не хватает места."));
    return isShort;
}
