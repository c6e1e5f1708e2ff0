/*
 * Loads formulas into an editor in a real Qt window and checks the layout, focus and typing,
 * marking of answers, the string written back and the picture for RTF. F builds a formula string
 * from printable notation: @ is the math mark, | the edit mark, / the fraction mark, _ and ^ start
 * a script and ~ ends it. Loading replaces the part controls, so element pointers must be fetched
 * again after it. Expected sizes are mostly added up from measured parts, which keeps them
 * independent of the font's exact metrics.
 */
#include "testing/client/tests/FormulaNotation.h"
#include "testing/client/formula/AutoSizeEdit.h"
#include "testing/client/formula/FAnswerEdit.h"
#include "testing/client/formula/FAnswerSimpleEdit.h"
#include "testing/client/formula/FormulaMetafile.h"
#include "testing/client/formula/Fraction.h"

#include "platform/richtext/Metafile.h"
#include "platform/richtext/RichViewer.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// An editor in a window of its own, on a font of the test packages.
struct EditorWindow
{
    // The window is the Qt parent of the editor and frees it, so the raw pointer below needs no
    // delete and stays valid as long as the struct.
    QWidget window;
    TFAnswerEdit* edit = new TFAnswerEdit(&window);

    // The font is set before a test loads anything, because the expected sizes of scripts and
    // fractions are worked out from these 14 points.
    EditorWindow()
    {
        window.resize(600, 400);
        edit->SetFont(QFont(QStringLiteral("Liberation Sans"), 14));
    }
    // Needed before a test of keyboard focus: Qt reports hasFocus as true only in the active
    // window, and activation arrives asynchronously. Tests that merely measure the layout leave
    // the window hidden.
    void Show()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QList<TFAnswerElement*> Elements() const { return edit->Children(); }
    // Null when the element is a fraction, which has to be cast to TFraction instead. The index
    // must lie within Elements.
    TFAnswerSimpleEdit* Part(int i) const { return dynamic_cast<TFAnswerSimpleEdit*>(Elements().at(i)); }
};

// Parts on one line touch without gaps, so a one-line editor is this sum plus 4 pixels, a margin
// of 2 on either side.
int SumOfWidths(const QList<TFAnswerElement*>& elements)
{
    int sum = 0;
    for (const TFAnswerElement* e : elements)
        sum += e->width();
    return sum;
}

TEST(FAnswerEditTest, OneLineLayoutFollowsTheContent)
{
    EditorWindow w;
    w.edit->LoadFormula(QString());
    // An empty formula still gives a box of 24 by 24 rather than a collapsed one.
    EXPECT_EQ(w.edit->size(), QSize(24, 24));

    // By default a load empties the editable parts. Switched off here, so that 0, 12 and 2 stay in
    // place and are measured with their text.
    w.edit->SetClearAnswers(false);
    w.edit->LoadFormula(F("v@_|0|~@ = |12| + @/1/|2|/@"));
    const auto elements = w.Elements();
    // The eight are "v", subscript 0, " ", "= ", 12, " ", "+ " and the fraction. The text " = "
    // gives two parts because the cut comes after the run of blanks.
    ASSERT_EQ(elements.size(), 8) << "read-only text splits after blanks";
    EXPECT_EQ(w.edit->width(), 4 + SumOfWidths(elements));
    int x = 2;
    for (const TFAnswerElement* e : elements) {
        EXPECT_EQ(e->x(), x);
        x += e->width();
    }
    // The subscript sits lower than the text around it.
    EXPECT_GT(elements[1]->y() + elements[1]->height() / 2, elements[0]->y() + elements[0]->height() / 2);

    // Fractions get three quarters of 14 (10.5 to the even 10), subscripts half.
    EXPECT_EQ(elements[1]->GetFont().pointSize(), 7);
    EXPECT_EQ(elements[7]->GetFont().pointSize(), 10);
    EXPECT_EQ(elements[0]->GetFont().pointSize(), 14);
    // Where the parts must read as large as the text around them, a fraction
    // takes the editor's size.
    w.edit->SetFractionScale(1);
    EXPECT_EQ(w.Elements().at(7)->GetFont().pointSize(), 14);
    // The new scale is laid out at once, without another load.
    EXPECT_EQ(w.edit->width(), 4 + SumOfWidths(w.Elements()));
}

// Fixes the geometry of a fraction: 3 pixels on either side of the wider part, 1 pixel above the
// numerator, 4 between the parts for the line and 1 below the denominator. The height is therefore
// both part heights plus 6.
TEST(FAnswerEditTest, AFractionIsItsWiderPartAndSixPixels)
{
    EditorWindow w;
    w.edit->SetClearAnswers(false);
    w.edit->LoadFormula(F("@/123/|4|/@"));
    auto* fraction = dynamic_cast<TFraction*>(w.Elements().at(0));
    ASSERT_NE(fraction, nullptr);
    const TFAnswerSimpleEdit* numerator = fraction->NumeratorPart();
    const TFAnswerSimpleEdit* denominator = fraction->DenominatorPart();
    EXPECT_GT(numerator->width(), denominator->width());
    EXPECT_EQ(fraction->width(), numerator->width() + 6);
    // The narrower part is centred by integer division, so with an odd remainder the spare pixel
    // falls on its right.
    EXPECT_EQ(denominator->x(), (fraction->width() - denominator->width()) / 2);
    EXPECT_EQ(numerator->y(), 1);
    EXPECT_EQ(denominator->y(), numerator->y() + numerator->height() + 4);
    EXPECT_EQ(fraction->height(), denominator->y() + denominator->height() + 1);
    EXPECT_EQ(fraction->GetFormulaString(), F("@/123/|4|/@"));

    // An empty fraction text reads as no children, which leaves no numerator or denominator to
    // build the control from.
    TAnswerFragment empty(QString(), ftFraction, false);
    EXPECT_EQ(ErrorOf([&] { CreateElement(empty, w.edit); }), "Fraction Create Error");
    // Math objects have no control of their own. They must be expanded into their parts before
    // CreateElement sees them.
    TAnswerFragment composite(F("@@"), ftMathObject, false);
    EXPECT_EQ(ErrorOf([&] { CreateElement(composite, w.edit); }), "unknown fragment type");
}

TEST(FAnswerEditTest, WrappedLayoutBreaksBetweenWordsAndAligns)
{
    EditorWindow w;
    // With stHeight the width is given and the height follows from the wrapped lines, the reverse
    // of the one-line tests above.
    w.edit->SetSizingType(stHeight);
    w.edit->SetMultiLineAlign(atRight);
    w.edit->resize(120, 24);
    w.edit->LoadFormula(QStringLiteral("one two three four five six seven"));
    const auto elements = w.Elements();
    ASSERT_EQ(elements.size(), 7) << "read-only text splits at blanks";
    EXPECT_EQ(w.edit->width(), 120);
    std::set<int> tops;
    for (const TFAnswerElement* e : elements) {
        // Distinct top positions stand in for the lines; more than one proves below that the text
        // wrapped.
        tops.insert(e->y());
        EXPECT_LE(e->x() + e->width(), 120 - 2);
        // With several lines each line ends at the right margin.
        const bool lastOfLine = e == elements.back() || elements[elements.indexOf(e) + 1]->y() != e->y();
        if (lastOfLine) {
            EXPECT_EQ(e->x() + e->width(), 120 - 2);
        }
    }
    EXPECT_GT(tops.size(), 1u);
    EXPECT_EQ(w.edit->height(), elements.back()->y() + elements.back()->height() + 4);

    // One line is centred by OneLineAlign.
    w.edit->resize(600, 24);
    w.edit->LoadFormula(QStringLiteral("a b"));
    const auto one = w.Elements();
    const int left = one.front()->x();
    const int right = w.edit->width() - (one.back()->x() + one.back()->width());
    // One pixel of difference is allowed for an odd remainder: content of 31 pixels in 600 leaves
    // 569, split into 284 and 285.
    EXPECT_LE(std::abs(left - right), 1);

    // A word wider than the editor takes a line of its own, and widens the
    // editor when asked to.
    w.edit->resize(60, 24);
    w.edit->LoadFormula(QStringLiteral("x incomprehensibilities y"));
    const auto wide = w.Elements();
    ASSERT_EQ(wide.size(), 3);
    EXPECT_NE(wide[0]->y(), wide[1]->y());
    EXPECT_NE(wide[1]->y(), wide[2]->y());
    // Without automatic width the long word may stick out; the given 60 pixels are kept.
    EXPECT_EQ(w.edit->width(), 60);
    w.edit->SetAutoWidthOnHeightSizing(true);
    // The pointers from before the call are still used here, so the setter has to lay out the
    // existing controls again and must not rebuild them.
    EXPECT_EQ(w.edit->width(), 4 + wide[1]->width());
}

// Follows an entry from focus through keys to the formula string, and checks that read-only parts
// refuse it by mouse, by focus and by keys.
TEST(FAnswerEditTest, TypingReachesEditablePartsOnly)
{
    EditorWindow w;
    w.Show();
    w.edit->LoadFormula(F("x = |5|"));
    ASSERT_EQ(w.Elements().size(), 3);
    TAutoSizeEdit* readOnly = w.Part(0)->Edit();
    TAutoSizeEdit* editable = w.Part(2)->Edit();
    EXPECT_EQ(editable->text(), "") << "ClearAnswers empties editable parts";
    EXPECT_EQ(readOnly->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(readOnly, Qt::LeftButton);
    EXPECT_FALSE(readOnly->hasFocus());
    // setFocus works whatever the focus policy says, and keyClicks sends its events straight to
    // the widget. The control itself must therefore reject the input.
    readOnly->setFocus();
    QTest::keyClicks(readOnly, "99");
    EXPECT_EQ(readOnly->text(), "x ");

    // Focus given to the editor passes over the two read-only parts and lands in the editable one.
    w.edit->SetFocus();
    EXPECT_TRUE(editable->hasFocus());
    EXPECT_EQ(w.edit->ActiveControl(), w.Part(2));
    int textChanges = 0;
    w.edit->OnTextChanged = [&] { ++textChanges; };
    QTest::keyClicks(editable, "42");
    // One notification for either key, not one for the whole entry.
    EXPECT_EQ(textChanges, 2);
    EXPECT_EQ(w.edit->GetFormulaString(), F("x = |42|"));
    EXPECT_EQ(w.edit->width(), 4 + SumOfWidths(w.Elements())) << "the editor grows with the entry";

    // Switching the clearing off puts the formula's own text back, here 5 in place of the typed
    // 42.
    w.edit->SetClearAnswers(false);
    EXPECT_EQ(editable->text(), "5");

    // A part that has the focus goes with the next load, also inside a fraction.
    w.edit->LoadFormula(F("@/|1|/|2|/@"));
    w.edit->SetFocus();
    ASSERT_NE(w.edit->ActiveControl(), nullptr);
    w.edit->LoadFormula(F("|3|"));
    // The focused numerator was freed by the load, so the editor must have dropped its pointer to
    // it.
    EXPECT_EQ(w.edit->ActiveControl(), nullptr);
}

// Mode 1 opens the read-only parts for input as well, frames the editable ones and allows
// selection; going back to mode 0 has to undo the frames and the selection.
TEST(FAnswerEditTest, DesignModeEditsSelectsAndSwitchesEveryPart)
{
    EditorWindow w;
    w.Show();
    w.edit->SetMode(1);
    w.edit->LoadFormula(F("a = |b| @/1/2/@"));
    // The four are "a = ", b, the blank before the fraction and the fraction.
    ASSERT_EQ(w.Elements().size(), 4) << "no split at blanks in design mode";
    TFAnswerSimpleEdit* readOnly = w.Part(0);
    EXPECT_TRUE(readOnly->Edit()->Enabled()) << "every part takes input";
    EXPECT_TRUE(w.Part(1)->Edit()->AlwaysDrawRect());
    EXPECT_FALSE(readOnly->Edit()->AlwaysDrawRect());

    // The switch must reach the fragment too, since the formula is written from the fragments'
    // flags, and the colour shows the new state.
    readOnly->SetPartReadOnly(false);
    EXPECT_FALSE(readOnly->Fragment()->ReadOnly);
    EXPECT_EQ(readOnly->Edit()->FontColor(), QColor(128, 128, 128));

    // A click on the fraction's line selects the fraction, a second one not.
    auto* fraction = dynamic_cast<TFraction*>(w.Elements().at(3));
    ASSERT_NE(fraction, nullptr);
    fraction->SetSelectable(true);
    // A point in the middle of the 4-pixel gap between the parts, so the click hits the fraction
    // itself and not one of its edits.
    const QPoint line(1, fraction->NumeratorPart()->y() + fraction->NumeratorPart()->height() + 2);
    QTest::mouseClick(fraction, Qt::LeftButton, {}, line);
    EXPECT_TRUE(fraction->Selected());
    EXPECT_EQ(w.edit->GetSelectedElement(), fraction);
    QTest::mouseClick(fraction, Qt::LeftButton, {}, line);
    EXPECT_FALSE(fraction->Selected());

    // The last part that had the focus stays the active one and shows its frame.
    w.Part(1)->SetFocus();
    EXPECT_EQ(w.edit->ActiveControl(), w.Part(1));
    // Moves the focus out of the editor, which must not clear the active part in this mode.
    w.window.setFocus();
    EXPECT_EQ(w.edit->ActiveControl(), w.Part(1));
    EXPECT_TRUE(w.Part(1)->Selected());

    w.edit->SetMode(0);
    EXPECT_FALSE(w.Part(1)->Selected());
    EXPECT_FALSE(w.Part(0)->Edit()->AlwaysDrawRect());
}

// Both sides are normalised before they are compared, so the correct text "a  b" counts as "a b".
TEST(FAnswerEditTest, CheckAnswerComparesTheNormalisedEntry)
{
    struct Case
    {
        const char* entry;
        bool ignoreBlanks, caseSensitive, right;
    };
    // Runs of blanks shrink to one and outer blanks go, which makes " a   b " right. "ab" lacks
    // the inner blank and is right only when blanks are ignored.
    const Case cases[] = {
        {"A b", false, false, true},
        {"A b", false, true, false},
        {"ab", false, false, false},
        {"ab", true, false, true},
        {" a   b ", false, true, true},
    };
    EditorWindow w;
    // Loaded once for all cases: SetText changes the entry and leaves the correct text alone. The
    // editable part is at index 2, after "s " and "= ".
    w.edit->LoadFormula(F("s = |a  b|"));
    for (const auto& c : cases) {
        w.Part(2)->SetText(QString::fromUtf8(c.entry));
        EXPECT_EQ(w.edit->CheckAnswer(c.ignoreBlanks, c.caseSensitive), c.right)
            << c.entry << " blanks ignored " << c.ignoreBlanks << " case sensitive " << c.caseSensitive;
    }
}

TEST(FAnswerEditTest, CountsAndCorrectnessOfParts)
{
    EditorWindow w;
    w.edit->LoadFormula(QStringLiteral("a + b"));
    EXPECT_FALSE(w.edit->HasEditableParts());
    EXPECT_FALSE(w.edit->HasFilledParts());
    EXPECT_EQ(w.edit->CountEmptyParts(), 0);
    // With nothing to fill in, no part can be wrong and the answer counts as right.
    EXPECT_TRUE(w.edit->CheckAnswer(false, false));

    w.edit->LoadFormula(F("|1| + @/|2|/|3|/@"));
    // Parts inside a fraction count one by one: the 1, the numerator and the denominator.
    EXPECT_EQ(w.edit->CountEditableParts(), 3);
    EXPECT_EQ(w.edit->CountEmptyParts(), 3);
    EXPECT_FALSE(w.edit->HasFilledParts());
    auto* fraction = dynamic_cast<TFraction*>(w.Elements().at(3));
    ASSERT_NE(fraction, nullptr);
    w.Part(0)->SetText("1");
    fraction->SetNumerator("2");
    fraction->SetDenominator("3");
    EXPECT_EQ(w.edit->CountEmptyParts(), 0);
    EXPECT_TRUE(w.edit->HasFilledParts());
    EXPECT_TRUE(w.edit->CheckAnswer(false, false));

    // The pupil's answer against the correct one: each part coloured alone.
    w.edit->SetClearAnswers(false);
    // The first string is the entry and the second the correct answer. They differ in the
    // denominator alone, 4 against 3.
    w.edit->LoadAnswer(F("|1| + @/|2|/|4|/@"), F("|1| + @/|2|/|3|/@"));
    EXPECT_FALSE(w.edit->CheckAnswer(false, false));
    w.edit->ShowCorrectness(false, false);
    // The load has built new controls, so the earlier fraction pointer must not be used any more.
    fraction = dynamic_cast<TFraction*>(w.Elements().at(3));
    ASSERT_NE(fraction, nullptr);
    EXPECT_EQ(w.Part(0)->Edit()->FontColor(), QColor(0, 128, 0));
    EXPECT_EQ(w.Part(1)->Edit()->FontColor(), QColor(0, 0, 0)) << "read-only parts keep their colour";
    EXPECT_EQ(fraction->NumeratorPart()->Edit()->FontColor(), QColor(0, 128, 0));
    EXPECT_EQ(fraction->DenominatorPart()->Edit()->FontColor(), QColor(255, 0, 0));
}

// The editor splits read-only text at blanks, but both strings are parsed without the split, so
// neighbouring pieces must join into one text again. Fragments are compared because the strings
// may group math objects differently.
TEST(FAnswerEditTest, TheFormulaStringReadsBackIntoTheSameFragments)
{
    const char* const formulas[] = {
        "x = || + @/1/|2|/@",
        "v@_|0|~@ = @^2~@ + 5",
        "@/|a|/b/@@/c/|d|/@",
    };
    EditorWindow w;
    w.edit->SetClearAnswers(false);
    for (const char* text : formulas) {
        w.edit->LoadFormula(F(text));
        const auto expected = ParseFormulaString(F(text), false, true);
        const auto written = ParseFormulaString(w.edit->GetFormulaString(), false, true);
        EXPECT_EQ(FragmentsToString(*written), FragmentsToString(*expected)) << text;
        // Stops here on different counts, as the loop below indexes both lists with one counter.
        ASSERT_EQ(written->Count(), expected->Count()) << text;
        for (int i = 0; i < written->Count(); ++i) {
            EXPECT_EQ(written->Items(i)->FragmentType, expected->Items(i)->FragmentType) << text;
            EXPECT_EQ(written->Items(i)->ReadOnly, expected->Items(i)->ReadOnly) << text;
        }
    }
}

// Separates two failures: an unreadable formula is refused before the content changes, while a
// control that cannot be made fails midway and leaves Loading set.
TEST(FAnswerEditTest, AFailedLoadLeavesTheEditorWithoutLayoutUntilTheNext)
{
    EditorWindow w;
    w.edit->LoadFormula(QStringLiteral("abc"));
    const QSize before = w.edit->size();

    // A formula that cannot be read leaves the editor as it was.
    EXPECT_EQ(ErrorOf([&] { w.edit->LoadFormula(F("@x@")); }), "Unknown math object");
    EXPECT_FALSE(w.edit->Loading());
    EXPECT_EQ(w.Elements().size(), 1);

    // A fraction whose correct answer holds no fraction there: its control
    // cannot be made.
    EXPECT_EQ(ErrorOf([&] { w.edit->LoadAnswer(F("a@/1/2/@"), F("a@_x~@")); }), "Fraction read error");
    EXPECT_TRUE(w.edit->Loading());
    // Changing the sizing type normally lays the editor out again. Switching there and back shows
    // that Loading suppresses it, until a successful load clears the flag.
    w.edit->SetSizingType(stHeight);
    w.edit->SetSizingType(stWidth);
    EXPECT_EQ(w.edit->size(), before) << "no layout while loading";

    w.edit->LoadFormula(QString());
    EXPECT_FALSE(w.edit->Loading());
    EXPECT_EQ(w.edit->size(), QSize(24, 24));
}

TEST(FAnswerEditTest, RtfPictureIsAMetafileOfTheRenderedEditor)
{
    EditorWindow w;
    w.edit->SetClearAnswers(false);
    w.edit->LoadFormula(F("v@_0~@ = @/1/|2|/@"));
    const QByteArray rtf = w.edit->RenderToRtfPicture();
    const QByteArray head = "{\\pict\\wmetafile8\\picw" + QByteArray::number(w.edit->width() * 26) + "\\pich"
                            + QByteArray::number(w.edit->height() * 26) + "\r\n";
    EXPECT_TRUE(rtf.startsWith(head)) << rtf.left(60).constData();
    EXPECT_TRUE(rtf.endsWith("\r\n}"));
    EXPECT_EQ(richtext::controlToRtf(w.edit), rtf);

    // Cuts off the head and the last three characters, the line break and the closing brace, which
    // leaves the hex digits.
    QByteArray hex = rtf.mid(head.size(), rtf.size() - head.size() - 3);
    for (const QByteArray& line : hex.split('\n'))
        EXPECT_LE(line.trimmed().size(), 78);
    hex.replace("\r\n", "");
    const QByteArray metafile = QByteArray::fromHex(hex);
    const QImage expected = w.edit->renderToImage();
    // The bytes are the metafile without its placeable header.
    EXPECT_EQ(metafile, ImageToPlaceableWmf(expected).mid(22));

    const richtext::MetafilePlayback played = richtext::renderWmf(ImageToPlaceableWmf(expected), expected.size());
    EXPECT_TRUE(played.complete) << played.unsupported.toStdString();
    // QImage counts images of different formats as unequal, so both are converted before their
    // pixels are compared.
    EXPECT_EQ(played.image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));

    // Ten bytes are shorter than the 22-byte placeable header, and the input is refused with an
    // error instead of giving an empty picture.
    EXPECT_EQ(ErrorOf([] { MetafileToRtfPicture(QByteArray(10, '\0'), 5, 5); }), "Error WMF");
}

} // namespace
