#pragma once

// Halvex's window: "Старт" makes the one run of the program (connect, then
// the school, the classes and the pupils), logging each step's outcome;
// "Готово" saves the log as HALVEX_LOG.txt in the current folder and ends.
// The run stays on the GUI thread and takes no input until it has ended;
// the log and the bars are painted as it goes.

#include "DBConnector.h"
#include "SyncSteps.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char* LogFileName = "HALVEX_LOG.txt";

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void Log(const QString& text);
    void LogResult(bool ok);
    void EndRun(const QString& closingText);

    bool ConnectDatabases();
    bool SyncSchool();
    bool SyncClasses();
    bool SyncPupils();

    TSyncSteps& Steps() { return m_steps; }

    QPlainTextEdit* memoLog;
    QProgressBar* pbMain;
    QProgressBar* pbLocal;
    QPushButton* bStart;
    QPushButton* bFinish;
    QAction* N1; // "Очистить" of the log's context menu
    bool Busy = false;

public slots:
    void bStartClick();
    void bFinishClick();
    void N1Click();

private:
    void setProgress(QProgressBar* bar, int value);

    std::unique_ptr<TDBConnector> m_connector;
    TSyncSteps m_steps;
};
