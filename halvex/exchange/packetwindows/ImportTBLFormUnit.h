#pragma once

// "Импорт данных": loads the full exports ("up" packets, ".exp") of the
// databases one level below, one file after the other, in the GUI thread,
// with a log line for every step. Each file is one transaction on a copy of
// the main connection made for the run: its clearing of the sender's links,
// its tables and its DATAPACKET row are committed together when the file is
// done, and an error that ends the run rolls back that file only. While a
// run goes on both buttons are disabled and the window does not close. It
// closes with OK when a file was imported in it, so the caller reloads.
// Rows the server refuses are skipped, each logged with its table and the
// server's reason; a file with such rows is committed with what was written,
// said to be loaded in part, and counted in the closing lines. A file with a
// dump that does not match its table is rolled back whole, the clearing of
// links included, left unrecorded, named in the log and counted; the run
// goes on with the next file.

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

class TImportTBLForm : public QDialog, public IModalWindow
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

    QPlainTextEdit* memoLog = nullptr;
    QPushButton* btnOpenFile = nullptr;
    QPushButton* btnClose = nullptr;

    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void log(const QStringList& lines);
    // True when the file was loaded and committed.
    bool importFile(fb::Database& db, const QString& path, int& objects, int& links, int& values);

    // What the run's files did not load, for the closing lines.
    struct TShortfall
    {
        int Files = 0;   // files loaded in part
        int Rows = 0;    // rows the server refused
        int Damaged = 0; // files left out for a dump that did not match its table
    };

    TChildDM& m_dm;
    QVariant m_rootId;
    TShortfall m_shortfall;
    bool m_running = false;
    bool m_imported = false;
};

} // namespace velmor
