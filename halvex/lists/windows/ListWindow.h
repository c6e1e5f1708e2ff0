#pragma once

// What the list windows the data module keeps and shows again and again
// (the data verifiers, the movement journal, the search by surname) have in
// common: OK and Cancel as the only results, the geometry saved whenever a
// shown window closes, closing refused while a quick export runs (the
// window is disabled then) or its rows are read, a handler's failure shown
// to the user, the bottom row of buttons, and the reading of their rows.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"

#include <QDialog>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace fb {
class Database;
class Query;
}

namespace velmor {

class TAssociativeArrayList;
class TChildDM;

class TListWindow : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    ~TListWindow() override;

    // IModalWindow
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    void done(int result) override;
    void reject() override;

protected:
    // The geometry is saved under the section with these keys.
    TListWindow(QWidget* owner, const QString& geometrySection, const TGeometryKeys& savedKeys);

    void closeEvent(QCloseEvent* event) override;
    // Opens at least as large as the content asks, within the screen.
    void showEvent(QShowEvent* event) override;

    // The geometry as last saved; an editor mode the keys write is not
    // read back.
    void restoreSavedGeometry();

    // The go-to button (disabled), "Экспорт" with its hint, a stretch and
    // "Скрыть", which closes with Cancel.
    QHBoxLayout* makeBottomRow(QPushButton*& goTo, QPushButton*& exportButton, QPushButton*& close);

private:
    QString m_geometrySection;
    TGeometryKeys m_savedKeys;
};

// The rows of one reading statement, read on the window's data module's own
// attachment and transaction: the school's procedures behind these lists
// write their trace rows, and a read on an attachment of its own would wait
// for what this program itself holds uncommitted. The statement is made and
// bound here; its run and its rows are left to a worker thread (below). On an
// error rows is left as it was and the error goes to the caller; a read begun
// while the window's last one runs is refused silently.
void ReadRecords(QWidget& window, TChildDM& dm, const QString& sql, const std::function<void(fb::Query&)>& bind,
                 TAssociativeArrayList& rows);

// A read still running after this long shows the wait window.
inline constexpr int kReadWaitAfterMs = 500;

// Runs the work on a worker thread and returns once it has ended, its error
// thrown here. The work may use the database's attachment, which the engine's
// client serves one call at a time, and nothing that belongs to this thread.
// For the first kReadWaitAfterMs this thread just waits, so that a quick read
// ends as if it ran here; then the list windows' wait window shows over the
// window, which takes no input (as the filter's and the search's runs do),
// and this thread keeps the windows painted and runs no statement until the
// work ends; the window refuses to close meanwhile. A lost attachment is told
// to the database's handler here, on this thread, after the work. When the
// program quits meanwhile the work is still waited for.
void RunOffTheWindow(QWidget& window, fb::Database& db, const std::function<void()>& work);

// True while RunOffTheWindow runs for the window.
bool IsReading(const QWidget& window);

} // namespace velmor
