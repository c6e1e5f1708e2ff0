/*
 * Keeps at most one progress window per process, in a slot shared by the create, free and lookup
 * functions. CreateProcessDialog hands a new form to BusyDialog::showIn, which first closes a form
 * still in the slot; the caller then drives the bar through ProcDialogForm() until
 * FreeProcessDialog deletes the form.
 */
#include "ProcDialog.h"

#include <QFrame>
#include <QMoveEvent>
#include <QProgressBar>
#include <QTimer>

namespace {

BusyDialog::Slot& procSlot()
{
    static BusyDialog::Slot slot;
    return slot;
}

} // namespace

TProcDialogForm::TProcDialogForm(bool withCaption, QWidget* parent)
    : BusyDialog(parent)
{
    setObjectName(QStringLiteral("ProcDialogForm"));
    // With a caption: a single border and a title bar without buttons.
    setWindowFlags(withCaption ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                               : Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(261, 28);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setGeometry(rect());
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setGeometry(6, 6, 249, 16);
    pb1->setRange(0, 100);
    pb1->setValue(0);
    pb1->setTextVisible(false);
}

TProcDialogForm::~TProcDialogForm() = default;

void TProcDialogForm::stepTo(int position)
{
    pb1->setValue(position);
    // Draws at once, so the bar moves even while the caller works without returning to the event
    // loop.
    repaint();
}

void TProcDialogForm::SetMax(int Max)
{
    pb1->setMaximum(Max);
    ClearPosition();
}

void TProcDialogForm::IncPosition()
{
    // QProgressBar ignores a value outside its range, so with a maximum of 100 a step from 100
    // leaves the bar at 100.
    stepTo(pb1->value() + 1);
}

void TProcDialogForm::ClearPosition()
{
    stepTo(0);
}

void TProcDialogForm::MaxPosition()
{
    stepTo(pb1->maximum());
}

void TProcDialogForm::showEvent(QShowEvent* event)
{
    BusyDialog::showEvent(event);
    // showIn centres the form before showing it, so this is the centred place; moves before that
    // are left alone because m_placed is still false.
    m_place = pos();
    m_placed = true;
}

void TProcDialogForm::moveEvent(QMoveEvent* event)
{
    BusyDialog::moveEvent(event);
    // The title bar is for the caption only: a drag puts the dialog back.
    if (m_placed && !mayClose())
        QTimer::singleShot(0, this, [this] {
            // Moving back raises another move event, but its timer then finds pos() equal to
            // m_place and the chain ends.
            if (!mayClose() && pos() != m_place)
                move(m_place);
        });
}

void CreateProcessDialog(const QString& Caption)
{
    auto* dialog = new TProcDialogForm(!Caption.isEmpty());
    BusyDialog::showIn(procSlot(), dialog, os::Cursor::SQLWait, [&] {
        if (!Caption.isEmpty()) {
            dialog->setWindowTitle(Caption);
            dialog->Bevel1->hide();
        }
    });
}

void FreeProcessDialog()
{
    BusyDialog::freeIn(procSlot());
}

TProcDialogForm* ProcDialogForm()
{
    return static_cast<TProcDialogForm*>(procSlot().dialog.data());
}
