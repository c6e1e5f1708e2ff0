/*
 * Builds the main window and drives the one synchronisation run from its start button. bStartClick
 * connects the databases, then runs the school, class and pupil steps in that order, since each
 * later step builds on what the earlier ones stored. A failure before the last step breaks the run
 * off through EndRun, which closes the connections and unlocks the finish button. The steps report
 * back through two callbacks, one into the log and one into the lower progress bar. bFinishClick
 * writes the log to disk and closes the window.
 */
#include "MainUnt.h"

#include "platform/os/DataFiles.h"
#include "platform/os/Exceptions.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const char* const kInterrupted = "Синхронизация прервана";

// The locale's long time format without the time zone that Qt's long
// format carries: an elapsed time has none.
QString longTimeFormat(const QLocale& locale)
{
    // "HH:mm:ss t" becomes "HH:mm:ss"; the trim takes away the blank that stood before the zone.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

QProgressBar* newBar(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

} // namespace

// The callbacks given to m_steps capture this and look up memoLog and pbLocal only when called.
// They may therefore be set up here, before the widgets exist, as long as no step runs during
// construction.
TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
    , m_connector(std::make_unique<TDBConnector>())
    , m_steps([this](const QString& text) { Log(text); }, [this](int value) { setProgress(pbLocal, value); })
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Синхронизация данных Tesseran 3 -> Quillon"));
    // CustomizeWindowHint switches the default decorations off, so only those listed appear. There
    // is no maximise button, which fits the fixed size set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    memoLog = new QPlainTextEdit(central);
    memoLog->setObjectName(QStringLiteral("memoLog"));
    memoLog->setReadOnly(true);
    memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLog->setContextMenuPolicy(Qt::ActionsContextMenu);
    N1 = new QAction(QStringLiteral("Очистить"), memoLog);
    N1->setObjectName(QStringLiteral("N1"));
    memoLog->addAction(N1);
    layout->addWidget(memoLog);

    pbMain = newBar(central, "pbMain");
    pbLocal = newBar(central, "pbLocal");
    layout->addWidget(pbMain);
    layout->addWidget(pbLocal);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bStart = new QPushButton(QStringLiteral("Старт"), central);
    bStart->setObjectName(QStringLiteral("bStart"));
    bStart->setDefault(true);
    bFinish = new QPushButton(QStringLiteral("Готово"), central);
    bFinish->setObjectName(QStringLiteral("bFinish"));
    bFinish->setEnabled(false);
    buttons->addWidget(bStart);
    buttons->addWidget(bFinish);
    layout->addLayout(buttons);

    setCentralWidget(central);
    statusBar()->setSizeGripEnabled(false);

    connect(bStart, &QPushButton::clicked, this, &TMainForm::bStartClick);
    connect(bFinish, &QPushButton::clicked, this, &TMainForm::bFinishClick);
    connect(N1, &QAction::triggered, this, &TMainForm::N1Click);

    resize(520, 380);
    setFixedSize(size());
    // Centres on the part of the screen that is not taken by a taskbar: for 1920x1040 available at
    // the origin and a 520x380 window, (959, 519) minus (259, 189) puts it at (700, 330).
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() = default;

void TMainForm::Log(const QString& text)
{
    memoLog->appendPlainText(text);
    // The run does not return to the event loop: paint as it goes.
    memoLog->viewport()->repaint();
}

void TMainForm::LogResult(bool ok)
{
    Log(ok ? QStringLiteral("Успешно.") : QStringLiteral("Не выполнено."));
}

void TMainForm::setProgress(QProgressBar* bar, int value)
{
    bar->setValue(value);
    bar->repaint();
}

// The single way out of a run, finished or broken off. bStart is not enabled again, so the window
// offers only the log and "Готово" from here on.
void TMainForm::EndRun(const QString& closingText)
{
    Busy = false;
    bFinish->setEnabled(true);
    setProgress(pbMain, 0);
    setProgress(pbLocal, 0);
    // Destroying the old connector closes its connections. The steps are handed the connector on
    // each call and keep no pointer to it, so it can be replaced here.
    m_connector = std::make_unique<TDBConnector>();
    if (!closingText.isEmpty())
        Log(closingText);
}

// Connect() reports its failures by throwing; here they become a log line and false, so that
// bStartClick can still reach EndRun. An exception let through would leave Busy set and both
// buttons disabled.
bool TMainForm::ConnectDatabases()
{
    try {
        return m_connector->Connect();
    } catch (const std::exception& e) {
        Log(os::exceptionMessage(e));
        return false;
    }
}

bool TMainForm::SyncSchool()
{
    return m_steps.SyncSchool(*m_connector);
}

bool TMainForm::SyncClasses()
{
    return m_steps.SyncClasses(*m_connector);
}

bool TMainForm::SyncPupils()
{
    return m_steps.SyncPupils(*m_connector);
}

void TMainForm::bStartClick()
{
    // Connecting opens dialogs that process events while the run is under way, so a second start
    // is refused by the flag as well as by the disabled button.
    if (Busy)
        return;
    const QLocale locale;
    const QDateTime start = QDateTime::currentDateTime();
    QElapsedTimer elapsed;
    elapsed.start();
    setProgress(pbMain, 0);
    Log(QStringLiteral("Начало синхронизации: ") + locale.toString(start.date(), QLocale::ShortFormat)
        + QLatin1Char(' ') + locale.toString(start.time(), longTimeFormat(locale)));

    Busy = true;
    bStart->setEnabled(false); // one run per start
    Log({});
    Log(QStringLiteral("Подключение к базе ... "));
    // Nothing has been written at this point, so the run can simply stop.
    if (!ConnectDatabases()) {
        EndRun(QString::fromUtf8(kInterrupted));
        Log({});
        return;
    }

    LogResult(true);
    Log({});
    Log(QStringLiteral("Синхронизация наименование школы ... "));
    bool ok = SyncSchool();
    LogResult(ok);
    if (!ok) {
        EndRun(QString::fromUtf8(kInterrupted));
        return;
    }

    Log({});
    setProgress(pbMain, 10);
    Log(QStringLiteral("Синхронизация учебных коллективов ... "));
    ok = SyncClasses();
    LogResult(ok);
    if (!ok) {
        EndRun(QString::fromUtf8(kInterrupted));
        return;
    }

    Log({});
    setProgress(pbMain, 30);
    Log(QStringLiteral("Синхронизация учащихся ... "));
    // No step follows that could need the pupils, so the outcome is logged without breaking off.
    LogResult(SyncPupils());

    Log({});
    setProgress(pbMain, 100);
    EndRun(QStringLiteral("Синхронизация завершена"));
    // The milliseconds are added to midnight to be formatted as a time: 75000 ms is shown as one
    // minute and fifteen seconds.
    Log(QStringLiteral("Время синхронизации: ")
        + QTime(0, 0).addMSecs(static_cast<int>(elapsed.elapsed())).toString(longTimeFormat(locale)));
}

void TMainForm::bFinishClick()
{
    if (Busy)
        return;
    // A log emptied through the context menu writes no file and only closes the window.
    if (!memoLog->document()->isEmpty()) {
        // Read by people only: UTF-8 with LF line ends, each line ended.
        const QString path = QDir::current().absoluteFilePath(QString::fromLatin1(LogFileName));
        // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed
        // save leaves an earlier log as it was. The folder is the current one at this moment,
        // which the search for the environment database may have moved up a level.
        QSaveFile file(path);
        const QByteArray bytes = (memoLog->toPlainText() + QLatin1Char('\n')).toUtf8();
        // The checks run from left to right and stop at the first failure. The exception skips
        // close(), so the window and its log stay on screen.
        if (!os::openDataFile(file, QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw os::Exception(QStringLiteral("Не могу создать файл ") + path);
    }
    close();
}

void TMainForm::N1Click()
{
    memoLog->clear();
}
