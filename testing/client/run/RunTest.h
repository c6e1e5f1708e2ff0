#pragma once

// The window in which a pupil takes one test: the question list with one
// frame per question in a scrolling column, the question limit, the
// once-only rule and the time limit; finishing scores every question, shows
// right and wrong, stores the attempt and reports points and mark.

#include "testing/client/PlacedForm.h"
#include "testing/client/attempt/QuestStore.h"

#include "testing/db/mRTF.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fb {
class DataSet;
class Transaction;
} // namespace fb
class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TfHeader;
class TFrameHeights;
class TfQuest;
class TQuest;
class TAnswerReads;
class TTestQuestList;

// A question's place in the run window's column. Its frame is built when
// the place comes into view or the pupil moves to it with the keyboard;
// until then the place is as high as the frame will be.
class TQuestSlot : public QWidget
{
    Q_OBJECT
public:
    TQuestSlot(TQuest* Question, QWidget* Parent);

    TQuest* const Question;
    QPointer<TfQuest> Frame;
    // The column width the height was measured at; -1 before.
    int MeasuredWidth = -1;

    // The frame, built and set up, fills the place from now on: it follows
    // the place's width and the place its height.
    void Hold(TfQuest* Built);

signals:
    // The keyboard focus came to the place before its frame was built.
    void Entered(TQuestSlot* Slot, bool Backward);

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool m_holding = false;
};

// At most this many questions in one run.
constexpr int MaxRunQuestions = 100;

namespace runtest {
inline const QString Caption = QStringLiteral("Выполнение теста");
inline const QString PrepareText = QStringLiteral("Подготовка теста.");
inline const QString ExportText = QStringLiteral("Экспорт теста.");
inline const QString TrainingText = QStringLiteral("Тренинг");
inline const QString TooManyText =
    QStringLiteral("Слишком много заданий в тесте: %1.\rМаксимально возможное количество: %2.");
inline const QString NoQuestionsText = QStringLiteral("Нет ни одного задания в тесте.");
inline const QString OnceOnlyText = QStringLiteral("Многократное выполнение данного теста запрещено.");
inline const QString DoneBeforeText = QStringLiteral("Вы уже выполняли данный тест.");
inline const QString TimeLimitText = QStringLiteral("Время выполнения теста ограничено.\rОтведенное время: %1.");
inline const QString TimeOutText = QStringLiteral("Время, отведенное на выполнение теста, истекло.");
inline const QString UnansweredText = QStringLiteral("Нет ответов на следующие задания:");
inline const QString FinishText = QStringLiteral("Завершить выполнение");
inline const QString AndStoreText = QStringLiteral(" и сохранить результат");
inline const QString ResultCaption = QStringLiteral("%1 - результат: %2 из %3");
inline const QString MarkText = QStringLiteral("Отметка:");
inline const QString ScoreText = QStringLiteral("Набрано баллов: %1\rМаксимум баллов: %2%3");
// Under the score when the attempt is not in the database.
inline const QString ScoreKeptText = QStringLiteral(
    "Результат ещё не записан в базу данных: он сохранён на этом компьютере и будет записан при следующем "
    "запуске программы тестирования.");
inline const QString ScoreNotStoredText = QStringLiteral("Результат не записан в базу данных.");
inline const QString ScoreEarlierKeptText = QStringLiteral(
    "Результат этой попытки не записан в базу данных: по этому тесту у учащегося уже записана попытка "
    "(возможно, с другого компьютера), а хранится только первая.");
inline const QString BreakOffText = QStringLiteral("Прервать выполнение теста без сохранения результата?");
inline const QString BreakOffOnceText =
    QStringLiteral("После прерывания вы не сможете выполнять данный тест.\r\n\r\nПрервать выполнение теста?");
inline const QString QuestionLine = QStringLiteral("%1 %2 (#%3)");
inline const QString QuestionWord = QStringLiteral("Задание");
inline const QString AnswerLine = QStringLiteral("Ответ при тестировании: %1");
inline const QString PointsLine = QStringLiteral("Балл: %1 из %2");
inline const QString TimeLeftText = QStringLiteral("Осталось: %1");
inline const QString UnstorableAnswerText = QStringLiteral("Задание %1: %2");
} // namespace runtest

// The monotonic clock of the time limit, in milliseconds. Tests put their
// own; an empty one restores the system's.
using TTickSource = std::function<qint64()>;
void SetRunTestClock(TTickSource Clock);
qint64 RunTestTick();

// A maximised window of the restricted mode: as high as the screen, one
// pixel below its top.
QRect RestrictedMaximizedGeometry(const QRect& Screen);

class TRunTestForm : public TPlacedForm
{
    Q_OBJECT
public:
    explicit TRunTestForm(QWidget* Parent = nullptr);
    ~TRunTestForm() override;

    // Loads the test and its questions and builds the frames; a refusal is
    // a silent abort after its message.
    void Prepare(int Test, int PupilCode, bool Store, int RunMode);
    // Scores, shows and stores once; later calls only stop the timers.
    void Finish();
    void ShowScore();
    // The captions of the frames without an answer: "A1, B2." with a line
    // break after every 20th.
    QString ListUnanswered() const;
    // Whether the pupil may close the window now (asks when the run is
    // stored and not finished).
    bool FormCloseQuery();

    // The handlers of the actions and timers.
    void aFinishExecute();
    void aCalcExecute();
    void aResultExecute();
    void aExportExecute();
    void WorkTimerTimer();
    void UpdateTimerTimer();
    void LangTimerTimer();
    // The caption with the time left first, and the time left in the window.
    void UpdateCaption();
    // Whether the database can store every answer given; when it cannot,
    // the pupil is told which question's answer and the field gets the focus.
    bool AnswersStorable();
    // Fills RV with the whole run for the export.
    void BuildExport();
    // The place's frame, built when it is not yet.
    TfQuest* FrameOf(TQuestSlot* Slot);
    // Scrolls the column so that the place is in view (its frame is built).
    void ShowSlot(TQuestSlot* Slot);
    // Measures the places not built at the column's width and builds those
    // in view.
    void UpdateSlots();

    QScrollArea* sb1;
    QWidget* sbContents;
    QFrame* Bevel = nullptr;
    QWidget* pBottom;
    QPushButton* bAccept;
    QPushButton* bCalc;
    QPushButton* bResult;
    QPushButton* bExport;
    QPushButton* bClose;
    QLabel* pLang;
    QLabel* lTimeLeft;
    TRTFViewer* RV;
    QAction* aFinish;
    QAction* aCalc;
    QAction* aResult;
    QAction* aExport;
    QAction* aHelp;
    QTimer* WorkTimer;
    QTimer* UpdateTimer;
    QTimer* LangTimer;
    std::unique_ptr<fb::Transaction> tRead;
    std::unique_ptr<fb::DataSet> qOneQuestion;
    std::unique_ptr<fb::DataSet> qHeader;
    std::unique_ptr<fb::DataSet> qSubQuest;
    std::unique_ptr<TAnswerReads> AnswerReads;

    int TestID = 0;
    int Pupil = 0;
    int Mode = 1;
    bool StoreResults = false;
    bool Finished = false;
    bool ShowCorrectness = false;
    bool Calculator = false;
    bool AllowOnce = false;
    int OrderMode = 0;
    int MaxTimeMs = 0;
    qint64 StartTick = 0;
    qint64 ShownTick = 0;
    // The time spent building questions' displays (measuring and building
    // their frames) since the window opened: the pupil's clock stands still
    // meanwhile, so a question slow to build takes no time from the pupil.
    qint64 BuildMs = 0;
    QDateTime StartTime;
    QString BaseCaption;
    QString PupilName;
    QString TestName;
    std::unique_ptr<TTestQuestList> Questions;
    // One place per top-level question that has a frame, in list order.
    QList<TQuestSlot*> Slots;
    // The frames built so far, in the order they were built.
    QList<TfQuest*> Frames;
    QList<TfHeader*> Headers;
    QPointer<QWidget> CalculatorForm;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

public:
    void reject() override;
    void done(int Result) override;

private:
    // The run's clock: the tick less the time spent building questions.
    qint64 PupilTick() const;
    // Stops the pupil's clock while it lives (the outermost one counts);
    // the time limit is then set again on what is left.
    class TBuildPause;
    int m_buildDepth = 0;
    void BuildFrames();
    void StartTimeLimit();
    void ScheduleSlots();
    void SettleColumn();
    void SlotEntered(TQuestSlot* Slot, bool Backward);
    // The keyboard focus on the first question's first answer control (the
    // next question's where a question has none).
    void FocusFirstAnswer();
    // A window over this one (a dialog, a message, the calculator) that
    // showed while the focus was here; once it is gone the focus comes back.
    void WindowShown(QWidget* Window);
    void WindowHidden(QWidget* Window);
    void RestoreFocus(QWidget* Had, bool Marked);
    struct TFocusBefore
    {
        QPointer<QWidget> Window;
        QPointer<QWidget> Had;
        bool Marked = false;
    };
    QList<TFocusBefore> m_focusBefore;
    std::unique_ptr<TFrameHeights> m_heights;
    bool m_updatingSlots = false;
    bool m_slotsScheduled = false;
    bool m_finishing = false;
    bool m_placeholderStored = false;
    // What the store at the run's end did; the score says it when the
    // attempt is not in the database.
    std::optional<StoreOutcome> m_storeOutcome;
};

// Creates the window, prepares it for the test (the pupil is CurrentPupil
// when storing), shows it modally and frees it. A refusal or a failure while
// preparing frees the window and reaches the caller.
void ExecuteTest(int TestID, int Mode, bool Store);
