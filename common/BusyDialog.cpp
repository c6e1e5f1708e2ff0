#include "BusyDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

BusyDialog::BusyDialog(QWidget* parent)
    : QWidget(parent)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    // The focus moving to another window of the program brings the dialog
    // back to the front. (On X11 the old window loses the focus before the
    // new one gets it, so this waits for the new one.)
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (!m_mayClose && now && now != windowHandle())
            QTimer::singleShot(0, this, &BusyDialog::reclaimFocus);
    });
}

BusyDialog::~BusyDialog() = default;

void BusyDialog::centreOnScreen()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void BusyDialog::reclaimFocus()
{
    // Only from the program's own windows: another program may have the
    // focus, and a modal box shown meanwhile must keep it.
    if (m_mayClose || !isVisible())
        return;
    QWidget* active = QApplication::activeWindow();
    if (!active || active == this || QApplication::activeModalWidget())
        return;
    raise();
    activateWindow();
    repaint();
}

void BusyDialog::closeEvent(QCloseEvent* event)
{
    if (m_mayClose)
        event->accept();
    else
        event->ignore();
}

void BusyDialog::showIn(Slot& slot, BusyDialog* dialog, os::Cursor cursor, const std::function<void()>& prepare)
{
    // A second dialog would leave the first one up for good: one per kind.
    freeIn(slot);

    QWidget* active = QApplication::activeWindow();
    slot.dialog = dialog;
    slot.activeWindow = active;
    if (active) {
        slot.activeWasEnabled = active->isEnabled();
        active->setEnabled(false);
    }
    if (prepare)
        prepare();
    dialog->centreOnScreen();
    dialog->show();
    // The caller goes on with long work at once; give the window system a
    // moment to map the window so that it is seen at all.
    QElapsedTimer waited;
    waited.start();
    while (dialog->windowHandle() && !dialog->windowHandle()->isExposed() && waited.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    dialog->repaint();
    dialog->m_savedCursor = os::screenCursor();
    os::setScreenCursor(cursor);
}

void BusyDialog::freeIn(Slot& slot)
{
    if (!slot.dialog)
        return;
    if (slot.activeWindow && slot.activeWasEnabled)
        slot.activeWindow->setEnabled(true);
    slot.activeWindow = nullptr;
    BusyDialog* dialog = slot.dialog;
    os::setScreenCursor(dialog->m_savedCursor);
    dialog->m_mayClose = true;
    slot.dialog = nullptr;
    delete dialog;
    // Let the re-enabled window repaint before the caller goes on.
    QCoreApplication::processEvents();
}
