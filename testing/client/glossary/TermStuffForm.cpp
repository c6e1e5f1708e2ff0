/*
 * Turns glossary terms in a viewer's document into links, shows their definitions in a popup and
 * offers a menu for adding and deleting terms. AttachGlossary registers the viewer with one shared
 * form, which takes over its jump handler, and its context menu if editing is allowed, until
 * Unregister gives them back. Marking is a scan that collects ranges followed by a rewrite that
 * formats them. Menu commands change the database first, then the list and the links. The shared
 * form goes away with its last viewer.
 */
#include "TermStuffForm.h"

#include "TermAddForm.h"
#include "TermList.h"
#include "testing/client/render/Viewers.h"

#include "common/mDialogs.h"
#include "platform/os/Application.h"
#include "testing/db/TestSqlHelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

const QString kTermScheme = QStringLiteral("term:");

TTermStuffForm* g_form = nullptr;

struct Found
{
    int Position;
    int Length;
    int TermID;
};

// Gives the length of a term starting at P of the N characters left, and
// the term.
using Matcher = std::function<int(const QString& Text, int P, int N, TTerm** Term)>;

// One run of text of one format, scanned word by word as the old items were.
void scanItem(const QString& T, int Base, const QString& Delimiters, const Matcher& Match, std::vector<Found>& Out)
{
    int p = 0;
    int n = T.size();
    while (n > 0) {
        // d counts from 1: 1 means a delimiter right here, 0 means none is left, otherwise the
        // word ends at p + d - 1. In "ab cd" with a blank as delimiter and p = 0, d is 3 and the
        // word ends at 2.
        const int d = FirstDelimiter(T, p, n, Delimiters);
        if (d == 1) {
            ++p;
            --n;
            continue;
        }
        const int wordEnd = d == 0 ? p + n : p + d - 1;
        TTerm* term = nullptr;
        // Match is given the whole rest and not just the word, so a term of several words can be
        // found from its first one.
        const int m = Match(T, p, n, &term);
        // Without a match the scan jumps to the end of the word, so terms are tried at word starts
        // and not inside a word.
        if (m == 0 || !term) {
            n -= wordEnd - p;
            p = wordEnd;
            continue;
        }
        Out.push_back({Base + p, m, term->TermID});
        p += m;
        n -= m;
    }
}

// Blocks come in document order, table cells row by row among them. Runs
// of neighbouring fragments that pass the filter are scanned as one text, so
// a term whose words differ only in formats the filter accepts is found.
std::vector<Found> scanDocument(QTextDocument* Doc, const QString& Delimiters, const TTermStyleFilter& Filter,
                                const Matcher& Match)
{
    std::vector<Found> found;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next()) {
        QString run;
        int runStart = -1;
        // Fragments in a run lie side by side, which keeps offsets and document positions in step:
        // a run starting at 120 with a match at offset 5 gives position 125. A refused fragment
        // therefore has to end the run.
        auto flush = [&] {
            if (runStart >= 0)
                scanItem(run, runStart, Delimiters, Match, found);
            run.clear();
            runStart = -1;
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !Filter(f.charFormat())) {
                flush();
                continue;
            }
            if (runStart < 0)
                runStart = f.position();
            run += f.text();
        }
        // The last run of a block has no refused fragment behind it to end it. Flushing here also
        // means that a term can't span two blocks.
        flush();
    }
    return found;
}

// Replaces each range by its own text with blanks swapped and the format
// made by Change; the length stays, so later ranges keep their place.
void rewriteRanges(QTextDocument* Doc, const std::vector<Found>& Ranges, QChar From, QChar To,
                   const std::function<void(QTextCharFormat&, const Found&)>& Change)
{
    if (Ranges.empty())
        return;
    QTextCursor edit(Doc);
    // An edit block holds for the whole document, so the changes made through the other cursors
    // below become one undo step.
    edit.beginEditBlock();
    for (const Found& r : Ranges) {
        QTextCursor at(Doc);
        // charFormat describes the character before the cursor, so one past the start reads the
        // first character of the range.
        at.setPosition(r.Position + 1);
        QTextCharFormat format = at.charFormat();
        Change(format, r);
        QTextCursor range(Doc);
        range.setPosition(r.Position);
        range.setPosition(r.Position + r.Length, QTextCursor::KeepAnchor);
        QString text = range.selectedText();
        text.replace(From, To);
        range.insertText(text, format);
    }
    edit.endEditBlock();
}

// Non-breaking blanks hold a link of several words together on one line, and UnmarkTerm turns them
// back. The href carries the term id, by which a jump and UnmarkTerm find the term again.
void linkRanges(QTextDocument* Doc, const std::vector<Found>& Ranges)
{
    rewriteRanges(Doc, Ranges, QLatin1Char(' '), QChar(QChar::Nbsp), [](QTextCharFormat& f, const Found& r) {
        f.setAnchor(true);
        f.setAnchorHref(TermHref(r.TermID));
        f.setFontUnderline(true);
        f.setForeground(QColor(QRgb(kTermLinkColor)));
    });
}

TTermStyleFilter filterFor(TRTFViewer* Viewer, const TTermStyleFilter& Filter)
{
    if (Filter)
        return Filter;
    const QTextDocument* doc = Viewer->document();
    const QColor windowText = Viewer->palette().color(QPalette::WindowText);
    return [doc, windowText](const QTextCharFormat& f) { return IsMarkableFormat(f, doc, windowText); };
}

QRect screenOf(const QWidget* Widget)
{
    QScreen* screen = Widget ? Widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The widest formatted line with its left offset.
qreal widestLine(QTextDocument* Doc)
{
    qreal widest = 0;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next()) {
        const qreal left = Doc->documentLayout()->blockBoundingRect(b).left();
        const QTextLayout* layout = b.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            widest = qMax(widest, left + line.x() + line.naturalTextWidth());
        }
    }
    return widest;
}

} // namespace

QString TermHref(int TermID)
{
    return kTermScheme + QString::number(TermID);
}

// The reverse of TermHref: "term:15" gives 15, while another scheme or a rest that isn't a number
// gives 0, which stands for no term.
int TermIDOfHref(const QString& Href)
{
    if (!Href.startsWith(kTermScheme))
        return 0;
    bool ok = false;
    const int id = Href.mid(kTermScheme.size()).toInt(&ok);
    return ok ? id : 0;
}

// Accepts upright, undecorated text in the marking font and size, coloured black, in the window's
// text colour or not at all. Anchors are refused first, so a term already linked isn't linked
// again. A family or size the format leaves unset comes from the document's default font.
bool IsMarkableFormat(const QTextCharFormat& F, const QTextDocument* Document, const QColor& WindowText)
{
    if (F.isAnchor() || F.objectType() != QTextFormat::NoObject || F.isImageFormat())
        return false;
    // The family the document asked for: on Linux the one drawn may differ.
    const QFont base = Document ? Document->defaultFont() : QFont();
    QString family;
    const QStringList families = F.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty())
        family = families.first();
    else if (F.hasProperty(QTextFormat::FontFamily))
        family = F.property(QTextFormat::FontFamily).toString();
    else
        family = base.family();
    if (family.compare(kTermMarkFontName, Qt::CaseInsensitive) != 0)
        return false;
    const qreal size = F.hasProperty(QTextFormat::FontPointSize) ? F.fontPointSize() : base.pointSizeF();
    if (std::abs(size - kTermMarkFontSize) > 0.01)
        return false;
    if (F.foreground().style() != Qt::NoBrush) {
        const QRgb c = F.foreground().color().rgb();
        if (c != QColor(Qt::black).rgb() && c != WindowText.rgb())
            return false;
    }
    return F.fontWeight() <= QFont::Normal && !F.fontItalic() && !F.fontUnderline()
           && F.underlineStyle() == QTextCharFormat::NoUnderline && !F.fontStrikeOut();
}

// Starts at the mouse or just below the link, then moves back from the right and bottom edges. On
// a 1000 x 800 screen at the origin, a link at (950, 780) of height 16 and a popup of 200 x 100
// give (950, 797), then (800, 700).
QPoint TermPopupPosition(bool ByMouse, QPoint Mouse, const QRect& Link, QSize Popup, const QRect& Screen)
{
    QPoint at = ByMouse ? Mouse : QPoint(Link.left(), Link.top() + Link.height() + 1);
    const int right = Screen.x() + Screen.width();
    const int bottom = Screen.y() + Screen.height();
    if (at.x() + Popup.width() > right)
        at.setX(right - Popup.width());
    if (at.y() + Popup.height() > bottom)
        at.setY(bottom - Popup.height());
    // Left and top are corrected last, so a popup larger than the screen shows its beginning
    // rather than its end.
    at.setX(qMax(at.x(), Screen.x()));
    at.setY(qMax(at.y(), Screen.y()));
    return at;
}

bool MarkTerms(TRTFViewer* Viewer, TTermList* List, bool AllOccurrences, const TTermStyleFilter& Filter)
{
    // Viewers can share one list, and marks left by an earlier pass would keep those terms
    // unlinked here. With AllOccurrences the marks are neither read nor set.
    if (!AllOccurrences)
        List->ClearMarks();
    const QString delimiters = Viewer->wordDelimiters();
    const auto found = scanDocument(Viewer->document(), delimiters, filterFor(Viewer, Filter),
                                    [&](const QString& T, int P, int N, TTerm** Term) {
                                        return List->MatchAt(T, P, N, !AllOccurrences, delimiters, Term);
                                    });
    linkRanges(Viewer->document(), found);
    Viewer->format();
    return !found.empty();
}

// Looks for one term and leaves the links of others in place. The local flag does the work that
// Marked does in MarkTerms, so the marks in the shared list aren't disturbed.
bool RemarkTerm(TRTFViewer* Viewer, TTerm* Term, bool AllOccurrences, const TTermStyleFilter& Filter)
{
    const QString delimiters = Viewer->wordDelimiters();
    bool linked = false;
    const auto found = scanDocument(Viewer->document(), delimiters, filterFor(Viewer, Filter),
                                    [&](const QString& T, int P, int N, TTerm** Found) {
                                        if (linked && !AllOccurrences)
                                            return 0;
                                        const int l = Term->MatchAt(QStringView(T).mid(P, N), delimiters);
                                        if (l) {
                                            *Found = Term;
                                            linked = true;
                                        }
                                        return l;
                                    });
    linkRanges(Viewer->document(), found);
    Viewer->format();
    return !found.empty();
}

// Finds the links by href, whichever form they show. They are collected before the rewrite,
// because it changes the fragments being walked.
void UnmarkTerm(TRTFViewer* Viewer, const TTerm* Term)
{
    const QString href = TermHref(Term->TermID);
    std::vector<Found> links;
    QTextDocument* doc = Viewer->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isAnchor() && f.charFormat().anchorHref() == href)
                links.push_back({f.position(), f.length(), Term->TermID});
        }
    rewriteRanges(doc, links, QChar(QChar::Nbsp), QLatin1Char(' '), [](QTextCharFormat& f, const Found&) {
        // Cleared rather than set off, so the text joins its neighbours again.
        f.clearProperty(QTextFormat::IsAnchor);
        f.clearProperty(QTextFormat::AnchorHref);
        // IsMarkableFormat looks at underline and colour as well, so they have to go if a later
        // RemarkTerm is to find this text again.
        f.clearProperty(QTextFormat::TextUnderlineStyle);
        f.clearProperty(QTextFormat::FontUnderline);
        f.clearForeground();
    });
    Viewer->format();
}

TTermStuffForm::TTermStuffForm() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TermStuffForm"));
    SetRussianCharset(this);
    QPalette black = palette();
    // The black shows as a frame one pixel wide, because ShowDefinition places the view one pixel
    // inside the form.
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    RichViewHint = new TRTFViewer(this);
    RichViewHint->setObjectName(QStringLiteral("RichViewHint"));
    SetupRTFViewer(RichViewHint);
    RichViewHint->setMargins(QMargins(8, 4, 8, 4));
    QPalette tip = RichViewHint->palette();
    tip.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    RichViewHint->setPalette(tip);
    RichViewHint->installEventFilter(this);
    // Key events go to the view and mouse events to its viewport, so both are watched.
    RichViewHint->viewport()->installEventFilter(this);

    PopupMenuRichView = new QMenu(this);
    PopupMenuRichView->setObjectName(QStringLiteral("PopupMenuRichView"));
    MenuItemAdd = PopupMenuRichView->addAction(QString());
    MenuItemAdd->setObjectName(QStringLiteral("MenuItemAdd"));
    MenuItemAddBuffer = PopupMenuRichView->addAction(QString());
    MenuItemAddBuffer->setObjectName(QStringLiteral("MenuItemAddBuffer"));
    MenuItemDelTerm = PopupMenuRichView->addAction(QString());
    MenuItemDelTerm->setObjectName(QStringLiteral("MenuItemDelTerm"));
    MenuItemDelSyn = PopupMenuRichView->addAction(QString());
    MenuItemDelSyn->setObjectName(QStringLiteral("MenuItemDelSyn"));
    connect(MenuItemAdd, &QAction::triggered, this, [this] { AddTerm(false); });
    connect(MenuItemAddBuffer, &QAction::triggered, this, [this] { AddTerm(true); });
    connect(MenuItemDelTerm, &QAction::triggered, this, [this] { DeleteTerm(); });
    connect(MenuItemDelSyn, &QAction::triggered, this, [this] { DeleteSynonym(); });
}

// Without this a surviving viewer would keep a jump handler that calls a destroyed form.
// Unregister drops the entry, which moves the loop on.
TTermStuffForm::~TTermStuffForm()
{
    while (!m_registrations.empty())
        Unregister(m_registrations.back().Control);
}

TTermStuffForm::Registration* TTermStuffForm::Find(const TRTFViewer* Viewer)
{
    for (Registration& r : m_registrations)
        if (r.Control == Viewer)
            return &r;
    return nullptr;
}

bool TTermStuffForm::Register(TRTFViewer* Viewer, TTermList* List, bool AllowEditing, const TTermStyleFilter& Filter)
{
    // A second entry for the same viewer would save the form's own jump handler as the one to give
    // back.
    if (Find(Viewer))
        return false;
    Registration r;
    r.Control = Viewer;
    r.Identity = Viewer;
    r.TermList = List;
    r.AllowEditing = AllowEditing;
    r.StyleFilter = Filter;
    r.SavedOnJump = Viewer->onJump();
    Viewer->setOnJump([this](TRTFViewer* v, const QString& href) { RichViewJump(v, href); });
    Viewer->viewport()->installEventFilter(this);
    // A viewer destroyed while registered only leaves the list: it is no
    // longer there to be given its handlers back.
    r.Destroyed = connect(Viewer, &QObject::destroyed, this, [this](QObject* gone) {
        // destroyed is emitted when just the QObject part of the viewer is left, so the entry is
        // found by bare address and the viewer isn't touched.
        for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it)
            if (it->Identity == gone) {
                disconnect(it->ContextMenu);
                m_registrations.erase(it);
                break;
            }
        // The pointer is cleared at once, so the next attach makes a new form. The deletion waits
        // for the event loop, since this code is still running in a handler of the form.
        if (m_registrations.empty() && g_form == this) {
            g_form = nullptr;
            deleteLater();
        }
    });
    if (AllowEditing) {
        r.SavedMenuPolicy = Viewer->contextMenuPolicy();
        Viewer->setContextMenuPolicy(Qt::CustomContextMenu);
        r.ContextMenu = connect(Viewer, &QWidget::customContextMenuRequested, this, [this, Viewer](QPoint pos) {
            if (PrepareMenu(Viewer, pos))
                PopupMenuRichView->popup(Viewer->viewport()->mapToGlobal(pos));
        });
    }
    m_registrations.push_back(std::move(r));
    return true;
}

bool TTermStuffForm::Unregister(TRTFViewer* Viewer)
{
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        if (it->Control != Viewer)
            continue;
        disconnect(it->Destroyed);
        disconnect(it->ContextMenu);
        if (Viewer) {
            Viewer->setOnJump(it->SavedOnJump);
            Viewer->viewport()->removeEventFilter(this);
            if (it->AllowEditing)
                Viewer->setContextMenuPolicy(it->SavedMenuPolicy);
        }
        // A menu command still pending must not act on a viewer that has lost its registration.
        if (m_menuViewer == Viewer)
            clearMenuState();
        m_registrations.erase(it);
        return true;
    }
    return false;
}

// A jump counts as made by mouse if the last release seen in eventFilter was on the same link of
// the same viewer. That record is used once, so a later jump by keyboard isn't taken for a click.
void TTermStuffForm::RichViewJump(TRTFViewer* Viewer, const QString& Href)
{
    const bool byMouse = m_releaseViewer == Viewer && m_releaseHref == Href;
    m_releaseViewer = nullptr;
    m_releaseHref.clear();
    Registration* r = Find(Viewer);
    if (!r)
        return;
    TTerm* term = r->TermList->FindByID(TermIDOfHref(Href));
    // No term of this list has the id, so the link goes to the handler the viewer had before
    // registration.
    if (!term) {
        if (r->SavedOnJump)
            r->SavedOnJump(Viewer, Href);
        return;
    }
    ShowDefinition(Viewer, term, byMouse);
}

void TTermStuffForm::ShowDefinition(TRTFViewer* Viewer, TTerm* Term, bool ByMouse)
{
    Registration* r = Find(Viewer);
    RichViewHint->clearDocument();
    if (Term->Definition.isEmpty() && r)
        Term->Definition = LoadTermDefinition(*r->TermList, Term->TermID);
    const QRect screen = screenOf(Viewer);
    int width = qMin(720, screen.width());
    QTextDocument* doc = RichViewHint->document();
    LoadRVFromStream(Term->Definition, doc);
    NormalizeRV(doc);
    doc->setTextWidth(width - 2);
    const int height = RichViewHint->documentHeight() + 2;
    // The text is laid out at up to 720 first, then the form shrinks to its widest line. A line of
    // 300.4 with a right margin of 8 gives 301 + 8 + 2 = 311, the 2 being the frame, and the view
    // gets 309.
    width = qMin(width, int(std::ceil(widestLine(doc))) + RichViewHint->margins().right() + 2);
    doc->setTextWidth(width - 2);
    resize(width, height);
    RichViewHint->setGeometry(1, 1, width - 2, height - 2);

    QRect link;
    // Away from the mouse the popup is placed by the link, which is taken to begin where the
    // viewer's selection begins.
    if (!ByMouse) {
        QTextCursor at(Viewer->document());
        at.setPosition(Viewer->textCursor().selectionStart());
        const QRect r = Viewer->cursorRect(at);
        link = QRect(Viewer->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    move(TermPopupPosition(ByMouse, QCursor::pos(), link, size(), screen));
    show();
    raise();
    activateWindow();
    RichViewHint->setFocus();
}

bool TTermStuffForm::PrepareMenu(TRTFViewer* Viewer, QPoint Pos)
{
    // Cleared before the first return, so a request that finds no text leaves no earlier term for
    // a command to act on.
    clearMenuState();
    for (QAction* a : {MenuItemAdd, MenuItemAddBuffer, MenuItemDelTerm, MenuItemDelSyn})
        a->setVisible(false);
    Registration* r = Find(Viewer);
    if (!r)
        return false;
    QString text;
    const QTextCursor selection = Viewer->textCursor();
    if (selection.hasSelection() && !selection.selectedText().trimmed().isEmpty()) {
        text = selection.selectedText();
        // selectedText gives paragraph and line breaks as special characters. Turned into blanks,
        // they let a term selected across a line end compare equal.
        for (QChar c : {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator), QChar('\n'), QChar('\r'), QChar(QChar::Nbsp)})
            text.replace(c, QLatin1Char(' '));
    } else {
        QTextCursor word = Viewer->cursorForPosition(Pos);
        word.select(QTextCursor::WordUnderCursor);
        text = word.selectedText();
    }
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    m_menuText = text.toLower().left(50);
    m_menuViewer = Viewer;
    m_menuTerm = r->TermList->FindTerm(m_menuText);
    if (m_menuTerm) {
        // The count takes in the name itself, so a term with 2 forms shows 3.
        MenuItemDelTerm->setText(QStringLiteral("Удалить термин '") + m_menuTerm->Name + QStringLiteral("' и все его формы (")
                                 + QString::number(m_menuTerm->SynonymCount() + 1) + QStringLiteral(")"));
        MenuItemDelTerm->setVisible(true);
        if (m_menuTerm->Name.toLower() != m_menuText) {
            MenuItemDelSyn->setText(QStringLiteral("Удалить '") + m_menuTerm->FindName(m_menuText)
                                    + QStringLiteral("' - форму термина '") + m_menuTerm->Name + QStringLiteral("'"));
            MenuItemDelSyn->setVisible(true);
        }
    } else {
        MenuItemAdd->setText(QStringLiteral("Добавить термин \"") + m_menuText + QStringLiteral("\""));
        MenuItemAdd->setVisible(true);
        MenuItemAddBuffer->setText(MenuItemAdd->text() + QStringLiteral(" и определение из буфера обмена"));
        MenuItemAddBuffer->setVisible(true);
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        MenuItemAddBuffer->setEnabled(clip && (clip->hasText() || clip->hasHtml() || clip->hasImage()));
    }
    return true;
}

void TTermStuffForm::clearMenuState()
{
    m_menuText.clear();
    m_menuTerm = nullptr;
    m_menuViewer = nullptr;
}

void TTermStuffForm::AddTerm(bool FromClipboard)
{
    Registration* r = m_menuText.isEmpty() || !m_menuViewer ? nullptr : Find(m_menuViewer);
    if (!r) {
        clearMenuState();
        return;
    }
    // What is needed from the entry is copied before the window opens, because events run while it
    // is open and the entry may move or go.
    TRTFViewer* viewer = m_menuViewer;
    TTermList* list = r->TermList;
    const QString text = m_menuText;
    const bool all = r->AllOccurrences;
    const TTermStyleFilter filter = r->StyleFilter;
    clearMenuState();

    TTermAddForm form(this);
    form.Setup(list, text, FromClipboard);
    if (os::execModal(form) != QDialog::Accepted)
        return;
    // The database first: a failing statement leaves the list and the links
    // as they were.
    if (form.RadioButtonTerm->isChecked()) {
        const QString name = form.EditTerm->text().trimmed().toLower();
        const QByteArray definition = form.GetDefinition();
        const int id = InsertTerm(*list->Database, name, definition, list->CourseID);
        auto term = std::make_unique<TTerm>();
        term->TermID = id;
        term->Name = name;
        term->Definition = definition;
        // Taken before the move; the term keeps its address when the list becomes its owner.
        TTerm* added = term.get();
        list->Add(std::move(term));
        RemarkTerm(viewer, added, all, filter);
    } else {
        TTerm* term = list->FindTerm(form.ChosenTermName());
        if (!term)
            return;
        InsertSynonym(*list->Database, text.toLower(), term->TermID);
        term->AddSynonym(text);
        // The new form may occur ahead of the present link. Unmarking first lets RemarkTerm link
        // the earliest occurrence instead of adding a second link for the term.
        if (!all)
            UnmarkTerm(viewer, term);
        RemarkTerm(viewer, term, all, filter);
    }
}

// Hands over the target of the menu and clears it in the same step, so one choice can't be carried
// out twice.
TTermStuffForm::MenuTarget TTermStuffForm::takeMenuTarget()
{
    MenuTarget t{m_menuViewer ? Find(m_menuViewer) : nullptr, m_menuTerm, m_menuViewer, m_menuText};
    clearMenuState();
    return t;
}

// The order counts: the statement and UnmarkTerm still read the term, which Remove destroys. The
// leading :: picks the function that runs the SQL, as the plain name means this method.
void TTermStuffForm::DeleteTerm()
{
    const MenuTarget t = takeMenuTarget();
    if (!t.Entry || !t.Term
        || !SureMsg(QStringLiteral("Удалить термин '") + t.Text + QStringLiteral("'?"), false))
        return;
    TTermList* list = t.Entry->TermList;
    ::DeleteTerm(*list->Database, t.Term->Name, list->CourseID);
    UnmarkTerm(t.Viewer, t.Term);
    list->Remove(t.Term);
}

// The statement gets the form as stored, found by FindName, not the lower-case menu text. The
// links are then taken away and set anew, so the deleted form loses its link while the name and
// the remaining forms can be linked again.
void TTermStuffForm::DeleteSynonym()
{
    const MenuTarget t = takeMenuTarget();
    if (!t.Entry || !t.Term
        || !SureMsg(QStringLiteral("Удалить форму '") + t.Text + QStringLiteral("' термина '") + t.Term->Name
                        + QStringLiteral("'?"),
                    false))
        return;
    ::DeleteSynonym(*t.Entry->TermList->Database, t.Term->FindName(t.Text), t.Term->TermID);
    UnmarkTerm(t.Viewer, t.Term);
    t.Term->DeleteSynonym(t.Text);
    RemarkTerm(t.Viewer, t.Term, t.Entry->AllOccurrences, t.Entry->StyleFilter);
}

void TTermStuffForm::hidePopup()
{
    // Hiding can itself bring a loss of focus or activation, which leads here again; the test ends
    // that.
    if (isVisible())
        hide();
}

bool TTermStuffForm::eventFilter(QObject* Watched, QEvent* Event)
{
    const bool popup = Watched == RichViewHint || Watched == RichViewHint->viewport();
    if (popup) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            hidePopup();
            // The press is used up by closing the popup and does nothing in the view.
            return true;
        case QEvent::FocusOut:
            hidePopup();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(Watched, Event);
    }
    // A filter sees the release before the viewport handles it, so the link is on record by the
    // time RichViewJump asks for it. The event itself is passed on.
    if (Event->type() == QEvent::MouseButtonRelease) {
        for (const Registration& r : m_registrations)
            if (r.Control && r.Control->viewport() == Watched) {
                m_releaseViewer = r.Control;
                m_releaseHref = r.Control->anchorAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
                break;
            }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TTermStuffForm::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow())
        hidePopup();
}

void TTermStuffForm::keyPressEvent(QKeyEvent* Event)
{
    hidePopup();
    Event->accept();
}

TTermStuffForm* TermStuffForm()
{
    return g_form;
}

bool AttachGlossary(TRTFViewer* Viewer, TTermList* List, bool AllowEditing, bool AllOccurrences,
                    const TTermStyleFilter& Filter)
{
    if (!g_form)
        g_form = new TTermStuffForm;
    // Register changes nothing for a viewer already attached, so AllOccurrences is set separately
    // and takes effect in both cases.
    g_form->Register(Viewer, List, AllowEditing, Filter);
    if (TTermStuffForm::Registration* r = g_form->Find(Viewer))
        r->AllOccurrences = AllOccurrences;
    return MarkTerms(Viewer, List, AllOccurrences, Filter);
}

void DetachGlossary(TRTFViewer* Viewer)
{
    if (!g_form || !g_form->Unregister(Viewer))
        return;
    if (g_form->RegistrationCount() == 0) {
        TTermStuffForm* form = g_form;
        // Cleared before the delete, so TermStuffForm() can't hand out a form that is being
        // destroyed.
        g_form = nullptr;
        delete form;
    }
}

// Attaches the list of the course that the unit's topic belongs to, without editing and with one
// link per term. The registration keeps a pointer to the cached list, so the viewer has to be
// detached before FreeTermLists.
void AttachUnitGlossary(TRTFViewer* Viewer, int ZunID)
{
    if (!ShowTerms)
        return;
    const int course = GetIntBySQL(QStringLiteral("SELECT T.TBaseID FROM ZunDict Z JOIN TopicDict T ON T.TID = Z.ZTopicID "
                                                  "WHERE Z.ZID = :ZID"),
                                   {{QStringLiteral("ZID"), ZunID}});
    AttachGlossary(Viewer, GetTermList(course), false, false);
}

// The flag is tested here as well, because the query for the unit id is an argument and would run
// before AttachUnitGlossary could test it.
void AttachQuestionGlossary(TRTFViewer* Viewer, int QuestionID)
{
    if (!ShowTerms)
        return;
    AttachUnitGlossary(Viewer, GetIntBySQL(QStringLiteral("SELECT ZunID FROM jx_Question WHERE QID = :QID"),
                                           {{QStringLiteral("QID"), QuestionID}}));
}
