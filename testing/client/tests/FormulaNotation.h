#pragma once

// Formula strings in tests, in a readable notation: @ opens and closes a math
// object, | marks an editable part, _ and ^ start a subscript and a
// superscript, ~ ends them, / is the fraction mark.

#include "testing/client/formula/Fragments.h"

#include <functional>

inline QString F(const char* notation)
{
    QString s = QString::fromUtf8(notation);
    s.replace(u'@', formula::MathMark);
    s.replace(u'|', formula::EditMark);
    s.replace(u'_', formula::SubscriptStart);
    s.replace(u'^', formula::SuperscriptStart);
    s.replace(u'~', formula::ScriptEnd);
    s.replace(u'/', formula::FractionMark);
    return s;
}

inline QString Notation(QString s)
{
    s.replace(formula::MathMark, u'@');
    s.replace(formula::EditMark, u'|');
    s.replace(formula::SubscriptStart, u'_');
    s.replace(formula::SuperscriptStart, u'^');
    s.replace(formula::ScriptEnd, u'~');
    s.replace(formula::FractionMark, u'/');
    return s;
}

// The text of the formula error the action raises; "no error" without one.
inline QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EFormulaError& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}
