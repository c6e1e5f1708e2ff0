/*
 * Shows a question's hint, its solution or a unit's theory in a modal window. Each Show function
 * builds its form on the stack, fills the viewer, attaches the glossary and then blocks in
 * os::execModal, so the document must be complete before that call. ShowTheory also reads the
 * theory through the form's own transaction and places the related links in the text as a control.
 * A click on a link calls ShowTheory again, inside the modal loop of the window below.
 */
#include "Viewers.h"

#include "LinkList.h"
#include "testing/client/glossary/TermStuffForm.h"

#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/richtext/RichDocument.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"
#include "testing/db/TestSqlHelpers.h"

#include <QTextCursor>
#include <QVBoxLayout>

bool ShowTerms = false;

namespace {

void showText(TViewerForm& Form, const QByteArray& Text, int QuestionID)
{
    LoadRVFromStream(Text, Form.RV->document());
    NormalizeRV(Form.RV->document());
    AttachQuestionGlossary(Form.RV, QuestionID);
    Form.RV->format();
    os::execModal(Form);
}

} // namespace

TViewerForm::TViewerForm(const QString& FormName, const QString& Caption, QSize InitialSize, QWidget* Parent)
    : TPlacedForm(FormName, Parent)
{
    setObjectName(FormName);
    setWindowTitle(Caption);
    // resizeEvent uses RV, which is set further down. Qt holds back the resize event of a hidden
    // widget until it is shown, so nothing above that assignment may show the window.
    resize(InitialSize);
    CentreOnScreen(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RV = new TRTFViewer(this);
    RV->setObjectName(QStringLiteral("RV"));
    layout->addWidget(RV);
    SetupRTFViewer(RV);
    RV->setTabChangesFocus(true); // Tab reaches the links in the text
    RV->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = RV->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    RV->setPalette(pal);
}

TViewerForm::~TViewerForm()
{
    // The viewer is a child widget, deleted only by the base destructor, so it is still alive
    // here.
    DetachGlossary(RV);
}

void TViewerForm::resizeEvent(QResizeEvent* event)
{
    TPlacedForm::resizeEvent(event);
    RV->format();
}

THintForm::THintForm(QWidget* Parent)
    : TViewerForm(QStringLiteral("HintForm"), QStringLiteral("Указание"), QSize(363, 238), Parent)
{
}

TSolutionForm::TSolutionForm(QWidget* Parent)
    : TViewerForm(QStringLiteral("SolutionForm"), QStringLiteral("Полный ответ (решение)"), QSize(600, 314), Parent)
{
}

TTheoryForm::TTheoryForm(QWidget* Parent)
    : TViewerForm(QStringLiteral("TheoryForm"), QStringLiteral("Теоретический материал"), QSize(700, 500), Parent)
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    // Only created here; ShowTheory starts it.
    tRead = std::make_unique<fb::Transaction>(dmStat->dbStat, options);
}

TTheoryForm::~TTheoryForm()
{
    if (tRead)
        tRead->rollbackQuietly(); // it only read
}

void TTheoryForm::done(int Result)
{
    // The read ends as the window closes. The destructor covers a form that never ran, as when a
    // query raises first.
    CommitIfActive(*tRead);
    TViewerForm::done(Result);
}

void ShowHint(int QuestionID, const QByteArray& Text)
{
    THintForm form;
    showText(form, Text, QuestionID);
}

void ShowSolution(int QuestionID, const QByteArray& Text)
{
    TSolutionForm form;
    showText(form, Text, QuestionID);
}

bool ShowTheory(int ZunID)
{
    TTheoryForm form;
    form.tRead->start();
    const auto unit = form.tRead->queryOptionalRow(QStringLiteral("SELECT ZID, Theory FROM ZunDict WHERE ZID = :ZunID"),
                                                   {{QStringLiteral("ZunID"), ZunID}});
    // An unknown unit still opens the window, empty, and returns before Load could raise for it.
    if (!unit) {
        os::execModal(form);
        return false;
    }
    bool result = true;
    bool hasTheory = false;
    {
        TdmStat::BeginWaitCursor();
        // Restores the cursor at the end of this block, before the window opens, and also when
        // loading the text raises.
        struct EndWait
        {
            ~EndWait() { TdmStat::EndWaitCursor(); }
        } endWait;
        const QByteArray theory = (*unit)[1].toBytes();
        hasTheory = !theory.isEmpty();
        if (hasTheory) {
            LoadRVFromStream(theory, form.RV->document());
            NormalizeRV(form.RV->document());
        }
    }
    QString name;
    GetZunName(ZunID, name);
    form.setWindowTitle(form.windowTitle() + QStringLiteral(" - ") + name);

    auto* links = new TZunsLinkList(form.RV->viewport());
    links->Load(dmStat->dbStat, ZunID);
    if (links->LinkCount() > 0) {
        links->OnZunLink = [](QObject*, int, int Unit) { ShowTheory(Unit); };
        if (links->IsSum()) {
            AddRVText(form.RV, QStringLiteral("Материал раздела:"));
        } else {
            AddRVText(form.RV, QString());
            AddRVText(form.RV, QStringLiteral("Опорный материал:"));
        }
        QTextCursor at = richtext::beginParagraph(form.RV->document());
        form.RV->insertControl(at, links);
        form.Links = links;
        form.RV->format();
    } else {
        // Never placed in the text, the empty list would otherwise stay a child of the viewport.
        delete links;
        // The result is false only when both theory and links are missing; links alone count as
        // something shown.
        if (!hasTheory) {
            AddRVText(form.RV, QStringLiteral("Нет теории по данной теме."));
            result = false;
        }
        form.RV->format();
    }
    AttachUnitGlossary(form.RV, ZunID);
    os::execModal(form);
    return result;
}

void SetRussianCharset(QWidget*) {}
