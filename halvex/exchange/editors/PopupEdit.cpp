/*
 * Opens and closes a borrowed popup frame for a line edit and passes keys on to it. Opening runs
 * through DropDown, which lets the owner change the frame in initPopup before it is placed and
 * shown. Closing is noticed by the event filter on the frame's Hide event, so the button, a click
 * elsewhere and CloseUp end in the same closeUp signal. m_dropped ties the two together and keeps
 * closeUp to one per opening.
 */
#include "PopupEdit.h"

#include "platform/os/ScreenPlace.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

namespace velmor {

namespace {

// Where the keys typed into an open frame go: its focus proxy, or else the
// first of its controls that takes the focus (a frame's list, not the
// frame, which ignores them).
QWidget* keyTarget(QWidget& popup)
{
    if (popup.focusProxy() || popup.focusPolicy() != Qt::NoFocus)
        return &popup;
    for (QWidget* w = popup.nextInFocusChain(); w && w != &popup; w = w->nextInFocusChain()) {
        // Visibility is asked relative to the frame, so the answer does not depend on the frame
        // itself being on screen.
        if (popup.isAncestorOf(w) && w->isVisibleTo(&popup) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return &popup;
}

} // namespace

PopupEdit::PopupEdit(QWidget* parent) : QLineEdit(parent)
{
    m_button = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("DropDownButton"));
    connect(m_button, &QAction::triggered, this, [this] {
        if (m_dropped)
            CloseUp();
        else
            DropDown();
    });
}

PopupEdit::~PopupEdit()
{
    DetachPopup();
}

void PopupEdit::AttachPopup(QWidget* popup)
{
    if (popup == m_popup)
        return;
    DetachPopup();
    if (!popup)
        return;
    m_popup = popup;
    // Saved before setWindowFlags overwrites them; DetachPopup puts them back.
    m_popupFlags = popup->windowFlags();
    popup->hide();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    popup->installEventFilter(this);
}

void PopupEdit::DetachPopup()
{
    if (!m_popup)
        return;
    QWidget* popup = m_popup;
    // The pointer and the filter go before hide(), so this Hide does not reach popupHidden.
    // closeUp is emitted at the end instead, when the frame is already restored.
    m_popup = nullptr;
    popup->removeEventFilter(this);
    const bool wasDropped = m_dropped;
    m_dropped = false;
    popup->hide();
    popup->setWindowFlags(m_popupFlags);
    popup->hide();
    if (wasDropped)
        emit closeUp();
}

QSize PopupEdit::PopupSize() const
{
    // With no width given, an edit 120 wide and a minimum of 200 give a frame 200 wide.
    const int width = m_popupWidth > 0 ? m_popupWidth : this->width();
    return {std::max(width, m_popupMinWidth), std::max(m_popupHeight, m_popupMinHeight)};
}

void PopupEdit::AttachSizedPopup(QWidget* popup, const QSize& size)
{
    // Needed even for the same frame, since AttachPopup returns at once when the frame is already
    // attached.
    DetachPopup();
    SetPopupMinHeight(size.height());
    SetPopupHeight(size.height());
    SetPopupMinWidth(size.width());
    SetPopupWidth(size.width());
    AttachPopup(popup);
}

void PopupEdit::SetButtonsVisible(bool visible)
{
    m_button->setVisible(visible);
}

bool PopupEdit::ButtonsVisible() const
{
    return m_button->isVisible();
}

void PopupEdit::DropDown()
{
    if (m_dropped || (!m_popup && !m_onDemand))
        return;
    emit initPopup();
    // The owner may have detached the frame.
    if (!m_popup)
        return;
    m_popup->setGeometry(os::popupPlace(QRect(mapToGlobal(QPoint(0, 0)), size()), PopupSize()));
    // Set before show(), so that a Hide arriving while the frame is still being opened counts as a
    // closing.
    m_dropped = true;
    m_popup->show();
    m_popup->activateWindow();
    keyTarget(*m_popup)->setFocus(Qt::PopupFocusReason);
}

void PopupEdit::CloseUp()
{
    // m_dropped is left alone here; the Hide event clears it in popupHidden.
    if (m_dropped && m_popup)
        m_popup->hide();
}

void PopupEdit::popupHidden()
{
    if (!m_dropped)
        return;
    m_dropped = false;
    emit closeUp();
}

void PopupEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isReadOnly() && m_popup)
        DropDown();
}

void PopupEdit::keyPressEvent(QKeyEvent* event)
{
    // The key is used up even if the owner attaches no frame in initPopup.
    if (event->key() == Qt::Key_Down && (m_popup || m_onDemand)) {
        DropDown();
        return;
    }
    // A value only chosen from the list: a typed character opens the list,
    // which searches with it (and with the characters typed after it).
    const QString text = event->text();
    // "a" or Shift+A opens the list, while Ctrl+C stays with the edit, so copying from a read-only
    // field still works.
    if (isReadOnly() && (m_popup || m_onDemand) && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        DropDown();
        if (m_dropped && m_popup) {
            // sendEvent delivers before it returns, so the event can live on the stack. If no
            // frame opened, the key falls through to the line edit.
            QKeyEvent typed(QEvent::KeyPress, event->key(), event->modifiers(), text);
            QApplication::sendEvent(keyTarget(*m_popup), &typed);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

bool PopupEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup && event->type() == QEvent::Hide)
        popupHidden();
    return QLineEdit::eventFilter(watched, event);
}

} // namespace velmor
