/*
 * Lets the user type a time of day digit by digit while the field may stay empty. The validator
 * judges each edit and adds the colon, and it shares readTime with time(), so text it calls
 * complete is text that reads as a time.
 */
#include "NullableTimeEdit.h"

#include <QRegularExpression>
#include <QValidator>

namespace velmor {

namespace {

// Digits and one colon, "HH:mm" at the longest; a whole text must be a
// time (or nothing). A third digit after two puts the colon before itself.
class TimeTextValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        static const QRegularExpression shape(QStringLiteral("^\\d{0,2}(:\\d{0,2})?$"));
        static const QRegularExpression noColon(QStringLiteral("^(\\d{2})(\\d{1,2})$"));
        if (input.isEmpty())
            return Acceptable;
        // Typing 123 becomes 12:3, and a pasted 1234 becomes 12:34. A cursor past the second digit
        // moves on by one to stay behind the same digit.
        if (const QRegularExpressionMatch m = noColon.match(input); m.hasMatch()) {
            input = m.captured(1) + u':' + m.captured(2);
            if (pos > 2)
                ++pos;
        }
        if (!shape.match(input).hasMatch())
            return Invalid;
        // 12:3 and 25:00 have the right shape but give no valid time, so they stay Intermediate.
        return NullableTimeEdit::readTime(input).isValid() ? Acceptable : Intermediate;
    }
};

} // namespace

NullableTimeEdit::NullableTimeEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new TimeTextValidator(this));
    setPlaceholderText(QStringLiteral("чч:мм"));
}

NullableTimeEdit::~NullableTimeEdit() = default;

QTime NullableTimeEdit::readTime(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    return m.hasMatch() ? QTime(m.captured(1).toInt(), m.captured(2).toInt()) : QTime();
}

void NullableTimeEdit::setTime(const QTime& time)
{
    setText(time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString());
}

} // namespace velmor
