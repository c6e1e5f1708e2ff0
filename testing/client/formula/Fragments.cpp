/*
 * Reads formula strings with mark characters into lists of typed fragments and writes them back as
 * formula strings or plain text. Parsing goes one level at a time: a formula splits into text runs
 * and math objects, a math object into fractions and scripts, a fraction into its halves;
 * ExpandFragments repeats the step where asked. Text and CorrectText are parsed alike and their
 * pieces paired by position. A list owns its fragments, a fragment deletes its element when it
 * goes, and changes are reported from fragment to list to the list's owner.
 */
#include "Fragments.h"

using namespace formula;

EFormulaError::EFormulaError(const QString& message)
    : os::Exception(message)
{
}

namespace {

[[noreturn]] void FractionReadError()
{
    throw EFormulaError(QStringLiteral("Fraction read error"));
}

// The index of the next Mark from From on; -1 when there is none.
int FindMark(const QString& Source, QChar Mark, int From)
{
    return int(Source.indexOf(Mark, From));
}

// Source comes with its own math marks. The index jumps from one construct to the end of the next,
// so plain text between them is an error. A subscript start, "2" and a script end between the math
// marks give one subscript fragment with the text "2".
void ParseMathObject(const QString& Source, TFragmentList& Children)
{
    if (Source.isEmpty() || Source.at(0) != MathMark)
        throw EFormulaError(QString());
    const int n = int(Source.size());
    int i = 1;
    while (i < n) {
        const QChar c = Source.at(i);
        if (c == FractionMark) {
            // The whole fraction with its three marks goes to one fragment.
            const int second = FindMark(Source, FractionMark, i + 1);
            const int third = second < 0 ? -1 : FindMark(Source, FractionMark, second + 1);
            if (third < 0)
                FractionReadError();
            // The marks stay in the text because ParseFraction looks for them when this fragment
            // is parsed in turn. With marks at 1, 3 and 5 this takes five characters and goes on
            // at 6.
            Children.Add(std::make_unique<TAnswerFragment>(Source.mid(i, third - i + 1), ftFraction, false));
            i = third + 1;
        } else if (c == SubscriptStart || c == SuperscriptStart) {
            const bool sub = c == SubscriptStart;
            const int end = FindMark(Source, ScriptEnd, i + 1);
            if (end < 0)
                throw EFormulaError(sub ? QStringLiteral("Subscript read error")
                                        : QStringLiteral("Superscript read error"));
            // Only the text between the script marks is passed on; edit marks around it decide
            // whether the part is editable.
            Children.Add(TAnswerFragment::CreateFromPart(Source.mid(i + 1, end - i - 1),
                                                         sub ? ftSubscript : ftSuperscript));
            i = end + 1;
        } else if (c == MathMark) {
            // The closing mark must be the last character, since a fragment holds just one math
            // object.
            if (i != n - 1)
                throw EFormulaError(QStringLiteral("Errorneous math object"));
            return;
        } else {
            throw EFormulaError(QStringLiteral("Unknown math object"));
        }
    }
}

// Source must be one fraction and nothing else. For mark, 1, mark, 2, mark the marks are at 0, 2
// and 4, the halves are "1" and "2", and consumed is 5, the whole length. An empty source passes
// and adds no children.
void ParseFraction(const QString& Source, TFragmentList& Children)
{
    int consumed = 0;
    if (!Source.isEmpty() && Source.at(0) == FractionMark) {
        const int second = FindMark(Source, FractionMark, 1);
        const int third = second < 0 ? -1 : FindMark(Source, FractionMark, second + 1);
        if (third < 0)
            FractionReadError();
        Children.Add(TAnswerFragment::CreateFromPart(Source.mid(1, second - 1), ftNumerator));
        Children.Add(TAnswerFragment::CreateFromPart(Source.mid(second + 1, third - second - 1), ftDenominator));
        consumed = third + 1;
    }
    if (consumed != Source.size())
        FractionReadError();
}

// Takes math objects and text runs in turn. Each text run starts as read-only, so the state of the
// edit marks does not carry over a math object. The text ab followed by c between edit marks gives
// a read-only "ab" and an editable "c".
void ParseFormula(const QString& Source, bool SplitAtBlanks, TFragmentList& Children)
{
    const int n = int(Source.size());
    int i = 0;
    while (i < n) {
        if (Source.at(i) == MathMark) {
            const int end = FindMark(Source, MathMark, i + 1);
            if (end < 0)
                FractionReadError();
            // Both marks are kept, as ParseMathObject expects them.
            Children.Add(std::make_unique<TAnswerFragment>(Source.mid(i, end - i + 1), ftMathObject, false));
            i = end + 1;
            continue;
        }
        // A text run: each edit mark switches between read-only and editable.
        bool editable = false;
        QString piece;
        for (; i < n && Source.at(i) != MathMark; ++i) {
            const QChar c = Source.at(i);
            // At an opening mark piece is the read-only text before it, which is dropped if empty.
            // At a closing mark it is the answer part, so two marks in a row give an empty
            // editable part.
            if (c == EditMark) {
                // An editable part between two marks counts even when empty.
                if (editable || !piece.isEmpty())
                    Children.Add(std::make_unique<TAnswerFragment>(piece, ftText, !editable));
                piece.clear();
                editable = !editable;
                continue;
            }
            piece += c;
            // The editor wraps read-only text between words: the blanks stay
            // at the end of the word before them.
            if (SplitAtBlanks && !editable && c == u' ' && (i + 1 == n || Source.at(i + 1) != u' ')) {
                // The cut comes only after the last blank of a group: "a  b c" gives "a  ", "b "
                // and "c".
                Children.Add(std::make_unique<TAnswerFragment>(piece, ftText, true));
                piece.clear();
            }
        }
        // The rest of the run, up to a math object or the end of the string.
        if (!piece.isEmpty())
            Children.Add(std::make_unique<TAnswerFragment>(piece, ftText, !editable));
    }
}

} // namespace

TFragmentElement::~TFragmentElement() = default;

// The correct text starts out equal to Text; CreateCopy and ParseChildrenWithCorrect put another
// in its place.
TAnswerFragment::TAnswerFragment(const QString& Text, TFragmentType FragmentType, bool ReadOnly)
    : Text(Text)
    , FragmentType(FragmentType)
    , ReadOnly(ReadOnly)
    , CorrectText(Text)
{
}

TAnswerFragment::~TAnswerFragment()
{
    DeleteElement();
}

std::unique_ptr<TAnswerFragment> TAnswerFragment::CreateCopy(const QString& Text, const QString& CorrectText,
                                                             TFragmentType FragmentType, bool ReadOnly,
                                                             TFragmentElement* Element)
{
    auto copy = std::make_unique<TAnswerFragment>(Text, FragmentType, ReadOnly);
    copy->CorrectText = CorrectText;
    // Unlike SetElement, this does not call SetFragment, so the element is not told about the
    // copy.
    if (Element) {
        copy->m_element = Element;
        copy->m_elementObject = Element->ElementObject();
    }
    return copy;
}

// Edit marks at both ends make the part editable and are stripped: x between marks gives an
// editable "x", a bare x a read-only one, and two marks alone an empty editable part. The length
// test keeps a single mark from being taken for a pair.
std::unique_ptr<TAnswerFragment> TAnswerFragment::CreateFromPart(const QString& Text, TFragmentType FragmentType)
{
    const bool editable = Text.size() >= 2 && Text.front() == EditMark && Text.back() == EditMark;
    return std::make_unique<TAnswerFragment>(editable ? Text.mid(1, Text.size() - 2) : Text, FragmentType,
                                             !editable);
}

// Source is a parameter because the same rules serve both Text and CorrectText. A kind that cannot
// be split gives one child of its own kind, so the result is never empty for it.
std::unique_ptr<TFragmentList> TAnswerFragment::ParseChildren(const QString& Source, bool SplitAtBlanks) const
{
    auto children = std::make_unique<TFragmentList>();
    switch (FragmentType) {
    case ftMathObject:
        ParseMathObject(Source, *children);
        break;
    case ftFraction:
        ParseFraction(Source, *children);
        break;
    case ftFormula:
        ParseFormula(Source, SplitAtBlanks, *children);
        break;
    default:
        children->Add(std::make_unique<TAnswerFragment>(Source, FragmentType, ReadOnly));
        break;
    }
    return children;
}

// Pairs the children by position and kind. If Text gives three children and CorrectText two, the
// third gets MissingCorrectText, and so does a child whose counterpart is of another kind. Surplus
// children of CorrectText are ignored. Marks that do not parse in either string raise the
// exception.
std::unique_ptr<TFragmentList> TAnswerFragment::ParseChildrenWithCorrect(bool SplitAtBlanks) const
{
    auto children = ParseChildren(Text, SplitAtBlanks);
    const auto correct = ParseChildren(CorrectText, SplitAtBlanks);
    for (int i = 0; i < children->Count(); ++i) {
        TAnswerFragment* child = children->Items(i);
        const bool matched = i < correct->Count() && correct->Items(i)->FragmentType == child->FragmentType;
        child->CorrectText = matched ? correct->Items(i)->Text : MissingCorrectText;
    }
    return children;
}

TFragmentElement* TAnswerFragment::Element() const
{
    // The guarded object pointer is asked first: it becomes null when the control is deleted
    // elsewhere, for example by its parent widget, while m_element would still hold the old
    // address.
    return m_elementObject ? m_element : nullptr;
}

// The pointers are set before SetFragment, so code that runs inside that call already finds the
// new element. An element held before is not deleted here; DeleteElement does that.
void TAnswerFragment::SetElement(TFragmentElement* Element)
{
    m_element = Element;
    m_elementObject = Element ? Element->ElementObject() : nullptr;
    if (Element)
        Element->SetFragment(this);
    if (OnChange)
        OnChange(this);
}

// The pointers are cleared before the delete, so whatever runs during the destruction finds no
// element. Without an element the delete does nothing.
void TAnswerFragment::DeleteElement()
{
    QObject* object = m_elementObject.data();
    m_elementObject = nullptr;
    m_element = nullptr;
    delete object;
}

TFragmentList::TFragmentList() = default;

TFragmentList::~TFragmentList()
{
    // The owner's handler must not hear of a list that is going away.
    OnChange = nullptr;
    Clear();
}

void TFragmentList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EFormulaError(QStringLiteral("Bad index: %1.").arg(Index));
}

TAnswerFragment* TFragmentList::Items(int Index) const
{
    CheckIndex(Index);
    return m_items[size_t(Index)].get();
}

// The handler holds the address of this list, so it has to be removed when a fragment leaves, as
// Take and Clear do.
void TFragmentList::Adopt(TAnswerFragment& Fragment)
{
    Fragment.OnChange = [this](TAnswerFragment*) { Changed(); };
}

void TFragmentList::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Fragment must not be null. The change is reported once the fragment is in the list, so a
// listener finds it there.
void TFragmentList::Add(std::unique_ptr<TAnswerFragment> Fragment)
{
    Adopt(*Fragment);
    m_items.push_back(std::move(Fragment));
    Changed();
}

void TFragmentList::Insert(int Index, std::unique_ptr<TAnswerFragment> Fragment)
{
    // An index equal to Count appends, which CheckIndex alone would refuse.
    if (Index != Count())
        CheckIndex(Index);
    Adopt(*Fragment);
    m_items.insert(m_items.begin() + Index, std::move(Fragment));
    Changed();
}

void TFragmentList::Delete(int Index)
{
    // The fragment leaves the list before it (and its element) is freed.
    auto fragment = Take(Index);
    // Freed before the report, so a listener no longer meets the fragment or its control.
    fragment.reset();
    Changed();
}

// Hands ownership to the caller together with any element the fragment has. It reports no change;
// Delete does that itself.
std::unique_ptr<TAnswerFragment> TFragmentList::Take(int Index)
{
    CheckIndex(Index);
    auto fragment = std::move(m_items[size_t(Index)]);
    m_items.erase(m_items.begin() + Index);
    fragment->OnChange = nullptr;
    return fragment;
}

// Each fragment is out of the list before it is freed, so code that runs during its destruction
// sees only those that remain. There is one report for the whole clearing, even if the list was
// empty.
void TFragmentList::Clear()
{
    while (!m_items.empty()) {
        auto fragment = std::move(m_items.back());
        m_items.pop_back();
        fragment->OnChange = nullptr;
    }
    Changed();
}

bool IsCompositeFragment(const TAnswerFragment& Fragment)
{
    return Fragment.FragmentType == ftMathObject || Fragment.FragmentType == ftFraction
           || Fragment.FragmentType == ftFormula;
}

std::unique_ptr<TFragmentList> ParseFormulaString(const QString& Text, bool SplitAtBlanks, bool InPlace)
{
    // The constructor uses Text as the correct text too, so each child starts with a correct text
    // equal to its own.
    const TAnswerFragment formula(Text, ftFormula, false);
    const auto children = formula.ParseChildrenWithCorrect(SplitAtBlanks);
    return ExpandFragments(*children, InPlace);
}

// Copies the simple fragments of List to the result and replaces the composite ones by their
// children. Not in place, this goes one level down, so a fraction inside a math object stays
// whole. In place, the children return to List and are read again until just simple ones remain,
// so the numerator and the denominator come out. Either way the composite fragments are removed
// from List and freed.
std::unique_ptr<TFragmentList> ExpandFragments(TFragmentList& List, bool InPlace)
{
    auto result = std::make_unique<TFragmentList>();
    int i = 0;
    while (i < List.Count()) {
        const TAnswerFragment* fragment = List.Items(i);
        if (!IsCompositeFragment(*fragment)) {
            result->Add(TAnswerFragment::CreateCopy(fragment->Text, fragment->CorrectText, fragment->FragmentType,
                                                    fragment->ReadOnly));
            ++i;
            continue;
        }
        // The children must be parsed before the delete, which frees the fragment. The index
        // stays, because the next item moves into its place.
        const auto children = fragment->ParseChildrenWithCorrect(false);
        List.Delete(i);
        // Children are new and have no element: they move over as they are.
        // In place they are examined in turn, so fractions are read further.
        for (int at = i; children->Count() > 0; ++at) {
            if (InPlace)
                List.Insert(at, children->Take(0));
            else
                result->Add(children->Take(0));
        }
    }
    return result;
}

// Numerator and denominator each write half of a fraction, so they must stand next to each other
// in that order for the marks to match.
QString FragmentsToString(const TFragmentList& List)
{
    QString result;
    for (int i = 0; i < List.Count(); ++i) {
        const TAnswerFragment* fragment = List.Items(i);
        QString text = fragment->Text;
        // Math objects and fractions carry the edit marks of their parts inside their text, so
        // none are put around them.
        if (!fragment->ReadOnly && fragment->FragmentType != ftMathObject && fragment->FragmentType != ftFraction)
            text = EditMark + text + EditMark;
        switch (fragment->FragmentType) {
        case ftFraction:
            // The text already has its three fraction marks; only the math marks are missing.
            result += MathMark + text + MathMark;
            break;
        case ftNumerator:
            result += QString(MathMark) + FractionMark + text + FractionMark;
            break;
        case ftDenominator:
            result += text + FractionMark + MathMark;
            break;
        case ftSubscript:
            result += QString(MathMark) + SubscriptStart + text + ScriptEnd + MathMark;
            break;
        case ftSuperscript:
            result += QString(MathMark) + SuperscriptStart + text + ScriptEnd + MathMark;
            break;
        default:
            result += text;
            break;
        }
    }
    return result;
}

// Brings an entry and its correct text to a form that can be compared. Runs of blanks shrink to
// one, then the ends are trimmed, then the remaining blanks may go. With Trim on and the other
// flags off, "  A   b " becomes "a b".
QString NormalizeAnswerText(const QString& Text, bool Trim, bool RemoveBlanks, bool CaseSensitive)
{
    const QString source = CaseSensitive ? Text : Text.toLower();
    QString result;
    result.reserve(source.size());
    for (const QChar c : source) {
        if (c == u' ' && result.endsWith(u' '))
            continue;
        result += c;
    }
    // A text of nothing but blanks has shrunk to one blank and is kept, so it still differs from
    // an empty one unless RemoveBlanks is set.
    if (Trim && result != QStringLiteral(" ")) {
        // Blanks and control characters go at both ends.
        qsizetype from = 0;
        qsizetype to = result.size();
        while (from < to && result.at(from).unicode() <= 0x20)
            ++from;
        while (to > from && result.at(to - 1).unicode() <= 0x20)
            --to;
        result = result.mid(from, to - from);
    }
    if (RemoveBlanks)
        result.remove(u' ');
    return result;
}

namespace {

// A part as it reads inside a fraction or a script: a number or a name
// stands alone, anything longer in parentheses.
QString groupedPart(QString Part)
{
    // The edit marks go first, as they would otherwise count as a character that needs
    // parentheses. "12" and "1.5" stay as they are, while "a+1" becomes "(a+1)" and "-1" becomes
    // "(-1)".
    Part.remove(formula::EditMark);
    for (QChar c : Part)
        if (!c.isLetterOrNumber() && c != u'.' && c != u',')
            return u'(' + Part + u')';
    return Part;
}

bool isFormulaControl(QChar c)
{
    return c == formula::MathMark || c == formula::EditMark || c == formula::SubscriptStart ||
           c == formula::SuperscriptStart || c == formula::ScriptEnd || c == formula::FractionMark;
}

} // namespace

// Writes a formula as one line of plain text: x with a subscript 2 gives "x_2", and a+1 over 2
// gives "(a+1)/2". Unlike the parsers it throws no error for marks that do not match. A fraction
// or script without its end falls through to the last step, which drops the mark and copies the
// text after it.
QString FormulaToText(const QString& Formula)
{
    QString out;
    const qsizetype n = Formula.size();
    bool inMath = false;
    for (qsizetype i = 0; i < n;) {
        const QChar c = Formula[i];
        // Each math mark switches the state, and fraction and script marks have their meaning only
        // while it is on.
        if (c == formula::MathMark) {
            inMath = !inMath;
            ++i;
            continue;
        }
        if (inMath && c == formula::FractionMark) {
            const qsizetype middle = Formula.indexOf(formula::FractionMark, i + 1);
            const qsizetype end = middle < 0 ? -1 : Formula.indexOf(formula::FractionMark, middle + 1);
            // Without a third mark end is -1, and the fraction is not read as one.
            if (end > 0) {
                out += groupedPart(Formula.mid(i + 1, middle - i - 1)) + u'/' +
                       groupedPart(Formula.mid(middle + 1, end - middle - 1));
                i = end + 1;
                continue;
            }
        }
        if (inMath && (c == formula::SubscriptStart || c == formula::SuperscriptStart)) {
            const qsizetype end = Formula.indexOf(formula::ScriptEnd, i + 1);
            if (end > 0) {
                out += (c == formula::SubscriptStart ? u'_' : u'^') + groupedPart(Formula.mid(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
        }
        // Edit marks and leftover marks are skipped here, so none of them reach the result.
        if (!isFormulaControl(c))
            out += c;
        ++i;
    }
    return out;
}
