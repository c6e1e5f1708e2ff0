#pragma once

#include "FAnswerElement.h"

class TAutoSizeEdit;

// One text part of a formula: a self-sizing edit at its top-left corner whose
// size the element takes. Only an editable part takes input in answer mode.
class TFAnswerSimpleEdit : public TFAnswerElement
{
    Q_OBJECT
public:
    explicit TFAnswerSimpleEdit(QWidget* parent = nullptr);
    ~TFAnswerSimpleEdit() override;

    TAutoSizeEdit* Edit() const { return m_edit; }
    QString Text() const;
    void SetText(const QString& Value);
    bool DrawRect() const;
    void SetFontColor(const QColor& Color);
    void SetEditEnabled(bool Value);

    void SetFocus();
    void SetSelectable(bool Value) override;
    void SetDrawRects(bool Value) override;
    void SetMode(int Value) override;
    void SetFragment(TAnswerFragment* Fragment) override;
    void SetClearAnswers(bool Value) override;
    void SetAutoSelect(bool Value) override;
    void SetBkColor(const QColor& Value) override;
    QFont GetFont() const override;
    void SetFont(const QFont& Value) override;
    void UpdateColors() override;
    void PaintTo(QPainter& Painter, const QWidget* Ancestor) override;
    void Realign() override;
    TFAnswerElement* GetFocusedElement() override;
    QString GetFormulaString() override;
    bool CheckAnswer(bool IgnoreBlanks, bool CaseSensitive) override;
    void ShowCorrectness(bool IgnoreBlanks, bool CaseSensitive) override;
    bool FocusFirstEditable() override;
    bool HasEditableParts() override;
    bool HasFilledParts() override;
    int CountEmptyParts() override;
    int CountEditableParts() override;

    std::function<void()> OnWidthChanged;
    std::function<void()> OnChange;

private:
    bool IsEditable() const;
    // Whether the entry equals the correct text, in the comparison form.
    bool IsRight(bool IgnoreBlanks, bool CaseSensitive) const;
    // The text shown for the fragment: an editable part starts empty unless
    // the answers are to stay.
    void ShowFragmentText();
    void SizeChanged();

    TAutoSizeEdit* m_edit;
};
