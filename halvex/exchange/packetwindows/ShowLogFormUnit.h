#pragma once

// TShowLogForm: a read-only log of lines in a window of its own (the
// problems the export check found), closed with "Закрыть".

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace velmor {

// The log box of the log windows: read-only, lines left unwrapped, both
// scroll bars always shown, on pale yellow.
QPlainTextEdit* CreateLogMemo(QWidget* parent);

class TShowLogForm : public QDialog
{
    Q_OBJECT

public:
    // The lines are copied into the memo; the window is centred on the screen.
    TShowLogForm(QWidget* owner, const QString& caption, const QStringList& lines);
    ~TShowLogForm() override;

    static TShowLogForm* CreateWithLines(QWidget* owner, const QString& caption, const QStringList& lines)
    {
        return new TShowLogForm(owner, caption, lines);
    }

    QPlainTextEdit* memoLog;
    QPushButton* btnClose;
};

} // namespace velmor
