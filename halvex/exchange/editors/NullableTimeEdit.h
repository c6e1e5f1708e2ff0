#pragma once

// A time field of hours and minutes that may stay empty: a line edit that
// lets in only what can still become such a time, and reads the time from
// its text ("9:05" as well as "09:05"). Empty is no time, never midnight.

#include <QLineEdit>
#include <QTime>

namespace velmor {

class NullableTimeEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit NullableTimeEdit(QWidget* parent = nullptr);
    ~NullableTimeEdit() override;

    // The time of the text; a null time when it is empty or no time.
    QTime time() const { return readTime(text()); }
    bool hasTime() const { return time().isValid(); }
    // Shows the hours and minutes; a null time empties the field.
    void setTime(const QTime& time);

    static QTime readTime(const QString& text);
};

} // namespace velmor
