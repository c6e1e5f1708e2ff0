#include "PlacedForm.h"

#include "Global.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

const QString PlacementSection = QStringLiteral("\\Placement");
const QString LeftName = QStringLiteral("Left");
const QString TopName = QStringLiteral("Top");
const QString WidthName = QStringLiteral("Width");
const QString HeightName = QStringLiteral("Height");
const QString MaximizedName = QStringLiteral("Maximized");

// Marks a value that was never stored (no coordinate or size is this far out).
constexpr int Missing = -0x7fffffff;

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
    }
    QDialog::setVisible(visible);
}

void TPlacedForm::done(int result)
{
    SavePlacement();
    QDialog::done(result);
}

void TPlacedForm::RestorePlacement()
{
    const QString key = m_placementKey + PlacementSection;
    const int width = ReadRegInt(key, WidthName, Missing);
    const int height = ReadRegInt(key, HeightName, Missing);
    if (width > 0 && height > 0)
        resize(width, height); // never below the minimum size: Qt keeps to it
    const int left = ReadRegInt(key, LeftName, Missing);
    const int top = ReadRegInt(key, TopName, Missing);
    if (left != Missing && top != Missing)
        move(left, top);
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
        WriteRegInt(key, LeftName, normal.x());
        WriteRegInt(key, TopName, normal.y());
        WriteRegInt(key, WidthName, normal.width());
        WriteRegInt(key, HeightName, normal.height());
    }
    WriteRegInt(key, MaximizedName, maximized ? 1 : 0);
}

void CentreOnScreen(QWidget* Window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), Window->size());
        r.moveCenter(screen->availableGeometry().center());
        Window->move(r.topLeft());
    }
}
