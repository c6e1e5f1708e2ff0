/*
 * Sets up rich-text viewers and edits and appends stored RTF to their documents, with one default
 * font shared through RichDefaultFont. SetupRTFViewer gives a viewer its style sheet and first
 * style; LoadRVFromStream then appends texts and merges their styles into the sheet, while
 * AddRVText writes with style 0. NormalizeRV tidies a document once its content is in place. The
 * font is read at each call, so changing it affects only later setup and formatting.
 */
#include "mRTF.h"

#include "platform/os/Cp1251.h"
#include "platform/os/Exceptions.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"

#include <QIODevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>

namespace {

using richtext::TextStyle;

// Line spacing "at least" 15 points, in the layout's pixels (96 per inch).
constexpr double kRichEditLineSpacingPx = 15.0 * 96 / 72;

// The style itself when it has the property, else the first other style that
// has it and equals the starting style in everything else.
int findWith(const QList<TextStyle> &styles, int start, const std::function<bool(const TextStyle &)> &has,
             const std::function<void(TextStyle &, const TextStyle &)> &takeProperty)
{
    // Lets searches be chained: a -1 from one search passes through all the following ones. An
    // empty list also ends here.
    if (start < 0 || start >= styles.size())
        return -1;
    if (has(styles[start]))
        return start;
    for (int j = 0; j < styles.size(); ++j) {
        if (j == start || !has(styles[j]))
            continue;
        // Copies the starting style, gives the copy the candidate's property and compares the
        // whole. Starting from Arial 14 bold and looking for Times New Roman, Times New Roman 14
        // bold matches but Times New Roman 12 bold does not.
        TextStyle probe = styles[start];
        takeProperty(probe, styles[j]);
        if (probe == styles[j])
            return j;
    }
    return -1;
}

} // namespace

TRichDefaultFont &RichDefaultFont()
{
    static TRichDefaultFont font;
    return font;
}

int GetDefaultTextStyle(TRTFViewer *Viewer)
{
    richtext::RichStyles *styles = Viewer->styles();
    if (!styles)
        throw os::Exception(QStringLiteral("Style is not defined"));
    const TRichDefaultFont &def = RichDefaultFont();
    const QList<TextStyle> &list = styles->textStyles;

    // Four searches narrow the choice from style 0: colours, font name, size, then plain type.
    // Each changes one property and keeps the rest, so what earlier searches settled still holds
    // at the end.
    int s = findWith(
        list, 0, [](const TextStyle &t) { return t.isWindowTextColor() && !t.background.isValid(); },
        [](TextStyle &t, const TextStyle &o) {
            t.color = o.color;
            t.background = o.background;
        });
    s = findWith(
        list, s, [&](const TextStyle &t) { return t.fontName == def.Name; },
        [](TextStyle &t, const TextStyle &o) { t.fontName = o.fontName; });
    s = findWith(
        list, s, [&](const TextStyle &t) { return qFuzzyCompare(t.size, double(def.Size)); },
        [](TextStyle &t, const TextStyle &o) { t.size = o.size; });
    s = findWith(
        list, s, [](const TextStyle &t) { return !t.bold && !t.italic && !t.underline; },
        [](TextStyle &t, const TextStyle &o) {
            t.bold = o.bold;
            t.italic = o.italic;
            t.underline = o.underline;
        });
    if (s >= 0)
        return s;
    // Reached when any search failed; everything except name and size keeps the defaults of
    // TextStyle.
    TextStyle fresh;
    fresh.fontName = def.Name;
    fresh.size = def.Size;
    return styles->addTextStyle(fresh);
}

void SetupRTFViewer(TRTFViewer *Viewer)
{
    if (!Viewer->styles()) {
        auto *styles = new richtext::RichStyles(Viewer);
        Viewer->setStyles(styles);
        styles->textStyles.clear();
        // The list was just emptied, so the searches fail and the default style becomes the first
        // entry, the one AddRVText uses.
        GetDefaultTextStyle(Viewer);
    }
    // Code 133 in Windows-1251 is the ellipsis, which thus ends a word. Each call appends it
    // again.
    Viewer->setWordDelimiters(Viewer->wordDelimiters() + os::cp1251ToChar(133));
    richtext::RtfReadSettings &rs = Viewer->rtfReadSettings();
    rs.addStyles = true;
    rs.unicodeMixed = true;
    rs.extractMetafileBitmaps = false;
    Viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the link flags are set, so text can be neither selected nor edited, while links work by
    // mouse and keyboard.
    Viewer->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Viewer->setLineWrapMode(QTextEdit::WidgetWidth);
    Viewer->setMargins(QMargins(5, 5, 5, 5));
}

void LoadRVFromStream(const QByteArray &Data, QTextDocument *Document)
{
    if (Data.isEmpty())
        return;
    // Only the appended text brings new styles: a document built by
    // appending many texts is not walked again each time.
    const int from = Document->characterCount() - 1;
    richtext::appendRtf(Document, Data);
    if (richtext::RichStyles *styles = richtext::stylesOf(Document))
        styles->mergeFrom(Document, from);
}

void LoadRVFromStream(QIODevice *Stream, QTextDocument *Document)
{
    if (!Stream || Stream->size() == 0)
        return;
    Stream->seek(0);
    LoadRVFromStream(Stream->readAll(), Document);
}

void AddRVText(TRTFViewer *Viewer, const QString &Text)
{
    // Without a style sheet the paragraph is added with empty formats instead of failing.
    richtext::RichStyles *styles = Viewer->styles();
    const QTextCharFormat format = styles ? styles->charFormat(0) : QTextCharFormat();
    const QTextBlockFormat block = styles ? styles->paraFormat(0) : QTextBlockFormat();
    richtext::appendParagraph(Viewer->document(), Text, format, block);
}

void CenterRVPictures(QTextDocument *Document)
{
    richtext::centerPictures(Document);
}

void TrimRVTail(QTextDocument *Document)
{
    richtext::trimTail(Document);
}

void NormalizeRV(QTextDocument *Document)
{
    CenterRVPictures(Document);
    TrimRVTail(Document);
}

void SetRichEditDefaultFont(QTextEdit *Edit)
{
    QTextCursor all(Edit->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    // 15 * 96 / 72 gives 20 pixels. As a minimum height it still lets lines with larger text or
    // pictures grow.
    spacing.setLineHeight(kRichEditLineSpacingPx, QTextBlockFormat::MinimumHeight);
    all.mergeBlockFormat(spacing);
    QTextCursor caret = Edit->textCursor();
    caret.mergeBlockFormat(spacing);
    Edit->setTextCursor(caret);
    const TRichDefaultFont &def = RichDefaultFont();
    QFont font(def.Name);
    font.setPointSize(def.Size);
    Edit->setFont(font);
    // A document's default font shows only where the text carries no font of its own.
    Edit->document()->setDefaultFont(font);
}

void ApplyDefaultFont(QTextEdit *Edit)
{
    const TRichDefaultFont &def = RichDefaultFont();
    richtext::applyFontExceptSymbol(Edit->document(), def.Name, def.Size);
    // Moving to the start also drops any selection.
    QTextCursor c = Edit->textCursor();
    c.movePosition(QTextCursor::Start);
    Edit->setTextCursor(c);
}

void TrimRichEditBreaks(QTextEdit *Edit)
{
    richtext::trimTrailingBreaks(Edit->document());
}
