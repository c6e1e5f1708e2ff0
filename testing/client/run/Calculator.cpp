/*
 * Does key-by-key arithmetic and puts a small window of buttons around it. Clicks and typed keys
 * both end in press, which passes one character to the calculator and then copies its display text
 * back to the window. The number being typed lives only as that text; the running result is kept
 * apart as a double, together with the operation still waiting for its second operand. Operations
 * run strictly from left to right, so 2 + 3 * 4 = gives 20. An error blocks operations and equals
 * until a digit, the point or clear resets the state.
 */
#include "Calculator.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The digits a number may have on the display.
constexpr int MaxDigits = 15;
const QString ErrorText = QStringLiteral("Ошибка");

} // namespace

void TCalculator::Digit(int D)
{
    if (m_error)
        Clear();
    // A result or a finished operand is still on the display, so the first key starts a new number
    // instead of adding to it.
    if (!m_entering) {
        m_display = QStringLiteral("0");
        m_entering = true;
    }
    // The point is not counted but a leading zero is: "0.5" has two digits. Further digits beyond
    // the limit are ignored.
    int digits = 0;
    for (QChar c : m_display)
        if (c.isDigit())
            ++digits;
    if (digits >= MaxDigits)
        return;
    if (m_display == QLatin1String("0"))
        m_display = QString::number(D);
    else
        m_display += QString::number(D);
}

void TCalculator::Point()
{
    if (m_error)
        Clear();
    if (!m_entering) {
        m_display = QStringLiteral("0");
        m_entering = true;
    }
    if (!m_display.contains(u'.'))
        m_display += u'.';
}

void TCalculator::Operation(QChar Op)
{
    if (m_error)
        return;
    // If no new number was typed since the last operation key, nothing is calculated and the new
    // sign replaces the old one: 5 + - 2 = gives 3. With nothing pending, apply just takes the
    // display as the first operand.
    if (m_entering || m_pending.isNull())
        apply();
    m_pending = Op;
    m_entering = false;
}

void TCalculator::Equals()
{
    if (m_error || m_pending.isNull())
        return;
    apply();
    m_pending = QChar();
}

void TCalculator::Clear()
{
    m_display = QStringLiteral("0");
    m_accumulator = 0;
    m_pending = QChar();
    m_entering = false;
    m_error = false;
}

double TCalculator::value() const
{
    return m_display.toDouble();
}

void TCalculator::apply()
{
    const double x = value();
    // With no pending operation the displayed number itself is the result, and show stores it in
    // the accumulator.
    double result = x;
    if (m_pending == u'+')
        result = m_accumulator + x;
    else if (m_pending == u'-')
        result = m_accumulator - x;
    else if (m_pending == u'*')
        result = m_accumulator * x;
    else if (m_pending == u'/') {
        if (x == 0) {
            m_display = ErrorText;
            m_error = true;
            m_entering = false;
            return;
        }
        result = m_accumulator / x;
    }
    m_entering = false;
    show(result);
}

void TCalculator::show(double Value)
{
    // An overflow ends here as an error, so the accumulator never takes an infinity or a NaN.
    if (!std::isfinite(Value)) {
        m_display = ErrorText;
        m_error = true;
        return;
    }
    // The unrounded value is kept while the display is cut to 15 digits, so 1 / 3 * 3 = gives 1.
    m_accumulator = Value;
    // At most the digits the display holds; no "-0".
    m_display = QString::number(Value == 0 ? 0.0 : Value, 'g', MaxDigits);
}

TJxCalculatorForm::TJxCalculatorForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("JxCalculatorForm"));
    setWindowTitle(QStringLiteral("Калькулятор"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    eDisplay = new QLineEdit(Calc.Display(), this);
    eDisplay->setObjectName(QStringLiteral("eDisplay"));
    eDisplay->setReadOnly(true);
    eDisplay->setAlignment(Qt::AlignRight);
    eDisplay->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(eDisplay);
    auto* grid = new QGridLayout;
    const char* keys[4][4] = {{"7", "8", "9", "/"}, {"4", "5", "6", "*"}, {"1", "2", "3", "-"}, {"0", ".", "=", "+"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const QString key = QString::fromLatin1(keys[r][c]);
            auto* b = new QPushButton(key, this);
            b->setObjectName(QStringLiteral("key") + key);
            // The buttons take neither focus nor the default role, so typed keys, Enter included,
            // reach keyPressEvent instead of clicking a button.
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
            grid->addWidget(b, r, c);
        }
    auto* clear = new QPushButton(QStringLiteral("C"), this);
    clear->setObjectName(QStringLiteral("keyC"));
    clear->setAutoDefault(false);
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QPushButton::clicked, this, [this] { press(QStringLiteral("C")); });
    grid->addWidget(clear, 4, 0, 1, 4);
    layout->addLayout(grid);
}

QPushButton* TJxCalculatorForm::Button(const QString& Key) const
{
    // The constructor names each button "key" plus its text. A text that no button has gives null.
    return findChild<QPushButton*>(QStringLiteral("key") + Key);
}

void TJxCalculatorForm::press(const QString& Key)
{
    const QChar k = Key.at(0);
    if (k.isDigit())
        Calc.Digit(k.digitValue());
    else if (k == u'.')
        Calc.Point();
    else if (k == u'=')
        Calc.Equals();
    else if (k == u'C')
        Calc.Clear();
    else
        Calc.Operation(k);
    eDisplay->setText(Calc.Display());
}

void TJxCalculatorForm::keyPressEvent(QKeyEvent* event)
{
    // Keys such as Shift give an empty text, which contains() would accept. The length test below
    // keeps it from press, which reads the first character. Escape only hides the window, so the
    // calculation is still there when it is shown again.
    const QString text = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        press(QStringLiteral("="));
    else if (event->key() == Qt::Key_Delete)
        press(QStringLiteral("C"));
    else if (text == QLatin1String(","))
        press(QStringLiteral("."));
    else if (text.size() == 1 && QStringLiteral("0123456789.+-*/=").contains(text))
        press(text);
    else if (event->key() == Qt::Key_Escape)
        hide();
    else
        QDialog::keyPressEvent(event);
}
