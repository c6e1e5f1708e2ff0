#pragma once

#include "Fragments.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

class QPainter;

// The base of the controls that show a formula: it holds the fragments of its
// parts and passes the settings down to their controls. Mode 0 is the answer
// mode of the testing client: only editable parts take input. Mode 1, the
// design mode, lets every part be edited, selected and switched between
// read-only and editable.
class TFAnswerElement : public QWidget, public TFragmentElement
{
    Q_OBJECT
public:
    explicit TFAnswerElement(QWidget* parent = nullptr);
    ~TFAnswerElement() override;

    QObject* ElementObject() override { return this; }

    TFragmentList& Fragments() { return m_fragments; }
    TAnswerFragment* Fragment() const { return m_fragment; }
    int Mode() const { return m_mode; }
    bool Selectable() const { return m_selectable; }
    bool Selected() const { return m_selected; }
    QColor ReadOnlyPartsColor() const { return m_readOnlyPartsColor; }
    QColor EditablePartsColor() const { return m_editablePartsColor; }
    QColor RightPartsColor() const { return m_rightPartsColor; }
    QColor WrongPartsColor() const { return m_wrongPartsColor; }
    bool ClearAnswers() const { return m_clearAnswers; }
    bool AutoSelect() const { return m_autoSelect; }
    bool DrawRects() const { return m_drawRects; }
    QColor BkColor() const { return m_bkColor; }

    // The element around this one, when its parent is an element.
    TFAnswerElement* EnclosingElement() const;
    // The elements of the fragments that have one, in list order.
    QList<TFAnswerElement*> Children() const;

    virtual void ElementClick(QMouseEvent* event);
    virtual void SetSelectable(bool Value);
    virtual void SetDrawRects(bool Value);
    virtual void HookChildPaint();
    virtual void ChildPainted(TFAnswerElement* Child);
    virtual void SetMode(int Value);
    virtual void SetSelected(bool Value);
    void SetFragment(TAnswerFragment* Fragment) override;
    virtual void SetClearAnswers(bool Value);
    virtual void SetAutoSelect(bool Value);
    // On the given painter, else at the next painting of the element.
    virtual void DrawSelectionFrame(QPainter* Painter);
    virtual void SetEditablePartsColor(const QColor& Value);
    virtual void SetReadOnlyPartsColor(const QColor& Value);
    virtual void SetRightPartsColor(const QColor& Value);
    virtual void SetWrongPartsColor(const QColor& Value);
    virtual void SetBkColor(const QColor& Value);
    virtual QFont GetFont() const;
    virtual void SetFont(const QFont& Value);
    virtual void UpdateColors();
    // Paints the element at its place relative to Ancestor's client origin.
    virtual void PaintTo(QPainter& Painter, const QWidget* Ancestor) = 0;
    virtual void Realign() = 0;
    virtual void ChildKeyDown(int& Key);
    virtual TFAnswerElement* GetSelectedElement();
    virtual TFAnswerElement* GetFocusedElement();
    virtual bool ContainsElement(const TFAnswerElement* Element) const;
    virtual QString GetFormulaString() = 0;
    virtual bool CheckAnswer(bool IgnoreBlanks, bool CaseSensitive);
    virtual void ShowCorrectness(bool IgnoreBlanks, bool CaseSensitive);
    virtual void SetPartReadOnly(bool Value);
    virtual bool IsReadOnlyPart() const;
    virtual bool FocusFirstEditable();
    virtual bool HasEditableParts();
    virtual bool HasFilledParts();
    virtual int CountEmptyParts();
    virtual int CountEditableParts();

    std::function<void()> OnActiveControlChanged;
    std::function<void()> SizeChangedHook;
    std::function<void()> TextChangedHook;
    std::function<void(TFAnswerElement*)> AfterPaintHook;

protected:
    // The element's own look; the base fills it with BkColor.
    virtual void Paint(QPainter& Painter);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    void RaiseActiveControlChanged();
    void RaiseSizeChanged();
    void RaiseTextChanged();

    TFragmentList m_fragments;
    TAnswerFragment* m_fragment = nullptr;
    int m_mode = 0;
    bool m_selectable = false;
    bool m_selected = false;
    QColor m_readOnlyPartsColor{0, 0, 0};
    QColor m_editablePartsColor{128, 128, 128};
    QColor m_rightPartsColor{0, 128, 0};
    QColor m_wrongPartsColor{255, 0, 0};
    bool m_clearAnswers = true;
    bool m_autoSelect = true;
    bool m_drawRects = false;
    QColor m_bkColor{0, 0, 0};
};

// A font that no longer follows the parent's: every attribute counts as set.
QFont OwnFont(const QFont& Font);

// Sum of Left and Top of Control and its parents up to, not including,
// Ancestor (or up to the top when Ancestor is not met).
QPoint GetOffsetTo(const QWidget* Control, const QWidget* Ancestor);

// Makes the control of a fragment with Owner as its parent; an element the
// fragment had is freed first. EFormulaError "unknown fragment type" for a
// composite kind other than a fraction.
TFAnswerElement* CreateElement(TAnswerFragment& Fragment, TFAnswerElement* Owner);
