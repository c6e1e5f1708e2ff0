#pragma once

#include "FAnswerElement.h"

#include "platform/richtext/RichViewer.h"

#include <QImage>
#include <QPointer>

enum TSizingType { stWidth, stHeight };
enum TAlignType { atLeft, atCenter, atRight };

// The control in which a pupil answers a formula question: one element per
// top-level fragment of the formula, laid out on one line (stWidth, the width
// follows) or wrapped over the given width (stHeight, the height follows).
class TFAnswerEdit : public TFAnswerElement, public richtext::RtfPictureSource
{
    Q_OBJECT
public:
    explicit TFAnswerEdit(QWidget* parent = nullptr);
    ~TFAnswerEdit() override;

    TSizingType SizingType() const { return m_sizingType; }
    void SetSizingType(TSizingType Value);
    TAlignType OneLineAlign() const { return m_oneLineAlign; }
    void SetOneLineAlign(TAlignType Value);
    TAlignType MultiLineAlign() const { return m_multiLineAlign; }
    void SetMultiLineAlign(TAlignType Value);
    bool AutoWidthOnHeightSizing() const { return m_autoWidthOnHeightSizing; }
    void SetAutoWidthOnHeightSizing(bool Value);
    bool ShowBorder() const { return m_showBorder; }
    void SetShowBorder(bool Value);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor& Value);
    bool RedrawBkGnd() const { return m_redrawBkGnd; }
    void SetRedrawBkGnd(bool Value);
    // A fraction's font against the editor's: three quarters by default, 1
    // where the typed parts must read as large as the text around them.
    double FractionScale() const { return m_fractionScale; }
    void SetFractionScale(double Value);
    // True while the elements are being made; no layout then.
    bool Loading() const { return m_loading; }

    QString FormulaString() { return GetFormulaString(); }
    void SetFormulaString(const QString& Value) { LoadFormula(Value); }
    TFAnswerElement* ActiveControl();

    // Replaces the elements by those of the formula; every part's correct
    // text is its own text.
    void LoadFormula(const QString& Text);
    // Shows a pupil's answer whose parts know the correct answer's texts.
    void LoadAnswer(const QString& AnswerText, const QString& CorrectText);
    // Takes the fragments of List over and makes their elements.
    void SetFragments(TFragmentList& List);
    void ApplyFonts();

    void SetFocus();
    void SetSelected(bool Value) override;
    void SetFont(const QFont& Value) override;
    void ChildKeyDown(int& Key) override;
    void PaintTo(QPainter& Painter, const QWidget* Ancestor) override;
    void Realign() override;
    QString GetFormulaString() override;

    // The editor's look without its own background and border: the elements
    // on the base colour. Documents show the editor as this picture.
    QImage renderToImage() const;
    // The RTF picture group of renderToImage, as a placeable metafile.
    QByteArray RenderToRtfPicture() const;
    QByteArray renderToRtfPicture() const override;

    std::function<void()> OnSizeChanged;
    std::function<void()> OnTextChanged;

protected:
    void Paint(QPainter& Painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplySettings(TFAnswerElement& Element);
    void ActiveElementChanged();
    // The part that has the focus, if any.
    TFAnswerElement* FocusedPart() const;
    void Layout();

    TSizingType m_sizingType = stWidth;
    TAlignType m_oneLineAlign = atCenter;
    TAlignType m_multiLineAlign = atLeft;
    bool m_autoWidthOnHeightSizing = false;
    bool m_showBorder = true;
    QColor m_borderColor;
    bool m_redrawBkGnd = false;
    double m_fractionScale = 0.75;
    bool m_loading = false;
    bool m_realigning = false;
    bool m_realignAgain = false;
    bool m_destroying = false;
    QPointer<TFAnswerElement> m_lastActive;
};
