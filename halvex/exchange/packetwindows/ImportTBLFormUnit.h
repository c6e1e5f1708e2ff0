#pragma once

// "Импорт данных": loads the full exports ("up" packets, ".exp") of the
// databases one level below, one file after the other, in the GUI thread,
// with a log line for every step. Each file is one transaction on a copy of
// the main connection made for the run: its clearing of the sender's links,
// its tables and its DATAPACKET row are committed together when the whole
// file was written, or rolled back together: a file is loaded whole or not
// at all, and the log says which of the two happened to it, with the
// reason. A file is left out for a header that is not for this database,
// an unknown or damaged table, rows the server refuses (each named with its
// table and the server's reason), or a row another user holds longer than
// a user's own write waits for it (the log says that the run waits, and
// for whom); the run then goes on with the next file, and its closing lines
// name every file not loaded and why. "Остановить" (or closing the window)
// stops the run at the next row, within a second, rolling the file back.
// While a run goes on the other buttons are disabled and the window does
// not close; closing the program's main window meanwhile asks whether to
// stop the run, and on yes stops it as "Остановить" does, then closes the
// window and the program. It closes with OK when a file was imported in it, so the
// caller reloads.

#include "halvex/browser/seams/FrameworkWindows.h"

#include <QDialog>
#include <QVariant>

class QPlainTextEdit;
class QPushButton;

namespace fb {
class Database;
}

namespace velmor {

class TChildDM;

class TImportTBLForm : public QDialog, public IModalWindow, public IStoppableWork
{
    Q_OBJECT

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // CreateWithDM: placed and sized as it was closed last.
    TImportTBLForm(QWidget* owner, TChildDM& dm);
    ~TImportTBLForm() override;

    static QString GeometrySection();

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    // mrOk when a file was imported, mrCancel otherwise.
    int ShowModal() override;

    // The files chosen in the open dialog, imported; failures are shown.
    void btnOpenFileClick();
    // Imports the files in order; an error that ends the run passes on after
    // the closing lines.
    void ImportFiles(const QStringList& files);
    bool IsRunning() const { return m_running; }
    bool ImportedAny() const { return m_imported; }
    // Asks the run to stop; heard at the next row.
    void Stop();

    QString StopQuestion() const override;
    void StopAndClose() override;

    QPlainTextEdit* memoLog = nullptr;
    QPushButton* btnOpenFile = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnClose = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void log(const QStringList& lines);
    // Once no run goes on, the close asked with the program's.
    void closeIfAsked();
    // Lets the window answer during a load; throws the run's stop when one
    // was asked.
    void pump();
    // True when the file was loaded and committed; else why not, in reason.
    bool importFile(fb::Database& db, const QString& path, QString& reason);

    struct TNotLoaded
    {
        QString Path;
        QString Reason;
    };

    TChildDM& m_dm;
    QVariant m_rootId;
    QList<TNotLoaded> m_notLoaded;
    bool m_running = false;
    bool m_loading = false;
    bool m_stopAsked = false;
    bool m_imported = false;
    bool m_closeAsked = false;
};

} // namespace velmor
