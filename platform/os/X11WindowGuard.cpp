#include "X11WindowGuard.h"

#include "X11Connection.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace os {

namespace {

// The atoms the guard reads and sends, interned once for the connection.
struct Atoms
{
    xcb_atom_t wmState, wmProtocols, wmDeleteWindow;
    xcb_atom_t netWmState, hidden, shaded, below, above;
    xcb_atom_t netWmDesktop, currentDesktop, activeWindow, clientListStacking;
    xcb_atom_t motifHints;

    explicit Atoms(xcb_connection_t* c)
        : wmState(x11Atom(c, "WM_STATE")), wmProtocols(x11Atom(c, "WM_PROTOCOLS")),
          wmDeleteWindow(x11Atom(c, "WM_DELETE_WINDOW")), netWmState(x11Atom(c, "_NET_WM_STATE")),
          hidden(x11Atom(c, "_NET_WM_STATE_HIDDEN")), shaded(x11Atom(c, "_NET_WM_STATE_SHADED")),
          below(x11Atom(c, "_NET_WM_STATE_BELOW")), above(x11Atom(c, "_NET_WM_STATE_ABOVE")),
          netWmDesktop(x11Atom(c, "_NET_WM_DESKTOP")),
          currentDesktop(x11Atom(c, "_NET_CURRENT_DESKTOP")),
          activeWindow(x11Atom(c, "_NET_ACTIVE_WINDOW")),
          clientListStacking(x11Atom(c, "_NET_CLIENT_LIST_STACKING")),
          motifHints(x11Atom(c, "_MOTIF_WM_HINTS"))
    {
    }
};

const Atoms& atoms(xcb_connection_t* c)
{
    static const Atoms value(c);
    return value;
}

// The desktop number that stands for every desktop.
constexpr quint32 AllDesktops = 0xFFFFFFFF;
// WM_STATE's state for a minimised (iconic) window.
constexpr quint32 IconicState = 3;
// _NET_WM_STATE's actions.
constexpr quint32 StateRemove = 0;
constexpr quint32 StateAdd = 1;
// The source of a request: a normal application.
constexpr quint32 SourceApplication = 1;
// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr quint32 MotifItems = 5;
constexpr quint32 MotifFunctionsFlag = 1;
constexpr quint32 MotifDecorationsFlag = 2;
constexpr quint32 MotifFuncResize = 2;
constexpr quint32 MotifFuncMove = 4;
constexpr quint32 MotifFuncMaximize = 16;
constexpr quint32 MotifDecorAll = 1;
constexpr quint32 MotifDecorBorder = 2;
constexpr quint32 MotifDecorResizeHandle = 4;
constexpr quint32 MotifDecorTitle = 8;
constexpr quint32 MotifDecorMenu = 16;
constexpr quint32 MotifDecorMinimize = 32;
constexpr quint32 MotifDecorMaximize = 64;

// The 32-bit items of a window's property; empty when it has none.
std::vector<quint32> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name)
{
    std::vector<quint32> items;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        items.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return items;
}

bool contains(const std::vector<quint32>& items, quint32 value)
{
    return std::find(items.begin(), items.end(), value) != items.end();
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A request to the window manager about a client window (EWMH's client
// messages go to the root window).
void ask(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, quint32 a, quint32 b = 0,
         quint32 d = 0)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = a;
    event.data.data32[1] = b;
    event.data.data32[2] = d;
    event.data.data32[3] = SourceApplication;
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

bool guardable(const QWidget& w)
{
    if (!w.isWindow())
        return false;
    switch (w.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
        return false;
    default:
        return !w.testAttribute(Qt::WA_DontShowOnScreen);
    }
}

} // namespace

X11WindowGuard::X11WindowGuard(QWidget& backdrop, std::function<void()> regrab)
    : m_backdrop(&backdrop), m_regrab(std::move(regrab))
{
    if (xcb_connection_t* c = x11Connection()) {
        // The root window's properties say which desktop shows, which window
        // is active and how the windows are stacked.
        const xcb_window_t root = rootOf(c);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const quint32 mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        }
        std::free(attributes);
        atoms(c);
    }
    qApp->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowGuard::~X11WindowGuard()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }
}

bool X11WindowGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A window's show event comes before it is mapped.
        if (event->type() == QEvent::Show && guardable(*w))
            hint(*w);
        else if (event->type() == QEvent::WindowStateChange && w->isWindow() &&
                 (w->windowState() & Qt::WindowMinimized))
            scheduleCheck();
    }
    return QObject::eventFilter(watched, event);
}

void X11WindowGuard::hint(QWidget& window)
{
    xcb_connection_t* c = x11Connection();
    QWindow* handle = window.windowHandle();
    if (!c || !handle)
        return;
    const auto id = xcb_window_t(handle->winId());
    const Atoms& a = atoms(c);
    // Motif's hints, over the ones Qt wrote from the window's flags: the
    // window can be moved, resized and maximised, not minimised or closed;
    // its frame keeps a title and the maximise button where it had them,
    // and a frameless one stays so.
    std::vector<quint32> motif = property32(c, id, a.motifHints);
    motif.resize(MotifItems, 0);
    quint32 decorations = (motif[0] & MotifDecorationsFlag) ? motif[2] : MotifDecorAll;
    if (decorations & MotifDecorAll)
        decorations =
            MotifDecorBorder | MotifDecorResizeHandle | MotifDecorTitle | MotifDecorMaximize;
    decorations &= ~(MotifDecorMenu | MotifDecorMinimize);
    motif[0] |= MotifFunctionsFlag | MotifDecorationsFlag;
    motif[1] = decorations ? MotifFuncMove | MotifFuncResize |
                                 (decorations & MotifDecorMaximize ? MotifFuncMaximize : 0)
                           : 0;
    motif[2] = decorations;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.motifHints, a.motifHints, 32, MotifItems,
                        motif.data());
    // On every desktop: a switch of the desktop leaves it on the screen.
    const quint32 all = AllDesktops;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.netWmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                        &all);
}

bool X11WindowGuard::ours(quint32 window) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(), [window](QWindow* w) {
        return w->handle() && quint32(w->winId()) == window;
    });
}

bool X11WindowGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    xcb_connection_t* c = x11Connection();
    if (eventType != "xcb_generic_event_t" || !c || !m_backdrop)
        return false;
    const Atoms& a = atoms(c);
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        // The window manager's close (its button, menu or key): dropped.
        const auto* sent = static_cast<const xcb_client_message_event_t*>(message);
        return sent->format == 32 && sent->type == a.wmProtocols &&
               sent->data.data32[0] == a.wmDeleteWindow && ours(sent->window);
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* changed = static_cast<const xcb_property_notify_event_t*>(message);
        const xcb_atom_t name = changed->atom;
        if (changed->window == rootOf(c)) {
            if (name == a.currentDesktop || name == a.activeWindow || name == a.clientListStacking)
                scheduleCheck();
        } else if ((name == a.wmState || name == a.netWmState || name == a.netWmDesktop) &&
                   ours(changed->window)) {
            scheduleCheck();
        }
        return false;
    }
    default:
        return false;
    }
}

void X11WindowGuard::scheduleCheck()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, [this] {
        m_checkPending = false;
        check();
    });
}

void X11WindowGuard::check()
{
    xcb_connection_t* c = x11Connection();
    if (!c || !m_backdrop || !m_backdrop->isVisible())
        return;
    const Atoms& a = atoms(c);
    const xcb_window_t root = rootOf(c);

    std::vector<QWidget*> windows{m_backdrop.data()};
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_backdrop && w->isVisible() && guardable(*w) && w->windowHandle() &&
            w->windowHandle()->handle())
            windows.push_back(w);

    bool away = false;
    std::vector<xcb_window_t> mine;
    for (QWidget* w : windows) {
        const auto id = xcb_window_t(w->windowHandle()->winId());
        mine.push_back(id);
        const std::vector<quint32> wmState = property32(c, id, a.wmState);
        if (!wmState.empty() && wmState[0] == IconicState) {
            away = true;
            xcb_map_window(c, id); // back to the normal state
        }
        const std::vector<quint32> states = property32(c, id, a.netWmState);
        if (states.empty())
            continue; // not managed (yet): no window manager took anything
        for (const xcb_atom_t taken : {a.shaded, a.below}) {
            if (contains(states, taken)) {
                away = true;
                ask(c, id, a.netWmState, StateRemove, taken);
            }
        }
        away = away || contains(states, a.hidden);
        if (!contains(states, a.above))
            ask(c, id, a.netWmState, StateAdd, a.above);
        const std::vector<quint32> desktop = property32(c, id, a.netWmDesktop);
        if (!desktop.empty() && desktop[0] != AllDesktops) {
            away = true;
            ask(c, id, a.netWmDesktop, AllDesktops);
        }
    }

    // Another program's window above the backdrop, or active. Once raising
    // and activating changed nothing (a manager that keeps a panel above
    // everything, or refuses the focus), the same order is left as it is:
    // the manager rewrites the order after every raise, and asking again
    // would never end.
    const std::vector<quint32> stacking = property32(c, root, a.clientListStacking);
    const std::vector<quint32> active = property32(c, root, a.activeWindow);
    const auto backdrop = std::find(stacking.begin(), stacking.end(), mine.front());
    bool overtaken =
        backdrop != stacking.end() &&
        std::any_of(backdrop, stacking.end(), [&](quint32 w) { return !contains(mine, w); });
    if (!active.empty() && !stacking.empty())
        overtaken = overtaken || !contains(mine, active[0]);
    std::vector<quint32> seen = stacking;
    seen.insert(seen.end(), active.begin(), active.end());
    if (!away && (!overtaken || seen == m_leftAsItWas)) {
        if (!overtaken)
            m_leftAsItWas.clear(); // all is well: the next overtaking is new
        xcb_flush(c);
        return;
    }
    m_leftAsItWas = seen;

    // Back above everything else, the backdrop first, and active.
    for (QWidget* w : windows)
        w->raise();
    QWidget* top = QApplication::activeModalWidget();
    if (!top && windows.size() > 1)
        top = windows.back();
    if (top)
        top->activateWindow();
    xcb_flush(c);
    if (m_regrab)
        m_regrab();
}

} // namespace os
