/*
 * Covers the primary screen with a backdrop that takes no input and, where an X11 keyboard grab is
 * available, holds the keyboard too. lock() builds backdrop, guard and grab in that order, then
 * calls the hook; unlock() drops the backdrop last, as the other two are built on it. A non-null
 * m_backdrop is what marks the lock as held, so a second lock() does nothing.
 */
#include "DesktopLock.h"

#include "X11KeyboardGrab.h"
#include "X11WindowGuard.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace os {

TBackForm::TBackForm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput)
{
    setObjectName(QStringLiteral("BackForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Qt's multiple-document area paints its workspace with this role too.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark));
    setPalette(p);
    setAutoFillBackground(true);

    BackImage = new QLabel(this);
    BackImage->setObjectName(QStringLiteral("BackImage"));
    BackImage->setAlignment(Qt::AlignCenter);
    BackImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BackImage);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
}

TBackForm::~TBackForm() = default;

void TBackForm::showEvent(QShowEvent* event)
{
    // Read again at each show, as the screen may have changed since the constructor set the
    // geometry.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setMinimumSize(screen->size());
    QWidget::showEvent(event);
}

DesktopLock::~DesktopLock() = default;

namespace {

class BackdropLock : public DesktopLock
{
public:
    BackdropLock(KeyboardHook hook, bool grabKeyboard)
        : m_hook(std::move(hook)), m_grabKeyboard(grabKeyboard)
    {
    }
    ~BackdropLock() override { unlock(); }

    void lock() override
    {
        if (m_backdrop)
            return;
        m_backdrop = std::make_unique<TBackForm>();
        // The guard hints the backdrop as it shows.
        if (m_grabKeyboard)
            m_guard = std::make_unique<X11WindowGuard>(*m_backdrop, [this] {
                // Null until the grab is made below, and again once unlock() has begun.
                if (m_grab)
                    m_grab->takeAgain();
            });
        // Not showFullScreen(): that asks for the focus the backdrop refuses.
        m_backdrop->setWindowState(Qt::WindowFullScreen);
        m_backdrop->show();
        // X11 refuses an active grab on a window that is not viewable, so this follows show().
        if (m_grabKeyboard)
            m_grab = std::make_unique<X11KeyboardGrab>(*m_backdrop);
        if (m_hook)
            m_hook();
    }

    void unlock() override
    {
        // Resetting empty pointers is harmless, so the destructor may call this whether or not the
        // lock is held. Qt deletes child widgets with their parent: a window still parented to the
        // backdrop goes with it.
        m_grab.reset();
        m_guard.reset();
        m_backdrop.reset();
    }

    QWidget* backdrop() const override { return m_backdrop.get(); }

private:
    KeyboardHook m_hook;
    bool m_grabKeyboard;
    std::unique_ptr<TBackForm> m_backdrop;
    std::unique_ptr<X11KeyboardGrab> m_grab;
    std::unique_ptr<X11WindowGuard> m_guard;
};

} // namespace

std::unique_ptr<DesktopLock> makeDesktopLock(KeyboardHook hook)
{
    return std::make_unique<BackdropLock>(std::move(hook), X11KeyboardGrab::available());
}

} // namespace os
