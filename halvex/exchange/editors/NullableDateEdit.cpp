#include "NullableDateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// Digits and the format's separators, no longer than the format; a whole
// text must be a date (or nothing). What is typed or pasted at the end of the
// text is laid out on the format (NullableDateEdit::layOut), so that digits
// typed without separators still make a date.
class DateTextValidator : public QValidator
{
public:
    explicit DateTextValidator(NullableDateEdit* edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString& input, int& pos) const override
    {
        if (input.isEmpty())
            return Acceptable;
        const QString format = m_edit->displayFormat();
        if (pos == input.size()) {
            if (const auto laid = NullableDateEdit::layOut(input, format)) {
                input = *laid;
                pos = int(input.size());
            }
        }
        if (input.size() > format.size())
            return Invalid;
        for (const QChar c : input)
            if (!c.isDigit() && !(format.contains(c) && !c.isLetter()))
                return Invalid;
        return NullableDateEdit::readDate(input, format).isValid() ? Acceptable : Intermediate;
    }

private:
    NullableDateEdit* m_edit;
};

// One field of a date format: how many digits it takes at most.
struct FormatField
{
    int width = 0;
    QChar separator; // the literal after it (none after the last field)
};

// The format as digit fields and the separators between them; empty when the
// format holds anything else (names of months or days, quoted text).
QList<FormatField> formatFields(const QString& format)
{
    QList<FormatField> fields;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c == u'd' || c == u'M') {
            if (run > 2)
                return {};
            fields.append(FormatField{2, {}});
        } else if (c == u'y') {
            if (run != 2 && run != 4)
                return {};
            fields.append(FormatField{int(run), {}});
        } else if (c.isLetterOrNumber() || c == u'\'' || run > 1 || fields.isEmpty()
                   || !fields.last().separator.isNull()) {
            return {};
        } else {
            fields.last().separator = c;
        }
        i += run;
    }
    if (fields.isEmpty() || !fields.last().separator.isNull())
        return {};
    return fields;
}

} // namespace

std::optional<QString> NullableDateEdit::layOut(const QString& text, const QString& format)
{
    const QList<FormatField> fields = formatFields(format);
    if (fields.isEmpty())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    // A pasted date in the interchange form.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (iso.match(trimmed).hasMatch()) {
        if (const QDate d = QDate::fromString(trimmed, Qt::ISODate); d.isValid())
            return d.toString(format);
    }
    const auto isSeparator = [&](QChar c) {
        return std::any_of(fields.cbegin(), fields.cend(), [c](const FormatField& f) { return f.separator == c; });
    };
    QString out;
    qsizetype field = 0;
    int digits = 0;
    for (const QChar c : trimmed) {
        if (c.isDigit()) {
            // A full field goes on to the next one, its separator put in.
            if (digits == fields[field].width) {
                if (field + 1 >= fields.size())
                    return std::nullopt;
                out += fields[field].separator;
                ++field;
                digits = 0;
            }
            out += c;
            ++digits;
        } else if (isSeparator(c)) {
            // The separator the field put in already takes a typed one.
            if (digits == 0 && !out.isEmpty() && !out.back().isDigit())
                continue;
            if (digits == 0 || field + 1 >= fields.size())
                return std::nullopt;
            out += fields[field].separator;
            ++field;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

NullableDateEdit::NullableDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new DateTextValidator(this));
}

NullableDateEdit::~NullableDateEdit() = default;

void NullableDateEdit::setDisplayFormat(const QString& format)
{
    const QDate shown = date();
    m_format = format;
    if (shown.isValid())
        setDate(shown);
}

QDate NullableDateEdit::readDate(const QString& text, const QString& format)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QDate d = QDate::fromString(trimmed, format);
    if (!d.isValid()) {
        QString loose = format;
        loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
        d = QDate::fromString(trimmed, loose);
    }
    return d;
}

QDate NullableDateEdit::readStrictDate(const QString& text, const QDate& floor)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid() || (floor.isValid() && date < floor))
        return {};
    return date;
}

QDate NullableDateEdit::date() const
{
    return readDate(text(), m_format);
}

void NullableDateEdit::setDate(const QDate& date)
{
    setText(date.isValid() ? date.toString(m_format) : QString());
}

void NullableDateEdit::setMinimumDate(const QDate& date)
{
    m_minimum = date;
}

QCalendarWidget* NullableDateEdit::calendar() const
{
    return m_popup && m_popup->isVisible() ? m_popup->findChild<QCalendarWidget*>() : nullptr;
}

void NullableDateEdit::showCalendar()
{
    if (!m_popup) {
        m_popup = new QWidget(this, Qt::Popup);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* calendar = new QCalendarWidget(m_popup);
        calendar->setObjectName(QStringLiteral("Calendar"));
        layout->addWidget(calendar);
        connect(calendar, &QCalendarWidget::clicked, this, [this](const QDate& chosen) {
            setDate(chosen);
            m_popup->hide();
            setFocus();
        });
        connect(calendar, &QCalendarWidget::activated, calendar, &QCalendarWidget::clicked);
    }
    auto* calendar = m_popup->findChild<QCalendarWidget*>();
    calendar->setMinimumDate(m_minimum);
    const QDate shown = date();
    calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    calendar->setFocus();
}

void NullableDateEdit::addCalendarButton()
{
    QAction* button = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    button->setObjectName(QStringLiteral("actCalendar"));
    connect(button, &QAction::triggered, this, &NullableDateEdit::showCalendar);
}

void NullableDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down && !(event->modifiers() & ~Qt::KeypadModifier)) {
        showCalendar();
        return;
    }
    // In a full field a digit takes the place of the one at the cursor, as in
    // a date with fixed places; a separator there is stepped over.
    const QString typed = event->text();
    if (typed.size() == 1 && typed[0].isDigit() && !hasSelectedText() && text().size() >= m_format.size()) {
        int at = cursorPosition();
        if (at < text().size() && !text()[at].isDigit())
            ++at;
        if (at < text().size())
            setSelection(at, 1);
    }
    QLineEdit::keyPressEvent(event);
}

void NullableDateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming into the field, a date is typed anew: the whole text is taken,
    // and the first click after the focus came takes it too (so that a click
    // into the field a window opened with never leaves the cursor inside the
    // date). A later click places the cursor.
    m_selectOnRelease = true;
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void NullableDateEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_selectOnRelease && !hasSelectedText())
        selectAll();
    m_selectOnRelease = false;
}

} // namespace velmor
