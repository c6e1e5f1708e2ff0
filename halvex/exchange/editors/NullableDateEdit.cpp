#include "NullableDateEdit.h"

#include "platform/os/Exceptions.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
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
        return NullableDateEdit::readDate(input, format, {}).isValid() ? Acceptable : Intermediate;
    }

private:
    NullableDateEdit* m_edit;
};

} // namespace

NullableDateEdit::NullableDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new DateTextValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!hasFocus())
            reportEntered();
    });
    connect(this, &QLineEdit::returnPressed, this, &NullableDateEdit::reportEntered);
}

void NullableDateEdit::reportEntered()
{
    if (text() == m_entered)
        return;
    m_entered = text();
    emit dateEntered();
}

void NullableDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    reportEntered();
}

NullableDateEdit::~NullableDateEdit() = default;

void NullableDateEdit::setDisplayFormat(const QString& format)
{
    const QDate shown = date();
    m_format = format;
    if (shown.isValid())
        setDate(shown);
}

QDate NullableDateEdit::readStrictDate(const QString& text, const QDate& floor)
{
    return readDate(text, QStringLiteral("dd.MM.yyyy"), floor.isValid() ? std::max(floor, firstDate()) : firstDate());
}

QString NullableDateEdit::noDateMessage(const QString& caption, const QString& text)
{
    if (readDate(text, QStringLiteral("dd.MM.yyyy"), {}).isValid())
        return QStringLiteral("В поле \"%1\" дата раньше 01.01.1900. Введите дату не раньше 01.01.1900 в виде "
                              "ДД.ММ.ГГГГ.")
            .arg(caption);
    return QStringLiteral("В поле \"%1\" нет даты. Введите дату в виде ДД.ММ.ГГГГ.").arg(caption);
}

QDate NullableDateEdit::requireDate(const QString& caption)
{
    const QDate read = date();
    if (read.isValid())
        return read;
    setFocus();
    selectAll();
    throw os::Exception(noDateMessage(caption, text()));
}

QDate NullableDateEdit::optionalDate(const QString& caption)
{
    if (text().trimmed().isEmpty())
        return {};
    return requireDate(caption);
}

QDate NullableDateEdit::date() const
{
    return readDate(text(), m_format);
}

void NullableDateEdit::setDate(const QDate& date)
{
    m_typed.clear();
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

void NullableDateEdit::replaceText(const QString& text)
{
    selectAll();
    insert(text);
    m_typed.clear();
}

void NullableDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down && !(event->modifiers() & ~Qt::KeypadModifier)) {
        showCalendar();
        return;
    }
    // A pasted date (or date and time) replaces the field's date wherever
    // the cursor stands; other pasted text goes in as typed.
    if (event == QKeySequence::Paste && !isReadOnly()) {
        const QString pasted = QGuiApplication::clipboard()->text();
        if (const auto laid = layOut(pasted, m_format); laid && readDate(*laid, m_format, {}).isValid()) {
            replaceText(*laid);
            event->accept();
            return;
        }
    }
    const QString typed = event->text();
    const bool dateChar = typed.size() == 1 && !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
                          && (typed[0].isDigit() || (m_format.contains(typed[0]) && !typed[0].isLetter()));
    if (!dateChar) {
        m_typed.clear();
        QLineEdit::keyPressEvent(event);
        return;
    }
    // What is typed over a selection starts anew.
    if (hasSelectedText())
        m_typed.clear();
    m_typed += typed;
    // In a full field a digit takes the place of the one at the cursor, as in
    // a date with fixed places; a separator there is stepped over.
    if (typed[0].isDigit() && !hasSelectedText() && text().size() >= m_format.size()) {
        int at = cursorPosition();
        if (at < text().size() && !text()[at].isDigit())
            ++at;
        if (at < text().size())
            setSelection(at, 1);
    }
    QLineEdit::keyPressEvent(event);
    // A whole date typed in one go is the field's date, wherever the cursor
    // stood and whatever the field held.
    if (const auto laid = layOut(m_typed, m_format);
        laid && readDate(*laid, m_format, {}).isValid() && text() != *laid) {
        const QString whole = m_typed;
        replaceText(*laid);
        m_typed = whole;
    }
}

void NullableDateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming into the field, a date is typed anew: the whole text is taken,
    // and the first click after the focus came takes it too (so that a click
    // into the field a window opened with never leaves the cursor inside the
    // date). A later click places the cursor.
    m_selectOnRelease = true;
    m_typed.clear();
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void NullableDateEdit::mousePressEvent(QMouseEvent* event)
{
    m_typed.clear();
    QLineEdit::mousePressEvent(event);
}

void NullableDateEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_selectOnRelease && !hasSelectedText())
        selectAll();
    m_selectOnRelease = false;
}

} // namespace velmor
