#pragma once

// What the windows that ask for a password share (the login and the lock):
// the hint that Caps Lock is on, and the refusal with the wait before the
// next try after failed ones.

#include <QObject>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace velmor {

// "Включён Caps Lock.", shown while the keyboard's Caps Lock is on and its
// window is shown.
QLabel* NewCapsLockHint(QWidget* parent);

// The refusal of a password in a label; a wait counts down on a line of its
// own under it while the button is off, and at its end the button comes
// back and the focus goes to the field given.
class TRetryWait : public QObject
{
    Q_OBJECT

public:
    TRetryWait(QLabel& label, QPushButton& button, QWidget& field);

    void Refuse(const QString& text, int seconds);
    bool Waiting() const { return m_wait > 0; }

private:
    void tick();
    void showText();

    QLabel& m_label;
    QPushButton& m_button;
    QWidget& m_field;
    QTimer* m_timer = nullptr;
    QString m_text;
    int m_wait = 0;
};

} // namespace velmor
