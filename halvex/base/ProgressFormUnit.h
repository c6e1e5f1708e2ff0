#pragma once

// The framework's progress window and the callers' pattern around it.

#include <QPointer>
#include <QWidget>

class QProgressBar;

namespace velmor {

// A frameless, stay-on-top, disabled tool window with a one-pixel frame and
// one text progress bar; it refuses every close request and ends only when
// its owner frees it. (Window opacity 190/255: a compositor may ignore it.)
class TProgressForm : public QWidget
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* owner);
    ~TProgressForm() override;

    QProgressBar* ProgressBar() const { return m_bar; }
    // The window as wide as the bar's text needs.
    void FitText();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QProgressBar* m_bar;
};

// The callers' pattern: the working window is disabled and a progress window
// with the text shown over it; Step lets pending events run after each step;
// leaving the scope frees the window and enables the working window again,
// also when the work throws.
class TProgressScope
{
public:
    TProgressScope(QWidget* working, const QString& text, int maximum = 100);
    ~TProgressScope();
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

    void SetPosition(int position);
    void Step(int by = 1);
    TProgressForm* Form() const { return m_form; }

private:
    QPointer<QWidget> m_working;
    QPointer<TProgressForm> m_form;
};

} // namespace velmor
