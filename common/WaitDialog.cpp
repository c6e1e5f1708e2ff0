#include "WaitDialog.h"

#include <QFrame>
#include <QLabel>

namespace {

BusyDialog::Slot& waitSlot()
{
    static BusyDialog::Slot slot;
    return slot;
}

QLabel* centredLabel(QWidget* parent, const QString& name, int top, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setGeometry(0, top, 235, 16);
    return l;
}

} // namespace

TWaitDialogForm::TWaitDialogForm(QWidget* parent)
    : BusyDialog(parent)
{
    setObjectName(QStringLiteral("WaitDialogForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Информация"));
    setFixedSize(238, 46);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setGeometry(rect());
    Label2 = centredLabel(this, QStringLiteral("Label2"), 24, QStringLiteral("Пожалуйста, подождите..."));
    Label1 = centredLabel(this, QStringLiteral("Label1"), 6, QStringLiteral("Собираются статистические данные."));
}

TWaitDialogForm::~TWaitDialogForm() = default;

void CreateWaitDialog(const QString& Text)
{
    auto* dialog = new TWaitDialogForm();
    BusyDialog::showIn(waitSlot(), dialog, Text.isEmpty() ? os::Cursor::SQLWait : os::Cursor::HourGlass, [&] {
        if (!Text.isEmpty())
            dialog->Label1->setText(Text);
    });
}

void FreeWaitDialog()
{
    BusyDialog::freeIn(waitSlot());
}

TWaitDialogForm* WaitDialogForm()
{
    return static_cast<TWaitDialogForm*>(waitSlot().dialog.data());
}
