// The yardstick: a bare Qt program that shows one message box.
#include "AutoClose.h"

#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    autoCloseFirstBox();
    QMessageBox::information(nullptr, QStringLiteral("Информация"), QStringLiteral("Программа запущена."));
    return 0;
}
