#pragma once

// The data manager's main window: the databases and server backups of one
// data folder, with backup, restore, rename, delete, export to another folder
// or to removable disks, import, the service window and the program password.
// Besides the window, the naming rules of its list as plain functions.

#include "ArchiveHost.h"

#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fb {
struct ServiceParams;
}

// Year codes: Y1 * 10000 + Y2 for a name of eight characters whose halves
// are numbers; 0 for any other name.
qint32 YearCode(const QString& name);
constexpr qint32 CurrentBaseCode = 7777 * 10000;
constexpr qint32 DemoBaseCode = 1111 * 10000;

// What the list shows for a file (name without extension): its caption and
// year code. An empty caption: the file is not listed in that mode.
struct TListName
{
    QString caption;
    qint32 code = 0;
};
TListName BaseDisplayName(const QString& fileName, const QString& currentName, bool advanced);
TListName BackupDisplayName(const QString& fileName, const QString& currentName, bool advanced);

// A size for the list and the export title ("####.#" and Б/КБ/МБ/ГБ).
QString SizeToText(qint64 size);
// Free room for messages, three significant digits (Б/Кб/Мб/Гб).
QString BytesToText(qint64 bytes);

// The characters a database or backup name must not hold.
inline const QString InvalidNameChars = QStringLiteral("\"*/:<>?\\|");
bool HasInvalidNameChars(const QString& name);
// Each invalid character replaced by "_".
QString ReplaceInvalidNameChars(const QString& name);
// A new name as the rename takes it: trimmed, trailing full stops dropped.
QString CleanNewName(const QString& name);

// The data folder of a database name. A name on this computer ("HOST:" with
// this host's upper-case name, or "localhost:") sets `remote` and keeps the
// path after the prefix; the folder of what remains is the data folder when
// it exists, else the program's "Data" folder (remote cleared). Folders end
// with "/".
QString DataFolderOf(const QString& databaseName, const QString& hostName, const QString& programDir,
                     bool& remote);
// This computer's name as the database names carry it.
QString ThisHostName();

// True when nobody holds the file open through a database engine: an
// exclusive lock can be had at once (the engines lock the files they use),
// and no program of the suite, of any lock folder, has marked it.
bool IsFileFree(const QString& path);

// Copies in large steps (in the kernel where it can), calling `step` with
// the bytes copied so far; the copy takes the source's modification time. A
// failed copy is removed and `error` says why.
bool CopyFileWithProgress(const QString& source, const QString& target, const std::function<void(qint64)>& step,
                          QString& error);

// The window's backup and restore (page size 4096, never over an existing
// database) through the service manager, on a thread of their own while the
// program's events keep running. Failures throw.
void ServiceBackup(const fb::ServiceParams& params, const QString& database, const QString& backupFile);
void ServiceRestore(const fb::ServiceParams& params, const QString& backupFile, const QString& database);

class TKestrovaManagerMainForm : public QMainWindow, public ArchiveHost
{
    Q_OBJECT

public:
    // iniFile: the connection settings to read (empty: the programs' own).
    explicit TKestrovaManagerMainForm(QWidget* parent = nullptr, const QString& iniFile = {});
    ~TKestrovaManagerMainForm() override;

    // ArchiveHost.
    QString dataFolder() const override { return m_dataFolder; }
    QString currentBaseName() const override { return m_currentName; }
    bool advancedMode() const override { return m_advanced; }
    bool debugMode() const override;
    bool ConfirmReplaceBackup(const QString& name) override;
    void RefreshList() override;
    void repaint() override;
    void BeginWork(bool showProgress) override;
    void EndWork() override;
    void setProgressRange(qint64 maximum) override;
    void setProgressPosition(qint64 position) override;
    bool askNextPart(int partNumber, QString& folder) override;

    bool isRemote() const { return m_remote; }
    void SetMode();
    void UpdateButtons();
    // The warning about a data folder with "я"; False stops the operation.
    bool CheckDataFolder();

    // The operations on the selected item.
    void BackupBase();
    void RestoreBase();
    void RenameSelected();
    void DeleteSelected();
    void ExportBackup();
    void Import();
    void PackUnpack();
    void ChangePassword();
    void OpenBaseService();

    // The selected item: whether it is a backup, and its file name without
    // folder and extension.
    bool hasSelection() const;
    bool selectedIsBackup() const;
    QString selectedFileName() const;
    // Whether a database file name (no folder, no extension) is the current
    // year's database.
    bool isCurrentBase(const QString& fileName) const;
    // Selects the item with this caption; False when there is none.
    bool selectCaption(const QString& caption);

    QTreeWidget* lvList = nullptr;
    QPushButton* bRename = nullptr;
    QPushButton* bDel = nullptr;
    QPushButton* bPackUnpack = nullptr;
    QPushButton* bExport = nullptr;
    QPushButton* bImport = nullptr;
    QPushButton* bBaseService = nullptr;
    QPushButton* bPassword = nullptr;
    QPushButton* bExit = nullptr;
    QPushButton* bHelp = nullptr;
    QAction* aRefresh = nullptr;
    QAction* aNormal = nullptr;
    QAction* aAdvanced = nullptr;
    QAction* aBaseService = nullptr;
    QMenu* pmMode = nullptr;
    QProgressBar* pb1 = nullptr;

signals:
    // After the hint to restore a backup was shown (tests wait for it).
    void restoreHintShown();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitDataFolder(const QString& iniFile);
    void ShowRestoreHint();
    void ShowProgress(bool on);
    // The window widened, as far as its screen lets it, until the list shows
    // every column without scrolling sideways (a backup's date and size).
    void widenForList();
    // The input box of the advanced mode for a target name; False: stop.
    bool AskName(const QString& kind, const QString& object, const QString& source, QString& target);
    // CopyFileWithProgress under the busy state with the progress bar.
    bool CopyWithProgress(const QString& source, const QString& target, QString& error);
    QTreeWidgetItem* selectedItem() const;
    fb::ServiceParams serviceParams() const;
    int helpContextOf(QWidget* widget) const;
    void runGuarded(void (TKestrovaManagerMainForm::*operation)());

    QString m_dataFolder;
    QString m_currentName;
    bool m_remote = false;
    bool m_advanced = false;
    QString m_user;
    QString m_password;
    bool m_hintPosted = false;
    int m_progressScale = 1;
    int m_workDepth = 0;
};

namespace dessary {
inline const QString Title = QStringLiteral("Диспетчер данных");
inline const QString HelpFile = QStringLiteral("Help/Dessary.hlp");
inline const QString RestoreHintText =
    QStringLiteral("Для создания базы данных выберите резервную копию и\rнажмите кнопку \"Распаковать\".");
inline const QString FolderLetterText =
    QStringLiteral("Для корректной работы папка с базой данных\r(%1)\rне должна содержать буквы \"я\".");
inline const QString ReplaceBackupText = QStringLiteral("%1 существует.\rЗаменить ее?");
inline const QString BackupWaitText = QStringLiteral("Создание резервной копии.");
inline const QString RestoreWaitText = QStringLiteral("Создание базы данных.");
inline const QString BackupNotMadeText = QStringLiteral(
    "Файл архива не был создан.\rВозможно, не хватает места на диске.\rСвободно: %1.");
inline const QString BackupFailedText = QStringLiteral("Резервная копия не создана.\r\r%1");
inline const QString RestoreFailedText = QStringLiteral("База данных не создана.\r\r%1");
inline const QString BaseExistsText = QStringLiteral("База данных существует.");
// Added in the normal mode, where the name of a restored database cannot be chosen.
inline const QString BaseExistsHint = QStringLiteral(
    "\r\rЧтобы восстановить резервную копию под другим названием, включите расширенный режим (Ctrl+2).");
inline const QString InvalidCharsText =
    QStringLiteral("Название не должно содержать символов:\r: \\ / < > | \" * ?");
inline const QString NoNameText = QStringLiteral("Название не задано.");
inline const QString BackupExistsText = QStringLiteral("Архив \"%1\" уже существует.");
inline const QString BaseNameExistsText = QStringLiteral("База \"%1\" уже существует.");
inline const QString RenameFailedText = QStringLiteral("Ошибка при попытке переименования!");
inline const QString DeleteBaseText = QStringLiteral("Удалить базу данных?");
inline const QString DeleteBackupText = QStringLiteral("Удалить резервную копию?");
inline const QString BaseNotDeletedText = QStringLiteral("Файл базы данных не может быть удалён.");
inline const QString BackupNotDeletedText = QStringLiteral("Файл резервной копии не может быть удалён.");
// The file is open in another program: the delete or the rename waits for it.
inline const QString BaseInUseNotDeletedText = QStringLiteral(
    "Файл базы данных не может быть удалён: база данных открыта другой программой.\r"
    "Закройте программы, которые работают с ней, и повторите удаление.");
inline const QString BackupInUseNotDeletedText = QStringLiteral(
    "Файл резервной копии не может быть удалён: он открыт другой программой.\r"
    "Закройте программы, которые работают с ним, и повторите удаление.");
inline const QString InUseNotRenamedText = QStringLiteral(
    "Ошибка при попытке переименования: файл открыт другой программой.\r"
    "Закройте программы, которые работают с ним, и повторите попытку.");
inline const QString SplitText =
    QStringLiteral("На диске не хватает места.\rРезервная копия будет разбита на части.\r\rПродолжить операцию?");
inline const QString NoRoomText = QStringLiteral("На диске не хватает места.");
inline const QString ExportFailedText = QStringLiteral("Ошибка экспорта.");
inline const QString CopyFailedText = QStringLiteral("Ошибка при копировании файла.");
constexpr int InvalidCharsHelp = 27;
// The images of the list's items: a database, the current database, a backup.
enum ListImage { ImageBase = 0, ImageCurrentBase = 1, ImageBackup = 2 };
// The image an item shows (its icon is drawn from it).
int ListItemImage(const QTreeWidgetItem& item);

} // namespace dessary
