/*
 * Converts column numbers to letters and back, and puts both conversions behind a spin box.
 * QSpinBox calls the overrides: textFromValue for display, validate while the text is edited,
 * valueFromText to read it.
 */
#include "cxExcelColumnSpinEdit.h"

#include "platform/os/Exceptions.h"

#include <QLineEdit>

#include <cmath>

namespace velmor {

QString ColumnNumberToLetters(int number)
{
    if (number < 1)
        return {};
    // Counting from 0 makes the division work: 28 gives m = 27, so 27 / 26 = 1 is "A" and 27 % 26
    // = 1 is "B", "AB".
    const int m = number - 1;
    if (m > 25)
        return QString(QChar(64 + m / 26)) + QChar(65 + m % 26);
    return QString(QChar(65 + m));
}

quint16 ColumnLettersToNumber(const QString& text)
{
    const QString upper = text.toUpper();
    double sum = 0;
    for (int i = 0; i < upper.size(); ++i) {
        const QChar c = upper.at(upper.size() - 1 - i);
        if (c < u'A' || c > u'Z')
            return 0;
        const double product = std::trunc((c.unicode() - 64) * ColumnPower(26, i));
        // Reducing at each step keeps the sum below 65536, so the cast to quint16 is always
        // defined.
        sum = std::fmod(sum + std::fmod(product, 65536.0), 65536.0);
    }
    return static_cast<quint16>(sum);
}

double ColumnPower(double base, double exponent)
{
    // Tested before the zero base, so 0 to the power 0 is 1 and no error.
    if (exponent == 0)
        return 1;
    if (base == 1)
        return 1;
    if (base == 0) {
        if (exponent > 0)
            return 0;
        throw os::Exception(QStringLiteral("Результат - бесконечность"));
    }
    const auto checked = [](double r) {
        // The exponential of a finite number is above 0, so a zero here means underflow.
        if (!std::isfinite(r) || r == 0)
            throw os::Exception(QStringLiteral("Результат - переполнение или потеря значимости"));
        return r;
    };
    if (base > 0)
        return checked(std::exp(exponent * std::log(base)));
    if (exponent != std::trunc(exponent))
        throw os::Exception(QStringLiteral("Результат невычисляем"));
    const double r = checked(std::exp(exponent * std::log(-base)));
    // An odd power keeps the minus sign: base -2 and exponent 3 take the magnitude 8 and return
    // -8.
    return std::fmod(exponent, 2) != 0 ? -r : r;
}

TcxExcelColumnSpinEdit::TcxExcelColumnSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
    setRange(1, 255);
}

TcxExcelColumnSpinEdit::~TcxExcelColumnSpinEdit() = default;

void TcxExcelColumnSpinEdit::SetTypingAllowed(bool allowed)
{
    lineEdit()->setReadOnly(!allowed);
}

QString TcxExcelColumnSpinEdit::textFromValue(int value) const
{
    return value >= 1 && value <= 256 ? ColumnNumberToLetters(value) : QString();
}

// Three letters already pass 255: longer texts are never read (their
// powers of 26 would overflow).
constexpr int kMaxLetters = 3;

int TcxExcelColumnSpinEdit::valueFromText(const QString& text) const
{
    if (text.size() > kMaxLetters)
        return value();
    // Three letters reach at most 18278 ("ZZZ"), so nothing wraps here and 0 means an empty text
    // or a character that is no letter.
    const int n = ColumnLettersToNumber(text);
    if (n == 0)
        return QSpinBox::valueFromText(text);
    if (n >= 1 && n <= 255 && n >= minimum() && n <= maximum())
        return n;
    return value();
}

QValidator::State TcxExcelColumnSpinEdit::validate(QString& text, int&) const
{
    if (text.isEmpty())
        return QValidator::Intermediate;
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return QValidator::Invalid;
    // Intermediate lets typing go on, while Invalid above rejects the edit.
    if (text.size() > kMaxLetters)
        return QValidator::Intermediate;
    const int n = ColumnLettersToNumber(text);
    return n >= 1 && n <= 255 && n >= minimum() && n <= maximum() ? QValidator::Acceptable
                                                                    : QValidator::Intermediate;
}

} // namespace velmor
