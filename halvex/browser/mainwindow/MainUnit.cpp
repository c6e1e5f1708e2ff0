#include "MainUnit.h"

#include "LockFormUnit.h"
#include "MainDMUnit.h"
#include "StatusBarPanels.h"
#include "WindowGeometryStore.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/browser/seams/FrameworkWindows.h"

#include "platform/os/ScreenPlace.h"
#include "platform/os/Application.h"
#include "platform/os/BlockedClose.h"
#include "platform/os/Paths.h"
#include "platform/os/Shell.h"
#include "platform/richtext/Pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace velmor {

namespace {

// The object windows' section of the geometry store.
const QString kObjectWindowSection = QStringLiteral("MDIChildForm");

} // namespace

ITaskDataModule::~ITaskDataModule() = default;
IObjectWindow::~IObjectWindow() = default;
ITaskWindowFactory::~ITaskWindowFactory() = default;

QString TaskWindowCaption(const QStringList& openCaptions, const QString& taskCaption)
{
    int n = 0;
    for (auto it = openCaptions.crbegin(); it != openCaptions.crend(); ++it)
        if (it->left(taskCaption.size()).compare(taskCaption, Qt::CaseInsensitive) == 0)
            ++n;
    return n > 0 ? taskCaption + QStringLiteral(" [%1]").arg(n) : taskCaption;
}

void AdjustStatusBarPanels(TStatusBar& bar)
{
    if (bar.PanelCount() == 0)
        return;
    int width = bar.width();
    for (int i = 1; i < bar.PanelCount(); ++i)
        width -= bar.Panel(i)->Width() + 4;
    bar.Panel(0)->SetWidth(width);
}

TMainMDIForm::TMainMDIForm(TMainDM& mainDM, QWidget* parent)
    : QMainWindow(parent)
    , m_mainDM(mainDM)
    , m_mdiArea(new QMdiArea(this))
    , m_statusBar(new TStatusBar(this))
{
    setObjectName(QStringLiteral("MainMDIForm"));
    setMinimumSize(640, 480);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    setCentralWidget(m_mdiArea);

    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    // No panel for the lock keys: the toolkit cannot tell whether Caps or
    // Num Lock is on, and a panel that always shows the same captions would
    // say nothing.
    m_statusBar->AddPanel(TStatusPanel::Style::Text, 500);
    m_statusBar->AddPanel(TStatusPanel::Style::Text, 150);
    QMainWindow::statusBar()->addWidget(m_statusBar, 1);
    connect(m_statusBar, &TStatusBar::Resized, this, &TMainMDIForm::AdjustStatusBar);

    buildMenus();
    NewChildMaximized = StoredMaximized(kObjectWindowSection, false);

    // Any key or mouse input anywhere in the program counts as the user's.
    m_lastInput.start();
    qApp->installEventFilter(this);
    BlockTimer = new QTimer(this);
    BlockTimer->setObjectName(QStringLiteral("BlockTimer"));
    BlockTimer->setInterval(500);
    connect(BlockTimer, &QTimer::timeout, this, [this] { CheckIdle(m_lastInput.elapsed()); });
    BlockTimer->start();
    m_closeWatch = std::make_unique<os::BlockedCloseWatch>(*this, [this] { CloseWhileBlocked(); });
}

void TMainMDIForm::CloseWhileBlocked()
{
    QWidget* modal = QApplication::activeModalWidget();
    auto* work = dynamic_cast<IStoppableWork*>(modal);
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!work || !dialog || m_closingAfterWork)
        return;
    const QString question = work->StopQuestion();
    if (!question.isEmpty()
        && ShowMessageBox(modal, question, QStringLiteral("Закрытие программы"), 1, 2) != mrYes)
        return;
    // The program closes once the window is gone, from the loop that
    // showed it.
    m_closingAfterWork = true;
    connect(dialog, &QDialog::finished, this, [this] { QTimer::singleShot(0, this, &QWidget::close); },
            Qt::SingleShotConnection);
    work->StopAndClose();
}

// Object windows unregister themselves while they go: close them while the
// list still exists.
TMainMDIForm::~TMainMDIForm()
{
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    for (QMdiSubWindow* w : windows)
        delete w;
}

QString AboutText()
{
    QString text = os::applicationTitle();
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        text += QStringLiteral("\rВерсия %1").arg(version);
    return text + QStringLiteral("\r\rПрограмма для работы с объектами школы: учащимися, классами, сотрудниками.");
}

void TileSubWindows(QMdiArea& Area, Qt::Orientation Bands)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : Area.subWindowList())
        if (w->isVisible() && !w->isMinimized())
            windows.append(w);
    const int n = static_cast<int>(windows.size());
    const QRect area = Area.viewport()->rect();
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        if (Bands == Qt::Vertical) {
            const int left = area.width() * i / n;
            w->setGeometry(left, 0, area.width() * (i + 1) / n - left, area.height());
        } else {
            const int top = area.height() * i / n;
            w->setGeometry(0, top, area.width(), area.height() * (i + 1) / n - top);
        }
    }
}

namespace {

// A cascade steps by a title bar's height, so that every caption shows.
int cascadeStep(const QMdiArea& area)
{
    return std::max(area.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &area), 16);
}

// The k-th step of a cascade for a window of the size: back at the corner
// once the window would keep less than half of itself inside the area.
QPoint cascadePlace(const QSize& area, const QSize& size, int k, int step)
{
    const int steps = std::min((area.width() - size.width() / 2) / step, (area.height() - size.height() / 2) / step);
    const int at = steps > 0 ? k % (steps + 1) : 0;
    return {at * step, at * step};
}

} // namespace

void CascadeSubWindows(QMdiArea& Area)
{
    QMdiSubWindow* active = Area.activeSubWindow();
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : Area.subWindowList())
        if (w->isVisible() && !w->isMinimized() && w != active)
            windows.append(w);
    if (active && active->isVisible() && !active->isMinimized())
        windows.append(active);
    const QSize area = Area.viewport()->size();
    const int step = cascadeStep(Area);
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        const QPoint at = cascadePlace(area, w->size(), i, step);
        const QSize size(std::min(w->width(), area.width() - at.x()), std::min(w->height(), area.height() - at.y()));
        w->setGeometry(QRect(at, size.expandedTo(w->minimumSizeHint().boundedTo(area))));
        w->raise();
    }
    if (active)
        Area.setActiveSubWindow(active);
}

QPoint NewSubWindowPlace(const QMdiArea& Area, const QSize& Size)
{
    int shown = 0;
    for (QMdiSubWindow* w : Area.subWindowList())
        if (w->isVisible() && !w->isMinimized())
            ++shown;
    const QSize area = Area.viewport()->size();
    const QPoint at = cascadePlace(area, Size, shown, cascadeStep(Area));
    return {std::max(0, std::min(at.x(), area.width() - Size.width())),
            std::max(0, std::min(at.y(), area.height() - Size.height()))};
}

QAction* TMainMDIForm::action(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

void TMainMDIForm::buildMenus()
{
    // The bar's access letters are its own and none of "Добавить",
    // "Редактировать", "Отчеты", "Сервис", which the object windows' bars
    // take by their first letters while one of them has the focus.
    QMenuBar* bar = menuBar();
    miTasks = bar->addMenu(QStringLiteral("&Приложения"));
    miTasks->setObjectName(QStringLiteral("miTasks"));

    QMenu* settings = bar->addMenu(QStringLiteral("&Настройки"));
    miUserSettings = action(settings, "miUserSettings", QStringLiteral("Настройки пользователя"));
    miProgramSettings = action(settings, "miProgramSettings", QStringLiteral("Настройки программы"));
    miProgramSettings->setVisible(false);
    miLockProgram = action(settings, "miLockProgram", QStringLiteral("Заблокировать"));
    miLockProgram->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
    connect(miLockProgram, &QAction::triggered, this, &TMainMDIForm::LockProgram);

    QMenu* window = bar->addMenu(QStringLiteral("О&кно"));
    miCascade = action(window, "miCascade", QStringLiteral("Выстроить каскадом"));
    miTaleVertica = action(window, "miTaleVertica", QStringLiteral("Мозаика по вертикали"));
    miTaleHorizont = action(window, "miTaleHorizont", QStringLiteral("Мозаика по горизонтали"));
    miMinimazeAll = action(window, "miMinimazeAll", QStringLiteral("Свернуть все"));
    miCloseAll = action(window, "miCloseAll", QStringLiteral("Закрыть все"));
    connect(miCascade, &QAction::triggered, this, [this] { CascadeSubWindows(*m_mdiArea); });
    connect(miTaleVertica, &QAction::triggered, this, [this] { TileSubWindows(*m_mdiArea, Qt::Vertical); });
    connect(miTaleHorizont, &QAction::triggered, this, [this] { TileSubWindows(*m_mdiArea, Qt::Horizontal); });
    connect(miMinimazeAll, &QAction::triggered, this, [this] {
        for (QMdiSubWindow* w : m_mdiArea->subWindowList())
            w->showMinimized();
    });
    connect(miCloseAll, &QAction::triggered, m_mdiArea, &QMdiArea::closeAllSubWindows);

    QMenu* help = bar->addMenu(QStringLiteral("Спр&авка"));
    miAppHelp = action(help, "miAppHelp", QStringLiteral("Помощь"));
    miAppHelp->setShortcut(QKeySequence(Qt::Key_F1));
    miAbout = action(help, "miAbout", QStringLiteral("О программе"));
    connect(miAppHelp, &QAction::triggered, this, [this] {
        // The help file beside the program, named after it; help context 1.
        const QString file = QDir(os::Paths::programDir())
                                 .filePath(QFileInfo(os::Paths::programFile()).completeBaseName() + QStringLiteral(".chm"));
        if (!QFileInfo(file).isFile() || !os::shell().showHelp(file, QStringLiteral("1")))
            ShowMessageBox(this, QStringLiteral("Справка не найдена: %1.").arg(QDir::toNativeSeparators(file)),
                           QStringLiteral("Помощь"), 3, 0);
    });
    connect(miAbout, &QAction::triggered, this, [this] {
        ShowMessageBox(this, AboutText(), QStringLiteral("О программе"), 3, 0);
    });

    // Bound by the seniority editor while it is open.
    miCopySeniorityRecord = bar->addAction(QStringLiteral("Копировать &запись стажа"));
    miCopySeniorityRecord->setObjectName(QStringLiteral("miCopySeniorityRecord"));
    miPasteSeniorityRecord = bar->addMenu(QStringLiteral("&Вставить запись стажа"));
    miPasteSeniorityRecord->setObjectName(QStringLiteral("miPasteSeniorityRecord"));
    miPasteSeniorityRecord->setEnabled(false);

    QMenu* buffer = bar->addMenu(QStringLiteral("Со&храненные объекты"));
    miClearAllObjects = action(buffer, "miClearAllObjects", QStringLiteral("Все объекты"));
    miClearSelectedObjects = action(buffer, "miClearSelectedObjects", QStringLiteral("Выделенные объекты"));
}

bool TMainMDIForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_lastInput.restart();
        break;
    case QEvent::Resize:
        // The object windows stay within a work area that grows smaller
        // (the main window fitted to its screen, a bar shown): none lies
        // under the status bar or past the edge.
        if (watched == m_mdiArea->viewport())
            for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
                if (sub->isMaximized() || sub->isMinimized())
                    continue;
                const QRect fitted = os::fitInto(sub->geometry(), m_mdiArea->viewport()->rect());
                if (fitted != sub->geometry())
                    sub->setGeometry(fitted);
            }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainMDIForm::CheckIdle(qint64 idleMs)
{
    if (m_blockInterval > 0 && !m_locked && idleMs >= qint64(m_blockInterval) * 60 * 1000)
        LockProgram();
}

namespace {

// The program's windows shown beside the main window (dialogs, separate
// windows), hidden while it is locked and shown again after, as they were.
// A dialog may be running its own loop under the lock: it is hidden as a
// widget, which leaves that loop running (hiding it as a dialog would end
// it).
class THiddenWindows
{
public:
    THiddenWindows(const QWidget& main)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == &main || !w->isVisible())
                continue;
            if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) {
                w->close();
                continue;
            }
            m_windows.append(w);
            w->QWidget::setVisible(false);
        }
    }
    ~THiddenWindows()
    {
        for (const QPointer<QWidget>& w : m_windows)
            if (w)
                w->QWidget::setVisible(true);
    }
    THiddenWindows(const THiddenWindows&) = delete;
    THiddenWindows& operator=(const THiddenWindows&) = delete;

private:
    QList<QPointer<QWidget>> m_windows;
};

} // namespace

void TMainMDIForm::LockProgram()
{
    if (m_locked)
        return;
    m_locked = true;
    // What the windows show stays hidden while the program is locked.
    m_mdiArea->hide();
    int result = 0;
    {
        const THiddenWindows hidden(*this);
        const QString user =
            m_currentUser ? m_currentUser->GetValue(QStringLiteral("USER_FIO")).toString() : QString();
        TLockForm lock(user, m_unlockCheck, this);
        result = os::execModal(lock);
    }
    m_mdiArea->show();
    m_locked = false;
    m_lastInput.restart();
    if (result == TLockForm::CloseProgram)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TMainMDIForm::SetNewChildMaximized(bool maximized)
{
    if (maximized == NewChildMaximized)
        return;
    NewChildMaximized = maximized;
    StoreMaximized(kObjectWindowSection, maximized);
}

// The frame's state, not its size, says whether the user maximized it: the
// area resizes a maximized frame whenever the main window changes its size,
// and the frame does not count as maximized while it is being resized.
void TMainMDIForm::ChildStateChanged(const QMdiSubWindow& sub, Qt::WindowStates before, Qt::WindowStates now)
{
    const Qt::WindowStates shape = Qt::WindowMaximized | Qt::WindowMinimized;
    if ((before & shape) == (now & shape))
        return;
    // Only the active window speaks for the user: the area restores the
    // window it leaves when it maximizes the one it activates.
    const QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (active && active != &sub)
        return;
    SetNewChildMaximized(now.testFlag(Qt::WindowMaximized));
}

void TMainMDIForm::RegisterChild(IObjectWindow* window)
{
    if (window)
        ChildWindows.append(window);
}

void TMainMDIForm::UnregisterChild(IObjectWindow* window)
{
    ChildWindows.removeAll(window);
}

void TMainMDIForm::AdjustStatusBar()
{
    AdjustStatusBarPanels(*m_statusBar);
}

TProgressPanel TMainMDIForm::InsertProgressPanel()
{
    constexpr int kWidth = 150;
    TProgressPanel p;
    // At most eleven works show their progress at once, beside the bar's
    // two text panels.
    if (m_statusBar->PanelCount() > 12)
        return p;
    p.Panel = m_statusBar->InsertPanel(1, TStatusPanel::Style::Container, kWidth);
    AdjustStatusBar();
    QWidget* holder = p.Panel->Container();
    auto* layout = holder->layout() ? holder->layout() : new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    p.Bar = new QProgressBar(holder);
    p.Bar->setRange(0, 100);
    p.Bar->setValue(0);
    p.Bar->setTextVisible(false);
    layout->addWidget(p.Bar);
    return p;
}

void TMainMDIForm::ProgressPanelDone(QObject* /*sender*/)
{
    AdjustStatusBar();
}

// The broadcasts go last window first; a copy of the list keeps them safe
// when a window closes on the way.
void TMainMDIForm::RefreshBranchInChildren(const QVariant& objId)
{
    const QList<IObjectWindow*> windows = ChildWindows;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        (*it)->RefreshBranch(objId);
}

// The records are copied first: they may be a node's own record that a
// window frees (removal) or reads again (a parent's branch) on the way.
void TMainMDIForm::RemoveNodeInChildren(const TAssociativeArray& record)
{
    TAssociativeArray copy;
    copy.AddFrom(&record);
    const QList<IObjectWindow*> windows = ChildWindows;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        (*it)->RemoveObjectNode(copy);
}

void TMainMDIForm::AddNodeInChildren(const TAssociativeArray& parent, const TAssociativeArray& record)
{
    TAssociativeArray parentCopy, copy;
    parentCopy.AddFrom(&parent);
    copy.AddFrom(&record);
    const QList<IObjectWindow*> windows = ChildWindows;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        (*it)->InsertObjectNode(parentCopy, copy);
}

void TMainMDIForm::UpdateActiveChildSummary()
{
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (!active)
        return;
    for (IObjectWindow* w : ChildWindows)
        if (w->Form() == active->widget()) {
            w->UpdateFocusedSummary();
            return;
        }
}

IObjectWindow* TMainMDIForm::OpenTaskWindow(const TAssociativeArray* task, int mode)
{
    if (!task)
        return nullptr;
    std::unique_ptr<ITaskDataModule> module;
    IObjectWindow* window = nullptr;
    QMdiSubWindow* sub = nullptr;
    try {
        if (!m_factory)
            throw os::Exception(QStringLiteral("Окна объектов не подключены к программе."));
        QStringList captions;
        for (QMdiSubWindow* w : m_mdiArea->subWindowList())
            captions.append(w->windowTitle());
        const QString caption = TaskWindowCaption(captions, task->GetValue(QStringLiteral("TASK_CAPTION")).toString());
        const QString rootKey = QStringLiteral("ROOT_ID");
        const QVariant rootId = task->HasKey(rootKey) ? task->GetValue(rootKey) : VarNull();

        static const TAssociativeArray noUser;
        module = m_factory->CreateDataModule(this, m_currentUser ? *m_currentUser : noUser, *task, rootId);
        ITaskDataModule* dm = module.get();
        window = m_factory->CreateWindow(this, module, caption, mode);
        // The size the window is made for; the sub-window would otherwise
        // open at the size its frame suggests, far too small to work in.
        const QSize wanted = window->Form()->size();
        sub = m_mdiArea->addSubWindow(window->Form());
        sub->setWindowTitle(caption);
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this, sub](Qt::WindowStates before, Qt::WindowStates now) { ChildStateChanged(*sub, before, now); });

        window->SetToolbarsVisible(ToolbarsVisible);
        dm->SetOwnerForm(window);
        RegisterChild(window);

        const QString icon16Key = QStringLiteral("ICON16");
        if (task->HasKey(icon16Key)) {
            const int icon16 = task->GetValue(icon16Key).toInt();
            if (icon16 > -1) {
                if (const QByteArray* stream = m_mainDM.GetIconStream(icon16)) {
                    const QPixmap pm = QPixmap::fromImage(richtext::decodeIcon(*stream, "ICO"));
                    if (!pm.isNull()) {
                        window->Form()->setWindowIcon(QIcon(pm));
                        sub->setWindowIcon(QIcon(pm));
                    }
                }
            }
        }
        window->SetBarButtonSize(BarButtonSize);
        window->SetTabsLook(TabsLook);
        // A window that opens maximized gets this size and place too: the
        // frame goes back to them when the user restores it.
        const QSize area = m_mdiArea->viewport()->size();
        const bool inArea = m_mdiArea->isVisible() && !area.isEmpty();
        sub->resize(inArea ? wanted.boundedTo(area) : wanted);
        // The area's own placing sees the frame before it has its
        // size, and would put a large window half outside.
        if (inArea)
            sub->move(NewSubWindowPlace(*m_mdiArea, sub->size()));
        if (NewChildMaximized)
            sub->showMaximized();
        else
            sub->show();
        return window;
    } catch (const std::exception& e) {
        const QString text = os::exceptionMessage(e);
        const QString details = os::exceptionDetails(e);
        if (window) {
            UnregisterChild(window);
            // The window frees the module it took over.
            if (sub)
                delete sub;
            else
                delete window->Form();
        }
        module.reset();
        ShowMessageBox(this, text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), 2, 0, details);
        return nullptr;
    }
}

} // namespace velmor
