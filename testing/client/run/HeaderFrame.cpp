/*
 * Shows a text shared by several questions, either in a frame above them or alone in a modal
 * window. LoadHeaderFrame fills the viewer and caption of a frame, then fixes the frame's height
 * to them; a later change of width formats the text and fits the height again. The preview reads
 * its one row through a transaction of its own, which ends when the window closes.
 */
#include "HeaderFrame.h"

#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/render/QuestRender.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>

TfHeader::TfHeader(QWidget* Parent) : QFrame(Parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    auto* top = new QVBoxLayout(pTop);
    top->setContentsMargins(8, 4, 8, 2);
    top->setSpacing(2);
    lHeader = new QLabel(pTop);
    lHeader->setObjectName(QStringLiteral("lHeader"));
    QFont bold = lHeader->font();
    bold.setBold(true);
    lHeader->setFont(bold);
    Bevel = new QFrame(pTop);
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    top->addWidget(lHeader);
    top->addWidget(Bevel);
    // FitHeaderHeight adds this height to the text's, so it is fixed here and does not wait for a
    // layout pass.
    pTop->setFixedHeight(pTop->sizeHint().height());
    layout->addWidget(pTop);

    pHeader = new QWidget(this);
    pHeader->setObjectName(QStringLiteral("pHeader"));
    auto* body = new QVBoxLayout(pHeader);
    body->setContentsMargins(0, 0, 0, 0);
    RV = new TRTFViewer(pHeader);
    RV->setObjectName(QStringLiteral("RV"));
    RV->setTabStopsAtLinks(true);
    body->addWidget(RV);
    layout->addWidget(pHeader, 1);
}

TfHeader::~TfHeader() = default;

void TfHeader::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Only a new width changes the text's height; a new height is our own fitting.
    if (event->size().width() != m_formattedWidth) {
        // The width is stored before the fitting, because the new fixed height can send another
        // resize event; that one then finds the same width and stops.
        m_formattedWidth = event->size().width();
        ReformatHeader(this);
    }
}

void LoadHeaderFrame(TfHeader* Frame, fb::DataSet& HeaderData, const TQuest& Question)
{
    Frame->HeaderID = Question.HeaderID;
    SetupRTFViewer(Frame->RV);
    LoadHeaderText(HeaderData, Frame->RV->document());
    Frame->lHeader->setText(Question.HeaderInstruction());
    FitHeaderHeight(Frame);
}

void FitHeaderHeight(TfHeader* Frame)
{
    // A text 120 pixels high under a caption strip of 24 makes a frame of 144; the viewer's panel
    // takes all that the strip leaves.
    Frame->setFixedHeight(Frame->RV->documentHeight() + Frame->pTop->height());
}

void ReformatHeader(TfHeader* Frame)
{
    Frame->RV->format();
    FitHeaderHeight(Frame);
}

// A HeaderID of 0 means the question has no header. Header ids 0, 5, 5, 7, 5 give the indexes 1
// and 3: a header that comes back later in the list gets no second frame.
QList<int> HeaderFrameQuestions(const TQuestList& Questions)
{
    QList<int> result;
    QSet<int> seen;
    for (int i = 0; i < Questions.Count(); ++i) {
        const int header = Questions.Items(i)->HeaderID;
        if (header != 0 && !seen.contains(header)) {
            seen.insert(header);
            result << i;
        }
    }
    return result;
}

QString HeaderSql()
{
    return QStringLiteral("SELECT Header FROM jx_Header WHERE HeaderID = ?HeaderID");
}

THeaderPreviewForm::THeaderPreviewForm(QWidget* Parent) : TPlacedForm(QStringLiteral("HeaderPreviewForm"), Parent)
{
    setObjectName(QStringLiteral("HeaderPreviewForm"));
    setWindowTitle(QStringLiteral("Заголовок"));
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RV = new TRTFViewer(this);
    RV->setObjectName(QStringLiteral("RV"));
    layout->addWidget(RV, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->addStretch(1);
    bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    bClose->setObjectName(QStringLiteral("bClose"));
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(bClose);
    layout->addLayout(bottom);

    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    tRead = std::make_unique<fb::Transaction>(dmStat->dbStat, options);
    qHeader = std::make_unique<fb::DataSet>(*tRead);
    qHeader->setSelectSql(HeaderSql());
}

THeaderPreviewForm::~THeaderPreviewForm()
{
    // The dataset works in tRead, so it goes before the rollback. After a normal close done has
    // already committed, and the rollback is for a form destroyed without it.
    qHeader.reset();
    if (tRead)
        tRead->rollbackQuietly();
}

void THeaderPreviewForm::done(int Result)
{
    // The button, Escape and the window's own close all come through here, so the read transaction
    // does not outlive the dialog.
    CommitIfActive(*tRead);
    TPlacedForm::done(Result);
}

void ShowHeaderPreview(int HeaderID)
{
    THeaderPreviewForm form;
    form.qHeader->setParam(QStringLiteral("HeaderID"), HeaderID);
    SetupRTFViewer(form.RV);
    // Nothing fits this window to its text, so a long header is scrolled; a bar that is always
    // there keeps the text's width the same for short and long ones.
    form.RV->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LoadHeaderText(*form.qHeader, form.RV->document());
    form.RV->format();
    os::execModal(form);
}
