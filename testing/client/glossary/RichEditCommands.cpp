/*
 * Builds the formatting toolbar and applies its commands to one rich edit at a time, the target.
 * The constructor creates and wires the actions, Init fills the two symbol menus and drops the
 * target, and SetTarget then attaches an edit, so Init has to come first. Formatting commands call
 * BeginEdit before they touch the document, change it, and give the focus back to the edit.
 * UpdateActions derives the enabled and checked states from the target's caret and the clipboard,
 * and signals from both keep calling it. Editing in the word processor runs beside this: the text
 * goes out to a temporary RTF file, and a file watcher brings each saved change back.
 */
#include "RichEditCommands.h"

#include "common/mDialogs.h"
#include "platform/os/ChosenFiles.h"
#include "platform/os/Exceptions.h"
#include "platform/os/FileErrors.h"
#include "platform/os/Prompts.h"
#include "platform/os/Shell.h"
#include "platform/os/VisibleText.h"
#include "platform/richtext/Charsets.h"
#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/Pictures.h"
#include "testing/db/Data.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdlib>
#include <QToolBar>
#include <QToolButton>

namespace {

// One entry of a symbol menu. The caption is UTF-8, as Init decodes it that way, and the code is a
// position in the Symbol font's encoding, which InsertSymbol turns into a Unicode character.
struct SymbolItem
{
    const char* caption;
    int code; // negative: the character 4 points smaller
};

// Separators follow the third and the seventh symbol.
const SymbolItem kSymbols[] = {
    {"угол", 208},          {"градус", 176},          {"треугольник", -68},    {"меньше или равно", 163},
    {"больше или равно", 179}, {"не равно", 185},     {"примерно равно", 187}, {"принадлежит", 206},
    {"не принадлежит", 207}, {"содержится", 204},     {"не строго содержится", 205},
};
// In the Symbol encoding Greek letters sit on the codes of Latin ones: 97 is Latin a and gives
// alpha, 103 is g and gives gamma.
const SymbolItem kGreek[] = {
    {"альфа", 97}, {"бета", 98}, {"гамма", 103}, {"дельта", 100}, {"пи", 112}, {"фи", 106}, {"омега", 119},
};

// Every property is set outright, even the plain ones, because the result is used as a whole
// format and not merged. A symbol inserted into bold or superscript text therefore comes out
// plain. The size is a parameter since InsertSymbol also needs a reduced one.
QTextCharFormat defaultFontFormat(double PointSize)
{
    const TRichDefaultFont& def = RichDefaultFont();
    QTextCharFormat f;
    f.setFontFamilies(QStringList{def.Name});
    f.setFontPointSize(PointSize);
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setFontStrikeOut(false);
    f.setVerticalAlignment(QTextCharFormat::AlignNormal);
    return f;
}

// The patterns come from the image plugins Qt finds at run time, so the list can differ between
// machines; png and jpg would give "*.png *.jpg". The second filter admits any file, which is why
// insertPicture still has to check what it reads.
QString imageFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Все рисунки (%1);;Все файлы (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

// The order matters: the actions and menus must exist before they are connected, and UpdateActions
// comes last because it touches nearly all of them. The menus stay empty until Init. Qt's parent
// ownership deletes the widgets and actions, so the raw pointers need no cleanup.
TfRichEditCommands::TfRichEditCommands(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("fRichEditCommands"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tb1 = new QToolBar(this);
    tb1->setObjectName(QStringLiteral("tb1"));
    layout->addWidget(tb1);

    // Buttons carry a short glyph; the hint says what they do.
    auto make = [this](const char* name, const QString& glyph, const QString& hint, const QKeySequence& keys,
                       bool checkable) {
        auto* a = new QAction(glyph, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setShortcut(keys);
        // The focus is normally in the rich edit and not in this frame, so the shortcut has to
        // work across the whole window.
        a->setShortcutContext(Qt::WindowShortcut);
        // A click flips a checkable action by itself before its handler runs. The handlers
        // therefore read the target's format, not the check mark, and UpdateActions sets the mark
        // again from the result.
        a->setCheckable(checkable);
        tb1->addAction(a);
        return a;
    };
    aWordEdit = make("aWordEdit", QStringLiteral("W"), QStringLiteral("Редактировать в MS Word"), {}, false);
    tb1->addSeparator();
    aCopy = make("aCopy", QStringLiteral("⎘"), QStringLiteral("Копировать"), {}, false);
    aCut = make("aCut", QStringLiteral("✂"), QStringLiteral("Вырезать"), {}, false);
    aPaste = make("aPaste", QStringLiteral("📋"), QStringLiteral("Вставить"), {}, false);
    tb1->addSeparator();
    aFont = make("aFont", QStringLiteral("F"), QStringLiteral("Шрифт"), {}, false);
    aSetDefFont = make("aSetDefFont", QStringLiteral("D"), QStringLiteral("Применить шрифт по умолчанию для поля"), {},
                       false);
    aSuperscript = make("aSuperscript", QStringLiteral("x²"), QStringLiteral("Верхний индекс"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+=")), true);
    aSubscript = make("aSubscript", QStringLiteral("x₂"), QStringLiteral("Нижний индекс"),
                      QKeySequence(QStringLiteral("Ctrl+=")), true);
    aSpcSymbol = make("aSpcSymbol", QStringLiteral("∠"), QStringLiteral("Специальный символ"), {}, false);
    aGreek = make("aGreek", QStringLiteral("α"), QStringLiteral("Буква греческого алфавита"), {}, false);
    tb1->addSeparator();
    aBold = make("aBold", QStringLiteral("Ж"), QStringLiteral("Утолщение"), QKeySequence(QStringLiteral("Ctrl+B")), true);
    aItalic = make("aItalic", QStringLiteral("К"), QStringLiteral("Наклон"), QKeySequence(QStringLiteral("Ctrl+I")), true);
    aUnderline = make("aUnderline", QStringLiteral("Ч"), QStringLiteral("Подчеркивание"),
                      QKeySequence(QStringLiteral("Ctrl+U")), true);
    tb1->addSeparator();
    aAlignLeft = make("aAlignLeft", QStringLiteral("⇤"), QStringLiteral("Выравнивание влево"),
                      QKeySequence(QStringLiteral("Ctrl+L")), true);
    aAlignCenter = make("aAlignCenter", QStringLiteral("↔"), QStringLiteral("Выравнивание по центру"),
                        QKeySequence(QStringLiteral("Ctrl+E")), true);
    aAlignRight = make("aAlignRight", QStringLiteral("⇥"), QStringLiteral("Выравнивание вправо"),
                       QKeySequence(QStringLiteral("Ctrl+R")), true);
    // The group is exclusive by default, so choosing one alignment unchecks the other two.
    auto* alignGroup = new QActionGroup(this);
    for (QAction* a : {aAlignLeft, aAlignCenter, aAlignRight})
        alignGroup->addAction(a);
    tb1->addSeparator();
    aDecreaseIndent = make("aDecreaseIndent", QStringLiteral("⇠"), QStringLiteral("Уменьшить отступ"), {}, false);
    aIncreaseIndent = make("aIncreaseIndent", QStringLiteral("⇢"), QStringLiteral("Увеличить отступ"), {}, false);
    tb1->addSeparator();
    aPict = make("aPict", QStringLiteral("▣"), QStringLiteral("Рисунок"), {}, false);
    aObject = make("aObject", QStringLiteral("O"), QStringLiteral("OLE объект"), {}, false);
    // Linux has no embedded objects to insert.
    aObject->setVisible(false);
    tb1->addSeparator();
    aUndo = make("aUndo", QStringLiteral("↶"), QStringLiteral("Отменить"), QKeySequence(QStringLiteral("Ctrl+Z")), false);

    pmSpcSymbols = new QMenu(this);
    pmSpcSymbols->setObjectName(QStringLiteral("pmSpcSymbols"));
    pmGreek = new QMenu(this);
    pmGreek->setObjectName(QStringLiteral("pmGreek"));

    connect(aWordEdit, &QAction::triggered, this, [this] { editInWordProcessor(); });
    connect(aCopy, &QAction::triggered, this, [this] {
        if (m_target)
            m_target->copy();
    });
    // Cut and paste go straight to the edit without BeginEdit. The focus returns to the edit so
    // that typing can go on at once.
    connect(aCut, &QAction::triggered, this, [this] {
        if (m_target) {
            m_target->cut();
            m_target->setFocus();
        }
    });
    connect(aPaste, &QAction::triggered, this, [this] {
        if (m_target) {
            m_target->paste();
            m_target->setFocus();
        }
    });
    connect(aFont, &QAction::triggered, this, [this] { chooseFont(); });
    connect(aSetDefFont, &QAction::triggered, this, [this] {
        if (!m_target)
            return;
        BeginEdit();
        ApplyDefaultFont(m_target);
        m_target->setFocus();
    });
    connect(aSuperscript, &QAction::triggered, this, [this] { toggleVertical(QTextCharFormat::AlignSuperScript); });
    connect(aSubscript, &QAction::triggered, this, [this] { toggleVertical(QTextCharFormat::AlignSubScript); });
    connect(aBold, &QAction::triggered, this, [this] {
        if (!m_target)
            return;
        // The format holds just the weight, so merging it leaves font, size and colour alone.
        QTextCharFormat f;
        // Any weight above Normal counts as bold: a demibold 600 goes down to 400, while a light
        // 300 goes up to 700. UpdateActions uses the same threshold for the check mark.
        f.setFontWeight(m_target->currentCharFormat().fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        mergeFormat(f);
    });
    connect(aItalic, &QAction::triggered, this, [this] {
        if (!m_target)
            return;
        QTextCharFormat f;
        f.setFontItalic(!m_target->currentCharFormat().fontItalic());
        mergeFormat(f);
    });
    connect(aUnderline, &QAction::triggered, this, [this] {
        if (!m_target)
            return;
        QTextCharFormat f;
        f.setFontUnderline(!m_target->currentCharFormat().fontUnderline());
        mergeFormat(f);
    });
    // The slots below hold copies of this lambda, since the local one is gone when the constructor
    // returns; the captured frame pointer stays valid as long as the connections do.
    auto align = [this](Qt::Alignment a) {
        if (!m_target)
            return;
        BeginEdit();
        m_target->setAlignment(a);
        m_target->setFocus();
        UpdateActions();
    };
    connect(aAlignLeft, &QAction::triggered, this, [align] { align(Qt::AlignLeft); });
    connect(aAlignCenter, &QAction::triggered, this, [align] { align(Qt::AlignHCenter); });
    connect(aAlignRight, &QAction::triggered, this, [align] { align(Qt::AlignRight); });
    connect(aDecreaseIndent, &QAction::triggered, this, [this] { indent(-10); });
    connect(aIncreaseIndent, &QAction::triggered, this, [this] { indent(10); });
    connect(aPict, &QAction::triggered, this, [this] { insertPicture(); });
    connect(aUndo, &QAction::triggered, this, [this] {
        if (!m_target)
            return;
        // Undo changes the text too, so it is announced like any other edit.
        BeginEdit();
        m_target->undo();
        m_target->setFocus();
    });
    connect(aSpcSymbol, &QAction::triggered, this, [this] { dropMenu(pmSpcSymbols, aSpcSymbol); });
    connect(aGreek, &QAction::triggered, this, [this] { dropMenu(pmGreek, aGreek); });

    // The word processor saves by rewriting or by replacing the file.
    connect(&m_wordWatcher, &QFileSystemWatcher::fileChanged, this, [this] { takeBackWordFile(); });
    // The folder is watched as well because replacing a file ends the watch on its path. One save
    // can thus raise several signals, which takeBackWordFile sorts out by time and size.
    connect(&m_wordWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { takeBackWordFile(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// Defined here because the header only forward-declares QTemporaryDir, and the unique_ptr needs
// the full type to delete it. Deleting it also removes the temporary folder.
TfRichEditCommands::~TfRichEditCommands() = default;

void TfRichEditCommands::Init()
{
    PictureFilter = imageFilter();
    m_target = nullptr;
    m_wordTarget = nullptr;
    // Clearing first keeps a repeated call from doubling the entries.
    pmSpcSymbols->clear();
    pmGreek->clear();
    // The items are taken by reference to the array, so its length is known and tables of
    // different sizes fit. Separator positions count from 1: {3, 7} puts lines after the third and
    // seventh entries, so adding or moving a symbol in the table means checking these numbers too.
    auto fill = [this](QMenu* menu, const auto& items, std::initializer_list<int> separatorsAfter) {
        int index = 0;
        for (const SymbolItem& item : items) {
            QAction* a = menu->addAction(QString::fromUtf8(item.caption));
            a->setData(item.code);
            // The sign of the code carries the small size: -68 becomes InsertSymbol(68, true), and
            // 208 becomes InsertSymbol(208, false). The code is captured by value, so the slot
            // does not depend on the loop variable.
            connect(a, &QAction::triggered, this, [this, code = item.code] { InsertSymbol(std::abs(code), code < 0); });
            ++index;
            if (std::find(separatorsAfter.begin(), separatorsAfter.end(), index) != separatorsAfter.end())
                menu->addSeparator();
        }
    };
    fill(pmSpcSymbols, kSymbols, {3, 7});
    fill(pmGreek, kGreek, {});
    UpdateActions();
}

// Accepts null to detach. The old connections are cut first; otherwise the former edit would go on
// triggering updates, and setting the same edit twice would run each update twice.
void TfRichEditCommands::SetTarget(TRxRichEdit* Edit)
{
    for (const auto& c : m_targetConnections)
        disconnect(c);
    m_targetConnections.clear();
    m_target = Edit;
    if (Edit) {
        auto update = [this] { UpdateActions(); };
        m_targetConnections << connect(Edit, &QTextEdit::selectionChanged, this, update)
                            << connect(Edit, &QTextEdit::cursorPositionChanged, this, update)
                            << connect(Edit, &QTextEdit::currentCharFormatChanged, this, update)
                            << connect(Edit, &QTextEdit::undoAvailable, this, update);
    }
    UpdateActions();
}

void TfRichEditCommands::UpdateActions()
{
    // The guarded pointer turns null when the edit is destroyed, so a deleted target counts as
    // none here.
    const bool target = m_target;
    const bool selection = target && m_target->textCursor().hasSelection();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // Depends on the file alone, not on the target: while a text is out, a second one cannot be
    // sent. With no target the action may be enabled, and editInWordProcessor then returns at
    // once.
    aWordEdit->setEnabled(m_wordFile.isEmpty());
    aCopy->setEnabled(selection);
    aCut->setEnabled(selection);
    aPaste->setEnabled(target && clip && !clip->formats().isEmpty());
    aUndo->setEnabled(target && m_target->document()->isUndoAvailable());
    for (QAction* a : {aFont, aSetDefFont, aSuperscript, aSubscript, aBold, aItalic, aUnderline, aAlignLeft,
                       aAlignCenter, aAlignRight, aPict, aObject, aSpcSymbol})
        a->setEnabled(target);
    // Without a target there is no format to show, so the check marks stay as they were.
    if (!target)
        return;
    const QTextCharFormat f = m_target->currentCharFormat();
    // Setting a check mark emits toggled but not triggered, and the handlers are connected to
    // triggered, so refreshing the marks does not change the text.
    aBold->setChecked(f.fontWeight() > QFont::Normal);
    aItalic->setChecked(f.fontItalic());
    aUnderline->setChecked(f.fontUnderline());
    aSuperscript->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    aSubscript->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    const Qt::Alignment a = m_target->alignment();
    aAlignLeft->setChecked(a.testFlag(Qt::AlignLeft) || a.testFlag(Qt::AlignLeading));
    aAlignCenter->setChecked(a.testFlag(Qt::AlignHCenter));
    aAlignRight->setChecked(a.testFlag(Qt::AlignRight) || a.testFlag(Qt::AlignTrailing));
}

// The callback is optional, and calling an empty std::function would throw.
void TfRichEditCommands::BeginEdit()
{
    if (OnBeginEdit)
        OnBeginEdit();
}

// With a selection the format goes onto the selected text; without one it applies to what is typed
// next. Only properties set in Format change, so callers fill in just what they mean to alter.
void TfRichEditCommands::mergeFormat(const QTextCharFormat& Format)
{
    if (!m_target)
        return;
    BeginEdit();
    m_target->mergeCurrentCharFormat(Format);
    m_target->setFocus();
    UpdateActions();
}

// Superscript and subscript are values of one property. Asking for superscript on subscript text
// switches it over directly, and asking for it again returns the text to normal.
void TfRichEditCommands::toggleVertical(QTextCharFormat::VerticalAlignment Wanted)
{
    if (!m_target)
        return;
    QTextCharFormat f;
    f.setVerticalAlignment(m_target->currentCharFormat().verticalAlignment() == Wanted
                               ? QTextCharFormat::AlignNormal
                               : Wanted);
    mergeFormat(f);
}

// Shifts the left margin of each paragraph the selection touches, or of the caret's paragraph when
// nothing is selected. Going down by 10, a margin of 25 becomes 15, then 5, and then 0, since a
// margin of 9 or less is set to zero.
void TfRichEditCommands::indent(int Delta)
{
    if (!m_target)
        return;
    BeginEdit();
    QTextCursor c = m_target->textCursor();
    const QTextBlock last = m_target->document()->findBlock(c.selectionEnd());
    // The edit block spans the document, so the changes made through the temporary cursors below
    // join into one undo step. It must be closed on the way out, hence no return inside the loop.
    c.beginEditBlock();
    for (QTextBlock b = m_target->document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        const qreal margin = f.leftMargin();
        f.setLeftMargin(Delta > 0 ? margin + Delta : margin > 9 ? margin + Delta : 0);
        QTextCursor(b).setBlockFormat(f);
        if (b == last)
            break;
    }
    c.endEditBlock();
    m_target->setFocus();
}

void TfRichEditCommands::chooseFont()
{
    if (!m_target)
        return;
    const QTextCharFormat current = m_target->currentCharFormat();
    os::FontRequest request;
    request.caption = QStringLiteral("Шрифт");
    request.font = current.font();
    // Text with no colour of its own has no brush, so the dialog starts from the palette's text
    // colour, the one such text is drawn in.
    request.color = current.foreground().style() == Qt::NoBrush ? palette().color(QPalette::Text)
                                                                 : current.foreground().color();
    request.owner = this;
    if (!os::prompts().chooseFont(request))
        return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{request.font.family()});
    // A font sized in pixels reports a point size of -1; the text then keeps the size it has.
    if (request.font.pointSizeF() > 0)
        f.setFontPointSize(request.font.pointSizeF());
    f.setFontWeight(request.font.weight());
    f.setFontItalic(request.font.italic());
    f.setFontUnderline(request.font.underline());
    f.setFontStrikeOut(request.font.strikeOut());
    if (request.color.isValid())
        f.setForeground(request.color);
    mergeFormat(f);
}

void TfRichEditCommands::InsertSymbol(int Code, bool Small)
{
    if (!m_target)
        return;
    BeginEdit();
    // Inserted as the Unicode character through the cursor: the user's
    // clipboard is left alone.
    const int size = RichDefaultFont().Size;
    // textCursor returns a copy, so the caret has to be handed back with setTextCursor below. Any
    // selected text is replaced by the symbol.
    QTextCursor c = m_target->textCursor();
    c.insertText(QString(richtext::symbolToUnicode(static_cast<unsigned char>(Code))),
                 defaultFontFormat(Small && size > 4 ? size - 4 : size));
    c.clearSelection();
    m_target->setTextCursor(c);
    // Comes after the caret is set, because moving the caret picks up the format of the
    // neighbouring character. Without it, typing after a small symbol would go on 4 points
    // smaller, for instance at 8 instead of 12.
    m_target->setCurrentCharFormat(defaultFontFormat(size));
    m_target->setFocus();
}

void TfRichEditCommands::insertPicture()
{
    if (!m_target)
        return;
    os::FileRequest request;
    request.caption = QStringLiteral("Рисунок");
    // The fallback covers a call with no filter prepared by Init.
    request.filter = PictureFilter.isEmpty() ? imageFilter() : PictureFilter;
    request.mustExist = true;
    request.owner = this;
    const QString path = os::prompts().openFile(request);
    if (path.isEmpty())
        return;
    // The reader does not own the file it reads from, so this object has to outlive it.
    os::ChosenFile chosen(path, {QStringLiteral("картинку"), richtext::kMaxPictureFileSize});
    QImageReader reader(&chosen.file());
    QImage image;
    QSize declared;
    // Both failures throw before BeginEdit, so a rejected file leaves the text and its edit state
    // untouched.
    switch (richtext::readBoundedPicture(reader, image, &declared)) {
    case richtext::PictureRead::Read: break;
    case richtext::PictureRead::TooLarge:
        throw os::Exception(richtext::tooLargePictureText(os::visibleText(QFileInfo(path).fileName()), declared));
    case richtext::PictureRead::NotAPicture:
        throw os::Exception(QStringLiteral("Файл «%1» не читается как картинка.")
                                .arg(os::visibleText(QFileInfo(path).fileName())));
    }
    BeginEdit();
    // The text stores only a name for the picture, so the image has to be registered in this same
    // document before the format that refers to it is inserted.
    const QString name = richtext::addDocumentPicture(m_target->document(), image);
    QTextCursor c = m_target->textCursor();
    c.insertImage(richtext::pictureCharFormat(name, image.size()));
    m_target->setFocus();
}

// Opens the menu just under the action's button, or at the mouse pointer if the toolbar has no
// widget for it. popup returns at once; the chosen symbol arrives later through the entry's own
// signal.
void TfRichEditCommands::dropMenu(QMenu* Menu, QAction* Action)
{
    QWidget* button = tb1->widgetForAction(Action);
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
    Menu->popup(at);
}

void TfRichEditCommands::editInWordProcessor()
{
    // One text at a time: a second call does nothing while the edit that was sent out still
    // exists.
    if (!m_target || m_wordTarget)
        return;
    // The folder belongs to this local pointer until the document has opened, so each early return
    // below deletes it along with the file.
    auto dir = std::make_unique<QTemporaryDir>();
    const QString path = dir->isValid() ? dir->filePath(QStringLiteral("text.rtf")) : QString();
    QFile file(path);
    // An empty text goes out as an empty file: the processor opens an empty
    // document.
    const QByteArray text = m_target->document()->isEmpty() ? QByteArray() : m_target->rtf();
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        Err(dmstat::WordFailedText);
        return;
    }
    // The buffered bytes reach the disk at the flush: a full disk shows
    // there, and a cut copy is never opened (it goes with its folder).
    if (file.write(text) != text.size() || !file.flush()) {
        Err(QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + os::fileErrorText(file, true));
        return;
    }
    // Closed before the other program opens it, so nothing here still holds the file.
    file.close();
    if (!os::shell().openDocument(path)) {
        Err(dmstat::WordFailedText);
        return;
    }
    // From here the frame keeps the folder alive for as long as the processor may need the file.
    m_wordDir = std::move(dir);
    m_wordFile = path;
    m_wordTarget = m_target;
    const QFileInfo info(path);
    // Time and size are taken after our own write, so that write is not mistaken for a change by
    // the user.
    m_wordStamp = info.lastModified();
    m_wordSize = info.size();
    m_wordWatcher.addPath(path);
    m_wordWatcher.addPath(info.absolutePath());
    UpdateActions();
}

// Runs on each file or folder signal and loads the text only if the file really changed. The
// result goes to the edit it came from, even if the toolbar has since moved to another target; if
// that edit is gone, nothing happens.
void TfRichEditCommands::takeBackWordFile()
{
    if (!m_wordTarget || m_wordFile.isEmpty())
        return;
    const QFileInfo info(m_wordFile);
    if (!info.exists())
        return; // between removing and renaming a saved copy
    // The watcher drops a path whose file was removed, so after a save by replacement the new file
    // has to be added again.
    if (!m_wordWatcher.files().contains(m_wordFile))
        m_wordWatcher.addPath(m_wordFile);
    // Folder signals also come for other files the processor creates there, and a single save may
    // signal twice; both stop here.
    if (info.lastModified() == m_wordStamp && info.size() == m_wordSize)
        return;
    // Recorded before loading, so a later signal for the same save does not load the text again
    // and overwrite what was typed in between.
    m_wordStamp = info.lastModified();
    m_wordSize = info.size();
    // A failure leaves the text as it was at that point.
    try {
        QFile file(m_wordFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray content = file.readAll();
        BeginEdit();
        m_wordTarget->setRtf(content);
        TrimRichEditBreaks(m_wordTarget);
    } catch (const std::exception&) {
    }
}
