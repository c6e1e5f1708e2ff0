#pragma once

// Column numbers as spreadsheet letters, and the spin edit that shows a
// column bound of the import wizard's source page that way.

#include <QSpinBox>
#include <QString>

namespace velmor {

// m = n - 1: one letter up to 26, two letters after (right up to 702, "ZZ");
// empty below 1.
QString ColumnNumberToLetters(int number);
// Letters A to Z in any case, the last one counting ones; 0 when a
// character is no letter. The sum wraps as a 16-bit unsigned number.
quint16 ColumnLettersToNumber(const QString& text);
// base ^ exponent with the errors "Результат - бесконечность" (0 to a
// power not above 0), "Результат - переполнение или потеря значимости" and
// "Результат невычисляем" (a negative base to a fractional power).
double ColumnPower(double base, double exponent);

// Shows its value as letters (1 to 256; nothing otherwise) and takes only
// letters, whose value must lie from 1 to 255 and within the bounds.
class TcxExcelColumnSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit TcxExcelColumnSpinEdit(QWidget* parent = nullptr);
    ~TcxExcelColumnSpinEdit() override;

    // Without typing the value is only stepped.
    void SetTypingAllowed(bool allowed);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

} // namespace velmor
