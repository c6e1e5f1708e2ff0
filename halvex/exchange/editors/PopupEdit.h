#pragma once

// A line edit with a drop-down button that shows a popup frame under it.
// The frame is any widget; the edit makes it a Qt::Popup window while it is
// attached and gives it back as it was when it is detached. Before the frame
// opens the edit emits initPopup (the owner may size, replace or detach the
// frame there); when the frame closes, whatever closed it, closeUp follows.
// A click on a read-only edit and the Down key open the frame; so does a
// character typed on a read-only edit, which the frame gets as its first key.

#include <QLineEdit>
#include <QPointer>

class QAction;

namespace velmor {

class PopupEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit PopupEdit(QWidget* parent = nullptr);
    ~PopupEdit() override;

    // Not owned; attaching another frame detaches the one before.
    void AttachPopup(QWidget* popup);
    void DetachPopup();
    QWidget* Popup() const { return m_popup; }
    bool HasPopup() const { return m_popup != nullptr; }

    // The frame's size while it is shown: the height as given, the width as
    // given (0: the edit's width). Both are at least their minimum.
    void SetPopupHeight(int height) { m_popupHeight = height; }
    void SetPopupWidth(int width) { m_popupWidth = width; }
    void SetPopupMinHeight(int height) { m_popupMinHeight = height; }
    void SetPopupMinWidth(int width) { m_popupMinWidth = width; }
    int PopupHeight() const { return m_popupHeight; }
    int PopupWidth() const { return m_popupWidth; }
    // The size the frame gets when it opens.
    QSize PopupSize() const;
    // Attaches the frame afresh (any frame detached first) at that size,
    // which is also its least size.
    void AttachSizedPopup(QWidget* popup, const QSize& size);

    // A frame given on demand: the button and the Down key emit initPopup
    // even while no frame is attached, so that the owner can attach one
    // there (several edits sharing one frame).
    void SetPopupOnDemand(bool on) { m_onDemand = on; }

    // The drop-down button (hidden: a plain text field).
    void SetButtonsVisible(bool visible);
    bool ButtonsVisible() const;

    // Opens the frame under the edit (initPopup first); nothing without one.
    void DropDown();
    // Closes an open frame (closeUp follows).
    void CloseUp();
    bool IsDroppedDown() const { return m_dropped; }

signals:
    void initPopup();
    void closeUp();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void popupHidden();

    QPointer<QWidget> m_popup;
    Qt::WindowFlags m_popupFlags;
    QAction* m_button = nullptr;
    int m_popupHeight = 0;
    int m_popupWidth = 0;
    int m_popupMinHeight = 0;
    int m_popupMinWidth = 0;
    bool m_dropped = false;
    bool m_onDemand = false;
};

} // namespace velmor
