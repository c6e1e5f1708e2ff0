#pragma once

// A date field that may stay empty: a line edit that lets in only what can
// still become a date of its format, reads the date from its text, and opens
// a calendar on the down-arrow key. Every date box of the suite is one of
// these, so they all read a date alike, by the one reading of a typed date
// (halvex/base/TypedDate.h): day and month of one or two digits, a year of
// four, a real date not before 01.01.1900; a time after the date is left
// aside. Digits typed or pasted at the end get the format's
// separators ("31122027" shows "31.12.2027"); coming into the field takes its
// whole text, so that a date is typed anew; in a full field a typed digit
// replaces the one at the cursor, and a whole date typed there replaces the
// field's date, in any form a paste takes ("2024-01-01" typed is the 1st of
// January, as pasted). A pasted text goes in by one rule however it comes (Ctrl+V,
// the context menu's "Вставить", a middle click, a drop): see pasteText. A
// typed character no date holds ("/", "г") is shown as the same text pasted
// is, never dropped. The minimum date bounds
// the calendar; the text itself is not refused for it, so that a caller can say why an early date
// is wrong.

#include "halvex/base/TypedDate.h"

#include <QDate>
#include <QLineEdit>

#include <algorithm>
#include <optional>

class QCalendarWidget;
class QLabel;

namespace velmor {

class NullableDateEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit NullableDateEdit(QWidget* parent = nullptr);
    ~NullableDateEdit() override;

    // The format of the text (Qt's date format; "dd.MM.yyyy" unless set).
    void setDisplayFormat(const QString& format);
    QString displayFormat() const { return m_format; }

    // The date of the text (readDate); a null date when it is empty or no date.
    QDate date() const;
    bool hasDate() const { return date().isValid(); }
    // Shows the date in the format; a null date empties the field.
    void setDate(const QDate& date);

    void setMinimumDate(const QDate& date);
    QDate minimumDate() const { return m_minimum; }

    // The calendar below the field, on the field's date (or today).
    void showCalendar();
    // The calendar while it is open (none otherwise).
    QCalendarWidget* calendar() const;
    // A drop-down button at the field's end that opens the calendar.
    void addCalendarButton();

    // A text pasted into the field, however it came: a date (laid out on
    // the format) replaces the field's date wherever the cursor stands; a
    // piece of a date the field can take there goes in as typed; any other
    // text (an impossible date "29.02.2025", another way of writing one
    // "01/09/2025", "01.09.2025г") replaces the field's text as it stands, so
    // that it is seen and refused by name as the same text typed is, never
    // kept out in silence. Its first line only; nothing for an empty text.
    void pasteText(const QString& text);
    // The field holds a pasted text of other characters than a date's; the
    // field takes any edit of it until it holds a date's characters again.
    bool holdsForeignText() const { return m_foreign; }

    // The first day any date box takes.
    static QDate firstDate() { return FirstTypedDate(); }

    // A date box's text read (ReadDateText); a null floor takes any year.
    static QDate readDate(const QString& text, const QString& format, const QDate& floor = firstDate())
    {
        return ReadDateText(text, format, floor);
    }
    // The same reading in the suite's "dd.MM.yyyy", with a floor of its own
    // (01.01.1900 when null).
    static QDate readStrictDate(const QString& text, const QDate& floor = {});
    // The field's text read, its minimum date as the floor.
    QDate strictDate() const { return readDate(text(), m_format, std::max(m_minimum, firstDate())); }
    // A typed or pasted text laid out on the format (LayOutDateText).
    static std::optional<QString> layOut(const QString& text, const QString& format)
    {
        return LayOutDateText(text, format);
    }

    // The refusal of a text that is no date, naming the box by its caption.
    static QString noDateMessage(const QString& caption, const QString& text);
    // The date for one who needs it; a field without one is focused, its text
    // taken, and os::Exception says so, naming the field by its caption.
    QDate requireDate(const QString& caption);
    // The same, but an empty field is no date (a null date), not a refusal.
    QDate optionalDate(const QString& caption);

    // The dateEntered being reported came from Return, which goes on to the
    // dialog's default button: a check that speaks up leaves it to that.
    bool enteredByReturn() const { return m_byReturn; }

signals:
    // The text changed and is not being typed: set by the program, chosen in
    // the calendar, or typed and then left (Return, or the focus gone). A
    // check that speaks up about a date connects here, so that it never
    // interrupts a date between two keys.
    void dateEntered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Puts a text in place of the field's as the user's edit (undo and
    // textEdited go with it).
    void replaceText(const QString& text);
    // dateEntered, once for each text.
    void reportEntered();
    // What was typed since the cursor last moved, when it makes a whole
    // date, replaces the field's text.
    void takeTypedDate();

    QString m_format = QStringLiteral("dd.MM.yyyy");
    QDate m_minimum = firstDate();
    // What was typed since the cursor last moved other than by typing (any
    // printable character): when it makes a whole date, that date replaces
    // the field's.
    QString m_typed;
    QString m_entered; // the text dateEntered last reported
    QWidget* m_popup = nullptr;
    bool m_selectOnRelease = false;
    bool m_foreign = false;
    bool m_byReturn = false;
};

// The red line that says in words why a typed value is refused, before any
// button is pressed (below a box, above a dialog's buttons); hidden while
// it has nothing to say.
QLabel* CreateRefusalLine(QWidget* parent);
// Sets the line's words, shown while there are any; true when they changed.
bool SetRefusalLine(QLabel& line, const QString& why);

} // namespace velmor
