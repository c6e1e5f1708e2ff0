/*
 * Shows a borderless progress window over a widget while the caller's work keeps the thread busy.
 * TProgressScope prepares the bar, disables the working widget and shows the window; each position
 * change then processes pending events, so that the window can repaint during the work. Those
 * events may delete either widget, which is why the scope holds both by guarded pointers and tests
 * them before use.
 */
#include "ProgressFormUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

namespace velmor {

TProgressForm::TProgressForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("ProgressForm"));
    setFixedSize(559, 121);
    setWindowOpacity(190.0 / 255.0);
    setEnabled(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    // the thin frame a borderless window keeps
    setStyleSheet(QStringLiteral("#ProgressForm { border: 1px solid palette(dark); }"));
    setAttribute(Qt::WA_StyledBackground);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setGeometry(8, 43, 540, m_bar->sizeHint().height());
    QFont barFont(QStringLiteral("Tahoma"));
    barFont.setBold(true);
    barFont.setPixelSize(16);
    m_bar->setFont(barFont);
    m_bar->setTextVisible(true);
    m_bar->setAlignment(Qt::AlignCenter);
}

TProgressForm::~TProgressForm() = default;

void TProgressForm::FitText()
{
    // The bar as wide as its text needs, as far as the screen lets it.
    const QScreen* screen = this->screen();
    const int most = screen ? screen->availableGeometry().width() - 16 : 1 << 16;
    const int text = m_bar->fontMetrics().horizontalAdvance(m_bar->format()) + 24;
    // With 1920 pixels available, most is 1904, so the bar stops at 1885 and the window at 1904.
    // The inner max keeps the upper bound from falling below 540 on a narrow screen, as clamp
    // requires.
    const int bar = std::clamp(text, 540, std::max(540, most - 19));
    m_bar->setGeometry(8, 43, bar, m_bar->sizeHint().height());
    setFixedSize(bar + 19, 121);
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void TProgressForm::showEvent(QShowEvent* event)
{
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        // The position depends on the window's present size, so FitText has to come before show().
        move(area.center() - rect().center());
    }
    QWidget::showEvent(event);
}

TProgressScope::TProgressScope(QWidget* working, const QString& text, int maximum)
    : m_working(working)
    , m_form(new TProgressForm(working))
{
    QProgressBar* bar = m_form->ProgressBar();
    QFont font = bar->font();
    font.setPointSize(10);
    bar->setFont(font);
    bar->setFormat(text);
    bar->setRange(0, maximum);
    bar->setValue(0);
    // The width is measured from the bar's font and format, so both must be set by now.
    m_form->FitText();
    if (m_working)
        m_working->setEnabled(false);
    m_form->show();
    QCoreApplication::processEvents();
}

TProgressScope::~TProgressScope()
{
    delete m_form.data();
    if (m_working)
        m_working->setEnabled(true);
}

void TProgressScope::SetPosition(int position)
{
    if (m_form)
        m_form->ProgressBar()->setValue(position);
    // Timers and queued calls run here too, in the middle of the caller's work.
    QCoreApplication::processEvents();
}

void TProgressScope::Step(int by)
{
    // Counts on from the bar's own value. QProgressBar ignores a value beyond its range, so
    // Step(5) at 98 of 100 leaves 98.
    SetPosition((m_form ? m_form->ProgressBar()->value() : 0) + by);
}

} // namespace velmor
