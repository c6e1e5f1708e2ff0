/*
 * Prepends a folder fixed at compile time to PATH, unless PATH already starts with that folder and
 * a colon.
 */
#include "QuietDesktop.h"

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

void quietDesktop()
{
    const QByteArray path = qgetenv("PATH");
    const QByteArray folder(SUITE_TEST_DESKTOP_DIR);
    if (path.startsWith(folder + ':'))
        return;
    qputenv("PATH", path.isEmpty() ? folder : folder + ':' + path);
}

} // namespace testsupport
