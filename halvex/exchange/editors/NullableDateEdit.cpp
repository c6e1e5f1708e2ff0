#include "NullableDateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Digits and the format's separators, no longer than the format; a whole
// text must be a date (or nothing).
class DateTextValidator : public QValidator
{
public:
    explicit DateTextValidator(NullableDateEdit* edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Acceptable;
        const QString format = m_edit->displayFormat();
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

} // namespace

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

void NullableDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down && !(event->modifiers() & ~Qt::KeypadModifier)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace velmor
