#pragma once

#include <QString>

// What the archive routines need of the data manager's main window: its data
// folder and names, its busy state and progress bar, the replace question, the
// wait dialog and the next-part dialog. The main window implements it; tests
// give a recording double. The defaults do nothing, except that the wait
// dialog is the program's common one.
class ArchiveHost
{
public:
    virtual ~ArchiveHost();

    // The data folder, with a trailing separator.
    virtual QString dataFolder() const { return {}; }
    // The current database's file name without folder and extension.
    virtual QString currentBaseName() const { return {}; }
    virtual bool advancedMode() const { return false; }
    // The "/Debug" switch: error boxes then carry the underlying error's text.
    virtual bool debugMode() const { return false; }

    // Asks before an existing backup `name` + ".fbk" of the data folder is
    // replaced; False stops the operation.
    virtual bool ConfirmReplaceBackup(const QString& name) { Q_UNUSED(name); return true; }
    virtual void RefreshList() {}
    virtual void repaint() {}

    // The hourglass cursor, optionally with the progress bar shown at 0.
    virtual void BeginWork(bool showProgress) { Q_UNUSED(showProgress); }
    virtual void EndWork() {}
    virtual void setProgressRange(qint64 maximum) { Q_UNUSED(maximum); }
    virtual void setProgressPosition(qint64 position) { Q_UNUSED(position); }

    // The process's wait dialog with a task line, and its removal.
    virtual void showWait(const QString& text);
    virtual void hideWait();

    // Asks for the folder of part `partNumber` (1-based), showing `folder`;
    // True and folder := the chosen folder (trailing separator) on OK; False
    // on Cancel.
    virtual bool askNextPart(int partNumber, QString& folder) { Q_UNUSED(partNumber); Q_UNUSED(folder); return false; }
};
