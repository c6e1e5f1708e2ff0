/*
 * Runs the rich text helpers on real viewers, editors and documents and reads the outcome back
 * through text blocks and cursors. Most tests fill a document, call one helper and compare the
 * whole list of paragraphs, so a paragraph too many fails as surely as a missing one. Tests that
 * change the shared default font hold a guard that puts it back, which keeps the tests independent
 * of their order.
 */
#include "testing/db/mRTF.h"

#include "platform/os/Exceptions.h"
#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/RichDocument.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// Table cells count as blocks too, and a new document already has one block, so an empty document
// gives a list with one empty string and not an empty list.
QStringList blocks(const QTextDocument *doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// A cursor reports the format of the character before it, hence the step past the position asked
// for. The result is empty when that character's format names no family.
QString familyAt(QTextDocument *doc, int position)
{
    QTextCursor c(doc);
    c.setPosition(position + 1);
    const QStringList f = c.charFormat().fontFamilies().toStringList();
    return f.isEmpty() ? QString() : f.first();
}

// Restores the default font the tests change.
struct DefaultFontGuard
{
    // The copy is taken when the guard is constructed, so the guard must be declared before the
    // first assignment to RichDefaultFont(). Its destructor also runs when an ASSERT leaves the
    // test early.
    TRichDefaultFont saved = RichDefaultFont();
    ~DefaultFontGuard() { RichDefaultFont() = saved; }
};

} // namespace

TEST(mRTF, SetupRTFViewerPreparesAViewer)
{
    TRTFViewer v;
    // Read before the setup, so that the check below holds whatever delimiters a new viewer starts
    // with.
    const QString delimiters = v.wordDelimiters();
    SetupRTFViewer(&v);
    ASSERT_NE(v.styles(), nullptr);
    // As a child of the viewer, the style sheet is deleted together with it.
    EXPECT_EQ(v.styles()->parent(), &v);
    ASSERT_EQ(v.styles()->textStyles.size(), 1);
    EXPECT_EQ(v.styles()->textStyles[0].fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(v.styles()->textStyles[0].size, 14);
    EXPECT_EQ(v.wordDelimiters(), delimiters + QChar(0x2026)); // code 133 of Windows-1251
    EXPECT_EQ(v.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(v.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(v.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(v.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(v.margins(), QMargins(5, 5, 5, 5));
    // A second setup keeps the style sheet it has.
    richtext::RichStyles *styles = v.styles();
    SetupRTFViewer(&v);
    EXPECT_EQ(v.styles(), styles);
    EXPECT_EQ(styles->textStyles.size(), 1);
}

TEST(mRTF, GetDefaultTextStyleFollowsTheChainOrAddsAStyle)
{
    DefaultFontGuard guard;
    TRTFViewer v;
    try {
        // SetupRTFViewer has not run here, so the viewer has no style sheet to search.
        GetDefaultTextStyle(&v);
        FAIL() << "no exception";
    } catch (const os::Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Style is not defined"));
    }

    auto *styles = new richtext::RichStyles(&v);
    v.setStyles(styles);
    // Each step of the chain changes one property of the style found before.
    richtext::TextStyle arialRed;                    // 0: Arial 10, red
    arialRed.color = Qt::red;
    richtext::TextStyle arial = arialRed;            // 1: Arial 10, window text
    arial.color = QColor();
    richtext::TextStyle times10 = arial;             // 2: Times New Roman 10
    times10.fontName = QStringLiteral("Times New Roman");
    richtext::TextStyle times14Bold = times10;       // 3: Times New Roman 14 bold
    times14Bold.size = 14;
    times14Bold.bold = true;
    richtext::TextStyle times14 = times14Bold;       // 4: Times New Roman 14
    times14.bold = false;
    styles->textStyles = {arialRed, arial, times10, times14Bold, times14};
    // Index 4 is the end of the chain, Times New Roman 14 without bold; the unchanged count shows
    // that a complete chain adds nothing.
    EXPECT_EQ(GetDefaultTextStyle(&v), 4);
    EXPECT_EQ(styles->textStyles.size(), 5);

    // A chain that breaks adds the default style, which the next call finds.
    RichDefaultFont() = TRichDefaultFont{QStringLiteral("Arial"), 12};
    // The sheet holds Arial only at size 10, so nothing fits Arial 12 and a new style is appended
    // at index 5, the old count.
    EXPECT_EQ(GetDefaultTextStyle(&v), 5);
    EXPECT_EQ(styles->textStyles[5].fontName, QStringLiteral("Arial"));
    EXPECT_EQ(styles->textStyles[5].size, 12);
    EXPECT_FALSE(styles->textStyles[5].color.isValid());
    EXPECT_EQ(GetDefaultTextStyle(&v), 5);
    EXPECT_EQ(styles->textStyles.size(), 6);
}

TEST(mRTF, LoadRVFromStreamAppendsFromTheStart)
{
    TRTFViewer v;
    SetupRTFViewer(&v);
    AddRVText(&v, QStringLiteral("first"));
    QBuffer empty;
    empty.open(QIODevice::ReadWrite);
    // An empty stream is accepted and adds no paragraph, not even a blank one.
    LoadRVFromStream(&empty, v.document());
    EXPECT_EQ(blocks(v.document()), QStringList{QStringLiteral("first")});

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // Writing leaves the buffer positioned at its end, so a loader that read on from there would
    // find nothing. The escaped bytes are Windows-1251 letters, and the closing \par must not
    // produce an extra empty paragraph.
    stream.write("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0\\fs20 \\'e2\\'f2\\'ee\\'f0\\'ee\\'e5\\par}");
    // The stream is read from its start wherever it stands.
    LoadRVFromStream(&stream, v.document());
    EXPECT_EQ(blocks(v.document()), (QStringList{QStringLiteral("first"), QStringLiteral("второе")}));
    // The loaded text's style joins the style sheet.
    richtext::TextStyle arial10;
    arial10.fontName = QStringLiteral("Arial");
    arial10.size = 10;
    // Index 0 is taken by the Times New Roman style from the setup, so the loaded one must come
    // later. RTF counts font sizes in half points: \fs20 is size 10.
    EXPECT_GE(v.styles()->indexOf(arial10), 1);
}

TEST(mRTF, AddRVTextAppendsParagraphsInStyleZero)
{
    TRTFViewer v;
    SetupRTFViewer(&v);
    // Even an empty text counts as a paragraph. It takes the block a new document already has, so
    // the two calls give two blocks, not three.
    AddRVText(&v, QString());
    AddRVText(&v, QStringLiteral("Ответ: 5"));
    EXPECT_EQ(blocks(v.document()), (QStringList{QString(), QStringLiteral("Ответ: 5")}));
    EXPECT_EQ(familyAt(v.document(), v.document()->lastBlock().position()), QStringLiteral("Times New Roman"));
}

// Only the end of the document may change: blanks before or inside a text stay, while spaces, line
// breaks and the line separator U+2028 at the end go.
TEST(mRTF, TrimRVTailRemovesBlanksAndEmptyItemsAtTheEnd)
{
    struct Case
    {
        QStringList items;
        QStringList expected;
    } cases[] = {
        // A non-empty text, an empty one and one of blanks: only the first stays, trimmed.
        {{QStringLiteral("abc  "), QString(), QStringLiteral("   ")}, {QStringLiteral("abc")}},
        // The first item is never deleted, even when it becomes empty.
        {{QStringLiteral("   ")}, {QString()}},
        {{QStringLiteral(" \r\n "), QString(), QString()}, {QString()}},
        {{QStringLiteral("a b"), QStringLiteral("c\u2028")}, {QStringLiteral("a b"), QStringLiteral("c")}},
        {{QStringLiteral("  lead")}, {QStringLiteral("  lead")}},
    };
    // Each case gets a fresh document, and the items joined with bars identify the failing one.
    for (const Case &c : cases) {
        QTextDocument doc;
        for (const QString &item : c.items)
            richtext::appendParagraph(&doc, item);
        TrimRVTail(&doc);
        EXPECT_EQ(blocks(&doc), c.expected) << c.items.join(u'|').toStdString();
    }
}

TEST(mRTF, TrimRVTailStopsAtAPictureOrATable)
{
    QTextDocument doc;
    richtext::appendParagraph(&doc, QStringLiteral("text"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QTextCursor c = richtext::beginParagraph(&doc);
    c.insertImage(richtext::pictureCharFormat(richtext::addDocumentPicture(&doc, img), QSizeF(4, 4)));
    // These blanks stand in the picture's own paragraph: they must go while the picture stays. In
    // the block's text a picture shows as one object replacement character.
    c.insertText(QStringLiteral("  "));
    richtext::appendParagraph(&doc, QStringLiteral(" "));
    TrimRVTail(&doc);
    EXPECT_EQ(blocks(&doc), (QStringList{QStringLiteral("text"), QString(QChar::ObjectReplacementCharacter)}));

    QTextDocument tdoc;
    QTextCursor tc(&tdoc);
    tc.insertTable(1, 1);
    richtext::appendParagraph(&tdoc, QStringLiteral(" "));
    richtext::appendParagraph(&tdoc, QString());
    TrimRVTail(&tdoc);
    // Qt keeps a block after a table, and that is the last block here. With the cell directly
    // before it, both appended paragraphs are gone and the table is whole.
    EXPECT_EQ(tdoc.lastBlock().previous().text(), QString()); // the cell
    EXPECT_NE(QTextCursor(tdoc.lastBlock().previous()).currentTable(), nullptr);
}

TEST(mRTF, NormalizeRVCentresPictures)
{
    QTextDocument doc;
    LoadRVFromStream(QByteArray("{\\rtf1 a{\\pict\\dibitmap0\\picw1\\pich1 "
                                "28000000010000000100000001001800000000000400000000000000000000000000000000000000"
                                "0000ff00}b\\par\\par   \\par}"),
                     &doc);
    NormalizeRV(&doc);
    // The empty paragraph and the one of three blanks have gone as well, so normalising also trims
    // the tail.
    EXPECT_EQ(blocks(&doc), QStringList{QStringLiteral("a\uFFFCb")});
    QTextCursor c(&doc);
    // The picture is the character at position 1, between the two letters, so position 2 is where
    // a cursor reports its format.
    c.setPosition(2);
    ASSERT_TRUE(c.charFormat().isImageFormat());
    EXPECT_EQ(c.charFormat().verticalAlignment(), QTextCharFormat::AlignMiddle);
    EXPECT_FALSE(c.charFormat().toImageFormat().name().isEmpty()); // the picture stays
}

TEST(mRTF, RichEditDefaultFontAndSymbolCharacters)
{
    DefaultFontGuard guard;
    RichDefaultFont() = TRichDefaultFont{QStringLiteral("Arial"), 12};
    TRxRichEdit edit;
    SetRichEditDefaultFont(&edit);
    EXPECT_EQ(edit.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(edit.font().pointSize(), 12);
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().lineHeightType(), QTextBlockFormat::MinimumHeight);
    EXPECT_DOUBLE_EQ(edit.document()->firstBlock().blockFormat().lineHeight(), 20);

    edit.setRtf("{\\rtf1{\\fonttbl{\\f0 Courier New;}{\\f1\\fcharset2 Symbol;}}\\f0\\fs20 a{\\f1\\'b3}b\\par c\\par}");
    QTextCursor sel = edit.textCursor();
    // The cursor starts away from 0, so that the position checked at the end proves that
    // ApplyDefaultFont moved it to the start. textCursor() returns a copy, which has to be set
    // back to take effect.
    sel.setPosition(1);
    edit.setTextCursor(sel);
    ApplyDefaultFont(&edit);
    EXPECT_EQ(familyAt(edit.document(), 0), QStringLiteral("Arial"));
    // The formula sign keeps its font: no family of its own (the editor's
    // default font draws it), and its size.
    EXPECT_EQ(familyAt(edit.document(), 1), QString());
    EXPECT_EQ(familyAt(edit.document(), 2), QStringLiteral("Arial"));
    // Position 3 is the paragraph separator and 4 the letter c, so the font reaches beyond the
    // first paragraph.
    EXPECT_EQ(familyAt(edit.document(), 4), QStringLiteral("Arial"));
    QTextCursor at(edit.document());
    at.setPosition(1);
    EXPECT_DOUBLE_EQ(at.charFormat().fontPointSize(), 12);
    // Behind the formula sign the size is still 10, from \fs20, while the letter before it has
    // taken the default 12.
    at.setPosition(2);
    EXPECT_DOUBLE_EQ(at.charFormat().fontPointSize(), 10);
    EXPECT_TRUE(richtext::isSymbolRun(at.charFormat()));
    EXPECT_EQ(edit.textCursor().position(), 0);
    EXPECT_FALSE(edit.textCursor().hasSelection());
}

TEST(mRTF, TrimRichEditBreaksRemovesBreaksUpToATable)
{
    TRxRichEdit edit;
    // Three breaks after the text make four blocks, of which one remains.
    edit.setPlainText(QStringLiteral("text\n\n\n"));
    TrimRichEditBreaks(&edit);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("text"));

    TRxRichEdit table;
    QTextCursor c(table.document());
    c.insertText(QStringLiteral("before"));
    c.insertTable(1, 2);
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("\n\n\n"));
    EXPECT_EQ(table.document()->blockCount(), 7); // before, two cells, the block after the table, three breaks
    TrimRichEditBreaks(&table);
    // The three breaks are gone; the block that closes the table stays.
    EXPECT_EQ(table.document()->blockCount(), 4);
    // The block before the last one still lies in the table, so trimming stopped at the table's
    // edge.
    EXPECT_NE(QTextCursor(table.document()->lastBlock().previous()).currentTable(), nullptr);

    TRxRichEdit empty;
    // An empty editor still has one block, which cannot be removed; the call has to end without
    // touching it.
    TrimRichEditBreaks(&empty);
    EXPECT_TRUE(empty.toPlainText().isEmpty());
}
