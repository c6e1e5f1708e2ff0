#pragma once

// The formula answer: the formula string (text runs and math objects with
// their control characters), its parsed form as lists of fragments, the
// reader, the writer and the comparison form of an entered part.
//
// Formula strings are QStrings decoded from CP1251, which maps every byte to
// one character, so the control bytes stand at the same places as the
// characters below.

#include "platform/os/Exceptions.h"

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace formula {
// Opens and closes a math object.
inline constexpr QChar MathMark = QChar(0x01);
// Marks an editable part.
inline constexpr QChar EditMark = QChar(0x02);
inline constexpr QChar SubscriptStart = QChar(0x11);
inline constexpr QChar SuperscriptStart = QChar(0x12);
// Ends a subscript or superscript.
inline constexpr QChar ScriptEnd = QChar(0x13);
// Separates a fraction's numerator and denominator.
inline constexpr QChar FractionMark = QChar(0x16);
} // namespace formula

// A formula string that cannot be read, or a fragment list misused.
class EFormulaError : public os::Exception
{
public:
    explicit EFormulaError(const QString& message);
};

enum TFragmentType : std::uint8_t {
    ftText = 0,
    ftMathObject = 1,
    ftFraction = 2,
    ftNumerator = 3,
    ftDenominator = 4,
    ftSubscript = 5,
    ftSuperscript = 6,
    ftFormula = 7,
};

class TAnswerFragment;
class TFragmentList;

// The control that shows a fragment. The widgets implement it; the model
// only hands it its fragment and frees it with the fragment.
class TFragmentElement
{
public:
    virtual ~TFragmentElement();
    // The control as an object, so that the fragment can tell when a Qt
    // parent freed it first.
    virtual QObject* ElementObject() = 0;
    virtual void SetFragment(TAnswerFragment* Fragment) = 0;
};

class TAnswerFragment
{
public:
    TAnswerFragment(const QString& Text, TFragmentType FragmentType, bool ReadOnly);
    ~TAnswerFragment();
    TAnswerFragment(const TAnswerFragment&) = delete;
    TAnswerFragment& operator=(const TAnswerFragment&) = delete;

    static std::unique_ptr<TAnswerFragment> CreateCopy(const QString& Text, const QString& CorrectText,
                                                       TFragmentType FragmentType, bool ReadOnly,
                                                       TFragmentElement* Element = nullptr);
    // An element part (numerator, denominator, subscript, superscript): a
    // text enclosed in two edit marks is editable, any other is read-only.
    static std::unique_ptr<TAnswerFragment> CreateFromPart(const QString& Text, TFragmentType FragmentType);

    QString Text;
    TFragmentType FragmentType;
    bool ReadOnly;
    QString CorrectText;

    // Reads Source (the fragment's Text or CorrectText) by the fragment's
    // own kind into a new list of children.
    std::unique_ptr<TFragmentList> ParseChildren(const QString& Source, bool SplitAtBlanks) const;
    // The children of Text, each knowing the correct text of its place; a
    // place the correct text does not have gets MissingCorrectText.
    std::unique_ptr<TFragmentList> ParseChildrenWithCorrect(bool SplitAtBlanks) const;

    // None once the element is freed, also when a Qt parent freed it.
    TFragmentElement* Element() const;
    // The fragment takes the element over.
    void SetElement(TFragmentElement* Element);

    // Set by the list that holds the fragment; called when the element is set.
    std::function<void(TAnswerFragment*)> OnChange;

private:
    void DeleteElement();

    QPointer<QObject> m_elementObject;
    TFragmentElement* m_element = nullptr;
};

// The correct text of a part whose place the correct answer does not have.
// A composite fragment with it cannot be read.
inline const QString MissingCorrectText = QStringLiteral("#5#6#5");

class TFragmentList
{
public:
    TFragmentList();
    ~TFragmentList();
    TFragmentList(const TFragmentList&) = delete;
    TFragmentList& operator=(const TFragmentList&) = delete;

    int Count() const { return int(m_items.size()); }
    // EFormulaError "Bad index: %d." outside 0 to Count - 1.
    TAnswerFragment* Items(int Index) const;

    void Add(std::unique_ptr<TAnswerFragment> Fragment);
    void Insert(int Index, std::unique_ptr<TAnswerFragment> Fragment);
    // Frees the fragment and so its element.
    void Delete(int Index);
    // Hands the fragment over without freeing it.
    std::unique_ptr<TAnswerFragment> Take(int Index);
    // Frees the fragments from the last to the first.
    void Clear();

    // Raised after every change of the list and when a held fragment changes.
    std::function<void(TFragmentList*)> OnChange;

private:
    void CheckIndex(int Index) const;
    void Adopt(TAnswerFragment& Fragment);
    void Changed();

    std::vector<std::unique_ptr<TAnswerFragment>> m_items;
};

// Kinds that are read further into children: math objects, fractions and
// whole formulas.
bool IsCompositeFragment(const TAnswerFragment& Fragment);

// The formula's fragments as one flat list (see ExpandFragments). With
// SplitAtBlanks, read-only text is cut after each run of blanks.
std::unique_ptr<TFragmentList> ParseFormulaString(const QString& Text, bool SplitAtBlanks, bool InPlace);

// A new list in which composite fragments are replaced by their children.
// InPlace expands down to the simple parts (fractions give their numerator
// and denominator); without it a fraction stays one fragment, one fragment
// per control of the editor. Composite fragments are deleted from List.
std::unique_ptr<TFragmentList> ExpandFragments(TFragmentList& List, bool InPlace);

// Writes the fragments back into a formula string, each element as a math
// object of its own.
QString FragmentsToString(const TFragmentList& List);

// The formula as one line of plain text, as it reads: a fraction as
// "numerator/denominator", a subscript after "_", a superscript after "^", a
// part of more than a number or a name in parentheses ("v = s/t",
// "x = (a+b)/2", "x^2"). The edit marks go; a string that cannot be read
// loses only its control characters.
QString FormulaToText(const QString& Formula);

// The form in which an entered part and its correct text are compared.
QString NormalizeAnswerText(const QString& Text, bool Trim, bool RemoveBlanks, bool CaseSensitive);
