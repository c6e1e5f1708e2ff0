#include "PlacedForm.h"

#include "testing/db/Global.h"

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

// The rectangle shrunk to the area where it is larger and moved into it, so
// that no button of the window lies off the screen.
QRect FitInto(QRect r, const QRect& area)
{
    if (!area.isValid())
        return r;
    r.setWidth(qMin(r.width(), area.width()));
    r.setHeight(qMin(r.height(), area.height()));
    r.moveLeft(qBound(area.left(), r.left(), area.right() - r.width() + 1));
    r.moveTop(qBound(area.top(), r.top(), area.bottom() - r.height() + 1));
    return r;
}

QRect AvailableAround(const QPoint& point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Where a form without a stored place opens: centred on the window it
// belongs to while that is on the screen, else on its screen.
QPoint CentreFor(const QWidget& Form)
{
    const QWidget* owner = Form.parentWidget() ? Form.parentWidget()->window() : nullptr;
    if (owner && owner->isVisible())
        return owner->geometry().center();
    return AvailableAround(Form.geometry().center()).center();
}

} // namespace

TPlacedForm::TPlacedForm(const QString& PlacementKey, QWidget* parent)
    : QDialog(parent), m_placementKey(PlacementKey)
{
}

TPlacedForm::~TPlacedForm() = default;

void TPlacedForm::setVisible(bool visible)
{
    if (visible && !m_restored) {
        m_restored = true;
        RestorePlacement();
        // A window manager's frame is known only once the window is mapped:
        // the first exposure fits it in again, frame included.
        if (windowHandle())
            windowHandle()->installEventFilter(this);
    }
    QDialog::setVisible(visible);
}

bool TPlacedForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == windowHandle() && Event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        FitFrame();
    }
    return QDialog::eventFilter(Watched, Event);
}

void TPlacedForm::FitFrame()
{
    if (isMaximized() || isFullScreen() || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    const QRect fitted = FitInto(geometry(), AvailableAround(geometry().center()).marginsRemoved(frame));
    if (fitted != geometry()) {
        const bool untouched = geometry() == m_fitted;
        setGeometry(fitted);
        if (untouched)
            m_fitted = fitted;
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
    setGeometry(FitInto(r, AvailableAround(r.center()).marginsRemoved(frame)));
    m_fitted = geometry();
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
        // A place or size the form took only to fit on this screen leaves
        // the stored one (or none, the centred default) as it was: on a
        // larger screen the form opens as the user left it there.
        const bool fittedPlace = m_fitted.isValid() && normal.topLeft() == m_fitted.topLeft() &&
                                 m_fitted.topLeft() != m_wanted.topLeft();
        const bool fittedSize = m_fitted.isValid() && normal.size() == m_fitted.size() &&
                                (m_fitted.width() < m_wanted.width() || m_fitted.height() < m_wanted.height());
        if (!fittedPlace) {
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
