/*
 * Builds the frame a question is answered in: its text on the left, the controls of its kind on
 * the right and a title with tools above. The base class loads the question, renders the text and
 * fits the height, while a subclass per kind supplies the controls, turns them into an answer
 * string and marks it. The caller sets Question, calls CreateHelpers and then Setup; ShowResult
 * scores and locks the answer. TFrameHeights works out the same heights without a frame per
 * question, so its numbers must follow the layouts here.
 */
#include "QuestFrames.h"

#include "testing/client/formula/FAnswerEdit.h"
#include "HeaderFrame.h"
#include "testing/client/render/JxRoutines.h"
#include "testing/client/attempt/QuestAnswers.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/render/QuestRender.h"
#include "RunQuestion.h"
#include "testing/client/attempt/Scoring.h"
#include "testing/client/StorableTextEdit.h"
#include "testing/client/glossary/TermStuffForm.h"
#include "testing/client/render/Viewers.h"

#include "common/mDialogs.h"
#include "platform/fb/DataSet.h"
#include "platform/os/SoundPlayer.h"
#include "testing/db/Data.h"
#include "testing/db/TestSqlHelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <optional>

namespace {

// In a result green stands for full points or a right part, blue for some of the points and red
// for none or a wrong part.
const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
// The pupil's entries in a formula: told from the given black text, yet dark
// enough to read on the window colour.
const QColor kTypedText(80, 80, 80);

// The sizes are shared by the frames and by the height estimate near the end of the file. Some
// offsets are written out as plain numbers there, so a change to a layout has to be made in both
// places.
constexpr int kAnswerWidth = 200;
constexpr int kRowHeight = 26;
constexpr int kFormulaPanelHeight = 60;

// Without a colour group setColor sets the active, inactive and disabled colours alike, so a mark
// set here stays visible after the answer panel is locked.
void setTextColour(QWidget* Widget, const QColor& Colour, QPalette::ColorRole Role = QPalette::WindowText)
{
    QPalette p = Widget->palette();
    p.setColor(Role, Colour);
    Widget->setPalette(p);
}

// A control of the locked answer panel that must read at once, as the
// correct answer after the finish: it keeps the colours of an enabled one
// instead of the disabled grey.
void keepReadable(QWidget* Widget)
{
    QPalette p = Widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::Base, QPalette::Window,
                                     QPalette::Button, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    Widget->setPalette(p);
}

// The font most of the question's text is written in, resolved against the
// document's own; none for a question without text.
std::optional<QFont> questionTextFont(const QTextDocument* Document)
{
    // Letters are added up per resolved font, so a text broken into many fragments still counts as
    // one. With 40 letters in one font and 12 and 15 in another, the first wins by 40 to 27.
    QHash<QString, std::pair<QFont, int>> counts;
    for (QTextBlock block = Document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                continue;
            const QString text = fragment.text();
            // Only letters and digits vote; long runs of spaces or punctuation in another font do
            // not decide the size of the answer.
            const int letters = int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }));
            if (letters == 0)
                continue;
            // A fragment's format may name only some of the font's attributes. The rest come from
            // the document's default font, so that equal looking fragments get the same key.
            const QFont font = fragment.charFormat().font().resolve(Document->defaultFont());
            auto& entry = counts[font.key()];
            entry.first = font;
            entry.second += letters;
        }
    }
    std::optional<QFont> best;
    int most = 0;
    for (const auto& [font, letters] : std::as_const(counts))
        if (letters > most) {
            most = letters;
            best = font;
        }
    return best;
}

// A picture's own size, kept on its format once it is drawn smaller.
constexpr int kOwnWidth = QTextFormat::UserProperty + 0x511;
constexpr int kOwnHeight = QTextFormat::UserProperty + 0x512;

// A picture wider than the viewer's text is drawn as wide as the text, its
// height in proportion, so that none is cut at the frame's edge (a narrow
// window beside a wide answer panel); with more room it gets its size back.
void fitPictures(TRTFViewer* Viewer)
{
    QTextDocument* doc = Viewer->document();
    const qreal room = Viewer->viewport()->width() - Viewer->margins().left() - Viewer->margins().right() - 2;
    // A viewer that is not laid out yet may have no room at all; the pictures then keep their size
    // until a later call.
    if (room <= 0)
        return;
    struct Change
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    // The changes are collected first and applied after the walk, since setting a format alters
    // the fragments that the iterators stand on.
    QList<Change> changes;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            // The size found at first is the picture's own. Later passes take it from the
            // properties and not from the drawn width; otherwise a picture once shrunk could not
            // grow again.
            if (!image.hasProperty(kOwnWidth)) {
                image.setProperty(kOwnWidth, image.width());
                image.setProperty(kOwnHeight, image.height());
            }
            const qreal ownWidth = image.doubleProperty(kOwnWidth);
            const qreal ownHeight = image.doubleProperty(kOwnHeight);
            // A format without a width or height gives no proportion to keep, so such a picture is
            // left as it is.
            if (ownWidth <= 0 || ownHeight <= 0)
                continue;
            // A picture of 800 by 600 in a room of 400 becomes 400 by 300; when the room grows to
            // 1000 it is drawn at 800 by 600 again.
            const qreal width = qMin(ownWidth, room);
            // An unchanged width makes no edit, so formatting again at the same width does not
            // touch the document. The stored size is lost here for a picture that fits, which does
            // no harm: its width is still its own.
            if (qFuzzyCompare(width, image.width()))
                continue;
            image.setWidth(width);
            image.setHeight(ownHeight * width / ownWidth);
            changes.append({fragment.position(), fragment.length(), image});
        }
    }
    // One edit: the document is laid out again once, not once a picture.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Change& c : changes) {
        cursor.setPosition(c.position);
        cursor.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(c.format);
    }
    cursor.endEditBlock();
}

// Normal is the colour for a place without a mark; the caller passes the one its widget has by
// default.
QColor markColour(TPlaceColour Colour, const QColor& Normal)
{
    switch (Colour) {
    case TPlaceColour::Right:
        return kGreen;
    case TPlaceColour::Wrong:
        return kRed;
    case TPlaceColour::Normal:
        break;
    }
    return Normal;
}

QLabel* answerLabel(QWidget* Parent)
{
    auto* label = new QLabel(QStringLiteral("Ответ:"), Parent);
    label->move(8, 6);
    label->adjustSize();
    return label;
}

} // namespace

// ---------------------------------------------------------------- TfQuest

TfQuest::TfQuest(QWidget* Parent) : QFrame(Parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pTitle = new QWidget(this);
    pTitle->setObjectName(QStringLiteral("pTitle"));
    auto* title = new QHBoxLayout(pTitle);
    title->setContentsMargins(6, 2, 2, 2);
    lQuest = new QLabel(pTitle);
    lQuest->setObjectName(QStringLiteral("lQuest"));
    QFont bold = lQuest->font();
    bold.setBold(true);
    lQuest->setFont(bold);
    tb1 = new QToolBar(pTitle);
    tb1->setObjectName(QStringLiteral("tb1"));
    tb1->setIconSize(QSize(16, 16));
    title->addWidget(lQuest, 1);
    title->addWidget(tb1);
    layout->addWidget(pTitle);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    pQuest = new QWidget(this);
    pQuest->setObjectName(QStringLiteral("pQuest"));
    pQuest->setAutoFillBackground(true);
    pQuest->setBackgroundRole(QPalette::Base);
    auto* quest = new QVBoxLayout(pQuest);
    quest->setContentsMargins(0, 0, 0, 0);
    RichViewQuestion = new TRTFViewer(pQuest);
    RichViewQuestion->setObjectName(QStringLiteral("RichViewQuestion"));
    // The viewer does not scroll by itself: FitHeight makes the frame as high as the whole text.
    RichViewQuestion->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichViewQuestion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the question's terms to its answer.
    RichViewQuestion->setTabStopsAtLinks(true);
    quest->addWidget(RichViewQuestion);
    pAnswer = new QWidget(this);
    pAnswer->setObjectName(QStringLiteral("pAnswer"));
    pAnswer->setFixedWidth(kAnswerWidth);
    body->addWidget(pQuest, 1);
    body->addWidget(pAnswer);
    layout->addLayout(body, 1);

    // Makes a tool button's action, owned by the frame and put on the toolbar in the order of the
    // calls. aQuestInfo is made apart from these, as it belongs to the context menu and has a
    // shortcut.
    auto action = [this](const char* Name, const QString& Hint, const QString& Glyph) {
        auto* a = new QAction(Glyph, this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(Hint);
        a->setStatusTip(Hint);
        tb1->addAction(a);
        return a;
    };
    aHint = action("aHint", QStringLiteral("Указание"), QStringLiteral("?"));
    aSolution = action("aSolution", QStringLiteral("Полный ответ (решение)"), QStringLiteral("!"));
    aZunTheory = action("aZunTheory", QStringLiteral("Теоретический материал"), QStringLiteral("T"));
    aStartSound = action("aStartSound", QStringLiteral("Проиграть звуковой фрагмент"), QStringLiteral("▶"));
    aStopSound = action("aStopSound", QStringLiteral("Остановить звуковой фрагмент"), QStringLiteral("■"));
    aEdit = action("aEdit", QStringLiteral("Изменить задание"), QStringLiteral("E"));
    aHeader = action("aHeader", QStringLiteral("Заголовок"), QStringLiteral("Заголовок"));
    aQuestInfo = new QAction(QStringLiteral("&Информация о задании"), this);
    aQuestInfo->setObjectName(QStringLiteral("aQuestInfo"));
    aQuestInfo->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    // Several question frames can stand in one window, each with this shortcut. Limited to the
    // frame that holds the focus, it stays unambiguous and opens the information on that question.
    aQuestInfo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(aQuestInfo);
    PopupMenu = new QMenu(this);
    PopupMenu->addAction(aQuestInfo);

    // The handlers look up Question, the texts and the sound at the click, not when they are
    // connected. The frame can therefore be built before its question is known, but the question
    // must live as long as the tools can be used.
    connect(aHint, &QAction::triggered, this, [this] { ShowHint(Question->QID, HintText); });
    connect(aSolution, &QAction::triggered, this, [this] { ShowSolution(Question->QID, SolutionText); });
    connect(aZunTheory, &QAction::triggered, this, [this] { ShowTheory(Question->ZunID); });
    connect(aStartSound, &QAction::triggered, this, [this] {
        StopSound();
        os::soundPlayer().play(SoundData);
    });
    connect(aStopSound, &QAction::triggered, this, [] { StopSound(); });
    connect(aHeader, &QAction::triggered, this, [this] { ShowHeaderPreview(Question->HeaderID); });
    connect(aQuestInfo, &QAction::triggered, this, [this] { ShowQuestionInfo(Question->QID); });
    // Editing a question belongs to the course editor; the testing client hides it.
    aEdit->setVisible(false);
}

TfQuest::~TfQuest() = default;

// Walks the focus chain, which is circular, until it comes back to the frame. Visibility is asked
// relative to the frame, so the answer is right even while the frame itself is hidden. Returns
// null when no control can take the focus by Tab, as with a locked answer.
QWidget* TfQuest::FirstAnswerControl() const
{
    // The whole chain round: controls made after the frame's others come
    // later in it, wherever the frame stands.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (pAnswer->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
            w->isVisibleTo(this))
            return w;
    return nullptr;
}

// Needs Question, Dataset and AnswerReads set. The answer controls are built before the text is
// rendered, and the height is fitted last, because it depends on both.
void TfQuest::LoadQuestion(bool ShuffleVariants)
{
    Dataset->close();
    Dataset->setParam(QStringLiteral("QID"), Question->QID);
    Dataset->open();
    // Closes the dataset on every way out, an exception included. The hint, solution and sound are
    // copied into members first, as their buttons are used long after the row is gone.
    struct Closer
    {
        fb::DataSet* d;
        ~Closer() { d->close(); }
    } closer{Dataset};
    HintText = Dataset->value(QStringLiteral("HINT")).toBytes();
    SolutionText = Dataset->value(QStringLiteral("SOLUTION")).toBytes();
    SoundData = Dataset->value(QStringLiteral("SOUND")).toBytes();

    lQuest->setText(QStringLiteral("%1 %2").arg(QStringLiteral("Задание"), Question->QuestionCaption()));
    BuildAnswer();

    RichViewQuestion->clearDocument();
    TRenderRequest request;
    request.Viewer = RichViewQuestion;
    request.QuestionData = Dataset;
    request.Reads = AnswerReads;
    request.Shuffle = ShuffleVariants;
    RenderQuestion(request);
    RichViewQuestion->setWheelStep(0);
    AttachUnitGlossary(RichViewQuestion, Question->ZunID);
    // The orders in which the variants and relations were really drawn. Scoring, marking and
    // restoring all translate between the screen and the stored answer with them, so they must
    // stay as they are until the question is loaded again.
    VariantOrder = request.VariantOrder;
    RelationOrder = request.RelationOrder;

    // Mode 1 gives no help: hint, solution and theory are disabled here, and ShowModeTools hides
    // them as well.
    aHint->setEnabled(Mode != 1 && !HintText.isEmpty());
    aSolution->setEnabled(Mode != 1 && !SolutionText.isEmpty());
    aZunTheory->setEnabled(Mode != 1);
    ShowQuestionTools(Question->HeaderID != 0, !SoundData.isEmpty());
    fitPictures(RichViewQuestion);
    FitHeight();
}

// Comes before ShowQuestionTools, which looks at whether the edit action is visible.
void TfQuest::ShowModeTools(bool ShowEditButton)
{
    aEdit->setVisible(ShowEditButton);
    if (Mode == 1) {
        aZunTheory->setVisible(false);
        aHint->setVisible(false);
        aSolution->setVisible(false);
    }
}

void TfQuest::ShowQuestionTools(bool HasHeader, bool HasSound)
{
    aHeader->setEnabled(HasHeader);
    // Where the edit button is shown, the header button stays in its place, disabled for a
    // question without a header.
    aHeader->setVisible(HasHeader || aEdit->isVisible());
    aStartSound->setVisible(HasSound);
    aStartSound->setEnabled(HasSound);
    aStopSound->setVisible(HasSound);
    aStopSound->setEnabled(HasSound);
    FitToolbar();
}

// The virtual methods with an empty body, or a plain false, are the defaults for a frame without
// answer controls, such as the bare TfQuest that TFrameHeights measures with.
void TfQuest::BuildAnswer() {}

void TfQuest::LockAnswer()
{
    pAnswer->setEnabled(false);
}

// The subclasses score first and call this last, since the title's colour is taken from the
// points. At level 3 the title is green for 3 points, blue for 1 or 2 and red for 0.
void TfQuest::ShowResult(bool)
{
    const QColor colour = Question->Points == Question->Level ? kGreen : Question->Points > 0 ? kBlue : kRed;
    setTextColour(lQuest, colour);
    // Set before LockAnswer, because the composite frame's override works out its button states
    // from this flag.
    ResultShown = true;
    LockAnswer();
}

void TfQuest::RestoreAnswer() {}

bool TfQuest::HasAnswer()
{
    return false;
}

// Belongs before Setup: it empties the texts that LoadQuestion fills, and the formula frame
// creates here the editors that its BuildAnswer uses.
void TfQuest::CreateHelpers()
{
    HintText.clear();
    SolutionText.clear();
    SoundData.clear();
    ResultShown = false;
}

// Undoes what loading attached to the viewer. After it the question has to go through
// CreateHelpers and Setup again.
void TfQuest::FreeHelpers()
{
    HintText.clear();
    SolutionText.clear();
    DetachGlossary(RichViewQuestion);
}

// The dataset, the mode and the mode's tools are in place before LoadQuestion, which reads them.
// Without a data module there is no right to edit.
void TfQuest::Setup(fb::DataSet* DataSet, bool ShowEditButton, bool ShuffleVariants, int RunMode)
{
    Dataset = DataSet;
    Mode = RunMode;
    CanEdit = dmStat && dmStat->HasUpdateRight(11002);
    ShowModeTools(ShowEditButton);
    aEdit->setEnabled(CanEdit);
    LoadQuestion(ShuffleVariants);
}

void TfQuest::FitHeight()
{
    // The higher of the text and the answer panel decides. A text of 100 pixels beside an answer
    // of 144 under a title of 28 gives 172.
    setFixedHeight(qMax(RichViewQuestion->documentHeight(), AnswerHeight) + pTitle->sizeHint().height());
}

void TfQuest::Reformat()
{
    // The pictures come first: their new sizes change the line heights that the formatting and the
    // fitting then measure.
    fitPictures(RichViewQuestion);
    RichViewQuestion->format();
    FitHeight();
}

void TfQuest::FitToolbar()
{
    // The bar is as wide as its visible buttons with its own margins: a
    // narrower bar would move the last buttons into its overflow menu.
    tb1->setMinimumWidth(0);
    // The width fixed by the last call is lifted and the layout's cached size dropped, so that the
    // hint is worked out from the buttons visible now.
    tb1->setMaximumWidth(QWIDGETSIZE_MAX);
    tb1->layout()->invalidate();
    tb1->setFixedWidth(tb1->sizeHint().width());
}

void TfQuest::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Height changes come from FitHeight itself and are passed over. Without a question nothing is
    // fitted, which also leaves the measuring frame of TFrameHeights free to be resized.
    if (event->size().width() != m_formattedWidth && Question) {
        // Stored before Reformat, whose new height can bring another resize event; that one must
        // find the width already known.
        m_formattedWidth = event->size().width();
        Reformat();
    }
}

void TfQuest::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu->popup(event->globalPos());
}

void TfQuest::Score(const QString& Answer)
{
    ScoreAnswer(*Question, Answer);
}

// ---------------------------------------------------------------- TPlaceEdit

TPlaceEdit::TPlaceEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // Read-only keeps QLineEdit from typing, pasting or deleting by itself. The text changes only
    // through setText, after OnPlaceKey has accepted a key, so the rules for the places cannot be
    // bypassed.
    setReadOnly(true);
    setMaxLength(1);
    setAlignment(Qt::AlignCenter);
}

void TPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    if (OnPlaceKey && OnPlaceKey(event->key(), event->text())) {
        event->accept();
        return;
    }
    // Tab and the like still move the focus; nothing else changes the edit.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- A

TfQuestA::TfQuestA(QWidget* Parent) : TfQuest(Parent)
{
    answerLabel(pAnswer);
    pMultipleSelect = new QWidget(pAnswer);
    pMultipleSelect->setObjectName(QStringLiteral("pMultipleSelect"));
    pMultipleSelect->setGeometry(8, 26, kAnswerWidth - 16, TPlaceOrder::kMaxPlaces * 22 + 4);
    pMultipleSelect->hide();
    // All the boxes are made once, up to the highest number of places; BuildAnswer then shows as
    // many as the question has variants.
    for (int i = 1; i <= TPlaceOrder::kMaxPlaces; ++i) {
        auto* label = new QLabel(QStringLiteral("%1)").arg(i), pMultipleSelect);
        label->setObjectName(QStringLiteral("l%1").arg(i));
        label->setGeometry(0, (i - 1) * 22 + 2, 22, 18);
        auto* box = new QCheckBox(pMultipleSelect);
        box->setObjectName(QStringLiteral("cb%1").arg(i));
        box->setGeometry(24, (i - 1) * 22, 40, 22);
        connect(box, &QCheckBox::toggled, this, &TfQuest::AnswerChanged);
        l << label;
        cb << box;
    }
}

// The label colours are set back, as an earlier result may have left them green or red. With 5
// variants the last box ends at 26 + 88 + 22, and 8 pixels below it make a height of 144.
void TfQuestA::BuildAnswer()
{
    pMultipleSelect->show();
    AnswerHeight = 0;
    for (int i = 1; i <= TPlaceOrder::kMaxPlaces; ++i) {
        const bool shown = i <= Question->VariantCount;
        cb[i - 1]->setVisible(shown);
        l[i - 1]->setVisible(shown);
        setTextColour(l[i - 1], palette().color(QPalette::WindowText));
        if (shown)
            AnswerHeight = qMax(AnswerHeight, pMultipleSelect->y() + cb[i - 1]->y() + cb[i - 1]->height() + 8);
    }
}

// Holds a value for each box in the order on the screen, hidden ones included. The count of
// variants is passed along separately, and VariantOrder leads back to the stored order.
QList<bool> TfQuestA::ticked() const
{
    QList<bool> result;
    for (QCheckBox* box : cb)
        result << box->isChecked();
    return result;
}

// Scores whether or not the marks are to be shown; Show only decides about the colours. The base
// class comes last because it needs the points.
void TfQuestA::ShowResult(bool Show)
{
    Score(BuildAnswerA(ticked(), VariantOrder, Question->VariantCount));
    if (Show) {
        const QList<TPlaceMark> marks = MarkAnswerA(ticked(), VariantOrder, Question->VariantCount, Question->CorrectAnswer);
        for (int i = 0; i < marks.size(); ++i)
            setTextColour(l[i], markColour(marks[i].Colour, palette().color(QPalette::WindowText)));
    }
    TfQuest::ShowResult(Show);
}

void TfQuestA::RestoreAnswer()
{
    // The stored answer is in the question's own order, so this works only after LoadQuestion has
    // set VariantOrder.
    const QList<bool> restored = RestoreAnswerA(Question->UserAnswer, VariantOrder, Question->VariantCount);
    for (int i = 0; i < restored.size() && i < cb.size(); ++i)
        cb[i]->setChecked(restored[i]);
}

bool TfQuestA::HasAnswer()
{
    for (int i = 0; i < Question->VariantCount && i < cb.size(); ++i)
        if (cb[i]->isChecked())
            return true;
    return false;
}

// ---------------------------------------------------------------- B

TfQuestB::TfQuestB(QWidget* Parent) : TfQuest(Parent)
{
    answerLabel(pAnswer);
    eAnswer = new QLineEdit(pAnswer);
    eAnswer->setObjectName(QStringLiteral("eAnswer"));
    // The fields as high as the user's font needs, 22 pixels at the least.
    const int field = std::max(22, eAnswer->sizeHint().height());
    eAnswer->setGeometry(8, 26, kAnswerWidth - 16, field);
    eAnswer->hide();
    RefuseUnstorableText(eAnswer);
    connect(eAnswer, &QLineEdit::textChanged, this, &TfQuest::AnswerChanged);
    lAnswerHint = new QLabel(pAnswer);
    lAnswerHint->setObjectName(QStringLiteral("lAnswerHint"));
    lAnswerHint->setWordWrap(true);
    lAnswerHint->hide();
    lCorrectAnswer = new QLabel(QStringLiteral("Правильный ответ:"), pAnswer);
    lCorrectAnswer->setObjectName(QStringLiteral("lCorrectAnswer"));
    // With a field of 22 pixels the caption stands at 54 and the correct answer at 74, ending at
    // 96. The height estimate counts with the same numbers.
    lCorrectAnswer->setGeometry(8, 26 + field + 6, kAnswerWidth - 16, 18);
    lCorrectAnswer->hide();
    keepReadable(lCorrectAnswer);
    eCorrectAnswer = new QLineEdit(pAnswer);
    eCorrectAnswer->setObjectName(QStringLiteral("eCorrectAnswer"));
    eCorrectAnswer->setReadOnly(true);
    setTextColour(eCorrectAnswer, kGreen, QPalette::Text);
    keepReadable(eCorrectAnswer);
    eCorrectAnswer->setGeometry(8, lCorrectAnswer->y() + 20, kAnswerWidth - 16, field);
    eCorrectAnswer->hide();
}

void TfQuestB::BuildAnswer()
{
    // The room for the correct answer is counted from the start, though its field is still hidden,
    // so the frame does not change its height when the result appears. The 1 is added because
    // QRect::bottom is the last pixel inside.
    int bottom = eCorrectAnswer->geometry().bottom() + 1;
    if (!Question->AnswerHint.isEmpty()) {
        lAnswerHint->setText(Question->AnswerHint);
        lAnswerHint->setFixedWidth(eAnswer->width());
        lAnswerHint->move(8, eAnswer->geometry().bottom() + 5);
        lAnswerHint->adjustSize();
        lAnswerHint->show();
        bottom = qMax(bottom, lAnswerHint->geometry().bottom() + 1);
    }
    AnswerHeight = bottom + 8;
    eAnswer->show();
}

void TfQuestB::ShowResult(bool Show)
{
    Score(eAnswer->text());
    if (Show) {
        // The hint lies where the correct answer is about to appear, so it has to go first.
        lAnswerHint->hide();
        // Correct is read only after Score above has judged the text. A wrong answer also brings
        // up the right one, a right answer just turns green.
        if (Question->Correct) {
            setTextColour(eAnswer, kGreen, QPalette::Text);
        } else {
            setTextColour(eAnswer, kRed, QPalette::Text);
            eCorrectAnswer->setText(Question->CorrectAnswer);
            eCorrectAnswer->show();
            lCorrectAnswer->show();
        }
    }
    TfQuest::ShowResult(Show);
}

void TfQuestB::RestoreAnswer()
{
    eAnswer->setText(Question->UserAnswer);
}

bool TfQuestB::HasAnswer()
{
    return !eAnswer->text().isEmpty();
}

// ---------------------------------------------------------------- M and S

TfQuestPlaces::TfQuestPlaces(QWidget* Parent, const QString& EditHint, bool AnswerLabel) : TfQuest(Parent)
{
    // Without the label the rows start higher. The height estimate uses the same 26 for S and 6
    // for M.
    const int top = AnswerLabel ? 26 : 6;
    if (AnswerLabel)
        answerLabel(pAnswer);
    for (int i = 1; i <= TPlaceOrder::kMaxPlaces; ++i) {
        const int y = top + (i - 1) * kRowHeight;
        auto* label = new QLabel(QStringLiteral("%1)").arg(i), pAnswer);
        label->setObjectName(QStringLiteral("l%1").arg(i));
        label->setGeometry(8, y + 2, 22, 18);
        auto* edit = new TPlaceEdit(pAnswer);
        edit->setObjectName(QStringLiteral("e%1").arg(i));
        edit->setGeometry(32, y, 26, 22);
        edit->setToolTip(EditHint + QString::number(i));
        edit->setProperty("tag", i);
        // The handler gives ApplyPlaceKey the texts of the whole row, so one key can change other
        // places too, and writes them all back. Before a question is set the count of variants is
        // 0. A refused key returns false and leaves the edits alone.
        edit->OnPlaceKey = [this, i](int Key, const QString& Text) {
            QStringList texts = edits();
            if (!ApplyPlaceKey(texts, i - 1, Key, Text, Question ? Question->VariantCount : 0))
                return false;
            setEdits(texts);
            emit AnswerChanged();
            return true;
        };
        auto* correct = new QLineEdit(pAnswer);
        correct->setObjectName(QStringLiteral("ecor%1").arg(i));
        correct->setReadOnly(true);
        correct->setAlignment(Qt::AlignCenter);
        correct->setGeometry(64, y, 26, 22);
        setTextColour(correct, kGreen, QPalette::Text);
        keepReadable(correct);
        // The correct value beside each place stays hidden until ShowResult has one to show.
        correct->hide();
        label->hide();
        edit->hide();
        l << label;
        e << edit;
        ecor << correct;
    }
}

// Sets m_places, on which edits, setEdits and HasAnswer rely, so each BuildAnswer has to call it.
// Four places below a label end at 26 + 78 + 22, which with 8 more gives a height of 134.
void TfQuestPlaces::ShowPlaces(int Count)
{
    m_places = qMin(Count, int(TPlaceOrder::kMaxPlaces));
    AnswerHeight = 0;
    for (int i = 0; i < TPlaceOrder::kMaxPlaces; ++i) {
        const bool shown = i < m_places;
        l[i]->setVisible(shown);
        e[i]->setVisible(shown);
        if (shown)
            AnswerHeight = qMax(AnswerHeight, e[i]->geometry().bottom() + 1 + 8);
    }
}

QStringList TfQuestPlaces::edits() const
{
    QStringList texts;
    for (int i = 0; i < m_places; ++i)
        texts << e[i]->text();
    return texts;
}

void TfQuestPlaces::setEdits(const QStringList& Texts)
{
    // A list shorter than the places gives empty strings, which clears the places left over.
    for (int i = 0; i < m_places; ++i)
        e[i]->setText(Texts.value(i));
}

bool TfQuestPlaces::HasAnswer()
{
    for (int i = 0; i < m_places; ++i)
        if (!e[i]->text().isEmpty())
            return true;
    return false;
}

TfQuestM::TfQuestM(QWidget* Parent) : TfQuestPlaces(Parent, QStringLiteral("Порядковый номер варианта "), false) {}

void TfQuestM::BuildAnswer()
{
    ShowPlaces(Question->VariantCount);
}

// The answer string is built once and used for both the score and the marks, so the two cannot
// disagree about what was entered.
void TfQuestM::ShowResult(bool Show)
{
    const QString answer = BuildAnswerM(edits(), VariantOrder, Question->VariantCount);
    Score(answer);
    if (Show) {
        const QList<TPlaceMark> marks =
            MarkAnswerM(edits(), VariantOrder, Question->VariantCount, answer, Question->CorrectAnswer);
        for (int i = 0; i < marks.size() && i < m_places; ++i) {
            setTextColour(e[i], markColour(marks[i].Colour, palette().color(QPalette::Text)), QPalette::Text);
            if (!marks[i].Correct.isEmpty()) {
                ecor[i]->setText(marks[i].Correct);
                ecor[i]->show();
            }
        }
    }
    TfQuest::ShowResult(Show);
}

void TfQuestM::RestoreAnswer()
{
    setEdits(RestoreAnswerM(Question->UserAnswer, VariantOrder, Question->VariantCount));
}

TfQuestS::TfQuestS(QWidget* Parent) : TfQuestPlaces(Parent, QStringLiteral("Номер соответствия для варианта "), true) {}

void TfQuestS::BuildAnswer()
{
    // The number of places comes from the pairs in the correct answer, not from the number of
    // variants.
    ShowPlaces(MatchingPairs(Question->CorrectAnswer));
}

void TfQuestS::ShowResult(bool Show)
{
    const QString answer = BuildAnswerS(edits(), VariantOrder, RelationOrder, Question->VariantCount, m_places);
    Score(answer);
    if (Show) {
        const QList<TPlaceMark> marks = MarkAnswerS(VariantOrder, RelationOrder, Question->VariantCount, m_places,
                                                    answer, Question->CorrectAnswer);
        for (int i = 0; i < marks.size(); ++i) {
            // A place without a mark keeps its colour and gets no correct value beside it.
            if (marks[i].Colour == TPlaceColour::Normal)
                continue;
            setTextColour(e[i], markColour(marks[i].Colour, palette().color(QPalette::Text)), QPalette::Text);
            if (!marks[i].Correct.isEmpty()) {
                ecor[i]->setText(marks[i].Correct);
                ecor[i]->show();
            }
        }
    }
    TfQuest::ShowResult(Show);
}

void TfQuestS::RestoreAnswer()
{
    setEdits(RestoreAnswerS(Question->UserAnswer, VariantOrder, RelationOrder, Question->VariantCount, m_places));
}

// ---------------------------------------------------------------- F

TfQuestF::TfQuestF(QWidget* Parent) : TfQuest(Parent)
{
    // A formula needs twice the width of the other answers; answerPanelWidth has to say the same
    // for the height estimate.
    pAnswer->setFixedWidth(2 * kAnswerWidth);
    answerLabel(pAnswer);
    pUserAnswer = new QWidget(pAnswer);
    pUserAnswer->setObjectName(QStringLiteral("pUserAnswer"));
    pUserAnswer->setGeometry(8, 26, 2 * kAnswerWidth - 16, kFormulaPanelHeight);
    sbAnswer = new QScrollArea(pUserAnswer);
    sbAnswer->setObjectName(QStringLiteral("sbAnswer"));
    sbAnswer->setGeometry(0, 0, pUserAnswer->width(), pUserAnswer->height());
    // Tab goes to the formula's fields, not to the panel around them.
    sbAnswer->setFocusPolicy(Qt::ClickFocus);
    lCorrectAnswer = new QLabel(QStringLiteral("Правильный ответ:"), pAnswer);
    lCorrectAnswer->setObjectName(QStringLiteral("lCorrectAnswer"));
    lCorrectAnswer->setGeometry(8, 92, 2 * kAnswerWidth - 16, 18);
    lCorrectAnswer->hide();
    keepReadable(lCorrectAnswer);
    pCorrAnswer = new QWidget(pAnswer);
    pCorrAnswer->setObjectName(QStringLiteral("pCorrAnswer"));
    pCorrAnswer->setGeometry(8, 112, 2 * kAnswerWidth - 16, kFormulaPanelHeight);
    pCorrAnswer->hide();
    sbCorr = new QScrollArea(pCorrAnswer);
    sbCorr->setObjectName(QStringLiteral("sbCorr"));
    sbCorr->setGeometry(0, 0, pCorrAnswer->width(), pCorrAnswer->height());
    sbCorr->setFocusPolicy(Qt::ClickFocus);
}

// Each scroll area owns its editor from setWidget on, until FreeHelpers takes it back. AnswerEdit
// gets its size handler while CorrectEdit does not exist yet, which is why FitAnswerPanels checks
// both pointers.
void TfQuestF::CreateHelpers()
{
    TfQuest::CreateHelpers();
    auto make = [](QScrollArea* Area) {
        TFAnswerEdit* editor = CreateAnswerEditor(nullptr);
        editor->SetEditablePartsColor(kTypedText);
        editor->SetRightPartsColor(kGreen);
        editor->SetWrongPartsColor(kRed);
        // The parts are typed and read at the size of the question's text,
        // a fraction's as well, and keep their colours once locked.
        editor->SetFractionScale(1);
        keepReadable(editor);
        Area->setWidget(editor);
        return editor;
    };
    AnswerEdit = make(sbAnswer);
    AnswerEdit->setObjectName(QStringLiteral("AnswerEdit"));
    AnswerEdit->OnTextChanged = [this] { emit AnswerChanged(); };
    AnswerEdit->OnSizeChanged = [this] { FitAnswerPanels(); };
    CorrectEdit = make(sbCorr);
    CorrectEdit->setObjectName(QStringLiteral("CorrectEdit"));
    CorrectEdit->OnSizeChanged = [this] { FitAnswerPanels(); };
}

void TfQuestF::LoadQuestion(bool ShuffleVariants)
{
    TfQuest::LoadQuestion(ShuffleVariants);
    // The font is known only once the base class has rendered the text. A question without any
    // letters leaves the editors their own font.
    if (const std::optional<QFont> font = questionTextFont(RichViewQuestion->document())) {
        AnswerEdit->SetFont(*font);
        CorrectEdit->SetFont(*font);
    }
    FitAnswerPanels();
}

// The answer panels are as high as their formulas (never lower than at the
// start), the correct answer's below the pupil's.
void TfQuestF::FitAnswerPanels()
{
    if (!AnswerEdit || !CorrectEdit)
        return;
    const auto fit = [](QWidget* Panel, QScrollArea* Area, const TFAnswerEdit* Editor) {
        const int frame = 2 * Area->frameWidth();
        // An editor 80 pixels high in a frame 1 pixel wide needs 82, one of 40 still gets the
        // minimum of 60. A formula wider than the area adds the height of the scroll bar, which
        // would otherwise cover its lower edge.
        int height = std::max(kFormulaPanelHeight, Editor->height() + frame);
        if (Editor->width() + frame > Area->width())
            height += Area->horizontalScrollBar()->sizeHint().height();
        Panel->resize(Panel->width(), height);
        Area->resize(Panel->width(), height);
    };
    fit(pUserAnswer, sbAnswer, AnswerEdit);
    // At the least height this puts the caption at 92 and the lower panel at 112, the places the
    // constructor gave them.
    lCorrectAnswer->move(lCorrectAnswer->x(), pUserAnswer->geometry().bottom() + 7);
    pCorrAnswer->move(pCorrAnswer->x(), lCorrectAnswer->geometry().bottom() + 3);
    fit(pCorrAnswer, sbCorr, CorrectEdit);
    // The correct answer counts only after it has been shown. Asking relative to the frame gives
    // the right answer even while the whole frame is hidden.
    const QWidget* last = pCorrAnswer->isVisibleTo(this) ? pCorrAnswer : pUserAnswer;
    const int height = last->geometry().bottom() + 1 + 8;
    // The editors call this at each change of size; stopping at an equal height spares the window
    // a new layout for every key typed.
    if (height == AnswerHeight)
        return;
    AnswerHeight = height;
    FitHeight();
}

void TfQuestF::FreeHelpers()
{
    // takeWidget hands the editor back to the caller, who must delete it. The pointers are cleared
    // because FitAnswerPanels tests them.
    delete sbAnswer->takeWidget();
    delete sbCorr->takeWidget();
    AnswerEdit = CorrectEdit = nullptr;
    TfQuest::FreeHelpers();
}

void TfQuestF::BuildAnswer()
{
    AnswerHeight = pUserAnswer->geometry().bottom() + 1 + 8;
    // The pupil's formula and the correct one are loaded from the same string. The flag, set
    // before the load, is what differs: true here, false when ShowCorrectAnswer loads it into the
    // other editor.
    AnswerEdit->SetClearAnswers(true);
    AnswerEdit->LoadFormula(Question->CorrectAnswer);
}

// Only the editors are disabled and not the whole panel, so the scroll bars still work and a long
// formula can be read to its end.
void TfQuestF::LockAnswer()
{
    AnswerEdit->setEnabled(false);
    CorrectEdit->setEnabled(false);
}

void TfQuestF::ShowCorrectAnswer()
{
    AnswerEdit->ShowCorrectness(Question->IgnoreSpaces, Question->CaseSensitive);
    // A right answer is only coloured; the second panel appears just when there is something to
    // compare with.
    if (AnswerEdit->CheckAnswer(Question->IgnoreSpaces, Question->CaseSensitive))
        return;
    CorrectEdit->SetClearAnswers(false);
    CorrectEdit->LoadFormula(Question->CorrectAnswer);
    CorrectEdit->ShowCorrectness(false, false);
    lCorrectAnswer->show();
    pCorrAnswer->show();
    // Called after the panel is shown, as the fitting counts the lower panel only when it is
    // visible.
    FitAnswerPanels();
}

void TfQuestF::ShowResult(bool Show)
{
    Score(AnswerEdit->GetFormulaString());
    if (Show)
        ShowCorrectAnswer();
    TfQuest::ShowResult(Show);
}

// Unlike the other kinds, restoring a formula marks its parts and shows the correct answer at
// once.
void TfQuestF::RestoreAnswer()
{
    AnswerEdit->SetClearAnswers(false);
    AnswerEdit->LoadAnswer(Question->UserAnswer, Question->CorrectAnswer);
    ShowCorrectAnswer();
}

bool TfQuestF::HasAnswer()
{
    // One empty part makes the formula unanswered, while a question of kind A or with places
    // counts as answered from its first entry.
    return AnswerEdit->CountEmptyParts() == 0;
}

// ---------------------------------------------------------------- C

TfQuestC::TfQuestC(QWidget* Parent) : TfQuest(Parent) {}

void TfQuestC::BuildAnswer()
{
    // The number of subquestions can differ from load to load, so the old buttons are deleted and
    // new ones made.
    qDeleteAll(Buttons);
    Buttons.clear();
    // As high as the user's font needs, 25 pixels at the least.
    const QPushButton probe(QStringLiteral("0"));
    const int height = std::max(25, probe.sizeHint().height());
    const QList<QRect> places = CompositeButtonLayout(Question->SubQuestions, height);
    for (int i = 0; i < places.size(); ++i) {
        auto* button = new QPushButton(QString::number(i + 1), pAnswer);
        button->setObjectName(QStringLiteral("b%1").arg(i));
        button->setGeometry(places[i]);
        // The index of the subquestion, from 0, while the caption counts from 1; OpenSubQuestion
        // reads it back.
        button->setProperty("tag", i);
        connect(button, &QPushButton::clicked, this, [this, button] { OpenSubQuestion(button); });
        Buttons << button;
    }
    AnswerHeight = places.isEmpty() ? 0 : places.last().bottom() + 1 + 5;
    // A child added to a panel already on the screen stays hidden until it is shown, and
    // UpdateButtons does that.
    UpdateButtons();
}

void TfQuestC::UpdateButtons()
{
    const QList<TButtonState> states = CompositeButtonStates(Question->SubQuestions, ResultShown);
    for (int i = 0; i < states.size() && i < Buttons.size(); ++i) {
        Buttons[i]->setVisible(states[i].Visible);
        Buttons[i]->setEnabled(states[i].Enabled);
    }
}

// Does not disable the panel as the base class would: after the result the states decide which
// subquestions can still be opened.
void TfQuestC::LockAnswer()
{
    UpdateButtons();
}

void TfQuestC::ShowResult(bool Show)
{
    // Kept for the subquestions opened later, which are run with the same setting.
    ShowArg = Show;
    // A composite question has no text of its own to score; the string only tells whether anything
    // was answered, empty meaning nothing was.
    Score(HasAnswer() ? QStringLiteral("?") : QString());
    TfQuest::ShowResult(Show);
}

void TfQuestC::RestoreAnswer()
{
    for (int i = 0; i < Buttons.size() && i < Question->SubQuestions.Count(); ++i) {
        const TQuest& sub = *Question->SubQuestions.Items(i);
        // Here the subquestion's Correct flag decides for green, not a comparison of points with
        // the level; some points give blue and none give red.
        setTextColour(Buttons[i], sub.Correct ? kGreen : sub.Points > 0 ? kBlue : kRed, QPalette::ButtonText);
    }
}

bool TfQuestC::HasAnswer()
{
    return CompositeHasAnswer(Question->SubQuestions);
}

void TfQuestC::FreeHelpers()
{
    qDeleteAll(Buttons);
    Buttons.clear();
    TfQuest::FreeHelpers();
}

void TfQuestC::OpenSubQuestion(QPushButton* Button)
{
    const int index = Button->property("tag").toInt();
    if (index < 0 || index >= Question->SubQuestions.Count())
        return;
    if (RunSubQuestion(Question->SubQuestions.Items(index), ResultShown, ShowArg))
        emit AnswerChanged();
    // Runs whatever the result was, since a visit to one subquestion can change the states of the
    // others.
    UpdateButtons();
}

// ---------------------------------------------------------------- heights

namespace {

int answerPanelWidth(const TQuest& Q)
{
    return Q.Kind == QLatin1String("F") ? 2 * kAnswerWidth : kAnswerWidth;
}

// The answer controls' height as each kind's BuildAnswer lays them out.
int answerPanelHeight(const TQuest& Q, QLabel* HintLabel)
{
    const QString& kind = Q.Kind;
    const auto places = [](int Top, int Count) {
        const int n = qMin(Count, int(TPlaceOrder::kMaxPlaces));
        // The height that ShowPlaces comes to, without any widgets: four rows from 26 give 26 + 78
        // + 22 + 8, that is 134. No rows need no height.
        return n <= 0 ? 0 : Top + (n - 1) * kRowHeight + 22 + 8;
    };
    if (kind == QLatin1String("A")) {
        const int n = qMin(Q.VariantCount, int(TPlaceOrder::kMaxPlaces));
        return n <= 0 ? 0 : 26 + n * 22 + 8;
    }
    if (kind == QLatin1String("B")) {
        // Counted with the least field height of 22, so the correct answer ends at 96 and the
        // panel is 104 high. A hint starts at 52; one 60 pixels high ends at 112 and raises the
        // panel to 120.
        int bottom = 74 + 22;
        if (!Q.AnswerHint.isEmpty()) {
            HintLabel->setText(Q.AnswerHint);
            HintLabel->setFixedWidth(kAnswerWidth - 16);
            HintLabel->adjustSize();
            bottom = qMax(bottom, 52 + HintLabel->height());
        }
        return bottom + 8;
    }
    if (kind == QLatin1String("M"))
        return places(6, Q.VariantCount);
    if (kind == QLatin1String("S"))
        return places(26, MatchingPairs(Q.CorrectAnswer));
    if (kind == QLatin1String("F"))
        return 26 + 60 + 8;
    if (kind == QLatin1String("C")) {
        const QList<QRect> buttons = CompositeButtonLayout(Q.SubQuestions, 25);
        return buttons.isEmpty() ? 0 : buttons.last().bottom() + 1 + 5;
    }
    return 0;
}

} // namespace

TFrameHeights::TFrameHeights(TAnswerReads& Reads, int Mode)
    : m_reads(Reads), m_data(std::make_unique<fb::DataSet>(Reads.Transaction())), m_frame(std::make_unique<TfQuest>())
{
    // Only the size of the sound is read, not the blob itself, as the measuring needs to know just
    // whether the sound buttons will be there.
    m_data->setSelectSql(
        QStringLiteral("SELECT\r\n  Q.QID,\r\n  Q.QType,\r\n") +
        JxRoutines::GetBlobColumnExpr(nullptr, QStringLiteral("Question")) +
        QStringLiteral(",\r\n  Q.Answer,\r\n  Q.AnswerHint,\r\n  Q.Picture,\r\n  OCTET_LENGTH(Q.Sound) AS SoundSize\r\n"
                       "FROM\r\n  JX_Question Q\r\nWHERE\r\n  Q.QID = ?QID\r\n"));
    // The same statement runs for every question measured, so it is prepared once.
    m_data->setKeepsPrepared(true);
    // Set before ShowModeTools, which reads it. The frame's Question stays unset, so its resize
    // handler does not fit heights here.
    m_frame->Mode = Mode;
    m_frame->ShowModeTools(false);
    m_hint = new QLabel(m_frame->pAnswer);
    m_hint->setWordWrap(true);
    m_hint->hide();
    // Shown, so that its viewer follows its width, but never on a screen.
    m_frame->setAttribute(Qt::WA_DontShowOnScreen);
    m_frame->show();
}

TFrameHeights::~TFrameHeights() = default;

// Gives the spare frame the width and answer panel of the real one and returns what is left for
// the text. Activating the layout applies the sizes at once; otherwise the viewport would still
// have its old width.
int TFrameHeights::textWidth(int Width, int AnswerWidth)
{
    TfQuest& f = *m_frame;
    f.pAnswer->setFixedWidth(AnswerWidth);
    f.resize(Width, f.height());
    f.layout()->activate();
    return f.RichViewQuestion->viewport()->width();
}

int TFrameHeights::Height(const TQuest& Question, int Width)
{
    // A question is read and rendered once. For another width its kept document is only laid out
    // again, while the title and the answer panel keep the heights measured first.
    const auto known = m_measured.find(Question.QID);
    if (known != m_measured.end()) {
        TMeasured& m = known->second;
        m.Text->setTextWidth(textWidth(Width, m.AnswerWidth));
        // Rounded up, so that a fraction of a pixel does not cut the last line.
        const int text = qCeil(m.Text->documentLayout()->documentSize().height());
        return qMax(text, m.AnswerHeight) + m.TitleHeight;
    }

    m_data->close();
    m_data->setParam(QStringLiteral("QID"), Question.QID);
    m_data->open();
    struct Closer
    {
        fb::DataSet* d;
        ~Closer() { d->close(); }
    } closer{m_data.get()};
    TMeasured m;
    m.AnswerWidth = answerPanelWidth(Question);
    textWidth(Width, m.AnswerWidth);
    TfQuest& f = *m_frame;
    // The visible buttons can change the height of the title, so they are set before it is
    // measured.
    f.ShowQuestionTools(Question.HeaderID != 0, m_data->value(QStringLiteral("SOUNDSIZE")).toInt() > 0);
    m.TitleHeight = f.pTitle->sizeHint().height();
    m.AnswerHeight = answerPanelHeight(Question, m_hint);
    // The text goes into a document of its own that is kept.
    TRTFViewer* viewer = f.RichViewQuestion;
    m.Text = std::make_unique<QTextDocument>();
    // The document is only measured and never edited by the user, so it need not keep an undo
    // history.
    m.Text->setUndoRedoEnabled(false);
    viewer->setDocument(m.Text.get());
    // The viewer has just got a new document, so its styles are handed to it once more before
    // rendering.
    if (viewer->styles())
        viewer->setStyles(viewer->styles());
    TRenderRequest request;
    request.Viewer = viewer;
    request.QuestionData = m_data.get();
    request.Reads = &m_reads;
    // The box of a picture that cannot be shown comes once, with the frame.
    request.Quiet = true;
    RenderQuestion(request);
    const int height = qMax(viewer->documentHeight(), m.AnswerHeight) + m.TitleHeight;
    // The height is worked out before this line, because the move empties m. The document itself
    // stays at its address, so the viewer's pointer to it remains valid.
    m_measured.emplace(Question.QID, std::move(m));
    return height;
}

// ---------------------------------------------------------------- factory

bool QuestionHasFrame(const TQuest* Question, bool AllowComposite)
{
    const QString& kind = Question->Kind;
    for (const char* k : {"A", "B", "M", "S", "F"})
        if (kind == QLatin1String(k))
            return true;
    if (kind == QLatin1String("C")) {
        // A composite question inside another one is refused with a message; the caller passes
        // false when it loads the parts of one.
        if (AllowComposite)
            return true;
        Err(QStringLiteral("Составное задание не может входить в другое составное задание: оно не показано."),
            QStringLiteral("nested questions prohibited..."));
        return false;
    }
    Err(QStringLiteral("Тип задания \"%1\" не поддерживается.").arg(kind));
    return false;
}

// Returns null for a refused kind, after QuestionHasFrame has reported it. The new frame belongs
// to Owner as its Qt parent. It is not given the question here: the caller sets that before Setup.
TfQuest* CreateQuestionFrame(TQuest* Question, bool AllowComposite, QWidget* Owner)
{
    if (!QuestionHasFrame(Question, AllowComposite))
        return nullptr;
    const QString& kind = Question->Kind;
    if (kind == QLatin1String("A"))
        return new TfQuestA(Owner);
    if (kind == QLatin1String("B"))
        return new TfQuestB(Owner);
    if (kind == QLatin1String("M"))
        return new TfQuestM(Owner);
    if (kind == QLatin1String("S"))
        return new TfQuestS(Owner);
    if (kind == QLatin1String("F"))
        return new TfQuestF(Owner);
    // The check above lets only the six kinds through, so what remains is C; a kind added there
    // needs its own branch here.
    return new TfQuestC(Owner);
}
