#pragma once

// The dates a user types or pastes into a date box, and the way each goes
// in: every date box of the suite is driven with this one table, so that
// they all take a date alike.

#include "halvex/exchange/editors/NullableDateEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <vector>

namespace datetest {

enum class Entry
{
    Typed,        // a click into the box (which takes its whole text), then the keys
    TypedAtEnd,   // the cursor put after the box's date, then the keys
    TypedInside,  // the cursor put after the box's day, then the keys
    Pasted,       // a click into the box, then Ctrl+V
    PastedInside, // the cursor put after the box's day, then Ctrl+V
    MenuPasted,   // the cursor put after the box's day, then the context menu's "Вставить"
    Dropped,      // the text dragged from elsewhere and dropped on the box's day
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
    case Entry::MenuPasted:
        return "pasted from the context menu";
    case Entry::Dropped:
        return "dropped on the date";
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
        {"31.12.2027", Entry::MenuPasted, "31.12.2027", QDate(2027, 12, 31)},
        {"2025-09-01", Entry::Dropped, "01.09.2025", QDate(2025, 9, 1)},
        // A text that is no date comes in however it comes, shown as it
        // came, and is refused as the same text typed is.
        {"29.02.2025", Entry::PastedInside, "29.02.2025", {}},
        {"01/09/2025", Entry::PastedInside, "01/09/2025", {}},
        {"01.09.2025г", Entry::Pasted, "01.09.2025г", {}},
        {"29.02.2025", Entry::MenuPasted, "29.02.2025", {}},
        {"01/09/2025", Entry::Dropped, "01/09/2025", {}},
        // Typed, such a text is shown as it is pasted, never cut to a date.
        {"01/09/2025", Entry::Typed, "01/09/2025", {}},
        {"01.09.2025г", Entry::Typed, "01.09.2025г", {}},
        {"31.02.2027", Entry::Typed, "31.02.2027", {}},
        {"01.09.0025", Entry::Typed, "01.09.0025", {}},
        {"31.12.1899", Entry::Typed, "31.12.1899", {}},
        {"01.09.25", Entry::Typed, "01.09.25", {}},
        // Typed and pasted alike: the interchange form is a date, a day the
        // calendar has not and a year of two digits are none.
        {"2024-01-01", Entry::Typed, "01.01.2024", QDate(2024, 1, 1)},
        {"2024-01-01", Entry::Pasted, "01.01.2024", QDate(2024, 1, 1)},
        {"31.02.2011", Entry::Pasted, "31.02.2011", {}},
        {"1.1.24", Entry::Typed, "1.1.24", {}},
        {"1.1.24", Entry::Pasted, "1.1.24", {}},
    };
    return table;
}

// Puts the entry into a box of a shown, active window as a user does.
inline void Enter(velmor::NullableDateEdit& box, const TypedDate& input)
{
    box.setDate(QDate(2024, 3, 12));
    // A context menu closed offscreen leaves no window active, as a window
    // manager would: the window is activated again, as a user's click does.
    if (!box.window()->isActiveWindow()) {
        box.window()->activateWindow();
        QTest::qWaitForWindowActive(box.window());
    }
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
    case Entry::MenuPasted:
        QTest::keyClick(&box, Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&box, Qt::Key_Right);
        break;
    case Entry::Dropped:
        break;
    }
    if (input.how == Entry::Pasted || input.how == Entry::PastedInside) {
        QApplication::clipboard()->setText(input.keys);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    } else if (input.how == Entry::MenuPasted) {
        QApplication::clipboard()->setText(input.keys);
        // The menu runs its own loop: "Вставить" is chosen once it shows.
        bool chosen = false;
        QTimer::singleShot(0, [&chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->text().contains(QStringLiteral("Ctrl+V")) ||
                    action->text().contains(QStringLiteral("Вставить"))) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            menu->close();
        });
        const QPoint at(8, box.height() / 2);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, box.mapToGlobal(at));
        QApplication::sendEvent(&box, &menuEvent);
        if (!chosen)
            ADD_FAILURE() << "the context menu offered no \"Вставить\"";
    } else if (input.how == Entry::Dropped) {
        QMimeData data;
        data.setText(input.keys);
        const QPointF at(20, box.height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&box, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&box, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&box, &drop);
    } else {
        // A letter of another alphabet comes with its text, as a keyboard
        // layout gives it; Qt's key names are ASCII only.
        for (const QChar c : input.keys) {
            if (c.unicode() < 128) {
                QTest::keyClick(&box, char(c.unicode()));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&box, &press);
            QApplication::sendEvent(&box, &release);
        }
    }
}

} // namespace datetest
