#pragma once

// The small calculator a test may offer during a run: digits, a decimal
// point, the four operations, equals and clear. It is no modal window, so
// the pupil can go on answering while it is open.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The arithmetic of the keys, apart from the window.
class TCalculator
{
public:
    void Digit(int D);
    void Point();
    // '+', '-', '*' or '/': the pending operation is carried out first.
    void Operation(QChar Op);
    void Equals();
    void Clear();
    QString Display() const { return m_display; }

private:
    double value() const;
    void apply();
    void show(double Value);

    QString m_display = QStringLiteral("0");
    double m_accumulator = 0;
    QChar m_pending;
    bool m_entering = false;
    bool m_error = false;
};

class TJxCalculatorForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJxCalculatorForm(QWidget* Parent = nullptr);

    QLineEdit* eDisplay;
    TCalculator Calc;
    // The buttons by their key text: "0".."9", ".", "+", "-", "*", "/", "=", "C".
    QPushButton* Button(const QString& Key) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(const QString& Key);
};
