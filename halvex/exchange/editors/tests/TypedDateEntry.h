#pragma once

// The dates a user types or pastes into a date box, and the way each goes
// in: every date box of the suite is driven with this one table, so that
// they all take a date alike.

#include "halvex/exchange/editors/NullableDateEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QTest>

#include <vector>

namespace datetest {

enum class Entry {
    Typed,        // a click into the box (which takes its whole text), then the keys
    TypedAtEnd,   // the cursor put after the box's date, then the keys
    TypedInside,  // the cursor put after the box's day, then the keys
    Pasted,       // a click into the box, then Ctrl+V
    PastedInside, // the cursor put after the box's day, then Ctrl+V
};

struct TypedDate
{
    QString keys;
    Entry how;
    QString shown; // the box's text afterwards
    QDate date;    // null: no date, the box is refused
};

inline const char* entryName(Entry how)
{
    switch (how) {
    case Entry::Typed: return "typed";
    case Entry::TypedAtEnd: return "typed at the end of the date";
    case Entry::TypedInside: return "typed inside the date";
    case Entry::Pasted: return "pasted";
    case Entry::PastedInside: return "pasted inside the date";
    }
    return "";
}

// The box holds 12.03.2024 before each entry.
inline const std::vector<TypedDate>& TypedDates()
{
    static const std::vector<TypedDate> table = {
        {"01.09.2025", Entry::Typed, "01.09.2025", QDate(2025, 9, 1)},
        {"01092025", Entry::Typed, "01.09.2025", QDate(2025, 9, 1)},
        {"1.9.2025", Entry::Typed, "1.9.2025", QDate(2025, 9, 1)},
        {"01092031", Entry::TypedAtEnd, "01.09.2031", QDate(2031, 9, 1)},
        {"01.09.2031", Entry::TypedInside, "01.09.2031", QDate(2031, 9, 1)},
        {"31122027", Entry::Pasted, "31.12.2027", QDate(2027, 12, 31)},
        {" 01.09.2025 ", Entry::Pasted, "01.09.2025", QDate(2025, 9, 1)},
        {"2025-09-01", Entry::Pasted, "01.09.2025", QDate(2025, 9, 1)},
        {"01.09.2025 10:30", Entry::Pasted, "01.09.2025", QDate(2025, 9, 1)},
        {"31.12.2027", Entry::PastedInside, "31.12.2027", QDate(2027, 12, 31)},
        {"31.02.2027", Entry::Typed, "31.02.2027", {}},
        {"01.09.0025", Entry::Typed, "01.09.0025", {}},
        {"31.12.1899", Entry::Typed, "31.12.1899", {}},
    };
    return table;
}

// Puts the entry into a box of a shown, active window as a user does.
inline void Enter(velmor::NullableDateEdit& box, const TypedDate& input)
{
    box.setDate(QDate(2024, 3, 12));
    // The click comes into the box from outside it.
    if (box.hasFocus())
        box.clearFocus();
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    switch (input.how) {
    case Entry::Typed:
    case Entry::Pasted: break;
    case Entry::TypedAtEnd: QTest::keyClick(&box, Qt::Key_End); break;
    case Entry::TypedInside:
    case Entry::PastedInside:
        QTest::keyClick(&box, Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&box, Qt::Key_Right);
        break;
    }
    if (input.how == Entry::Pasted || input.how == Entry::PastedInside) {
        QApplication::clipboard()->setText(input.keys);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(&box, input.keys);
    }
}

} // namespace datetest
