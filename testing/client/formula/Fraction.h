#pragma once

#include "FAnswerElement.h"

class TFAnswerSimpleEdit;

// A fraction: numerator over denominator, each a text part of its own,
// centred above and below a line.
class TFraction : public TFAnswerElement
{
    Q_OBJECT
public:
    explicit TFraction(QWidget* parent = nullptr);
    ~TFraction() override;

    QString Numerator() const;
    void SetNumerator(const QString& Value);
    QString Denominator() const;
    void SetDenominator(const QString& Value);
    bool ReadOnlyNumerator() const { return m_readOnlyNumerator; }
    void SetReadOnlyNumerator(bool Value);
    bool ReadOnlyDenominator() const { return m_readOnlyDenominator; }
    void SetReadOnlyDenominator(bool Value);
    void SetNumeratorColor(const QColor& Color);
    void SetDenominatorColor(const QColor& Color);
    TFAnswerSimpleEdit* NumeratorPart() const;
    TFAnswerSimpleEdit* DenominatorPart() const;

    void SetFocus();
    // EFormulaError "Fraction Create Error" unless the fragment reads into a
    // numerator and a denominator.
    void SetFragment(TAnswerFragment* Fragment) override;
    void SetFont(const QFont& Value) override;
    void PaintTo(QPainter& Painter, const QWidget* Ancestor) override;
    void Realign() override;
    QString GetFormulaString() override;
    void SetPartReadOnly(bool Value) override;
    // The parts take the colours that reached the fraction after they were
    // made, as the editor's own parts do.
    void UpdateColors() override;

protected:
    void Paint(QPainter& Painter) override;

private:
    TFAnswerSimpleEdit* Part(int Index) const;
    // Makes the parts' controls and hooks them to the fraction.
    void MakeParts();
    void DrawAt(QPainter& Painter, QPoint Offset) const;

    bool m_readOnlyNumerator = false;
    bool m_readOnlyDenominator = false;
};
