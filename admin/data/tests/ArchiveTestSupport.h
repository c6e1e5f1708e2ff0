#pragma once

#include "admin/data/ArchiveHost.h"

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <optional>

// A main window double for the archive routines: fixed folders and names, the
// replace answer, scripted next-part answers (a folder, or nothing for Cancel),
// and a record of what the routines asked of the window.
class RecordingHost : public ArchiveHost
{
public:
    QString folder;
    QString baseName = QStringLiteral("Orrery");
    bool advanced = false;
    bool debug = false;
    bool replaceAnswer = true;
    std::deque<std::optional<QString>> nextParts;

    QStringList waits;          // wait dialog texts shown
    int openWaits = 0;          // shown and not yet hidden
    int openWork = 0;           // BeginWork without EndWork
    QStringList replaceAsked;
    QList<int> partNumbersAsked;
    QStringList foldersOffered; // the folder shown with each next-part question
    int refreshes = 0;
    qint64 progressMax = -1;
    qint64 progressPos = -1;

    QString dataFolder() const override { return folder; }
    QString currentBaseName() const override { return baseName; }
    bool advancedMode() const override { return advanced; }
    bool debugMode() const override { return debug; }
    bool ConfirmReplaceBackup(const QString& name) override
    {
        replaceAsked << name;
        return replaceAnswer;
    }
    void RefreshList() override { ++refreshes; }
    void BeginWork(bool) override { ++openWork; }
    void EndWork() override { --openWork; }
    void setProgressRange(qint64 maximum) override { progressMax = maximum; }
    void setProgressPosition(qint64 position) override { progressPos = position; }
    void showWait(const QString& text) override
    {
        waits << text;
        ++openWaits;
    }
    void hideWait() override { --openWaits; }
    bool askNextPart(int partNumber, QString& shownFolder) override;
};

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);
// Bytes that compress poorly (a fixed pseudo-random sequence).
QByteArray randomBytes(qsizetype size, quint32 seed = 1);
// The names of the files in a folder, sorted (temporary leftovers show up here).
QStringList filesIn(const QString& folder);
