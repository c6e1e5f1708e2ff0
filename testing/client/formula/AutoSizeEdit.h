#pragma once

#include <QLineEdit>

#include <functional>

class QPainter;

// A frameless one-line edit that is always as wide as its text and paints the
// text itself, so that it can paint the same look into a picture. An empty
// edit shows a dotted frame where the text goes.
class TAutoSizeEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TAutoSizeEdit(QWidget* parent = nullptr);
    ~TAutoSizeEdit() override;

    int MinClientWidth() const { return m_minClientWidth; }
    void SetMinClientWidth(int Value);
    bool IsDrawRect() const { return m_isDrawRect; }
    void SetIsDrawRect(bool Value);
    bool AlwaysDrawRect() const { return m_alwaysDrawRect; }
    void SetAlwaysDrawRect(bool Value);
    bool GrayDisabled() const { return m_grayDisabled; }
    void SetGrayDisabled(bool Value);
    // The edit's own enabled flag: without GrayDisabled a disabled edit takes
    // no input and no focus but keeps its colours.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool Value);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool Value) { m_autoSelect = Value; }

    QColor FontColor() const;
    void SetFontColor(const QColor& Color);
    QColor Color() const;
    void SetColor(const QColor& Color);

    // Takes the width of the text (MinClientWidth when empty) and the height
    // of the font; OnWidthChanged when the size changed. Only on a parent.
    void AdjustWidth();
    // The edit's look at Offset of the painter.
    void PaintTo(QPainter& Painter, QPoint Offset) const;

    std::function<void()> OnChange;
    std::function<void()> OnUpdate;
    std::function<void()> OnWidthChanged;
    std::function<void(TAutoSizeEdit*, QPainter&)> AfterPaint;
    // A key pressed in the edit goes here first; a key set to 0 is dropped.
    std::function<void(int& Key)> OnKeyDown;
    // The edit gained or lost the focus.
    std::function<void()> OnFocusChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The rectangle the text goes into: the edit less a margin of 1 pixel on
    // the left and the right.
    QRect FormattingRect() const;
    void ApplyEnabled();

    int m_minClientWidth = 6;
    bool m_isDrawRect = true;
    bool m_alwaysDrawRect = false;
    bool m_grayDisabled = false;
    bool m_enabled = true;
    bool m_autoSelect = true;
};
