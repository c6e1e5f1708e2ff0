// The rich-text toolbar frame on a real rich edit, offscreen.

#include "testing/client/glossary/RichEditCommands.h"

#include "testing/db/Data.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Drives the rich-text toolbar through its own actions and menus against a real edit, then reads
// the outcome back from the document. The fixture runs Init and attaches the edit with SetTarget,
// so a test body starts with a live toolbar. A test usually loads text with text(), triggers an
// action and checks character or block formats. Answers for dialogs and the shell are set up
// before the trigger, because the action asks for them while it runs. beginEdits counts the
// OnBeginEdit calls.
class Toolbar : public ::testing::Test
{
protected:
    Toolbar()
    {
        SetRichEditDefaultFont(&edit);
        commands.Init();
        commands.SetTarget(&edit);
        commands.OnBeginEdit = [this] { ++beginEdits; };
    }

    // Leaves the whole text selected, so a format action has something to work on. An empty string
    // leaves an empty selection.
    void text(const QString& Text)
    {
        edit.setPlainText(Text);
        QTextCursor all(edit.document());
        all.select(QTextCursor::Document);
        edit.setTextCursor(all);
    }
    // A cursor without a selection reports the format of the character before it: on "abc",
    // position 2 reads the "b".
    QTextCharFormat formatAt(int Position)
    {
        QTextCursor c(edit.document());
        c.setPosition(Position);
        return c.charFormat();
    }
    // The caption must match exactly. A miss is recorded as a failure before null comes back.
    QAction* menuItem(QMenu* Menu, const QString& Caption)
    {
        for (QAction* a : Menu->actions())
            if (a->text() == Caption)
                return a;
        ADD_FAILURE() << "no menu item " << Caption.toStdString();
        return nullptr;
    }

    // Declared before commands, so it is destroyed after them and the toolbar's target outlives
    // the toolbar.
    TRxRichEdit edit;
    TfRichEditCommands commands;
    int beginEdits = 0;
};

TEST_F(Toolbar, ActionsNeedATargetAsTheirTableSays)
{
    // Init without SetTarget shows the state of the actions when no edit is attached: bold and
    // font are off, indent and Greek stay on.
    TfRichEditCommands bare;
    bare.Init();
    EXPECT_FALSE(bare.aBold->isEnabled());
    EXPECT_FALSE(bare.aFont->isEnabled());
    EXPECT_TRUE(bare.aIncreaseIndent->isEnabled());
    EXPECT_TRUE(bare.aGreek->isEnabled());
    EXPECT_FALSE(bare.aObject->isVisible());
    EXPECT_EQ(commands.aSuperscript->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+=")));
    EXPECT_EQ(commands.aWordEdit->toolTip(), QStringLiteral("Редактировать в MS Word"));
    // With a target attached, copy still depends on the selection: off for empty text, on once
    // "abc" is selected.
    text(QString());
    EXPECT_FALSE(commands.aCopy->isEnabled());
    text(QStringLiteral("abc"));
    EXPECT_TRUE(commands.aCopy->isEnabled());
    EXPECT_TRUE(commands.aBold->isEnabled());
}

TEST_F(Toolbar, TogglesReturnTheTextToWhereItWas)
{
    text(QStringLiteral("abc"));
    commands.aBold->trigger();
    EXPECT_EQ(formatAt(2).fontWeight(), QFont::Bold);
    EXPECT_TRUE(commands.aBold->isChecked());
    commands.aBold->trigger();
    EXPECT_EQ(formatAt(2).fontWeight(), QFont::Normal);
    EXPECT_FALSE(commands.aBold->isChecked());
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abc"));

    // Subscript and superscript exclude each other. Going straight from one to the other swaps the
    // alignment and unchecks the first; triggering the active one again brings back normal text.
    commands.aSubscript->trigger();
    EXPECT_EQ(formatAt(2).verticalAlignment(), QTextCharFormat::AlignSubScript);
    commands.aSuperscript->trigger();
    EXPECT_EQ(formatAt(2).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_FALSE(commands.aSubscript->isChecked());
    commands.aSuperscript->trigger();
    EXPECT_EQ(formatAt(2).verticalAlignment(), QTextCharFormat::AlignNormal);

    commands.aAlignCenter->trigger();
    // The mask drops the vertical alignment bits, leaving only the horizontal part to compare.
    EXPECT_EQ(edit.document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(commands.aAlignCenter->isChecked());
    // Only proves that the callback was reached; the number of calls is left open.
    EXPECT_GT(beginEdits, 0);
}

TEST_F(Toolbar, IndentStepsByTenNeverBelowZero)
{
    const struct
    {
        qreal from;
        bool increase;
        // The step is a plain ten with a floor at zero, not a snap to multiples of ten: 5 - 10
        // stops at 0, 25 - 10 gives 15 and 5 + 10 gives 15.
        qreal expected;
    } cases[] = {{5, false, 0}, {25, false, 15}, {10, false, 0}, {0, false, 0}, {0, true, 10}, {5, true, 15}};
    for (const auto& c : cases) {
        // Two paragraphs, both selected, show that the margin changes in every block of the
        // selection and not just in the one holding the cursor.
        text(QStringLiteral("one\ntwo"));
        QTextCursor all = edit.textCursor();
        QTextBlockFormat f;
        f.setLeftMargin(c.from);
        all.mergeBlockFormat(f);
        (c.increase ? commands.aIncreaseIndent : commands.aDecreaseIndent)->trigger();
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            EXPECT_EQ(b.blockFormat().leftMargin(), c.expected) << c.from << (c.increase ? " + 10" : " - 10");
    }
}

TEST_F(Toolbar, FontDialogAnswerGoesOnTheSelection)
{
    testsupport::ScriptedPrompts prompts;
    text(QStringLiteral("abc"));
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(20);
    chosen.setItalic(true);
    // Answers are used in the order they are queued: the first trigger gets the font and red, the
    // second gets the cancel.
    prompts.answerFont(chosen, Qt::red).cancelFont();
    commands.aFont->trigger();
    const QTextCharFormat f = formatAt(2);
    EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(f.fontPointSize(), 20);
    EXPECT_TRUE(f.fontItalic());
    EXPECT_EQ(f.foreground().color(), QColor(Qt::red));
    commands.aFont->trigger(); // cancelled: nothing changes
    EXPECT_EQ(formatAt(2).fontPointSize(), 20);
}

TEST_F(Toolbar, SymbolGoesInSmallerAndTypingGoesOnInTheDefaultFont)
{
    // Seeded so that the last check can tell whether inserting a symbol disturbed the user's
    // clipboard.
    QApplication::clipboard()->setText(QStringLiteral("буфер"));
    text(QStringLiteral("a"));
    // text() left the "a" selected, and an insertion would replace it. Moving to the end drops the
    // selection.
    QTextCursor end = edit.textCursor();
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    menuItem(commands.pmSpcSymbols, QStringLiteral("треугольник"))->trigger();
    menuItem(commands.pmGreek, QStringLiteral("альфа"))->trigger();
    QTest::keyClicks(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("aΔαx"));
    const TRichDefaultFont& def = RichDefaultFont();
    // In "aΔαx" position 2 reads the triangle, 3 the alpha and 4 the typed x. Only the triangle is
    // four points smaller; with a default size of 14 it would be 10.
    EXPECT_EQ(formatAt(2).fontPointSize(), def.Size - 4);
    EXPECT_EQ(formatAt(3).fontPointSize(), def.Size);
    const QTextCharFormat typed = formatAt(4);
    EXPECT_EQ(typed.fontPointSize(), def.Size);
    EXPECT_EQ(typed.fontFamilies().toStringList().value(0), def.Name);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("буфер"));
}

TEST_F(Toolbar, PictureFromAFileIsInsertedAsAnImage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    testsupport::ScriptedPrompts prompts;
    // The empty path stands for a cancelled dialog and serves the second trigger.
    prompts.answerOpenFile(path).answerOpenFile(QString());
    text(QString());
    commands.aPict->trigger();
    EXPECT_TRUE(formatAt(1).isImageFormat());
    EXPECT_TRUE(commands.PictureFilter.contains(QStringLiteral("*.png")));
    commands.aPict->trigger(); // cancelled
    // An image takes one character and the document counts its closing paragraph mark too, so 2
    // means one picture and nothing else.
    EXPECT_EQ(edit.document()->characterCount(), 2);

    // A pipe no one writes, named as a picture: refused by what it is.
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading normally blocks until someone writes to it, so the kind of file
    // has to be found out before any read.
    ASSERT_TRUE(testsupport::makeFifo(pipe));
    prompts.answerOpenFile(pipe).answerMessage(os::ModalResult::OK,
                                               QStringLiteral("не похож на картинку: это не файл, а именованный канал."));
    // As a click comes: through the event loop, which shows what it throws.
    QMetaObject::invokeMethod(commands.aPict, &QAction::trigger, Qt::QueuedConnection);
    // Delivers the queued trigger, so the refusal has been shown before the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(edit.document()->characterCount(), 2);
}

TEST_F(Toolbar, ExternalEditWritesTheTextOutAndTakesEachSaveBack)
{
    testsupport::RecordingShell shell;
    text(QString());
    commands.aWordEdit->trigger();
    ASSERT_EQ(shell.calls().size(), 1);
    const QString path = shell.calls().front().target;
    EXPECT_EQ(path, commands.WordFile());
    // An empty edit goes out as a file of zero bytes.
    EXPECT_EQ(QFile(path).size(), 0);
    EXPECT_EQ(commands.WordTarget(), &edit);
    // The action stays off while a text is out, so a second external edit cannot start over the
    // first.
    EXPECT_FALSE(commands.aWordEdit->isEnabled());

    // Truncating makes each save replace the whole file. The file closes when the lambda returns,
    // so the content is on disk before the waiting starts.
    auto save = [&](const QByteArray& Content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Content);
    };
    save("{\\rtf1\\ansi new text\\par\\par\\par}");
    // The saved file is picked up through the event loop, so the check retries until the text
    // arrives or time runs out. The closing empty paragraphs are dropped on the way in.
    QTRY_COMPARE(edit.toPlainText(), QStringLiteral("new text"));
    // An empty save counts as a real one and clears the edit, and the external edit goes on after
    // it.
    save(QByteArray());
    QTRY_COMPARE(edit.toPlainText(), QString());
    EXPECT_FALSE(commands.aWordEdit->isEnabled());
}

// A copy cut short (the file size limit stands in for a full disk) is named
// in the error and never handed to the word processor.
TEST_F(Toolbar, ExternalEditOfACutCopySaysSoAndOpensNothing)
{
    testsupport::RecordingShell shell;
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Не удалось записать файл "));
    text(QStringLiteral("abc"));
    {
        // The limit lasts only for this block, so it covers the writing of the copy and not the
        // checks that follow.
        const testsupport::FileSizeLimit limit(16);
        commands.aWordEdit->trigger();
    }
    EXPECT_TRUE(shell.calls().isEmpty());
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_TRUE(prompts.messageTexts().front().contains(QStringLiteral("text.rtf: ")))
        << prompts.messageTexts().front().toStdString();
    // A failed start must leave no target behind and the action enabled, so the user can try
    // again.
    EXPECT_EQ(commands.WordTarget(), nullptr);
    EXPECT_TRUE(commands.aWordEdit->isEnabled());
}

TEST_F(Toolbar, ExternalEditThatCannotStartSaysSo)
{
    testsupport::RecordingShell shell;
    // Makes the shell report that the launch failed, although the copy itself could be written.
    shell.setResult(false);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, dmstat::WordFailedText);
    text(QStringLiteral("abc"));
    commands.aWordEdit->trigger();
    EXPECT_EQ(commands.WordTarget(), nullptr);
    EXPECT_TRUE(commands.aWordEdit->isEnabled());
}

} // namespace
