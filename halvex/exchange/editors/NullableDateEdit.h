#pragma once

// A date field that may stay empty: a line edit that lets in only what can
// still become a date of its format, reads the date from its text, and opens
// a calendar on the down-arrow key. Digits typed or pasted at the end get the
// format's separators ("31122027" shows "31.12.2027"); coming into the field
// takes its whole text, so that a date is typed anew, and in a full field a
// typed digit replaces the one at the cursor. The minimum date bounds the calendar;
// the text itself is not refused for it, so that a caller can say why an
// early date is wrong.

#include <QDate>
#include <QLineEdit>

#include <optional>

class QCalendarWidget;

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

    // The date of the text; a null date when it is empty or no date.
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

    // The text read in the format (day and month also with one digit).
    static QDate readDate(const QString& text, const QString& format);
    // The strict reading the movement and staff dialogs check with: exactly
    // "dd.mm.yyyy" (blanks around it allowed) naming a real date, so that a
    // half-typed text is no date; with a floor, an earlier date is none either.
    static QDate readStrictDate(const QString& text, const QDate& floor = {});
    // The field's text read strictly, its minimum date as the floor.
    QDate strictDate() const { return readStrictDate(text(), m_minimum); }
    // A typed or pasted text laid out on a format of digit fields: the
    // format's separator goes in after a full field, a separator typed right
    // after one is taken by it, and a date in the form yyyy-mm-dd is written
    // in the format. None when the text does not fit the format's shape (or
    // the format is not one of digit fields).
    static std::optional<QString> layOut(const QString& text, const QString& format);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_format = QStringLiteral("dd.MM.yyyy");
    QDate m_minimum = QDate(1752, 9, 14);
    QWidget* m_popup = nullptr;
    bool m_selectOnRelease = false;
};

} // namespace velmor
