#include "RecordListField.h"

#include "halvex/exchange/editors/ListPopupFormUnit.h"

#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QWindow>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");

} // namespace

TRecordListField::TRecordListField(TAssociativeArray& record, QWidget* parent,
                                   TListPopupForm* popup)
    : PopupEdit(parent), m_record(record),
      m_popup(popup ? popup : new TListPopupForm(this)), m_tagFilter(VarNull())
{
    setReadOnly(true);
    // A value longer than the box shows its beginning, not its end where
    // setting a text (even the same one) leaves the cursor.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        if (!hasFocus())
            setCursorPosition(0);
    });
    // The window makes room for a longer value as it is chosen: the
    // dialog grows as far as its screen lets it, its rows going on over
    // more lines where they would not fit beside the value.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // A value chosen while the field holds the focus as well.
        setCursorPosition(0);
        updateGeometry();
        showCutValueInTip();
    });
    const QVariant val = record.GetValue(kVal);
    setText(VarIsNull(val) ? QString() : val.toString());
    AttachPopup(m_popup);
    connect(this, &PopupEdit::initPopup, this, &TRecordListField::popupOpening);
    connect(this, &PopupEdit::closeUp, this, &TRecordListField::popupClosed);
}

TRecordListField::~TRecordListField()
{
    DetachPopup();
}

QSize TRecordListField::minimumSizeHint() const
{
    QSize size = PopupEdit::minimumSizeHint();
    if (text().isEmpty())
        return size;
    // The value whole, within the frame and margins, beside the drop-down
    // button and any other inside the field.
    const QMargins margins = textMargins();
    int inner = fontMetrics().horizontalAdvance(text()) + 2 * 2 + margins.left() + margins.right();
    for (const QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (!button->isHidden())
            inner += button->x() > 0 ? width() - button->x() : button->sizeHint().width() + 4;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QSize needed =
        style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, fontMetrics().height()), this);
    size.setWidth(std::max(size.width(), needed.width()));
    return size;
}

void TRecordListField::resizeEvent(QResizeEvent* event)
{
    PopupEdit::resizeEvent(event);
    showCutValueInTip();
}

void TRecordListField::showCutValueInTip()
{
    // A value longer than the screen holds shows whole in the field's tip.
    const bool cut = !text().isEmpty() && minimumSizeHint().width() > width();
    if (cut)
        setToolTip(text());
    else if (toolTip() == m_tip)
        setToolTip(QString());
    m_tip = cut ? text() : QString();
}

void TRecordListField::SetExtraColumns(const QString& textCaption, const QStringList& captions,
                                       const QStringList& names, const QList<int>& widths)
{
    QStringList all{textCaption};
    all += captions;
    m_popup->SetExtraColumns(all, true, widths, names);
}

void TRecordListField::ClearExtraColumns()
{
    m_popup->ClearExtraColumns();
}

void TRecordListField::popupOpening()
{
    emit InitPopup();
    const QVariant key =
        m_record.HasKey(kListvalId) ? m_record.GetValue(kListvalId) : QVariant(VarNull());
    m_popup->InitPopup(text(), key, this, m_tagFilter, &m_record);
}

void TRecordListField::popupClosed()
{
    const bool chosen = m_popup->IsValueChosen();
    if (chosen)
        Choose(m_popup->ValueID, m_popup->ValueText);
    emit CloseUp(chosen);
}

void TRecordListField::Choose(const QVariant& id, const QString& text)
{
    m_record.SetValue(kVal, text);
    m_record.SetValue(kListvalId, id);
    setText(text);
}

void TRecordListField::Erase()
{
    m_record.SetValue(kVal, VarNull());
    m_record.SetValue(kListvalId, VarNull());
    clear();
}

void TRecordListField::focusOutEvent(QFocusEvent* event)
{
    PopupEdit::focusOutEvent(event);
    setCursorPosition(0);
}

void TRecordListField::keyPressEvent(QKeyEvent* event)
{
    if (m_erasable && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        Erase();
        return;
    }
    PopupEdit::keyPressEvent(event);
}

} // namespace velmor
