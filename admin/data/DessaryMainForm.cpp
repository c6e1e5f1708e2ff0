/*
 * Shows the databases and backups of one data folder and packs, unpacks, renames, deletes, exports
 * and imports them. InitDataFolder takes the folder and the current database's name from the
 * connection settings; RefreshList then builds the list from the files on disk, and the operations
 * find their file again through the selected item. The operations' buttons and keys go through
 * runGuarded, which shows whatever they throw. Packing and unpacking run the database service on a
 * second thread while events continue; archives are copied in this thread, which feeds the
 * progress bar between blocks.
 */
#include "DessaryMainForm.h"

#include "ArchiveFormat.h"
#include "ArchiveParts.h"
#include "BackupArchive.h"
#include "BaseService.h"
#include "Change.h"
#include "NextPart.h"

#include "admin/users/MainData.h"
#include "common/WaitDialog.h"
#include "common/mDialogs.h"
#include "common/mFuncs.h"
#include "common/mVerInfo.h"
#include "platform/os/Cp1251.h"
#include "platform/os/DataFiles.h"
#include "platform/os/DriveInfo.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Paths.h"
#include "testing/db/FBConnect.h"
#include "testing/db/Global.h"

#include "platform/fb/Database.h"
#include "platform/fb/OpenFailure.h"
#include "platform/fb/Services.h"
#include "platform/fb/UserText.h"
#include "platform/os/Application.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSysInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The dot belongs to the suffix, as these are appended to bare names. RefreshList spells the first
// two out again in its masks, so a change has to be made there too.
const QString FdbSuffix = QStringLiteral(".fdb");
const QString FbkSuffix = QStringLiteral(".fbk");
const QString ArchiveSuffix = QStringLiteral(".ca2");

// What an item of the list carries besides its caption.
enum ItemRole { RoleKind = Qt::UserRole, RoleCode, RolePath, RoleImage };
// RefreshList sorts by these numbers, which is what puts the databases above the backups.
enum ItemKind { KindBase = 0, KindBackup = 1 };

// The three images of the list, drawn here: a database is a drum (blue, the
// current one green), a backup a box with a strap.
QPixmap listPixmap(int image, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are laid out on a grid of 16 by 16; at side 32 each coordinate is doubled.
    p.scale(side / 16.0, side / 16.0);
    if (image == dessary::ImageBackup) {
        const QColor brown(0xc8, 0x96, 0x4b);
        p.setPen(QPen(brown.darker(170), 0.8));
        p.setBrush(brown);
        p.drawRect(QRectF(1.5, 5.5, 13, 9));
        p.setBrush(brown.lighter(125));
        p.drawRect(QRectF(1, 2.5, 14, 3));
        p.setBrush(QColor(0x6b, 0x45, 0x1e));
        p.drawRect(QRectF(6.5, 2.5, 3, 12));
        return pixmap;
    }
    const QColor colour = image == dessary::ImageCurrentBase ? QColor(0x4c, 0xa6, 0x4c) : QColor(0x4f, 0x81, 0xbd);
    const QPen edge(colour.darker(160), 0.8);
    p.setPen(edge);
    p.setBrush(colour);
    p.drawEllipse(QRectF(2.5, 10, 11, 4.5));
    // The body is filled without an outline, so it covers the upper half of the bottom ellipse's
    // edge (y 10 to 12.25) and leaves no line across the drum. The sides are then drawn as single
    // lines, and the lid goes on last.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(2.5, 3.75, 11, 8.5));
    p.setPen(edge);
    p.drawLine(QPointF(2.5, 3.75), QPointF(2.5, 12.25));
    p.drawLine(QPointF(13.5, 3.75), QPointF(13.5, 12.25));
    p.setBrush(colour.lighter(140));
    p.drawEllipse(QRectF(2.5, 1.5, 11, 4.5));
    return pixmap;
}

QIcon listIcon(int image)
{
    // Filled at first use, because pixmaps need the running application. The image number is the
    // index, so it must be 0 to 2.
    static QIcon icons[3];
    QIcon& icon = icons[image];
    if (icon.isNull())
        for (const int side : {16, 32})
            icon.addPixmap(listPixmap(image, side));
    return icon;
}

// Help context numbers for F1.
constexpr int HelpList = 23, HelpDel = 25, HelpExport = 15, HelpImport = 14, HelpPassword = 17, HelpHelp = 19,
              HelpPack = 24, HelpUnpack = 9;

// Copy blocks: large enough that the copy runs at the disk's speed, small
// enough that the bar moves.
constexpr qint64 CopyChunk = 8 * 1024 * 1024;

// Runs the work on a thread of its own while this thread's events keep
// running (the wait dialog, the window); its exception reaches the caller.
// A service asked for no progress lines runs faster than one whose lines
// are read to keep the window alive.
void runAside(const std::function<void()>& work)
{
    // Written by the worker alone and read only after the join, so it needs no lock of its own.
    // The work runs outside the window's thread and must not touch widgets.
    std::exception_ptr error;
    QEventLoop loop;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Set before the quit is posted. Work that ends before the check below skips the loop;
        // work that ends just after it leaves a queued quit, which the loop finds as soon as it
        // runs. Either way the wait ends.
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    // The join comes before this function is left by return or exception, so the loop, the flag
    // and the caller's captured variables outlive the worker.
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

QString fileTimeText(const QFileInfo& info)
{
    const QString format = FormatSettings.ShortDateFormat + QLatin1Char(' ') + FormatSettings.ShortTimeFormat;
    const QDateTime time = info.lastModified();
    // A file whose time cannot be read gets a question mark before the present time, so the column
    // is not left blank.
    if (!time.isValid())
        return QStringLiteral("? ") + QDateTime::currentDateTime().toString(format);
    return time.toString(format);
}

// The number with at most `decimals` decimals, trailing zeros dropped.
QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros are cut only behind a decimal point: "2.50" becomes "2.5" and "3.00" becomes "3",
    // while "100" stays as it is.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

bool sameFolder(const QString& a, const QString& b)
{
    // Cleaning drops a closing slash, so "/data/" and "/data" compare as one folder.
    return QDir::cleanPath(a).toLower() == QDir::cleanPath(b).toLower();
}

// The bytes of a file; the target is created or truncated.
bool copyFileData(const QString& source, const QString& target, const std::function<void(qint64)>& step,
                  QString& error)
{
    // Only archives are copied: the source through the door of chosen files.
    std::optional<os::ChosenFile> chosen;
    try {
        chosen.emplace(source, BackupArchiveKind());
    } catch (const os::EChosenFile& e) {
        error = e.message();
        return false;
    }
    // The handle belongs to `chosen`, which therefore lives outside the try block until the copy
    // is over; it is not closed here.
    const int in = chosen->file().handle();
    // O_TRUNC empties the target before the first byte is read, so source and target must not be
    // the same file. Import and ExportBackup compare the places before they copy.
    const int out = os::openDataFile(target, O_WRONLY | O_TRUNC | O_CLOEXEC, os::dataSharingOf(source));
    if (out < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    qint64 done = 0;
    bool kernelCopy = true;
    bool ok = true;
    QByteArray buffer;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            // With null offsets both files' own positions move on, so each call continues where
            // the last one ended. It may copy less than the block asked for; only 0 means the end.
            n = ::copy_file_range(in, nullptr, out, nullptr, CopyChunk, 0);
            // These errors mean that the kernel cannot copy between these two files, and the plain
            // loop takes over. That is allowed only before the first byte; a failure later on is
            // reported as an error.
            if (n < 0 && done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.isEmpty())
                buffer.resize(1024 * 1024);
            n = ::read(in, buffer.data(), buffer.size());
            // A write may take fewer bytes than it was given, so the rest is offered again until
            // the block is out.
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = ::write(out, buffer.constData() + written, n - written);
                if (w <= 0) {
                    // Turns a failed write into the same result as a failed read, so both are
                    // reported in one place below.
                    n = -1;
                    break;
                }
                written += w;
            }
        }
        if (n < 0) {
            error = QString::fromLocal8Bit(strerror(errno));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        done += n;
        if (step)
            step(done);
    }
    // Some file systems report a failed write only at the close, so the copy is not good until
    // this succeeds. An error found earlier keeps its own text.
    if (::close(out) != 0 && ok) {
        error = QString::fromLocal8Bit(strerror(errno));
        ok = false;
    }
    return ok;
}

} // namespace

// Reads a file name made of two four-digit years: "20232024" gives 2023 * 10000 + 2024 = 20232024,
// from which callers get the years back by dividing by 10000. Any other length, or a half that is
// no number, gives 0, meaning no year name. The largest code, 99999999, fits the type.
qint32 YearCode(const QString& name)
{
    if (name.size() != 8)
        return 0;
    bool ok1 = false, ok2 = false;
    const int y1 = name.left(4).toInt(&ok1);
    const int y2 = name.right(4).toInt(&ok2);
    return ok1 && ok2 ? y1 * 10000 + y2 : 0;
}

// Gives the caption and code under which the list shows a database. In the advanced mode that is
// the file's own name with code 0. In the normal mode a year name is tried first, then the current
// database's name, then DEMO, the last two without regard to case.
TListName BaseDisplayName(const QString& fileName, const QString& currentName, bool advanced)
{
    if (advanced)
        return {fileName, 0};
    const QString upper = fileName.toUpper();
    if (const qint32 code = YearCode(fileName)) {
        // "20232024" splits into 2023 and 2024 and reads as that school year; first halves of 1111
        // and 7777 stand for the training and the current database instead.
        const int y1 = code / 10000, y2 = code % 10000;
        if (y1 == 1111)
            return {QStringLiteral("Учебно-тренировочный режим"), code};
        if (y1 == 7777)
            return {QStringLiteral("Текущий учебный год"), code};
        return {QStringLiteral("%1-%2 учебный год").arg(y1).arg(y2), code};
    }
    if (upper == currentName.toUpper())
        return {QStringLiteral("Текущий учебный год"), CurrentBaseCode};
    if (upper == QLatin1String("DEMO"))
        return {QStringLiteral("Учебно-тренировочный режим"), DemoBaseCode};
    // An empty caption keeps the file out of the list, so in the normal mode files with other
    // names do not appear.
    return {};
}

TListName BackupDisplayName(const QString& fileName, const QString& currentName, bool advanced)
{
    if (advanced)
        return {fileName, 0};
    if (const qint32 code = YearCode(fileName)) {
        const int y1 = code / 10000, y2 = code % 10000;
        // A backup of the 1111 training database gets no caption and is not listed in the normal
        // mode. ConfirmReplaceBackup falls back to the plain name in this case.
        if (y1 == 1111)
            return {};
        return {QStringLiteral("Резервная копия %1-%2 учебного года").arg(y1).arg(y2), code};
    }
    if (fileName.toUpper() == currentName.toUpper())
        return {QStringLiteral("Резервная копия текущего учебного года"), CurrentBaseCode};
    return {};
}

// Divides by 1024 until the number is below 1024. For 1536 one step leaves 1 and a fraction of 512
// / 1024 = 0.5, shown as 1.5 in the second unit; 1023 takes no step.
QString SizeToText(qint64 size)
{
    static const char* const units[] = {"Б", "КБ", "МБ", "ГБ"};
    int steps = 0;
    double fraction = 0;
    // Gigabytes are the largest unit: a larger size reads as so many of them.
    while (size > 1023 && steps < 3) {
        // Only the last step's remainder counts; earlier ones are smaller than the one decimal
        // shown can carry. 2621440 goes to 2560 with fraction 0, then to 2 with fraction 0.5,
        // which gives 2.5.
        fraction = double(size % 1024) / 1024;
        size /= 1024;
        ++steps;
    }
    return trimmedNumber(double(size) + fraction, 1) + QLatin1Char(' ') + QString::fromUtf8(units[steps]);
}

QString BytesToText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" Б");
    // From here the value is at least 1, so its logarithm is not negative and the count of whole
    // digits below is at least 1.
    double value;
    const char* unit;
    if (bytes < 1048576) {
        value = double(bytes) / 1024;
        unit = " Кб";
    } else if (bytes < 1073741824) {
        value = double(bytes) / 1048576;
        unit = " Мб";
    } else {
        value = double(bytes) / 1073741824;
        unit = " Гб";
    }
    // Three significant digits, never in exponent form.
    const int digits = int(std::floor(std::log10(value))) + 1;
    // For 1536 bytes the value is 1.5 with one whole digit, so the scale is 100 and two decimals
    // are allowed, giving "1.5". For 1023 units there are four whole digits and the scale is 0.1:
    // 102.3 rounds to 102 and comes back as 1020.
    const double scale = std::pow(10.0, 3 - digits);
    const double rounded = std::round(value * scale) / scale;
    return trimmedNumber(rounded, std::max(0, 3 - digits)) + QString::fromUtf8(unit);
}

bool HasInvalidNameChars(const QString& name)
{
    return ContainChars(name, InvalidNameChars);
}

QString ReplaceInvalidNameChars(const QString& name)
{
    // AskName uses this to make an answer usable without asking again; RenameSelected refuses such
    // an answer and lets the user correct it.
    QString out = name;
    for (QChar& c : out) {
        if (InvalidNameChars.contains(c))
            c = QLatin1Char('_');
    }
    return out;
}

QString CleanNewName(const QString& name)
{
    // Blanks between the full stops go too: " . . " is no name.
    QString out = name.trimmed();
    // Each pass takes one character, so mixed endings go as well: "Demo. ." loses the stop, the
    // blank and the other stop. A name made only of these ends up empty, which the caller must
    // check.
    while (out.endsWith(QLatin1Char('.')) || (!out.isEmpty() && out.back().isSpace()))
        out.chop(1);
    return out;
}

QString ThisHostName()
{
    return QSysInfo::machineHostName().toUpper();
}

// Finds the folder of the data files, with a closing slash, because callers append file names
// directly. For a host named PC1, "PC1:/srv/base/Orrery.fdb" gives "/srv/base/" and sets `remote`;
// the same path without a host gives the same folder with `remote` false.
QString DataFolderOf(const QString& databaseName, const QString& hostName, const QString& programDir,
                     bool& remote)
{
    remote = false;
    QString path = databaseName;
    for (const QString& host : {hostName.toUpper(), QStringLiteral("LOCALHOST")}) {
        const QString prefix = host + QLatin1Char(':');
        // Only this computer's own name and LOCALHOST are taken off, since the files must be
        // reachable on its disk. Another host's name stays in the path, which then normally names
        // no folder here and ends in the fallback below.
        if (!host.isEmpty() && path.size() > prefix.size() && path.startsWith(prefix, Qt::CaseInsensitive)) {
            path = path.mid(prefix.size());
            remote = true;
            break;
        }
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? path.left(slash + 1) : QString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    // The fallback folder has nothing to do with the server named in the settings, so the flag set
    // above is taken back and serviceParams chooses the embedded engine.
    remote = false;
    return QDir(programDir).filePath(QStringLiteral("Data")) + QLatin1Char('/');
}

bool CopyFileWithProgress(const QString& source, const QString& target, const std::function<void(qint64)>& step,
                          QString& error)
{
    bool ok = copyFileData(source, target, step, error);
    if (ok) {
        // The time is set after the data has been written and closed, because each write would
        // renew it.
        QFile copy(target);
        ok = copy.open(QIODevice::ReadWrite)
             && copy.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
        if (!ok)
            error = copy.errorString();
    }
    // A target that is incomplete or lacks its time is removed, so after a False result no file is
    // left there. An older file of that name is gone too, as the copy began by emptying it.
    if (!ok)
        QFile::remove(target);
    return ok;
}

void ServiceBackup(const fb::ServiceParams& params, const QString& database, const QString& backupFile)
{
    // The service object is created, used and destroyed on the worker thread. What it throws is
    // thrown again here, so callers can treat this as an ordinary blocking call.
    runAside([&] { fb::Services(params).backup(database, backupFile); });
}

void ServiceRestore(const fb::ServiceParams& params, const QString& backupFile, const QString& database)
{
    runAside([&] { fb::Services(params).restore(backupFile, database, false, {}, 4096); });
}

// Asks in two ways whether a file is in use: by trying for an exclusive lock without waiting, and
// by asking whether a program has it open. The lock is only a probe and is not kept for the
// caller.
bool IsFileFree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // A file that does not exist is in nobody's use; one that cannot be opened for another reason
    // counts as in use.
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // closing drops the lock
    return free && !fb::isOpenInAProgram(path);
}

// ---------------------------------------------------------------------------

TKestrovaManagerMainForm::TKestrovaManagerMainForm(QWidget* parent, const QString& iniFile) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TKestrovaManagerMainForm"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QHBoxLayout(central);
    auto* left = new QVBoxLayout();
    layout->addLayout(left, 1);

    lvList = new QTreeWidget(central);
    lvList->setColumnCount(3);
    lvList->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Дата и время"), QStringLiteral("Размер")});
    lvList->setRootIsDecorated(false);
    lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees the keys before the tree does, so eventFilter can give Delete and Enter a
    // meaning of their own.
    lvList->installEventFilter(this);
    left->addWidget(lvList, 1);
    pb1 = new QProgressBar(central);
    pb1->setTextVisible(false);
    pb1->hide();
    left->addWidget(pb1);

    auto* buttons = new QVBoxLayout();
    layout->addLayout(buttons);
    // Creates a button, stores it in the given member and sends its clicks through runGuarded. A
    // null slot leaves the wiring to the lines below.
    auto button = [&](QPushButton*& b, const QString& caption, void (TKestrovaManagerMainForm::*slot)()) {
        b = new QPushButton(caption, central);
        buttons->addWidget(b);
        if (slot)
            connect(b, &QPushButton::clicked, this, [this, slot] { runGuarded(slot); });
    };
    button(bPackUnpack, QStringLiteral("Запаковать"), &TKestrovaManagerMainForm::PackUnpack);
    button(bRename, QStringLiteral("Переименовать"), &TKestrovaManagerMainForm::RenameSelected);
    button(bDel, QStringLiteral("Удалить"), &TKestrovaManagerMainForm::DeleteSelected);
    button(bExport, QStringLiteral("Экспорт"), &TKestrovaManagerMainForm::ExportBackup);
    button(bImport, QStringLiteral("Импорт"), &TKestrovaManagerMainForm::Import);
    button(bBaseService, QStringLiteral("Сервис"), nullptr);
    button(bPassword, QStringLiteral("Пароль"), &TKestrovaManagerMainForm::ChangePassword);
    buttons->addStretch();
    button(bHelp, QStringLiteral("Помощь"), nullptr);
    button(bExit, QStringLiteral("Закрыть"), nullptr);
    connect(bExit, &QPushButton::clicked, this, &QWidget::close);
    connect(bHelp, &QPushButton::clicked, this, [] { ShowAdmHelp(dessary::HelpFile, 0); });

    aBaseService = new QAction(QStringLiteral("Сервис"), this);
    connect(aBaseService, &QAction::triggered, this, [this] { runGuarded(&TKestrovaManagerMainForm::OpenBaseService); });
    // The button works through the action, so a disabled action also stops the button;
    // UpdateButtons sets the action first and copies its state.
    connect(bBaseService, &QPushButton::clicked, aBaseService, &QAction::trigger);
    aRefresh = new QAction(this);
    aRefresh->setShortcut(Qt::Key_F5);
    connect(aRefresh, &QAction::triggered, this, [this] { RefreshList(); });
    addAction(aRefresh);
    auto* help = new QAction(this);
    help->setShortcut(Qt::Key_F1);
    connect(help, &QAction::triggered, this,
            [this] { ShowAdmHelp(dessary::HelpFile, helpContextOf(QApplication::focusWidget())); });
    addAction(help);

    aNormal = new QAction(QStringLiteral("Обычный режим"), this);
    aNormal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    aAdvanced = new QAction(QStringLiteral("Расширенный режим"), this);
    aAdvanced->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    // The group is exclusive: checking one mode clears the other, so SetMode needs to look at one
    // action only.
    auto* modes = new QActionGroup(this);
    for (QAction* a : {aNormal, aAdvanced}) {
        a->setCheckable(true);
        modes->addAction(a);
        // Also added to the window, since an action that sits only in a popup menu would not
        // answer its shortcut reliably.
        addAction(a);
        connect(a, &QAction::triggered, this, [this] { SetMode(); });
    }
    pmMode = new QMenu(this);
    pmMode->addAction(aNormal);
    pmMode->addAction(aAdvanced);
    connect(lvList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmMode->popup(lvList->viewport()->mapToGlobal(at)); });
    connect(lvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // A double click unpacks a backup; on a database it does nothing.
    connect(lvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (selectedIsBackup())
            runGuarded(&TKestrovaManagerMainForm::RestoreBase);
    });

    // Must come before SetMode, whose title and list need the folder and the current name.
    InitDataFolder(iniFile);
    (ExistCmdLineParam(QStringLiteral("/Advanced")) ? aAdvanced : aNormal)->setChecked(true);
    // setChecked does not emit triggered, so the first title and list have to be asked for here.
    SetMode();
    resize(640, 400);
}

TKestrovaManagerMainForm::~TKestrovaManagerMainForm() = default;

// Reads the connection settings and keeps what the window needs of them: the folder, the current
// database's name, the user and the password. Without a database name the default one applies, and
// having no folder in it, it leads to the Data folder beside the program.
void TKestrovaManagerMainForm::InitDataFolder(const QString& iniFile)
{
    fb::Database settings;
    LoadConnectParams(settings, iniFile);
    QString path = settings.databaseName();
    if (path.isEmpty())
        path = QStringLiteral("Orrery.fdb");
    m_dataFolder = DataFolderOf(path, ThisHostName(), os::Paths::programDir(), m_remote);
    // Backslashes are turned first, so that "C:\Base\Orrery.fdb" yields "Orrery" and not the whole
    // path. The change is made on a copy; only the last suffix is dropped.
    m_currentName = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    m_user = settings.params().user;
    m_password = settings.params().password;
}

fb::ServiceParams TKestrovaManagerMainForm::serviceParams() const
{
    // A database of this computer's server is reached over TCP; otherwise
    // the embedded engine does the work.
    return {m_remote ? QSysInfo::machineHostName() : QString(), m_user, m_password};
}

bool TKestrovaManagerMainForm::debugMode() const
{
    return Adm.DebugMode;
}

int dessary::ListItemImage(const QTreeWidgetItem& item)
{
    return item.data(0, RoleImage).toInt();
}

void TKestrovaManagerMainForm::SetMode()
{
    // The mode decides which files are listed and under which captions, so a change of mode always
    // rebuilds the list.
    m_advanced = aAdvanced->isChecked();
    QString caption = QStringLiteral("Диспетчер данных (%1)").arg(GetFileVerStr({}, true));
    if (m_advanced)
        caption = QStringLiteral("%1 - %2: %3").arg(caption, QStringLiteral("БД текущего года"), m_currentName);
    setWindowTitle(caption);
    RefreshList();
}

// Reads the folder anew, gives each file its caption for the present mode, sorts, and fills the
// list again. The old items are destroyed, so pointers to them must not be kept across a call.
void TKestrovaManagerMainForm::RefreshList()
{
    struct Entry
    {
        int kind;
        TListName name;
        QFileInfo info;
        QByteArray key;
    };
    QList<Entry> entries;
    // Gathers the files of one mask. The caption's CP1251 bytes are stored with each entry so that
    // the sort does not convert them at every comparison.
    const auto collect = [&](const QString& mask, int kind) {
        for (const QString& path : GetDirContents(m_dataFolder + mask)) {
            const QFileInfo info(path);
            const QString file = info.completeBaseName();
            const TListName name = kind == KindBase ? BaseDisplayName(file, m_currentName, m_advanced)
                                                    : BackupDisplayName(file, m_currentName, m_advanced);
            if (!name.caption.isEmpty())
                entries.append({kind, name, info, os::toCp1251(name.caption)});
        }
    };
    collect(QStringLiteral("*.fdb"), KindBase);
    collect(QStringLiteral("*.fbk"), KindBackup);
    // Databases first, then the captions in the plain order of their bytes.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Digits come before Cyrillic letters in these bytes: a caption beginning with "2" (0x32)
        // stands above one beginning with "Т" (0xD2), which stands above "У" (0xD3).
        return a.kind != b.kind ? a.kind < b.kind : a.key < b.key;
    });

    // The selection is remembered by its caption, as the items themselves are about to go. After a
    // rename or a change of mode the old caption may be gone, and then nothing is selected.
    const QString selected = hasSelection() ? selectedItem()->text(0) : QString();
    lvList->setUpdatesEnabled(false);
    {
        // Keeps clear() from calling UpdateButtons while the list is half built; it is called once
        // at the end instead.
        const QSignalBlocker quiet(lvList);
        lvList->clear();
        for (const Entry& e : entries) {
            auto* item = new QTreeWidgetItem(lvList);
            item->setText(0, e.name.caption);
            item->setData(0, RoleKind, e.kind);
            item->setData(0, RoleCode, e.name.code);
            item->setData(0, RolePath, e.info.absoluteFilePath());
            const int image = e.kind == KindBackup ? dessary::ImageBackup
                              : isCurrentBase(e.info.completeBaseName()) ? dessary::ImageCurrentBase
                                                                         : dessary::ImageBase;
            item->setData(0, RoleImage, image);
            item->setIcon(0, listIcon(image));
            // Only backups show a time and a size; for databases both columns stay empty.
            if (e.kind == KindBackup) {
                item->setText(1, fileTimeText(e.info));
                item->setText(2, SizeToText(e.info.size()));
            }
        }
    }
    // Each column as wide as its texts, never narrower than designed.
    const int designed[] = {250, 120, 70};
    for (int c = 0; c < lvList->columnCount(); ++c) {
        lvList->resizeColumnToContents(c);
        lvList->setColumnWidth(c, qMax(lvList->columnWidth(c), designed[c]));
    }
    lvList->setUpdatesEnabled(true);
    // Before the first show the window's layout is not settled, so showEvent does the widening
    // then.
    if (isVisible())
        widenForList();
    if (!selected.isEmpty())
        selectCaption(selected);
    UpdateButtons();
}

// Makes the window wide enough for the columns, the frame and a vertical scroll bar. It never
// makes it narrower, so a width chosen by the user is kept if it suffices.
void TKestrovaManagerMainForm::widenForList()
{
    // Without this the list could still report its width from before the latest layout change.
    if (QLayout* layout = centralWidget()->layout())
        layout->activate();
    int columns = 0;
    for (int c = 0; c < lvList->columnCount(); ++c)
        columns += lvList->columnWidth(c);
    // With columns of 250, 120 and 70, a frame of 1 on each side and a scroll bar of 14 the list
    // needs 456; at a present width of 400 the window grows by 56. The list takes all of the
    // growth, being the only stretching part.
    const int missing =
        columns + 2 * lvList->frameWidth() + lvList->verticalScrollBar()->sizeHint().width() - lvList->width();
    if (missing <= 0)
        return;
    int width = this->width() + missing;
    // The window manager's borders beside it.
    if (const QScreen* screen = this->screen())
        width = std::min(width, screen->availableGeometry().width() - 16);
    // On a small screen the limit above can be less than the present width; the window then stays
    // as it is.
    if (width > this->width())
        resize(width, height());
}

void TKestrovaManagerMainForm::UpdateButtons()
{
    const bool any = hasSelection();
    const bool backup = any && selectedIsBackup();
    // The normal mode keeps the current year's database from being deleted;
    // the advanced mode leaves every file to the technician.
    bDel->setEnabled(any && (m_advanced || backup || !isCurrentBase(selectedFileName())));
    bPackUnpack->setEnabled(any);
    bRename->setEnabled(any && m_advanced);
    bExport->setEnabled(backup);
    // The caption follows the same question that PackUnpack asks, so the button does what it says.
    bPackUnpack->setText(backup ? QStringLiteral("Распаковать") : QStringLiteral("Запаковать"));
    aBaseService->setEnabled(any && !backup);
    bBaseService->setEnabled(aBaseService->isEnabled());
}

QTreeWidgetItem* TKestrovaManagerMainForm::selectedItem() const
{
    // The selection is asked, not the current item, which can exist without being selected. The
    // list allows one selected row, so the first is the only one; null means none.
    const QList<QTreeWidgetItem*> items = lvList->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

bool TKestrovaManagerMainForm::hasSelection() const
{
    return selectedItem() != nullptr;
}

bool TKestrovaManagerMainForm::selectedIsBackup() const
{
    const QTreeWidgetItem* item = selectedItem();
    return item && item->data(0, RoleKind).toInt() == KindBackup;
}

bool TKestrovaManagerMainForm::isCurrentBase(const QString& fileName) const
{
    // The name in the settings may be written in another case than the file on disk.
    return fileName.compare(m_currentName, Qt::CaseInsensitive) == 0;
}

QString TKestrovaManagerMainForm::selectedFileName() const
{
    const QTreeWidgetItem* item = selectedItem();
    // The file's own name: on a file system that tells case, a name derived
    // from the year code could miss the file.
    return item ? QFileInfo(item->data(0, RolePath).toString()).completeBaseName() : QString();
}

// Selects the first row with this caption and tells whether there was one. Captions need not be
// unique: in the normal mode DEMO and a 1111 name read alike, and the upper row wins.
bool TKestrovaManagerMainForm::selectCaption(const QString& caption)
{
    for (int i = 0; i < lvList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvList->topLevelItem(i);
        if (item->text(0) == caption) {
            lvList->setCurrentItem(item);
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

void TKestrovaManagerMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The rest is for the first show only; a window brought back later keeps its selection and
    // size.
    if (m_hintPosted)
        return;
    m_hintPosted = true;
    widenForList();
    if (QTreeWidgetItem* first = lvList->topLevelItem(0)) {
        lvList->setCurrentItem(first);
        first->setSelected(true);
    }
    lvList->setFocus();
    // The loop sets the one flag that fits each item's kind, so afterwards they tell whether there
    // is any database and any backup.
    bool base = false, backup = false;
    for (int i = 0; i < lvList->topLevelItemCount(); ++i)
        (lvList->topLevelItem(i)->data(0, RoleKind).toInt() == KindBase ? base : backup) = true;
    // The hint is for a folder with backups but no database. It is queued so that the window can
    // finish showing before a message opens over it.
    if (backup && !base)
        QMetaObject::invokeMethod(this, &TKestrovaManagerMainForm::ShowRestoreHint, Qt::QueuedConnection);
}

void TKestrovaManagerMainForm::ShowRestoreHint()
{
    Info(dessary::RestoreHintText);
    // Emitted after Info has returned.
    emit restoreHintShown();
}

bool TKestrovaManagerMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Space is swallowed, as the tree would use it to switch the row's selection off.
        if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier))
            return true;
        // Keys pressed with Shift, or without a selection, are left to the tree. So is Enter on a
        // database, since only backups are unpacked by it.
        if (hasSelection() && !(key->modifiers() & Qt::ShiftModifier)) {
            if (key->key() == Qt::Key_Delete) {
                runGuarded(&TKestrovaManagerMainForm::DeleteSelected);
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && selectedIsBackup()) {
                runGuarded(&TKestrovaManagerMainForm::RestoreBase);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Gives the help number for the widget that has the focus. A null pointer, the list and the
// buttons not named here all get the list's page.
int TKestrovaManagerMainForm::helpContextOf(QWidget* widget) const
{
    if (widget == bDel)
        return HelpDel;
    if (widget == bExport)
        return HelpExport;
    if (widget == bImport)
        return HelpImport;
    if (widget == bPassword)
        return HelpPassword;
    if (widget == bHelp)
        return HelpHelp;
    if (widget == bPackUnpack)
        return selectedIsBackup() ? HelpUnpack : HelpPack;
    return HelpList;
}

// The exception must stop here: this runs inside Qt's event handling, which does not let
// exceptions pass through.
void TKestrovaManagerMainForm::runGuarded(void (TKestrovaManagerMainForm::*operation)())
{
    try {
        (this->*operation)();
    } catch (...) {
        os::showException(std::current_exception());
    }
}

void TKestrovaManagerMainForm::repaint()
{
    QMainWindow::repaint();
}

// Opens a stretch of work; each call needs its EndWork. Calls may nest, and only the outermost
// sets the wait cursor, because Qt keeps override cursors on a stack.
void TKestrovaManagerMainForm::BeginWork(bool showProgress)
{
    if (m_workDepth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    if (showProgress)
        ShowProgress(true);
    // Painted at once, since the work that follows may keep the events waiting.
    QMainWindow::repaint();
}

void TKestrovaManagerMainForm::EndWork()
{
    // The cursor returns with the outermost call, while the bar below is hidden by any call. A
    // call without its BeginWork leaves the depth at 0 and the cursor alone.
    if (m_workDepth > 0 && --m_workDepth == 0)
        QApplication::restoreOverrideCursor();
    ShowProgress(false);
}

void TKestrovaManagerMainForm::ShowProgress(bool on)
{
    // Already as wanted: without this check a second call would change the window's height again.
    // isVisibleTo also answers rightly while the window itself is hidden.
    if (pb1->isVisibleTo(this) == on)
        return;
    // The window grows by the bar's height and 6 more, and later shrinks by the same, so the list
    // above keeps its height.
    const int grow = pb1->sizeHint().height() + 6;
    pb1->setVisible(on);
    pb1->setEnabled(on);
    pb1->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    if (on)
        pb1->setValue(0);
    resize(width(), height() + (on ? grow : -grow));
}

void TKestrovaManagerMainForm::setProgressRange(qint64 maximum)
{
    // The bar counts in int; large files move it in steps of several bytes.
    m_progressScale = 1;
    // 3 GiB is 3221225472, above the limit of 2147483647, so the scale becomes 1024 and the bar
    // runs to 3145728. A position of 1 GiB is then shown as 1048576.
    while (maximum / m_progressScale > std::numeric_limits<int>::max())
        m_progressScale *= 1024;
    pb1->setRange(0, int(maximum / m_progressScale));
    pb1->setValue(0);
}

void TKestrovaManagerMainForm::setProgressPosition(qint64 position)
{
    // Uses the scale of the last setProgressRange, which must come first. A position beyond the
    // announced size stops at the bar's end.
    pb1->setValue(int(std::min<qint64>(position / m_progressScale, pb1->maximum())));
}

bool TKestrovaManagerMainForm::askNextPart(int partNumber, QString& folder)
{
    return AskNextPartFolder(partNumber, folder);
}

bool TKestrovaManagerMainForm::CheckDataFolder()
{
    // A folder with this letter in its path, small or capital, is refused with a warning.
    // BackupBase and RestoreBase ask before they touch any file.
    if (!m_dataFolder.contains(QChar(u'я'), Qt::CaseInsensitive))
        return true;
    Warning(dessary::FolderLetterText.arg(m_dataFolder));
    return false;
}

// True when the way is free: no backup of this name exists, or the user agrees to replace it.
// Nothing is deleted here.
bool TKestrovaManagerMainForm::ConfirmReplaceBackup(const QString& name)
{
    if (!QFileInfo::exists(m_dataFolder + name + FbkSuffix))
        return true;
    // The question names the backup as the list shows it. In the normal mode a name without a
    // caption, such as a 1111 one, is shown as it is.
    const QString what = m_advanced ? QStringLiteral("Резервная копия \"%1\"").arg(name)
                                    : BackupDisplayName(name, m_currentName, false).caption;
    return SureMsg(dessary::ReplaceBackupText.arg(what.isEmpty() ? name : what), false);
}

// Settles the name of the file to be made. The normal mode asks nothing and keeps the source's
// name; the advanced mode offers it for editing. False means that the operation is to stop.
bool TKestrovaManagerMainForm::AskName(const QString& kind, const QString& object, const QString& source,
                                       QString& target)
{
    if (!m_advanced) {
        target = source;
        return true;
    }
    QString answer = source;
    if (!os::prompts().input(kind + QStringLiteral(": ") + source, QStringLiteral("Название ") + object + ':', answer))
        return false;
    // Characters not allowed in names become underscores. An answer of blanks only leaves an empty
    // name and counts as a cancel.
    target = ReplaceInvalidNameChars(answer.trimmed());
    return !target.isEmpty();
}

void TKestrovaManagerMainForm::PackUnpack()
{
    if (!hasSelection())
        return;
    if (selectedIsBackup())
        RestoreBase();
    else
        BackupBase();
}

void TKestrovaManagerMainForm::BackupBase()
{
    if (!hasSelection() || selectedIsBackup() || !CheckDataFolder())
        return;
    const QString source = selectedFileName();
    QString target;
    if (!AskName(QStringLiteral("База"), QStringLiteral("резервной копии"), source, target))
        return;
    if (!ConfirmReplaceBackup(target))
        return;
    const QString database = m_dataFolder + source + FdbSuffix;
    const QString backup = m_dataFolder + target + FbkSuffix;
    // The backup is made under a name of its own and replaces the old one only
    // once it is complete: a failed run must not cost the old backup.
    const QString temporary = backup + QStringLiteral(".tmp");
    // A file left by an earlier interrupted run would otherwise be in the engine's way.
    QFile::remove(temporary);
    try {
        // The wait dialog's scope is inside the try block, so it has ended before a message from
        // the handler opens.
        WaitDialogScope wait(dessary::BackupWaitText);
        ServiceBackup(serviceParams(), database, temporary);
    } catch (const std::exception& e) {
        QFile::remove(temporary);
        // The engine names the file it wrote to; the user knows the backup by its own name.
        // A full disk is said with the room left there, whether or not the
        // engine named the file.
        QString reason = fb::isDiskFull(e) ? fb::diskFullText(backup) : os::exceptionMessage(e).replace(temporary, backup);
        if (!reason.contains(backup))
            reason += QStringLiteral("\r\rФайл резервной копии: «%1».").arg(backup);
        Err(dessary::BackupFailedText.arg(reason), os::exceptionDetails(e).replace(temporary, backup));
        RefreshList();
        return;
    }
    // The file is made, empty, before the engine writes it: nothing in it is
    // no backup.
    if (QFileInfo(temporary).size() <= 0) {
        QFile::remove(temporary);
        // Stays -1 if the call below does not fill it. That call is made for the free space alone;
        // its result is not used.
        qint64 free = -1;
        IsDiskShort(m_dataFolder, 0, free);
        Err(dessary::BackupNotMadeText.arg(BytesToText(free)));
    } else {
        std::error_code error;
        // A rename within one folder replaces the old backup in a single step, where QFile::rename
        // would refuse an existing target. With the error code argument a failure is returned and
        // not thrown.
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(backup).toStdString(),
                                error);
        if (error) {
            // The old backup is still in its place here; only the new copy is given up.
            QFile::remove(temporary);
            Err(dessary::BackupFailedText.arg(QStringLiteral("Готовую копию не удалось записать под именем «%1»: "
                                                             "проверьте права на папку данных и место на диске.")
                                                  .arg(QFileInfo(backup).fileName())),
                QString::fromLocal8Bit(error.message().c_str()));
        }
    }
    RefreshList();
}

void TKestrovaManagerMainForm::RestoreBase()
{
    if (!hasSelection() || !selectedIsBackup() || !CheckDataFolder())
        return;
    const QString source = selectedFileName();
    QString target;
    if (!AskName(QStringLiteral("Архив"), QStringLiteral("базы"), source, target))
        return;
    const QString database = m_dataFolder + target + FdbSuffix;
    // An existing database is never restored over. The handler below relies on this when it
    // removes the target: whatever lies there was made by this run.
    if (QFileInfo::exists(database)) {
        Warning(m_advanced ? dessary::BaseExistsText : dessary::BaseExistsText + dessary::BaseExistsHint);
        return;
    }
    try {
        WaitDialogScope wait(dessary::RestoreWaitText);
        ServiceRestore(serviceParams(), m_dataFolder + source + FbkSuffix, database);
    } catch (const std::exception& e) {
        // Only the half-made database goes: it did not exist before.
        QFile::remove(database);
        Err(dessary::RestoreFailedText.arg(os::exceptionMessage(e)), os::exceptionDetails(e));
    }
    RefreshList();
}

void TKestrovaManagerMainForm::RenameSelected()
{
    // Only in the advanced mode is the caption the file's own name, which the comparison and the
    // preset answer below depend on.
    if (!hasSelection() || !m_advanced)
        return;
    const bool backup = selectedIsBackup();
    const QString oldName = selectedFileName();
    const QString caption = selectedItem()->text(0);
    // Kept outside the loop, so after a refusal the dialog opens again with what the user typed.
    QString answer = caption;
    QString newName;
    for (;;) {
        if (!os::prompts().input(QStringLiteral("Переименование"), QStringLiteral("Новое название:"), answer))
            return;
        // Checked before the name is cleaned, so the user is told of the bad characters and not
        // given another name unasked.
        if (HasInvalidNameChars(answer)) {
            os::MessageRequest r;
            r.text = dessary::InvalidCharsText;
            r.type = os::MsgType::Error;
            r.buttons = os::Button::OK | os::Button::Help;
            r.helpContext = dessary::InvalidCharsHelp;
            r.showHelp = [] { ShowAdmHelp(dessary::HelpFile, dessary::InvalidCharsHelp); };
            os::prompts().message(r);
            continue;
        }
        newName = CleanNewName(answer);
        if (newName.isEmpty()) {
            Err(dessary::NoNameText);
            continue;
        }
        break;
    }
    if (newName == caption)
        return;
    const QString suffix = backup ? FbkSuffix : FdbSuffix;
    const QString from = m_dataFolder + oldName + suffix;
    const QString to = m_dataFolder + newName + suffix;
    if (QFileInfo::exists(to)) {
        Err((backup ? dessary::BackupExistsText : dessary::BaseNameExistsText).arg(newName));
        return;
    }
    // Asked first because Linux would rename a file that a program holds open without any
    // complaint.
    if (!IsFileFree(from))
        Err(dessary::InUseNotRenamedText);
    else if (!QFile::rename(from, to))
        Err(dessary::RenameFailedText);
    RefreshList();
}

void TKestrovaManagerMainForm::DeleteSelected()
{
    if (!hasSelection())
        return;
    const bool backup = selectedIsBackup();
    // The Delete key comes here without passing the button, so the rule that UpdateButtons applies
    // to the button is repeated.
    if (!backup && !m_advanced && isCurrentBase(selectedFileName()))
        return;
    if (!SureMsg(backup ? dessary::DeleteBackupText : dessary::DeleteBaseText, false))
        return;
    const QString path = m_dataFolder + selectedFileName() + (backup ? FbkSuffix : FdbSuffix);
    BeginWork(false);
    // The two results are kept apart so that the message can tell a file in use from one that
    // could not be removed. Removing an open file would succeed on Linux, hence the question
    // first.
    const bool free = IsFileFree(path);
    const bool done = free && QFile::remove(path);
    // Called before any message, so that the wait cursor is gone when the user has to answer.
    EndWork();
    if (!free)
        Err(backup ? dessary::BackupInUseNotDeletedText : dessary::BaseInUseNotDeletedText);
    else if (!done)
        Err(backup ? dessary::BackupNotDeletedText : dessary::BaseNotDeletedText);
    RefreshList();
}

bool TKestrovaManagerMainForm::CopyWithProgress(const QString& source, const QString& target, QString& error)
{
    BeginWork(true);
    setProgressRange(QFileInfo(source).size());
    QElapsedTimer shown;
    shown.start();
    const bool ok = CopyFileWithProgress(source, target, [&](qint64 done) {
        // The bar moves and events run at most ten times a second, so small blocks do not slow the
        // copy.
        if (shown.elapsed() >= 100) {
            setProgressPosition(done);
            QCoreApplication::processEvents();
            shown.restart();
        }
    }, error);
    EndWork();
    return ok;
}

// Packs the selected backup into an archive first, as its size decides what follows: one whole
// file if there is room, part files on a removable disk if the user agrees, otherwise a refusal.
void TKestrovaManagerMainForm::ExportBackup()
{
    if (!hasSelection() || !selectedIsBackup())
        return;
    QString archive;
    if (!PackBackup(m_dataFolder + selectedFileName() + FbkSuffix, archive, *this))
        return;
    bool keepArchive = false;
    // Removes the archive on every way out of this method, exceptions included, unless the flag
    // has been set.
    const auto cleanUp = qScopeGuard([&] {
        if (!keepArchive)
            QFile::remove(archive);
    });
    const QFileInfo archiveInfo(archive);
    os::FileRequest request;
    request.caption = QStringLiteral("Экспорт резервной копии (") + SizeToText(archiveInfo.size()) + ')';
    request.folder = QStringLiteral("/");
    request.fileName = archiveInfo.fileName();
    request.filter = QStringLiteral("Файлы архивных данных (*.ca2);;Все файлы (*)");
    request.defaultSuffix = QStringLiteral("ca2");
    request.owner = this;
    const QString destination = os::prompts().saveFile(request);
    if (destination.isEmpty())
        return;
    const QString folder = folderOf(destination);
    // With the data folder as the destination nothing is copied; the packed archive itself is left
    // in place.
    if (sameFolder(folder, m_dataFolder)) {
        keepArchive = true;
        return;
    }
    const qint64 length = archiveInfo.size();
    QString error;
    const QFileInfo existing(destination);
    bool copy = false;
    if (existing.exists()) {
        const qint64 free = os::driveInfo().freeBytes(folder);
        // Overwriting gives back the old file's bytes: with 300 MB there, 250 MB free and an
        // archive of 500 MB, 550 exceeds 500 and the copy fits. A negative number means the free
        // space is unknown, and the general check below decides.
        copy = free >= 0 && existing.size() + free > length;
    }
    if (!copy)
        copy = !IsDiskShort(folder, length);
    if (copy) {
        if (!CopyWithProgress(archive, destination, error))
            Err(dessary::ExportFailedText);
        return;
    }
    // Only a removable disk can be changed for the next part, so on other disks the export ends
    // here.
    if (!os::driveInfo().isRemovable(folder)) {
        Err(dessary::NoRoomText);
        return;
    }
    if (!SureMsg(dessary::SplitText, true))
        return;
    try {
        WritePartFiles(archive, folder, *this);
    } catch (const EArchiveError& e) {
        Err(e.message());
    }
}

void TKestrovaManagerMainForm::Import()
{
    os::FileRequest request;
    request.caption = QStringLiteral("Импорт резервной копии");
    request.folder = QStringLiteral("/");
    request.filter = QStringLiteral("Файлы архивных данных (*.a00 *.ca2);;Все файлы (*)");
    request.defaultSuffix = QStringLiteral("ca2");
    request.owner = this;
    const QString chosen = os::prompts().openFile(request);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // The first of a set of part files: AssembleParts takes over the whole import, and the checks
    // below do not apply.
    if (info.fileName().endsWith(QLatin1String(".a00"))) {
        AssembleParts(chosen, *this);
        RefreshList();
        return;
    }
    // Looked at before anything of it is copied: a refusal names the file
    // as the user chose it.
    if (!CheckBackupArchive(chosen, *this))
        return;
    // In the normal mode the archive becomes the current database's backup whatever it is called;
    // in the advanced mode its own name decides, and without one the import stops.
    const QString target = m_advanced ? BackupNameOfFile(chosen) : m_currentName;
    if (target.isEmpty()) {
        Err(NoBackupNameText(chosen));
        return;
    }
    const QString targetArchive = m_dataFolder + target + ArchiveSuffix;
    // The chosen archive already lies where the copy would go. Copying would empty it before
    // reading, so it is unpacked where it is, and as the user's own file it is not removed
    // afterwards.
    if (info.absoluteFilePath().toLower() == QFileInfo(targetArchive).absoluteFilePath().toLower()) {
        UnpackBackup(chosen, *this);
        RefreshList();
        return;
    }
    // The user is asked before the room is checked, and neither step has written anything yet.
    // True from the disk check stops the import.
    if (!ConfirmReplaceBackup(target) || CheckDiskShort(m_dataFolder, chosen, true))
        return;
    QString error;
    if (!CopyWithProgress(chosen, targetArchive, error)) {
        Err(dessary::CopyFailedText);
        return;
    }
    UnpackBackup(targetArchive, *this);
    // Only the copy in the data folder goes; the file the user chose stays where it was.
    QFile::remove(targetArchive);
    RefreshList();
}

void TKestrovaManagerMainForm::ChangePassword()
{
    ChangeProgramPassword(this);
}

void TKestrovaManagerMainForm::OpenBaseService()
{
    // The service window is for databases only; the check repeats the state UpdateButtons gives
    // the action.
    if (!hasSelection() || selectedIsBackup())
        return;
    ShowBaseService(m_dataFolder + selectedFileName() + FdbSuffix, this);
}
