/*
 * Checks the formula model without any editor: strings are parsed to fragment lists, expanded,
 * written back, normalised for comparison and turned into plain text. F and Notation convert
 * between control characters and the printable signs @ | / _ ^ ~, so expectations stay readable.
 * Describe flattens a list into one string, which lets a single comparison cover kind,
 * editability, text and correct text. The ownership test uses a small QObject in place of a real
 * control.
 */
#include "testing/client/formula/Fragments.h"

#include "testing/client/tests/FormulaNotation.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

namespace {

// Each fragment as kind, * when editable, and its text in quotes; the
// correct text follows after = when it differs from the text.
QString Describe(const TFragmentList& list)
{
    // Indexed by the value of TFragmentType, so the names must keep the order of the enum, from
    // ftText at 0 to ftFormula at 7.
    static const char* const kinds[] = {"text", "math", "frac", "num", "den", "sub", "sup", "formula"};
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i) {
        const TAnswerFragment* f = list.Items(i);
        QString part = QString::fromLatin1(kinds[f->FragmentType]) + (f->ReadOnly ? "" : "*") + " '"
                       + Notation(f->Text) + "'";
        if (f->CorrectText != f->Text)
            part += "='" + Notation(f->CorrectText) + "'";
        parts << part;
    }
    return parts.join(", ");
}

// The strings are UTF-8, and fragments is written in the form that Describe gives.
struct ParseCase
{
    const char* formula;
    bool splitAtBlanks;
    bool inPlace;
    const char* fragments;
};

TEST(FragmentsTest, ParseFormulaStringGivesFlatFragmentsInDocumentOrder)
{
    // An edit mark switches between read-only and editable: "a||b|c" gives a, an empty editable
    // part, b, and c editable up to the end without a closing mark. Splitting leaves editable text
    // whole. A part with a single mark, as in "|5", stays read-only and keeps the mark in its
    // text.
    const ParseCase cases[] = {
        {"", false, false, ""},
        {"ab", false, true, "text 'ab'"},
        {"||", false, true, "text* ''"},
        {"a|b", false, true, "text 'a', text* 'b'"},
        {"a||b|c", false, true, "text 'a', text* '', text 'b', text* 'c'"},
        {"x  = y", true, false, "text 'x  ', text '= ', text 'y'"},
        {"x  = y", false, false, "text 'x  = y'"},
        {"|a  b| c", true, false, "text* 'a  b', text ' ', text 'c'"},
        {"@/1/2/@", false, true, "num '1', den '2'"},
        {"@/1/2/@", false, false, "frac* '/1/2/'"},
        {"@/a/b/^2~@", false, true, "num 'a', den 'b', sup '2'"},
        {"@/a/b/^2~@", false, false, "frac* '/a/b/', sup '2'"},
        {"x = || + @/1/|2|/@", false, true, "text 'x = ', text* '', text ' + ', num '1', den* '2'"},
        {"v@_|0|~@ = 5", false, false, "text 'v', sub* '0', text ' = 5'"},
        {"@/|5/2/@", false, true, "num '|5', den '2'"},
        {"a@@b", false, true, "text 'a', text 'b'"},
        {"Ответ: |да|", true, false, "text 'Ответ: ', text* 'да'"},
    };
    for (const auto& c : cases) {
        const auto list = ParseFormulaString(F(c.formula), c.splitAtBlanks, c.inPlace);
        EXPECT_EQ(Describe(*list), QString::fromUtf8(c.fragments))
            << c.formula << " split " << c.splitAtBlanks << " in place " << c.inPlace;
    }
}

TEST(FragmentsTest, MalformedFormulasRaiseTheirErrors)
{
    // After a complete fraction "c" starts no known object, hence the first error for "@/a/b/c@".
    // The fraction cases lack their last mark, and the script cases lack the ~ before the math
    // object closes.
    const std::pair<const char*, const char*> cases[] = {
        {"@x@", "Unknown math object"},
        {"@/a/b/c@", "Unknown math object"},
        {"@/a/b@", "Fraction read error"},
        {"@/a/b/", "Fraction read error"},
        {"x @_a@", "Subscript read error"},
        {"@^a@", "Superscript read error"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(ErrorOf([&] { ParseFormulaString(F(text), false, true); }), QString::fromUtf8(error)) << text;
        // The errors must not depend on the options: a fraction left whole is still checked for
        // its marks.
        EXPECT_EQ(ErrorOf([&] { ParseFormulaString(F(text), true, false); }), QString::fromUtf8(error)) << text;
    }

    // A math object read on its own: a character after the closing mark, and
    // a text that is no math object at all.
    EXPECT_EQ(ErrorOf([] { TAnswerFragment(F("@@x@"), ftMathObject, false).ParseChildren(F("@@x@"), false); }),
              "Errorneous math object");
    // Text without an opening mark is passed over without an error, unlike a damaged math object.
    EXPECT_EQ(ErrorOf([] { TAnswerFragment("x", ftMathObject, false).ParseChildren("x", false); }), "");
    EXPECT_EQ(ErrorOf([] { TAnswerFragment(F("/1/2/3"), ftFraction, false).ParseChildren(F("/1/2/3"), false); }),
              "Fraction read error");
    // An empty fraction gives an empty list, whereas text behind the last mark, as in "/1/2/3"
    // above, is an error.
    EXPECT_EQ(TAnswerFragment("", ftFraction, false).ParseChildren("", false)->Count(), 0);
}

TEST(FragmentsTest, PartsKnowTheCorrectTextOfTheirPlace)
{
    // The pupil's answer against the correct answer, as the editor loads it.
    TAnswerFragment answer(F("x = |3| + @/1/|4|/@"), ftFormula, false);
    answer.CorrectText = F("x = |5| + @/1/|2|/@");
    auto children = answer.ParseChildrenWithCorrect(true);
    // Composite fragments leave children as they are expanded, so that list must not be taken for
    // the whole answer afterwards.
    const auto flat = ExpandFragments(*children, true);
    // Correct texts are matched by place: 3 gets 5 and 4 gets 2. The numerator shows none because
    // both sides hold 1.
    EXPECT_EQ(Describe(*flat), "text 'x ', text '= ', text* '3'='5', text ' ', text '+ ', num '1', den* '4'='2'");

    // An answer whose structure differs cannot be expanded.
    TAnswerFragment other(F("a@/1/|4|/@"), ftFormula, false);
    other.CorrectText = F("a|b|");
    children = other.ParseChildrenWithCorrect(false);
    // The correct answer does have a second part, but it is text and not a math object, so the
    // place counts as missing.
    EXPECT_EQ(Describe(*children), "text 'a', math* '@/1/|4|/@'='#5#6#5'");
    // Without InPlace the fraction stays whole and its correct text is not read yet, so nothing is
    // raised here.
    EXPECT_EQ(ErrorOf([&] { ExpandFragments(*children, false); }), "");

    TAnswerFragment fraction(F("/1/|4|/"), ftFraction, false);
    fraction.CorrectText = MissingCorrectText;
    // Reading the fraction's own parts is the step that needs a readable correct text; the
    // placeholder has no fraction marks and fails.
    EXPECT_EQ(ErrorOf([&] { fraction.ParseChildrenWithCorrect(false); }), "Fraction read error");
}

TEST(FragmentsTest, WrittenFragmentsReadBackTheSame)
{
    const char* const formulas[] = {
        "", "ab", "||", "a|b", "x = || + @/1/|2|/@", "@/a/b/^2~@", "v@_|0|~@ = 5", "@/|5/||/@", "y = @^|x| ~@",
    };
    for (const char* text : formulas) {
        const auto list = ParseFormulaString(F(text), false, false);
        const QString written = FragmentsToString(*list);
        // Descriptions are compared and not strings, since writing may split one math object into
        // several.
        EXPECT_EQ(Describe(*ParseFormulaString(written, false, false)), Describe(*list)) << text;
    }
    // Each element becomes its own math object; a numerator followed by its
    // denominator gives one fraction again.
    EXPECT_EQ(Notation(FragmentsToString(*ParseFormulaString(F("@/a/b/^2~@"), false, false))), "@/a/b/@@^2~@");
    // Here the list holds the numerator and denominator as separate fragments, and the writer has
    // to join them.
    EXPECT_EQ(Notation(FragmentsToString(*ParseFormulaString(F("x = @/1/|2|/@"), false, true))), "x = @/1/|2|/@");
}

TEST(FragmentsTest, NormalizeAnswerText)
{
    struct Case
    {
        const char* text;
        bool trim, removeBlanks, caseSensitive;
        const char* result;
    };
    // Without trimming, outer runs still shrink to one blank. Text of nothing but blanks keeps one
    // even when trimmed, and becomes empty only when blanks are removed. Tabs and line ends count
    // as blanks, and lower case covers Cyrillic.
    const Case cases[] = {
        {"  Ab  C ", true, false, false, "ab c"},
        {"  Ab  C ", true, true, false, "abc"},
        {"  Ab  C ", false, false, true, " Ab C "},
        {"   ", true, false, false, " "},
        {"   ", true, true, false, ""},
        {"\tЁлка  Б\n", true, false, false, "ёлка б"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeAnswerText(QString::fromUtf8(c.text), c.trim, c.removeBlanks, c.caseSensitive),
                  QString::fromUtf8(c.result))
            << c.text;
}

// Both the object and the interface, so ElementObject can return the element itself and the
// fragment notices when it is destroyed.
class TestElement : public QObject, public TFragmentElement
{
public:
    QObject* ElementObject() override { return this; }
    void SetFragment(TAnswerFragment* Fragment) override { fragment = Fragment; }
    TAnswerFragment* fragment = nullptr;
};

// Covers both orders of destruction, fragment first and Qt parent first, along with the change
// notifications of the list.
TEST(FragmentsTest, AFragmentOwnsItsElementWithoutDangling)
{
    TFragmentList list;
    int changes = 0;
    list.OnChange = [&](TFragmentList* sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
    };
    list.Add(std::make_unique<TAnswerFragment>("a", ftText, true));
    list.Insert(0, std::make_unique<TAnswerFragment>("b", ftText, false));
    EXPECT_EQ(changes, 2);

    auto* element = new TestElement;
    QPointer<QObject> watch(element);
    // The insertion at 0 moved "a" to index 1. From here the fragment owns the element, so the
    // test does not delete it.
    list.Items(1)->SetElement(element);
    EXPECT_EQ(element->fragment, list.Items(1));
    EXPECT_EQ(changes, 3) << "a fragment's change reaches its list";
    list.Delete(1);
    EXPECT_TRUE(watch.isNull()) << "freeing a fragment frees its element";

    // A Qt parent that frees the element first leaves no dangling pointer.
    {
        // Destroyed at the end of this block together with its child, while the fragment still
        // lives in the list.
        QObject parent;
        auto* child = new TestElement;
        child->setParent(&parent);
        list.Items(0)->SetElement(child);
    }
    EXPECT_EQ(list.Items(0)->Element(), nullptr);
    // One fragment is left after the deletion, so index 1 is just past the end.
    EXPECT_EQ(ErrorOf([&] { list.Items(1); }), "Bad index: 1.");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace

TEST(FragmentsTest, FormulaAsPlainText)
{
    // Parentheses depend on the part: "a+b" and "-1" get them, "2" and the decimal "2,5" do not.
    // An empty numerator leaves nothing before the slash, and the unfinished fraction in the last
    // case falls back to dropping control characters.
    const struct
    {
        const char* formula;
        const char* text;
    } cases[] = {
        {"v = @/|s|/t/@", "v = s/t"},
        {"x = @/a+b/|2|/@", "x = (a+b)/2"},
        {"E = mc@^2~@", "E = mc^2"},
        {"v@_|0|~@ + at", "v_0 + at"},
        {"p = @/|F|/S/@ = @/10/2,5/@ Па", "p = F/S = 10/2,5 Па"},
        {"|x| = @/|-1|/2/@", "x = (-1)/2"},
        {"v = @/||/t/@", "v = /t"},
        {"broken @/s", "broken s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormulaToText(F(c.formula)), QString::fromUtf8(c.text)) << c.formula;
}
