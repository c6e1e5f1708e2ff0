/*
 * Asks one sub-question in a modal dialog and tells the caller whether it was closed with OK.
 * RunSubQuestion builds the form on the stack, Prepare puts the frame of the question's kind into
 * the scroll area, and execModal runs the dialog. The frame's AnswerChanged signal drives the OK
 * button, and OK has the frame store its answer before the dialog closes. The form keeps its own
 * read-only transaction with one data set, which the frame uses through a raw pointer.
 */
#include "RunQuestion.h"

#include "QuestFrames.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/render/QuestRender.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Set only while execModal runs. The QPointer also clears itself when the form is destroyed, so an
// exception leaves no dangling pointer.
QPointer<TRunQuestionForm> g_active;

} // namespace

TRunQuestionForm::TRunQuestionForm(QWidget* Parent) : TPlacedForm(QStringLiteral("RunQuestionForm"), Parent)
{
    setObjectName(QStringLiteral("RunQuestionForm"));
    setWindowTitle(QStringLiteral("Выполнение задания"));
    resize(700, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sb1 = new QScrollArea(this);
    sb1->setObjectName(QStringLiteral("sb1"));
    sb1->setWidgetResizable(true);
    // The column scrolls by its keys after a click; Tab goes to the
    // questions' controls, never to the column itself, which shows no focus.
    sb1->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(sb1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->addStretch(1);
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setEnabled(false);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bottom->addWidget(bOk);
    bottom->addWidget(bCancel);
    layout->addLayout(bottom);
    connect(bOk, &QPushButton::clicked, this, [this] {
        if (!Frame || !Frame->HasAnswer())
            return;
        // Stores and scores the sub-question's answer without colouring.
        Frame->ShowResult(false);
        accept();
    });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    tRead = std::make_unique<fb::Transaction>(dmStat->dbStat, options);
    qOneQuestion = std::make_unique<fb::DataSet>(*tRead);
    qOneQuestion->setSelectSql(OneQuestionSql());
}

TRunQuestionForm::~TRunQuestionForm()
{
    // Teardown order matters: the frame points to the data set, and the data set reads on the
    // transaction. Deleting the frame by hand also takes it out of its Qt parent, so it is not
    // deleted twice.
    if (Frame) {
        Frame->FreeHelpers();
        delete Frame;
    }
    qOneQuestion.reset();
    tRead->rollbackQuietly();
}

void TRunQuestionForm::Prepare(TQuest* SubQuestion, bool Review, bool Show)
{
    // False refuses composites, so a sub-question cannot open a further level of sub-questions.
    Frame = CreateQuestionFrame(SubQuestion, false, this);
    if (!Frame)
        os::Abort();
    Frame->setObjectName(QStringLiteral("quest_1"));
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Frame);
    auto* bevel = new QFrame(holder);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFixedHeight(2);
    column->addWidget(bevel);
    column->addStretch(1);
    sb1->setWidget(holder);
    Frame->Question = SubQuestion;
    Frame->CreateHelpers();
    // Variants are shuffled only for a fresh answer; a review keeps them unshuffled.
    Frame->Setup(qOneQuestion.get(), false, !Review, 1);
    // With OK hidden, a review ends through bCancel, so RunSubQuestion returns false for it.
    if (Review) {
        Frame->RestoreAnswer();
        Frame->ShowResult(Show);
        bOk->hide();
        bCancel->setText(QStringLiteral("Закрыть"));
    }
    // Connected after loading and restoring, so changes made by those steps do not arrive here;
    // the direct call sets the button's first state.
    connect(Frame, &TfQuest::AnswerChanged, this, &TRunQuestionForm::UpdateOk);
    UpdateOk();
    // The dialog opens on the answer; a locked one leaves it to the buttons.
    if (QWidget* control = Frame->FirstAnswerControl())
        control->setFocus(Qt::OtherFocusReason);
}

void TRunQuestionForm::showEvent(QShowEvent* event)
{
    TPlacedForm::showEvent(event);
    // Marked as after a Tab, so that the mark shows at once; set here, since
    // the mark set before the dialog is shown is gone once it is active.
    if (Frame && focusWidget() && focusWidget() == Frame->FirstAnswerControl())
        setAttribute(Qt::WA_KeyboardFocusChange);
}

void TRunQuestionForm::UpdateOk()
{
    bOk->setEnabled(Frame && !Frame->ResultShown && Frame->HasAnswer());
}

void TRunQuestionForm::CloseAsCancel()
{
    reject();
}

void TRunQuestionForm::resizeEvent(QResizeEvent* event)
{
    TPlacedForm::resizeEvent(event);
    // Resize events can come before Prepare has made the frame.
    if (Frame)
        Frame->Reformat();
}

void TRunQuestionForm::done(int Result)
{
    // accept and reject both pass through done, so either way of closing ends the read transaction
    // here.
    CommitIfActive(*tRead);
    TPlacedForm::done(Result);
}

TRunQuestionForm* ActiveRunQuestionForm()
{
    return g_active.data();
}

bool RunSubQuestion(TQuest* SubQuestion, bool Review, bool Show)
{
    TRunQuestionForm form;
    form.Prepare(SubQuestion, Review, Show);
    // Published after Prepare, so ActiveRunQuestionForm gives null while the question is still
    // loading.
    g_active = &form;
    const int result = os::execModal(form);
    g_active = nullptr;
    return result == QDialog::Accepted;
}
