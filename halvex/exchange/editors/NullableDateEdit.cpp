#include "NullableDateEdit.h"

#include "platform/os/Exceptions.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace velmor {

namespace {

// A text the field shows as a date's: digits and the format's separators, no
// longer than the format.
bool dateCharacters(const QString& text, const QString& format)
{
    if (text.size() > format.size())
        return false;
    return std::all_of(text.cbegin(), text.cend(), [&](QChar c) {
        return c.isDigit() || (format.contains(c) && !c.isLetter());
    });
}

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
        // A pasted text of other characters is edited freely until it is
        // a date's again.
        if (m_edit->holdsForeignText())
            return NullableDateEdit::readDate(input, format, {}).isValid() ? Acceptable
                                                                           : Intermediate;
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
        if (m_foreign && dateCharacters(text(), m_format))
            m_foreign = false;
        if (!hasFocus())
            reportEntered();
    });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        m_byReturn = true;
        reportEntered();
        m_byReturn = false;
    });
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
    const QString why = DateRefusalText(caption, text);
    return why.isEmpty() ? QStringLiteral("Дата в поле \"%1\" не подходит. Исправьте её.").arg(caption) : why;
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
    m_foreign = false;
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
    if (event == QKeySequence::Paste && !isReadOnly()) {
        pasteText(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool dateChar = typed.size() == 1 && !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
                          && (typed[0].isDigit() || (m_format.contains(typed[0]) && !typed[0].isLetter()));
    if (!dateChar) {
        // A character no date holds ("/", "г") is shown as typed, as the same
        // text pasted is, for the dialog to refuse by name: never dropped.
        const bool printable = typed.size() == 1 && typed[0].isPrint()
                               && !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
                               && !isReadOnly();
        if (printable) {
            if (hasSelectedText())
                m_typed.clear();
            m_typed += typed;
            m_foreign = true;
            insert(typed);
            event->accept();
            takeTypedDate();
            return;
        }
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
    if (typed[0].isDigit() && !m_foreign && !hasSelectedText() && text().size() >= m_format.size()) {
        int at = cursorPosition();
        if (at < text().size() && !text()[at].isDigit())
            ++at;
        if (at < text().size())
            setSelection(at, 1);
    }
    QLineEdit::keyPressEvent(event);
    takeTypedDate();
}

void NullableDateEdit::takeTypedDate()
{
    // A whole date typed in one go is the field's date, wherever the cursor
    // stood and whatever the field held, written as it is pasted
    // ("2024-01-01" typed is the 1st of January, as the same text pasted).
    if (const auto laid = layOut(m_typed, m_format);
        laid && readDate(*laid, m_format, {}).isValid() && text() != *laid) {
        const QString whole = m_typed;
        m_foreign = false;
        replaceText(*laid);
        m_typed = whole;
    }
}

void NullableDateEdit::pasteText(const QString& text)
{
    if (isReadOnly())
        return;
    QString pasted;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        pasted = line.trimmed();
        if (!pasted.isEmpty())
            break;
    }
    if (pasted.isEmpty())
        return;
    // A date (or date and time) replaces the field's date.
    if (const auto laid = layOut(pasted, m_format);
        laid && readDate(*laid, m_format, {}).isValid()) {
        m_foreign = false;
        replaceText(*laid);
        return;
    }
    // A piece of a date the field takes where the cursor stands goes in as
    // typed ("2025" after "01.09.").
    QString after = this->text();
    int at = cursorPosition();
    if (hasSelectedText()) {
        at = selectionStart();
        after.remove(at, selectedText().size());
    }
    after.insert(at, pasted);
    int pos = at + int(pasted.size());
    if (!m_foreign && validator()->validate(after, pos) != QValidator::Invalid) {
        insert(pasted);
        m_typed.clear();
        return;
    }
    // Anything else is shown as it came, for the dialog to refuse by name.
    m_foreign = true;
    replaceText(pasted.left(64));
}

void NullableDateEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // "Вставить" pastes by the field's rule.
    const QString pasteKey =
        u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QStringLiteral("edit-paste") &&
            !action->text().endsWith(pasteKey))
            continue;
        action->disconnect(this);
        connect(action, &QAction::triggered, this,
                [this] { pasteText(QGuiApplication::clipboard()->text()); });
    }
    menu->setObjectName(QStringLiteral("DateContextMenu"));
    menu->exec(event->globalPos());
    event->accept();
}

void NullableDateEdit::dropEvent(QDropEvent* event)
{
    if (isReadOnly() || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    setFocus(Qt::OtherFocusReason);
    pasteText(event->mimeData()->text());
    event->acceptProposedAction();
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
    // A middle click pastes the selection by the field's rule.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        pasteText(QGuiApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
    if (m_selectOnRelease && !hasSelectedText())
        selectAll();
    m_selectOnRelease = false;
}

QLabel* CreateRefusalLine(QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("lblRefusal"));
    line->setWordWrap(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    line->setPalette(palette);
    line->hide();
    return line;
}

bool SetRefusalLine(QLabel& line, const QString& why)
{
    if (why == line.text() && why.isEmpty() != line.isVisibleTo(line.parentWidget()))
        return false;
    line.setText(why);
    line.setVisible(!why.isEmpty());
    return true;
}

} // namespace velmor
