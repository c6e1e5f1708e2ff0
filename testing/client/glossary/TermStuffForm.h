#pragma once

// The glossary window: it turns the occurrences of a course's terms in
// registered viewers into links, shows a clicked term's definition in a
// small popup and, where editing is allowed, adds and deletes terms and
// forms from a right click. One window per program, made by the first
// attach and released with the last registration.

#include "testing/db/mRTF.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTextCharFormat;
class QTextDocument;
class TTerm;
class TTermList;

// Whether text of a format is searched for terms.
using TTermStyleFilter = std::function<bool(const QTextCharFormat& Format)>;

inline const QString kTermMarkFontName = QStringLiteral("Times New Roman");
constexpr int kTermMarkFontSize = 14;
constexpr unsigned kTermLinkColor = 0x008000;

// The link of a term: anchor "term:<id>".
QString TermHref(int TermID);
// The term id of such a link, 0 for any other.
int TermIDOfHref(const QString& Href);

// Text in the marking font (the family the document asked for and its
// size), black or the window-text colour, with no bold, italic, underline
// or strike-out, and not already a link.
bool IsMarkableFormat(const QTextCharFormat& Format, const QTextDocument* Document, const QColor& WindowText);

// Where the popup's top-left corner goes: at the mouse for a click, else at
// the link's left edge 1 pixel below it; then moved up or left onto the
// screen, never above or left of it.
QPoint TermPopupPosition(bool ByMouse, QPoint Mouse, const QRect& Link, QSize Popup, const QRect& Screen);

bool MarkTerms(TRTFViewer* Viewer, TTermList* List, bool AllOccurrences, const TTermStyleFilter& Filter = {});
// Links the term again: every occurrence, or its first one.
bool RemarkTerm(TRTFViewer* Viewer, TTerm* Term, bool AllOccurrences, const TTermStyleFilter& Filter = {});
// Turns the term's links back into plain text.
void UnmarkTerm(TRTFViewer* Viewer, const TTerm* Term);

class TTermStuffForm : public QWidget
{
    Q_OBJECT
public:
    TTermStuffForm();
    ~TTermStuffForm() override;

    struct Registration
    {
        QPointer<TRTFViewer> Control;
        // The viewer as an object, for telling it among the others while it
        // is being destroyed: its own part is gone by then.
        const QObject* Identity = nullptr;
        int Kind = 0; // 0 viewer; no rich edit is ever registered
        TTermList* TermList = nullptr;
        bool AllOccurrences = false;
        bool AllowEditing = false;
        TRTFViewer::JumpHandler SavedOnJump;
        TTermStyleFilter StyleFilter;
        QMetaObject::Connection Destroyed;
        QMetaObject::Connection ContextMenu;
        Qt::ContextMenuPolicy SavedMenuPolicy = Qt::DefaultContextMenu;
    };

    TRTFViewer* RichViewHint;
    QMenu* PopupMenuRichView;
    QAction *MenuItemAdd, *MenuItemAddBuffer, *MenuItemDelTerm, *MenuItemDelSyn;
    QString MarkFontName = kTermMarkFontName;
    int MarkFontSize = kTermMarkFontSize;

    // False when the viewer was registered already.
    bool Register(TRTFViewer* Viewer, TTermList* List, bool AllowEditing, const TTermStyleFilter& Filter);
    // False when the viewer was not registered.
    bool Unregister(TRTFViewer* Viewer);
    Registration* Find(const TRTFViewer* Viewer);
    int RegistrationCount() const { return static_cast<int>(m_registrations.size()); }

    // The jump of a registered viewer: a term's definition, else the
    // viewer's previous handler.
    void RichViewJump(TRTFViewer* Viewer, const QString& Href);
    void ShowDefinition(TRTFViewer* Viewer, TTerm* Term, bool ByMouse);

    // Steps 1 and 2 of the editing menu for a right click at Pos (viewer
    // coordinates); False when the text is blank and no menu shows.
    bool PrepareMenu(TRTFViewer* Viewer, QPoint Pos);
    QString MenuText() const { return m_menuText; }
    void AddTerm(bool FromClipboard);
    void DeleteTerm();
    void DeleteSynonym();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // The remembered right click, taken and forgotten.
    struct MenuTarget
    {
        Registration* Entry;
        TTerm* Term;
        TRTFViewer* Viewer;
        QString Text;
    };
    MenuTarget takeMenuTarget();
    void clearMenuState();
    void hidePopup();

    std::vector<Registration> m_registrations;
    QString m_menuText;
    TTerm* m_menuTerm = nullptr;
    QPointer<TRTFViewer> m_menuViewer;
    // The link under the last mouse release over a viewer; cleared by each
    // jump.
    QPointer<TRTFViewer> m_releaseViewer;
    QString m_releaseHref;
};

// The program's glossary window; null when none is attached.
TTermStuffForm* TermStuffForm();

bool AttachGlossary(TRTFViewer* Viewer, TTermList* List, bool AllowEditing, bool AllOccurrences,
                    const TTermStyleFilter& Filter = {});
void DetachGlossary(TRTFViewer* Viewer);

// The reading viewers of a test run: the glossary of the course of a
// learning unit, or of a question's unit, read-only and first occurrences
// only, and only while ShowTerms is on.
void AttachUnitGlossary(TRTFViewer* Viewer, int ZunID);
void AttachQuestionGlossary(TRTFViewer* Viewer, int QuestionID);
