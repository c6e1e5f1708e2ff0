#include "RunTest.h"

#include "Calculator.h"
#include "testing/client/formula/Fragments.h"
#include "HeaderFrame.h"
#include "QuestFrames.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/render/QuestRender.h"
#include "testing/client/attempt/QuestStore.h"
#include "RunQuestion.h"
#include "testing/client/attempt/SelTestText.h"
#include "testing/client/attempt/StorableText.h"
#include "testing/client/attempt/UnsavedAttempts.h"
#include "testing/client/startup/TarnelGlobals.h"
#include "UserResult.h"

#include "common/WaitDialog.h"
#include "common/mDialogs.h"
#include "platform/fb/DataSet.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"
#include "platform/os/KeyboardLanguage.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"
#include "testing/db/TestSqlHelpers.h"
#include "testing/db/mRTF.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

TTickSource g_clock;

qint64 systemTick()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

// Lines of the test's own select; its one parameter is the test.
const QString TestSql = QStringLiteral(
    "SELECT TName, ShowCorrectness, Calculator, FixedOrder, AllowOnce FROM Tarnel WHERE TID = :TID");
// The questions of a fixed list, or what the groups ask for, by the kind of the test.
const QString CountSql = QStringLiteral(
    "select \r  case T.TType \r    when 0 then (select count(*) from jx_TestQuestion TQ where TQ.TestID = T.TID) \r"
    "    else (select sum(G.QuestionCount) from jx_Group G where G.TestID = T.TID) \r  end as QCount \rfrom \r"
    "  Tarnel T \rwhere \r  T.TID = :TID");

// The height of a question's place before its frame is measured.
constexpr int kSlotGuess = 100;

// The wheel moves the column by this many pixels a step.
constexpr int WheelPixels = 20;

QPushButton* addButton(QHBoxLayout* Row, QWidget* Parent, const char* Name, QAction* Action)
{
    auto* b = new QPushButton(Action ? Action->text() : QString(), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setAutoDefault(false);
    if (Action) {
        QObject::connect(b, &QPushButton::clicked, Action, &QAction::trigger);
        QObject::connect(Action, &QAction::changed, b, [b, Action] { b->setEnabled(Action->isEnabled()); });
    }
    Row->addWidget(b);
    return b;
}

// A box over the run window, centred on it: without a window manager no
// window is active, and a box of no owner would stand in the screen's middle.
void tellOver(QWidget* Owner, const QString& Text, os::MsgType Type)
{
    FreeWaitDialog();
    os::MessageRequest r;
    r.text = Text;
    r.type = Type;
    r.buttons = os::Button::OK;
    r.owner = Owner;
    os::prompts().message(r);
}

// A frame's first control the tab key stops at, or its last one.
QWidget* firstTabStop(QWidget* Frame, bool Last)
{
    QWidget* stop = nullptr;
    for (QWidget* w = Frame->nextInFocusChain(); w != Frame && Frame->isAncestorOf(w); w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(Frame)) {
            stop = w;
            if (!Last)
                break;
        }
    }
    return stop;
}

} // namespace

void SetRunTestClock(TTickSource Clock)
{
    g_clock = std::move(Clock);
}

qint64 RunTestTick()
{
    return g_clock ? g_clock() : systemTick();
}

QRect RestrictedMaximizedGeometry(const QRect& Screen)
{
    return QRect(Screen.left(), Screen.top() + 1, Screen.width(), Screen.height());
}

TQuestSlot::TQuestSlot(TQuest* Q, QWidget* Parent) : QWidget(Parent), Question(Q)
{
    // Until its frame is built the place stands in for it in the tab order.
    setFocusPolicy(Qt::TabFocus);
}

void TQuestSlot::Hold(TfQuest* Built)
{
    // The measured height stays until the frame is complete, so that the
    // column never shrinks on the way and moves what is in view.
    m_holding = true;
    Built->installEventFilter(this);
    setFixedHeight(Built->height());
}

void TQuestSlot::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (Frame)
        Frame->resize(width(), Frame->height());
}

bool TQuestSlot::eventFilter(QObject* Watched, QEvent* Event)
{
    // The event's kind first: the frame's own destruction sends events too,
    // and a QPointer<TfQuest> read then would cast what is no TfQuest any more.
    if (m_holding && Event->type() == QEvent::Resize && Watched == Frame && Frame->height() != height())
        setFixedHeight(Frame->height());
    return QWidget::eventFilter(Watched, Event);
}

void TQuestSlot::focusInEvent(QFocusEvent* Event)
{
    QWidget::focusInEvent(Event);
    if (!Frame)
        emit Entered(this, Event->reason() == Qt::BacktabFocusReason);
}

TRunTestForm::TRunTestForm(QWidget* Parent) : TPlacedForm(QStringLiteral("RunTestForm"), Parent)
{
    setObjectName(QStringLiteral("RunTestForm"));
    setWindowTitle(runtest::Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(800, 600);
    CentreOnScreen(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sb1 = new QScrollArea(this);
    sb1->setObjectName(QStringLiteral("sb1"));
    sb1->setWidgetResizable(true);
    sb1->verticalScrollBar()->setSingleStep(231);
    // The column scrolls by its keys after a click; Tab goes to the
    // questions' controls, never to the column itself, which shows no focus.
    sb1->setFocusPolicy(Qt::ClickFocus);
    sbContents = new QWidget;
    sbContents->setObjectName(QStringLiteral("sbContents"));
    auto* column = new QVBoxLayout(sbContents);
    column->setContentsMargins(0, 0, 0, 0);
    // Each frame sits one pixel below the one before.
    column->setSpacing(1);
    column->setAlignment(Qt::AlignTop);
    sb1->setWidget(sbContents);
    layout->addWidget(sb1, 1);
    connect(sb1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TRunTestForm::UpdateSlots);

    RV = new TRTFViewer(this);
    RV->setObjectName(QStringLiteral("RV"));
    RV->hide();

    aFinish = new QAction(QStringLiteral("Завершить"), this);
    aFinish->setObjectName(QStringLiteral("aFinish"));
    aCalc = new QAction(QStringLiteral("Калькулятор"), this);
    aCalc->setObjectName(QStringLiteral("aCalc"));
    aResult = new QAction(QStringLiteral("Баллы"), this);
    aResult->setObjectName(QStringLiteral("aResult"));
    aExport = new QAction(QStringLiteral("Экспорт"), this);
    aExport->setObjectName(QStringLiteral("aExport"));
    aHelp = new QAction(this);
    aHelp->setObjectName(QStringLiteral("aHelp"));
    aHelp->setShortcut(QKeySequence(Qt::Key_F1));
    aHelp->setShortcutContext(Qt::WindowShortcut);
    addAction(aHelp); // F1 has no help in the testing client
    connect(aFinish, &QAction::triggered, this, &TRunTestForm::aFinishExecute);
    connect(aCalc, &QAction::triggered, this, &TRunTestForm::aCalcExecute);
    connect(aResult, &QAction::triggered, this, &TRunTestForm::aResultExecute);
    connect(aExport, &QAction::triggered, this, &TRunTestForm::aExportExecute);

    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    auto* row = new QHBoxLayout(pBottom);
    row->setContentsMargins(8, 6, 8, 6);
    lTimeLeft = new QLabel(pBottom);
    lTimeLeft->setObjectName(QStringLiteral("lTimeLeft"));
    row->addWidget(lTimeLeft);
    row->addStretch(1);
    bAccept = addButton(row, pBottom, "bAccept", aFinish);
    bCalc = addButton(row, pBottom, "bCalc", aCalc);
    bResult = addButton(row, pBottom, "bResult", aResult);
    bResult->hide();
    bExport = addButton(row, pBottom, "bExport", aExport);
    bExport->hide();
    bClose = addButton(row, pBottom, "bClose", nullptr);
    bClose->setText(QStringLiteral("Закрыть"));
    connect(bClose, &QPushButton::clicked, this, &TRunTestForm::reject);
    // Next to the close button, so that it takes its place when that is hidden.
    pLang = new QLabel(pBottom);
    pLang->setObjectName(QStringLiteral("pLang"));
    pLang->setFrameShape(QFrame::StyledPanel);
    pLang->setAlignment(Qt::AlignCenter);
    pLang->setMinimumWidth(30);
    row->addWidget(pLang);
    layout->addWidget(pBottom);

    WorkTimer = new QTimer(this);
    WorkTimer->setObjectName(QStringLiteral("WorkTimer"));
    WorkTimer->setSingleShot(true);
    connect(WorkTimer, &QTimer::timeout, this, &TRunTestForm::WorkTimerTimer);
    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
    UpdateTimer->setInterval(1000);
    connect(UpdateTimer, &QTimer::timeout, this, &TRunTestForm::UpdateTimerTimer);
    LangTimer = new QTimer(this);
    LangTimer->setObjectName(QStringLiteral("LangTimer"));
    LangTimer->setInterval(100);
    connect(LangTimer, &QTimer::timeout, this, &TRunTestForm::LangTimerTimer);

    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    tRead = std::make_unique<fb::Transaction>(dmStat->dbStat, options);
    // Every question of the window is read through these: their statements
    // are prepared once for the window.
    qOneQuestion = std::make_unique<fb::DataSet>(*tRead);
    qOneQuestion->setKeepsPrepared(true);
    qHeader = std::make_unique<fb::DataSet>(*tRead);
    qHeader->setSelectSql(HeaderSql());
    qHeader->setKeepsPrepared(true);
    qSubQuest = std::make_unique<fb::DataSet>(*tRead);
    qSubQuest->setSelectSql(SubQuestionsSql());
    qSubQuest->setKeepsPrepared(true);
    AnswerReads = std::make_unique<TAnswerReads>(*tRead);

    // The wheel anywhere over the window moves the column.
    qApp->installEventFilter(this);
}

TRunTestForm::~TRunTestForm()
{
    qApp->removeEventFilter(this);
    // No frame is built while the window goes.
    disconnect(sb1->verticalScrollBar(), nullptr, this, nullptr);
    m_updatingSlots = true;
    WorkTimer->stop();
    UpdateTimer->stop();
    LangTimer->stop();
    // The frames point into the questions: they go first, the last first.
    while (!Frames.isEmpty()) {
        TfQuest* frame = Frames.takeLast();
        frame->FreeHelpers();
        delete frame;
    }
    m_heights.reset();
    qDeleteAll(Headers);
    Headers.clear();
    Questions.reset();
    delete CalculatorForm.data();
    AnswerReads.reset();
    qSubQuest.reset();
    qHeader.reset();
    qOneQuestion.reset();
    tRead->rollbackQuietly();
}

void TRunTestForm::Prepare(int Test, int PupilCode, bool Store, int RunMode)
{
    WaitDialogScope wait(runtest::PrepareText);
    TestID = Test;
    Pupil = PupilCode;
    StoreResults = Store;
    Mode = RunMode;
    qOneQuestion->setSelectSql(OneQuestionSql());

    {
        fb::Transaction own(dmStat->dbStat, tRead->options());
        fb::TransactionGuard guard(own);
        if (auto row = own.queryOptionalRow(TestSql, {{QStringLiteral("TID"), TestID}})) {
            TestName = (*row)[0].toString();
            ShowCorrectness = (*row)[1].toInt() == 1;
            Calculator = (*row)[2].toInt() == 1;
            OrderMode = (*row)[3].toInt();
            AllowOnce = (*row)[4].toInt() != 0;
        }
        guard.commit();
    }

    bCalc->setVisible(Calculator);
    aCalc->setEnabled(Calculator);
    pLang->setVisible(RestrictedMode);
    if (RestrictedMode) {
        LangTimerTimer();
        LangTimer->start();
    }

    if (StoreResults || Pupil != 0)
        PupilName = dmStat->GetSQLValue(QStringLiteral("SELECT UName FROM ScBoyDic WHERE ScBoyCode = :CODE"), 0,
                                        {{QStringLiteral("CODE"), Pupil}});
    BaseCaption = TestName;
    if (StoreResults && Mode == 2)
        BaseCaption = runtest::TrainingText + QStringLiteral(" - ") + BaseCaption;
    if (!PupilName.isEmpty())
        BaseCaption = PupilName + QStringLiteral(" - ") + BaseCaption;
    setWindowTitle(BaseCaption);

    const int count = GetIntBySQL(CountSql, {{QStringLiteral("TID"), TestID}});
    if (count > MaxRunQuestions) {
        Warning(runtest::TooManyText.arg(count).arg(MaxRunQuestions));
        os::Abort();
    }
    Questions = std::make_unique<TTestQuestList>(TestID, OrderMode);
    if (Questions->Count() == 0) {
        Warning(runtest::NoQuestionsText);
        os::Abort();
    }

    // The key the run's attempt is kept under, should the database not take it at the end.
    if (StoreResults)
        PrepareKeptAttempts(dmStat->dbStat.databaseName());
    if (StoreResults && AllowOnce) {
        if (FindTestInfo(TestID, Pupil) != 0) {
            Err(runtest::OnceOnlyText + QStringLiteral("\r\n\r\n") + runtest::DoneBeforeText);
            os::Abort();
        }
        if (!ConfirmOnceOnly())
            os::Abort();
        for (int i = 0; i < Questions->Count(); ++i)
            Questions->Items(i)->ResetAnswer();
        // From here on the attempt exists, even if the program is killed. A
        // run whose attempt could not be written would escape the rule: it
        // does not start (the pupil was told why).
        if (!StorePlaceholderWithReconnect(*Questions, Pupil, QDateTime(dmStat->GetServerDate(), QTime(0, 0))))
            os::Abort();
        m_placeholderStored = true;
    }

    BuildFrames();
    Finished = false;

    if (StoreResults)
        bClose->hide();
    if (const QTime limit = TestTimeLimit(TestID); limit.isValid()) {
        MaxTimeMs = limit.msecsSinceStartOfDay();
        Info(runtest::TimeLimitText.arg(DurationToText(limit)));
        StartTimeLimit();
    }
}

class TRunTestForm::TBuildPause
{
public:
    explicit TBuildPause(TRunTestForm& Form) : m_form(Form), m_start(RunTestTick()) { ++m_form.m_buildDepth; }
    ~TBuildPause()
    {
        if (--m_form.m_buildDepth > 0)
            return;
        m_form.BuildMs += qMax<qint64>(0, RunTestTick() - m_start);
        // The limit's timer ran on meanwhile: it is set again on the pupil's
        // time left, before its end is seen.
        if (m_form.WorkTimer->isActive()) {
            const qint64 left = m_form.MaxTimeMs - (m_form.PupilTick() - m_form.StartTick);
            m_form.WorkTimer->start(int(std::clamp<qint64>(left, 1, std::max(1, m_form.MaxTimeMs))));
        }
    }
    TBuildPause(const TBuildPause&) = delete;
    TBuildPause& operator=(const TBuildPause&) = delete;

private:
    TRunTestForm& m_form;
    qint64 m_start;
};

qint64 TRunTestForm::PupilTick() const
{
    return RunTestTick() - BuildMs;
}

void TRunTestForm::StartTimeLimit()
{
    // A Qt timer of interval 0 would fire at once; a limit of 0 never runs out.
    if (MaxTimeMs > 0) {
        WorkTimer->setInterval(MaxTimeMs);
        WorkTimer->start();
    }
    StartTick = PupilTick();
    UpdateTimer->start();
    UpdateCaption();
}

void TRunTestForm::BuildFrames()
{
    auto* column = static_cast<QVBoxLayout*>(sbContents->layout());
    QList<int> headed;
    for (int i = 0; i < Questions->Count(); ++i) {
        TQuest* q = Questions->Items(i);
        if (q->HeaderID != 0 && !headed.contains(q->HeaderID)) {
            headed << q->HeaderID;
            auto* header = new TfHeader(sbContents);
            header->setObjectName(QStringLiteral("H%1_%2").arg(std::abs(q->HeaderID)).arg(i));
            Headers << header;
            column->addWidget(header);
            qHeader->setParam(QStringLiteral("HeaderID"), q->HeaderID);
            LoadHeaderFrame(header, *qHeader, *q);
        }
        // A question of a kind without a frame (reported by the factory)
        // stays out of the window; it is scored 0 and stored all the same.
        if (!QuestionHasFrame(q, true))
            continue;
        auto* slot = new TQuestSlot(q, sbContents);
        slot->setObjectName(q->Kind + QString::number(q->Number));
        // A first guess until the column's width is known.
        slot->setFixedHeight(kSlotGuess);
        connect(slot, &TQuestSlot::Entered, this, &TRunTestForm::SlotEntered);
        column->addWidget(slot);
        Slots << slot;
    }
    Bevel = new QFrame(sbContents);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setFixedHeight(2);
    column->addWidget(Bevel);
}

TfQuest* TRunTestForm::FrameOf(TQuestSlot* Slot)
{
    if (Slot->Frame)
        return Slot->Frame;
    const TBuildPause pause(*this);
    TQuest* q = Slot->Question;
    TfQuest* frame = CreateQuestionFrame(q, true, Slot);
    frame->setObjectName(Slot->objectName());
    Slot->Frame = frame;
    Frames << frame;
    frame->Question = q;
    frame->CreateHelpers();
    frame->AnswerReads = AnswerReads.get();
    // At its width before the text goes in: the text is laid out once.
    frame->setGeometry(0, 0, Slot->width(), Slot->height());
    if (Slot->isVisible())
        frame->show();
    frame->Setup(qOneQuestion.get(), false, StoreResults, Mode);
    // The frame's controls come last in the tab order as they are made;
    // they take the place's turn. Qt moves a widget with its children only
    // when a child is its focus proxy.
    if (QWidget* proxy = firstTabStop(frame, false)) {
        frame->setFocusProxy(proxy);
        frame->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(Slot, frame);
        frame->setFocusProxy(nullptr);
        frame->setFocusPolicy(Qt::NoFocus);
    }
    Slot->setFocusPolicy(Qt::NoFocus);
    Slot->Hold(frame);
    return frame;
}

void TRunTestForm::ShowSlot(TQuestSlot* Slot)
{
    UpdateSlots();
    sb1->ensureWidgetVisible(Slot, 0, 0);
    FrameOf(Slot);
    UpdateSlots();
}

void TRunTestForm::UpdateSlots()
{
    if (m_updatingSlots || Slots.isEmpty() || !sb1->isVisible())
        return;
    m_updatingSlots = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_updatingSlots};
    const TBuildPause pause(*this);
    if (!m_heights)
        m_heights = std::make_unique<TFrameHeights>(*AnswerReads, Mode);
    // A new height can bring in or take away the scroll bar and so change
    // the width again; a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        SettleColumn();
        const int width = sbContents->contentsRect().width();
        bool measured = false;
        for (TQuestSlot* slot : Slots) {
            if (slot->Frame || slot->MeasuredWidth == width)
                continue;
            slot->setFixedHeight(m_heights->Height(*slot->Question, width));
            slot->MeasuredWidth = width;
            measured = true;
        }
        if (!measured)
            break;
    }
    for (;;) {
        SettleColumn();
        const QRect seen(sbContents->mapFrom(sb1->viewport(), QPoint(0, 0)), sb1->viewport()->size());
        TQuestSlot* next = nullptr;
        for (TQuestSlot* slot : Slots) {
            if (!slot->Frame && slot->geometry().intersects(seen)) {
                next = slot;
                break;
            }
        }
        if (!next)
            break;
        FrameOf(next);
    }
}

void TRunTestForm::SettleColumn()
{
    // The frames' new heights reach their places and the column, and the
    // scroll area sizes the column now rather than in a later event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    sbContents->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(sb1, &request);
}

void TRunTestForm::ScheduleSlots()
{
    if (m_slotsScheduled)
        return;
    m_slotsScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_slotsScheduled = false;
            UpdateSlots();
        },
        Qt::QueuedConnection);
}

void TRunTestForm::SlotEntered(TQuestSlot* Slot, bool Backward)
{
    TfQuest* frame = FrameOf(Slot);
    SettleColumn();
    QWidget* target = firstTabStop(frame, Backward);
    if (target)
        target->setFocus(Backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    sb1->ensureWidgetVisible(target ? target : frame);
}

void TRunTestForm::UpdateCaption()
{
    const qint64 elapsed = PupilTick() - StartTick;
    const qint64 remaining = MaxTimeMs < elapsed ? 0 : MaxTimeMs - elapsed;
    const qint64 seconds = remaining / 1000;
    const QTime time(int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60), int(remaining % 1000));
    const QString shown = time.toString(FormatSettings.LongTimeFormat);
    setWindowTitle(QStringLiteral("%1 - %2").arg(shown, BaseCaption));
    // Without a window manager there is no caption to read it in.
    if (UpdateTimer->isActive())
        lTimeLeft->setText(runtest::TimeLeftText.arg(shown));
}

void TRunTestForm::UpdateTimerTimer()
{
    UpdateCaption();
}

void TRunTestForm::WorkTimerTimer()
{
    WorkTimer->stop();
    UpdateTimer->stop();
    lTimeLeft->clear();
    UpdateCaption();
    Info(runtest::TimeOutText);
    Finish();
    ShowScore();
}

void TRunTestForm::LangTimerTimer()
{
    pLang->setText(os::keyboardLanguage().language().left(2).toUpper());
}

QString TRunTestForm::ListUnanswered() const
{
    QString list;
    int count = 0;
    for (TQuestSlot* slot : Slots) {
        // A frame not built yet was never answered.
        if (slot->Frame && slot->Frame->HasAnswer())
            continue;
        list += slot->Question->QuestionCaption() + QStringLiteral(", ");
        if (++count % 20 == 0)
            list += u'\r';
    }
    if (!list.isEmpty()) {
        list.chop(list.endsWith(u'\r') ? 3 : 2);
        list += u'.';
    }
    return list;
}

bool TRunTestForm::AnswersStorable()
{
    for (TQuestSlot* slot : Slots) {
        if (!slot->Frame)
            continue;
        QLineEdit* field = nullptr;
        QString refused;
        for (QLineEdit* edit : slot->Frame->findChildren<QLineEdit*>()) {
            refused = UnstorableTextMessage(edit->text());
            if (!refused.isEmpty()) {
                field = edit;
                break;
            }
        }
        const TQuestList& subs = slot->Question->SubQuestions;
        for (int i = 0; i < subs.Count() && refused.isEmpty(); ++i)
            refused = UnstorableTextMessage(subs.Items(i)->UserAnswer);
        if (refused.isEmpty())
            continue;
        ShowSlot(slot);
        tellOver(this, runtest::UnstorableAnswerText.arg(slot->Question->QuestionCaption(), refused),
                 os::MsgType::Error);
        if (field) {
            sb1->ensureWidgetVisible(field);
            field->setFocus();
        }
        return false;
    }
    return true;
}

void TRunTestForm::aFinishExecute()
{
    if (Finished)
        return;
    // Nothing can be changed once the run is locked: an answer the database
    // would refuse is sent back to the pupil first.
    if (!AnswersStorable())
        return;
    QString text;
    const QString list = ListUnanswered();
    if (!list.isEmpty())
        text = runtest::UnansweredText + u'\r' + list + QStringLiteral("\r\r");
    text += runtest::FinishText;
    if (StoreResults)
        text += runtest::AndStoreText;
    text += u'?';
    if (!SureMsg(text, false))
        return;
    // The time may have run out meanwhile: then the run is finished already
    // and only the score is shown again.
    Finish();
    if (!ApplicationTerminating())
        ShowScore();
}

void TRunTestForm::Finish()
{
    WorkTimer->stop();
    UpdateTimer->stop();
    lTimeLeft->clear();
    if (Finished || m_finishing)
        return;
    m_finishing = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_finishing};

    // An answer confirmed in an open sub-question dialog after this point
    // would change a stored attempt: the dialog closes as Cancel first.
    if (TRunQuestionForm* dialog = ActiveRunQuestionForm())
        dialog->CloseAsCancel();

    QSet<const TQuest*> shown;
    for (TQuestSlot* slot : Slots) {
        FrameOf(slot)->ShowResult(ShowCorrectness);
        shown.insert(slot->Question);
    }
    // A question left out of the window (its kind has no frame) scores 0
    // under its own element, as an unanswered one does.
    for (int i = 0; i < Questions->Count(); ++i)
        if (!shown.contains(Questions->Items(i)))
            Questions->Items(i)->ResetAnswer();
    if (StoreResults) {
        qint64 taken = qMax<qint64>(0, PupilTick() - ShownTick);
        // A run that ran out of time took its limit, however long the pupil
        // then looked at the box that said so.
        if (MaxTimeMs > 0)
            taken = qMin<qint64>(taken, MaxTimeMs);
        const QTime execTime = QTime(0, 0).addMSecs(int(taken % (24LL * 3600 * 1000)));
        // A once-only run replaces the attempt written at its start.
        m_storeOutcome = StoreWithReconnect(*Questions, Pupil, Mode == 2 || m_placeholderStored,
                                            QDateTime(dmStat->GetServerDate(), QTime(0, 0)), execTime, true);
    }
    bResult->show();
    bExport->setVisible(!RestrictedMode);
    bCalc->hide();
    // A finished run closes without a question; without a window manager
    // (a kiosk, the VNC display) this button is the only way out.
    bClose->show();
    Finished = true;
    aFinish->setEnabled(false);
    aResult->setEnabled(true);
    aExport->setEnabled(true);
}

void TRunTestForm::ShowScore()
{
    double points = 0;
    int max = 0;
    Questions->Totals(points, max);
    const QString shown = FormatScore(points);
    setWindowTitle(runtest::ResultCaption.arg(BaseCaption, shown, QString::number(max)));
    QString mark;
    if (max != 0) {
        QString value;
        GetTestMark(TestID, points * 100 / max, value);
        mark = QStringLiteral("\r\r%1 %2").arg(runtest::MarkText, value);
    }
    QString stored;
    if (m_storeOutcome == StoreOutcome::KeptOnComputer)
        stored = runtest::ScoreKeptText;
    else if (m_storeOutcome == StoreOutcome::NotStored)
        stored = runtest::ScoreNotStoredText;
    else if (m_storeOutcome == StoreOutcome::EarlierKept)
        stored = runtest::ScoreEarlierKeptText;
    if (!stored.isEmpty())
        mark += QStringLiteral("\r\r") + stored;
    tellOver(this, runtest::ScoreText.arg(shown, QString::number(max), mark),
             stored.isEmpty() ? os::MsgType::Information : os::MsgType::Warning);
}

bool TRunTestForm::FormCloseQuery()
{
    if (Finished || !StoreResults)
        return true;
    if (AllowOnce)
        return SureMsg(runtest::OnceOnlyText + QStringLiteral("\r\n") + runtest::BreakOffOnceText, false);
    return SureMsg(runtest::BreakOffText, false);
}

void TRunTestForm::reject()
{
    if (FormCloseQuery())
        TPlacedForm::reject();
}

void TRunTestForm::done(int Result)
{
    WorkTimer->stop();
    UpdateTimer->stop();
    LangTimer->stop();
    CommitIfActive(*tRead);
    StopSound();
    TPlacedForm::done(Result);
}

void TRunTestForm::showEvent(QShowEvent* event)
{
    TPlacedForm::showEvent(event);
    const bool opening = !StartTime.isValid();
    if (opening) {
        StartTime = QDateTime::currentDateTime();
        ShownTick = PupilTick();
    }
    UpdateSlots();
    if (opening)
        FocusFirstAnswer();
}

void TRunTestForm::FocusFirstAnswer()
{
    // Left to itself the window would give the focus to the first control of
    // its chain, the end button below the column: a key pressed at once
    // would then end the run.
    for (TQuestSlot* slot : Slots) {
        if (QWidget* control = FrameOf(slot)->FirstAnswerControl()) {
            SettleColumn();
            sb1->ensureWidgetVisible(control);
            control->setFocus(Qt::OtherFocusReason);
            // Marked as after a Tab: the style frames a focused box or
            // button only once the keyboard has moved the focus.
            setAttribute(Qt::WA_KeyboardFocusChange);
            return;
        }
    }
}

void TRunTestForm::WindowShown(QWidget* Window)
{
    // Drop-down lists, menus and tips give the focus back by themselves.
    if (Window->windowType() == Qt::Popup || Window->windowType() == Qt::ToolTip)
        return;
    QWidget* had = QApplication::focusWidget();
    if (!isVisible() || !had || had->window() != this)
        return;
    m_focusBefore.removeIf([Window](const TFocusBefore& Before) { return !Before.Window || Before.Window == Window; });
    m_focusBefore.append({Window, had, testAttribute(Qt::WA_KeyboardFocusChange)});
}

void TRunTestForm::WindowHidden(QWidget* Window)
{
    for (qsizetype i = 0; i < m_focusBefore.size(); ++i) {
        if (m_focusBefore[i].Window != Window)
            continue;
        const TFocusBefore before = m_focusBefore.takeAt(i);
        // Once the code that opened the window has done its part (a
        // composite's buttons change with the answer given).
        QTimer::singleShot(0, this, [this, had = before.Had, marked = before.Marked] { RestoreFocus(had, marked); });
        return;
    }
}

void TRunTestForm::RestoreFocus(QWidget* Had, bool Marked)
{
    // Nothing re-activates this window by itself where no window manager
    // runs, and a window manager gives it back the focus it was left with,
    // which Qt moved on when that control was disabled meanwhile.
    QWidget* active = QApplication::activeWindow();
    QWidget* modal = QApplication::activeModalWidget();
    if (!Had || !isVisible() || (active && active != this && active->isVisible()) || (modal && modal != this))
        return;
    auto takes = [this](QWidget* w) {
        return w->window() == this && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };
    // A control that can no longer take the focus (a composite's button
    // once its sub-question is answered) hands it to the next one.
    QWidget* target = Had;
    while (target && !takes(target)) {
        target = target->nextInFocusChain();
        if (target == Had)
            target = nullptr;
    }
    if (!target)
        return;
    if (!isActiveWindow())
        activateWindow();
    sb1->ensureWidgetVisible(target);
    target->setFocus(Qt::OtherFocusReason);
    if (Marked)
        setAttribute(Qt::WA_KeyboardFocusChange);
}

void TRunTestForm::keyPressEvent(QKeyEvent* event)
{
    // Escape closes only while the close button is there.
    if (event->key() == Qt::Key_Escape && !bClose->isVisible()) {
        event->accept();
        return;
    }
    TPlacedForm::keyPressEvent(event);
}

void TRunTestForm::changeEvent(QEvent* event)
{
    TPlacedForm::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && RestrictedMode && isMaximized()) {
        if (QScreen* s = screen())
            setGeometry(RestrictedMaximizedGeometry(s->geometry()));
    }
}

bool TRunTestForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if ((Event->type() == QEvent::Show || Event->type() == QEvent::Hide) && Watched != this &&
        Watched->isWidgetType() && static_cast<QWidget*>(Watched)->isWindow()) {
        auto* window = static_cast<QWidget*>(Watched);
        if (Event->type() == QEvent::Show)
            WindowShown(window);
        else
            WindowHidden(window);
    }
    // Another width or height of the column's view: measure and build again.
    if (Event->type() == QEvent::Resize && Watched == sb1->viewport())
        ScheduleSlots();
    if (Event->type() == QEvent::Wheel && Watched->isWidgetType() &&
        static_cast<QWidget*>(Watched)->window() == this) {
        const int delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
        if (delta != 0) {
            const int steps = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
            QScrollBar* bar = sb1->verticalScrollBar();
            bar->setValue(bar->value() - steps * WheelPixels);
        }
        return true;
    }
    return TPlacedForm::eventFilter(Watched, Event);
}

void TRunTestForm::aCalcExecute()
{
    if (!Calculator)
        return;
    // A window of its own that never blocks the run. It is the run window's
    // child all the same: a window outside a modal one would take no input.
    if (!CalculatorForm) {
        auto* calc = new TJxCalculatorForm(this);
        calc->setWindowFlag(Qt::Tool);
        CalculatorForm = calc;
    }
    // A minimised one comes back as it was, in front of the run window.
    CalculatorForm->setWindowState(CalculatorForm->windowState() & ~Qt::WindowMinimized);
    CalculatorForm->show();
    CalculatorForm->raise();
    CalculatorForm->activateWindow();
}

void TRunTestForm::aResultExecute()
{
    if (Finished)
        ShowUserResult(*Questions, this);
}

void TRunTestForm::BuildExport()
{
    RV->clearDocument();
    SetupRTFViewer(RV);
    const TRenderBatch batch(RV);
    AddRVText(RV, TestName);
    if (!PupilName.isEmpty())
        AddRVText(RV, PupilName);
    QList<int> exported;
    for (int i = 0; i < Questions->Count(); ++i) {
        TQuest* q = Questions->Items(i);
        if (q->HeaderID != 0 && !exported.contains(q->HeaderID)) {
            exported << q->HeaderID;
            AddRVText(RV, q->HeaderInstruction());
            qHeader->setParam(QStringLiteral("HeaderID"), q->HeaderID);
            LoadHeaderText(*qHeader, RV->document());
        }
        qOneQuestion->close();
        qOneQuestion->setParam(QStringLiteral("QID"), q->QID);
        qOneQuestion->open();
        AddRVText(RV, QString());
        AddRVText(RV, runtest::QuestionLine.arg(runtest::QuestionWord, q->QuestionCaption()).arg(std::abs(q->QID)));
        TRenderRequest request;
        request.Viewer = RV;
        request.QuestionData = qOneQuestion.get();
        request.SubQuestionData = qSubQuest.get();
        request.Reads = AnswerReads.get();
        request.ShowSubQuestions = true;
        request.ShowCorrect = true;
        request.ShowAnswerHint = true;
        request.ShowHintWithAnswer = true;
        RenderQuestion(request);
        // A formula answer as it reads, not its control characters.
        AddRVText(RV, runtest::AnswerLine.arg(q->Kind == QStringLiteral("F") ? FormulaToText(q->UserAnswer)
                                                                            : q->UserAnswer));
        AddRVText(RV, runtest::PointsLine.arg(FormatScore(q->Points)).arg(q->Level));
        AddRVText(RV, QString());
        qOneQuestion->close();
        QCoreApplication::processEvents();
    }
}

void TRunTestForm::aExportExecute()
{
    if (!Finished)
        return;
    WaitDialogScope wait(runtest::ExportText);
    BuildExport();
    // The file is named after the test and the pupil, as the export begins.
    dmStat->ExportToWord(*RV, PupilName.isEmpty() ? TestName : TestName + QStringLiteral(" - ") + PupilName);
}

void ExecuteTest(int TestID, int Mode, bool Store)
{
    auto form = std::make_unique<TRunTestForm>(Backdrop());
    form->Prepare(TestID, Store ? CurrentPupil : 0, Store, Mode);
    os::execModal(*form);
}
