#include "Application.h"

#include "AccessKeys.h"
#include "Exceptions.h"
#include "FocusMarks.h"
#include "Prompts.h"
#include "TitleFit.h"

#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaMethod>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPointer>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace os {

namespace {

ExceptionHandler g_handler;
// The window being restored from the task bar while its state changes.
QPointer<QObject> g_restoring;

// Marks a window restored while its state change is handled.
struct Restoring
{
    QPointer<QObject> outer;

    Restoring(QObject* receiver, QEvent* event)
        : outer(g_restoring)
    {
        if (event->type() == QEvent::WindowStateChange && receiver->isWidgetType()
            && (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
            g_restoring = receiver;
    }
    ~Restoring() { g_restoring = outer; }
    Restoring(const Restoring&) = delete;
    Restoring& operator=(const Restoring&) = delete;
};

struct ModalScope
{
    QPointer<QDialog> dialog;
    bool showing = true;
    std::exception_ptr error;
    ModalScope* outer = nullptr;
};

ModalScope* g_scope = nullptr;

QString g_title;

// The self-pipe: the signal handler may only write a byte, the event loop
// reads it.
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_signalPending = 0;
bool g_terminationRequested = false;
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT};

void onSignal(int signo)
{
    if (g_signalPending) {
        // The program did not get round to the first one: end it now.
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        return;
    }
    g_signalPending = signo;
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Qt's own texts that its Russian translation lacks: the file dialogs' kinds
// of entry ("Folder"), which Qt 6 asks for under a context the translation
// does not know yet.
class QtTextGaps : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        static const struct
        {
            const char* context;
            const char* source;
            const char* russian;
        } kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "Unknown", "Неизвестный"},
            {"QAbstractFileIconProvider", "Alias", "Псевдоним"},
            {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
        };
        if (!context || !sourceText)
            return {};
        for (const auto& t : kTexts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.russian);
        return {};
    }
};

// The suite's icon, drawn here so that no image plug-in is needed: an open
// book in white on a dark blue rounded square, with a golden spine. Windows
// without an icon of their own show it (Qt would show its own logo).
QIcon suiteIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 16.0, side / 16.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0x79));
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{QPointF(2.5, 4), QPointF(7.6, 5), QPointF(7.6, 13), QPointF(2.5, 12)});
        p.drawPolygon(QPolygonF{QPointF(13.5, 4), QPointF(8.4, 5), QPointF(8.4, 13), QPointF(13.5, 12)});
        p.setBrush(QColor(0xf2, 0xb1, 0x34));
        p.drawRect(QRectF(7.6, 4.5, 0.8, 9));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

bool terminationRequested()
{
    return g_terminationRequested;
}

void setApplicationTitle(const QString& title)
{
    g_title = title;
}

QString applicationTitle()
{
    return g_title.isEmpty() ? QCoreApplication::applicationName() : g_title;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette readableSelection(QPalette palette)
{
    // Fusion's blue takes white at 3.7:1 only: the blue is blended towards
    // black (or, under dark text, towards white) until the text reads. Fusion
    // draws the selection as a gradient and the text on it a little blended
    // into it, so the palette's two colours keep 6:1 for the drawn text to
    // keep 4.5:1.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        const QColor original = palette.color(group, QPalette::Highlight);
        const QColor towards =
            contrastRatio(text, Qt::black) < contrastRatio(text, Qt::white) ? QColor(Qt::white) : QColor(Qt::black);
        QColor selection = original;
        for (int step = 1; step <= 20 && contrastRatio(text, selection) < 6; ++step) {
            const double t = step / 20.0;
            selection = QColor::fromRgbF(float(original.redF() + (towards.redF() - original.redF()) * t),
                                         float(original.greenF() + (towards.greenF() - original.greenF()) * t),
                                         float(original.blueF() + (towards.blueF() - original.blueF()) * t));
        }
        palette.setColor(group, QPalette::Highlight, selection);
    }
    return palette;
}

QLocale displayLocale(const QLocale& system)
{
    return system.language() == QLocale::C ? QLocale(QLocale::Russian, QLocale::Russia) : system;
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    QLocale::setDefault(displayLocale(QLocale::system()));
    setWindowIcon(suiteIcon());
    // The style first (the one Qt chose, wrapped): a style put on later
    // brings its own palette.
    setStyle(new FocusMarkStyle(QStyleFactory::create(style()->name())));
    setPalette(readableSelection(greyUnfocusedSelection(palette())));
    // Qt's own texts (standard buttons, file dialogs, the edit menus of text
    // fields) in Russian like the rest of the suite, whatever the system's
    // locale says.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        qWarning("os::Application: Qt's Russian translations are missing (qt6-translations-l10n)");
    installTranslator(new QtTextGaps(this));

    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("os::Application: no pipe for the termination signals");
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Application::onTerminationSignal);
}

Application::~Application() = default;

void Application::claimTerminationSignals()
{
    if (!qobject_cast<Application*>(QCoreApplication::instance()) || g_signalPipe[1] < 0)
        return;
    for (const int signo : kTerminationSignals) {
        struct sigaction current{};
        if (::sigaction(signo, nullptr, &current) != 0 || current.sa_handler == &onSignal)
            continue;
        struct sigaction ours{};
        ours.sa_handler = &onSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        ::sigaction(signo, &ours, nullptr);
    }
}

void Application::onTerminationSignal()
{
    char bytes[16];
    int signo = 0;
    for (ssize_t n; (n = ::read(g_signalPipe[0], bytes, sizeof bytes)) > 0;)
        signo = bytes[n - 1];
    if (signo == 0)
        return;
    g_terminationRequested = true;
    if (isSignalConnected(QMetaMethod::fromSignal(&Application::terminationRequested)))
        emit terminationRequested(signo);
    else
        QCoreApplication::exit(0);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        // A window restored from the task bar is shown again while its
        // state changes: it comes back where it was.
        const Restoring restoring(receiver, event);
        if (handleMenuKeys(receiver, event) || handleButtonKeys(receiver, event))
            return true;
        const QPointer<QObject> alive(receiver);
        const bool done = QApplication::notify(receiver, event);
        if (alive && pressDefaultButton(receiver, event))
            return true;
        // Every window opens within its screen, after its own show code
        // has sized it and before the system shows it, and is fitted again
        // when its program makes it larger. What the user and the window
        // manager do (a restore from the task bar, a drag) is left alone.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && !event->spontaneous()
            && receiver->isWidgetType())
            if (auto* widget = static_cast<QWidget*>(receiver);
                widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog) {
                if (event->type() == QEvent::Resize)
                    refitGrown(widget, static_cast<QResizeEvent*>(event)->oldSize());
                else if (widget != g_restoring)
                    fitToScreen(widget);
            }
        return done;
    } catch (...) {
        handleEventException(std::current_exception());
        return false;
    }
}

void setExceptionHandler(ExceptionHandler handler)
{
    g_handler = std::move(handler);
}

void handleEventException(std::exception_ptr error)
{
    if (g_scope && g_scope->showing && !g_scope->error && g_scope->dialog) {
        g_scope->error = error;
        // Closing inside the show would leave exec() waiting forever.
        QMetaObject::invokeMethod(g_scope->dialog.data(), &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    try {
        if (g_handler)
            g_handler(error);
        else
            showException(error);
    } catch (...) {
        // A failing handler must not take the event loop down with it.
        qWarning("os::handleEventException: the exception handler failed");
    }
}

void showException(std::exception_ptr error)
{
    QString text;
    QString details;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        text = exceptionMessage(e);
        details = exceptionDetails(e);
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка");
    }
    // The Windows handler ended the message with a full stop.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    showError(text, details, applicationTitle());
}

int execModal(QDialog& dialog)
{
    ModalScope scope;
    scope.dialog = &dialog;
    scope.outer = g_scope;
    g_scope = &scope;
    // The zero timer runs once the dialog's own event loop is going: from
    // then on failures are the dialog's own business.
    QTimer shown;
    shown.setSingleShot(true);
    QObject::connect(&shown, &QTimer::timeout, [&scope] { scope.showing = false; });
    shown.start(0);
    int result = 0;
    try {
        result = dialog.exec();
    } catch (...) {
        g_scope = scope.outer;
        throw;
    }
    g_scope = scope.outer;
    if (scope.error)
        std::rethrow_exception(scope.error);
    return result;
}

} // namespace os
