/*
 * Keeps at most one wait box per process, in a slot shared by the create, free and lookup
 * functions. CreateWaitDialog sets the caller's line and fits the box inside the prepare step of
 * BusyDialog::showIn, which then centres and shows it.
 */
#include "WaitDialog.h"

#include <QFrame>
#include <QLabel>
#include <QScreen>

#include <algorithm>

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

void TWaitDialogForm::FitTexts()
{
    // Wider than its design for a longer line, as far as its screen lets
    // it; a line longer still goes on in more lines.
    const QScreen* screen = this->screen();
    // Without a screen the limit is 65536 pixels, in effect none.
    const int most = screen ? screen->availableGeometry().width() - 16 : 1 << 16;
    int text = 0;
    for (const QLabel* l : {Label1, Label2})
        text = std::max(text, l->fontMetrics().horizontalAdvance(l->text()));
    // The inner max keeps the upper bound from falling below 238, which std::clamp requires. A 300
    // pixel line gives a width of 316 and an inner width of 308, so it stays on one line; with 800
    // pixels available, a 900 pixel line is held to 784 and wraps at 776.
    const int width = std::clamp(text + 16, 238, std::max(238, most));
    const int inner = width - 8;
    int top = 6;
    for (QLabel* l : {Label1, Label2}) {
        l->setWordWrap(l->fontMetrics().horizontalAdvance(l->text()) > inner);
        const int high = l->wordWrap() ? l->heightForWidth(inner) : l->fontMetrics().height();
        l->setGeometry(4, top, inner, std::max(16, high));
        top += std::max(16, high) + 2;
    }
    // Two single lines at most 16 high take top from 6 to 24 to 42, and 42 + 4 is the design
    // height of 46.
    setFixedSize(width, std::max(46, top + 4));
    Bevel1->setGeometry(rect());
}

void CreateWaitDialog(const QString& Text)
{
    auto* dialog = new TWaitDialogForm();
    BusyDialog::showIn(waitSlot(), dialog, Text.isEmpty() ? os::Cursor::SQLWait : os::Cursor::HourGlass, [&] {
        if (!Text.isEmpty())
            dialog->Label1->setText(Text);
        // Must follow setText, since it measures the labels, and run before the dialog is centred,
        // since centring uses the final size.
        dialog->FitTexts();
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
