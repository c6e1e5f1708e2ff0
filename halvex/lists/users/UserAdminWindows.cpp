/*
 * Passes window geometry to the shared store and prepares the class choice record. Saving and
 * restoring take their keys from the same helper, so a change there reaches both and they keep
 * looking for the same values.
 */
#include "UserAdminWindows.h"

#include "UserAdminQueries.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/base/VelmorVariants.h"

namespace velmor {

namespace {

TGeometryKeys geometryKeys()
{
    TGeometryKeys keys;
    keys.size = TGeometryKeys::Size::WH;
    return keys;
}

} // namespace

void RestoreUserAdminGeometry(QWidget& window, const QString& section)
{
    // Restoring places a window only when X, Y, W and H are all there.
    RestoreWindowGeometry(window, section, geometryKeys());
}

void SaveUserAdminGeometry(QWidget& window, const QString& section)
{
    SaveWindowGeometry(window, section, geometryKeys());
}

void SetUpClassChoice(TAssociativeArray& choice)
{
    choice.SetValue(QStringLiteral("RUN_SQL"), QString::fromUtf8(kClassesListSql));
    choice.SetValue(QStringLiteral("PARAM_TYPE"), 13);
    // The Null id and the empty text below belong together: both must be reset for the choice to
    // read as nothing chosen.
    choice.SetValue(QStringLiteral("LISTVAL_ID"), VarNull());
    choice.SetValue(QStringLiteral("VAL"), QString());
}

} // namespace velmor
