#include "PlacedForm.h"

#include "testing/db/Global.h"

#include "platform/os/ScreenPlace.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

const QString PlacementSection = QStringLiteral("\\Placement");
const QString LeftName = QStringLiteral("Left");
const QString TopName = QStringLiteral("Top");
const QString WidthName = QStringLiteral("Width");
const QString HeightName = QStringLiteral("Height");
const QString MaximizedName = QStringLiteral("Maximized");

// Marks a value that was never stored (no coordinate or size is this far out).
constexpr int Missing = -0x7fffffff;

// How long after its first exposure a framed form's moves are still the
// window manager's: it frames and places a new window at once, and no user
// drags a window in that time.
constexpr qint64 SettleMs = 500;

// Where a form without a stored place opens: centred on the window it
// belongs to while that is on the screen, else on its screen.
QPoint CentreFor(const QWidget& Form)
{
    const QWidget* owner = Form.parentWidget() ? Form.parentWidget()->window() : nullptr;
    if (owner && owner->isVisible())
        return owner->geometry().center();
    return os::availableAreaAt(Form.geometry().center()).center();
}

} // namespace

TPlacedForm::TPlacedForm(const QString& PlacementKey, QWidget* parent)
    : QDialog(parent), m_placementKey(PlacementKey)
{
}

TPlacedForm::~TPlacedForm() = default;

void TPlacedForm::setVisible(bool visible)
{
    const bool first = visible && !m_restored;
    if (first) {
        m_restored = true;
        installEventFilter(this);
        RestorePlacement();
        // A window manager's frame is known only once the window is mapped:
        // the first exposure fits it in again, frame included.
        if (windowHandle())
            windowHandle()->installEventFilter(this);
    }
    QDialog::setVisible(visible);
    // Where no window manager can be, the form has settled once it shows.
    if (first && QGuiApplication::platformName() == QLatin1String("offscreen"))
        m_exposedAt = QDateTime::currentMSecsSinceEpoch() - SettleMs;
}

bool TPlacedForm::Settling() const
{
    return m_exposedAt < 0 || QDateTime::currentMSecsSinceEpoch() - m_exposedAt < SettleMs;
}

bool TPlacedForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == windowHandle() && Event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        if (m_exposedAt < 0)
            m_exposedAt = QDateTime::currentMSecsSinceEpoch();
        FitFrame();
    }
    if (Watched == this && (Event->type() == QEvent::Move || Event->type() == QEvent::Resize) && Settling() &&
        !isMaximized() && !isFullScreen())
        m_settled = geometry();
    return QDialog::eventFilter(Watched, Event);
}

void TPlacedForm::FitFrame()
{
    if (isMaximized() || isFullScreen() || !windowHandle() || !Settling())
        return;
    m_settled = geometry();
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull()) {
        // No window manager: nothing but the form itself moves it, and it
        // has settled.
        m_exposedAt = QDateTime::currentMSecsSinceEpoch() - SettleMs;
        return;
    }
    const QRect fitted = os::placeOnScreen(geometry(), frame);
    if (fitted != geometry()) {
        setGeometry(fitted);
        m_settled = geometry();
    }
}

void TPlacedForm::done(int result)
{
    SavePlacement();
    QDialog::done(result);
}

void TPlacedForm::RestorePlacement()
{
    const QString key = m_placementKey + PlacementSection;
    QRect r = geometry();
    if (m_designedSize.isValid())
        r.setSize(m_designedSize);
    const int width = ReadRegInt(key, WidthName, Missing);
    const int height = ReadRegInt(key, HeightName, Missing);
    if (width > 0 && height > 0)
        r.setSize(QSize(width, height));
    const int left = ReadRegInt(key, LeftName, Missing);
    const int top = ReadRegInt(key, TopName, Missing);
    if (left != Missing && top != Missing)
        r.moveTopLeft(QPoint(left, top));
    else
        r.moveCenter(CentreFor(*this));
    // The rectangle stored is the client area (geometry()), and it comes back
    // as the client area: move() would place the frame there, and under a
    // window manager the window would creep by its frame at every start. A
    // placement from a larger screen is fitted onto this one. Qt keeps the
    // size at or above the form's minimum.
    // The frame must fit as well; its margins are known once the window
    // exists.
    if (!windowHandle())
        create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    m_wanted = r;
    setGeometry(os::placeOnScreen(r, frame));
    m_settled = geometry();
    if (ReadRegInt(key, MaximizedName, 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TPlacedForm::SavePlacement()
{
    const QString key = m_placementKey + PlacementSection;
    const bool maximized = isMaximized();
    // A maximised form keeps the size it returns to.
    const QRect normal = maximized ? normalGeometry() : geometry();
    if (normal.isValid()) {
        // A place the user did not move the form from, and a size the form
        // took only to fit on this screen, leave the stored ones (or none:
        // the centred default) as they were: on a larger screen the form
        // opens as the user left it there.
        const bool moved = !m_settled.isValid() || normal.topLeft() != m_settled.topLeft();
        const bool fittedSize = m_settled.isValid() && normal.size() == m_settled.size() &&
                                (m_settled.width() < m_wanted.width() || m_settled.height() < m_wanted.height());
        if (moved) {
            WriteRegInt(key, LeftName, normal.x());
            WriteRegInt(key, TopName, normal.y());
        }
        if (!fittedSize) {
            WriteRegInt(key, WidthName, normal.width());
            WriteRegInt(key, HeightName, normal.height());
        }
    }
    WriteRegInt(key, MaximizedName, maximized ? 1 : 0);
}

void CentreOnScreen(QWidget* Window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A window larger than the screen is shrunk to it, so that its
        // bottom buttons stay reachable on a small screen.
        const QRect area = screen->availableGeometry();
        if (auto* placed = qobject_cast<TPlacedForm*>(Window))
            placed->SetDesignedSize(Window->size());
        QRect r(QPoint(0, 0), Window->size().boundedTo(area.size()));
        r.moveCenter(area.center());
        Window->resize(r.size());
        Window->move(r.topLeft());
    }
}
