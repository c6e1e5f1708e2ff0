#pragma once

// A list field of the movement and staff dialogs: a read-only popup edit
// bound to one parameter record. Its drop-down is the list popup of the
// parameter editors (the dialog's shared one), which offers the values of the
// record's list (PARAM_TYPE 6 or 7) or the rows of its RUN_SQL (PARAM_TYPE
// 13); a choice sets the record's VAL and LISTVAL_ID and the edit's text.
// The drop-down opens on a click or the Down key. Before it opens the field
// emits InitPopup (owners set extra columns there), after it closed CloseUp.

#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/base/VelmorUtils.h"

#include <QList>
#include <QStringList>

namespace velmor {

class TListPopupForm;

class TRecordListField : public PopupEdit
{
    Q_OBJECT

public:
    // The popup is shared by the dialog's fields; without one the field
    // makes its own.
    explicit TRecordListField(TAssociativeArray& record, QWidget* parent = nullptr,
                              TListPopupForm* popup = nullptr);
    ~TRecordListField() override;

    // Wide enough for the value it shows.
    QSize minimumSizeHint() const override;

    TAssociativeArray& Record() const { return m_record; }
    TListPopupForm* ListPopup() const { return m_popup; }

    // Extra columns of the rows (by name) under their captions, the caption
    // of the text column first; the widths go with the names.
    void SetExtraColumns(const QString& textCaption, const QStringList& captions,
                         const QStringList& names, const QList<int>& widths = {});
    void ClearExtraColumns();
    // Rows whose TAG differs are left out (Null: every row).
    void SetTagFilter(const QVariant& filter) { m_tagFilter = filter; }

    // A chosen row: VAL, LISTVAL_ID and the text.
    void Choose(const QVariant& id, const QString& text);

    // Backspace and Delete empty the choice (VAL and LISTVAL_ID Null).
    void SetErasable(bool on) { m_erasable = on; }
    void Erase();

signals:
    // Before the rows are read for the drop-down.
    void InitPopup();
    // After the drop-down closed, chosen (another value) or not.
    void CloseUp(bool chosen);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void popupOpening();
    void showCutValueInTip();
    void popupClosed();

    TAssociativeArray& m_record;
    TListPopupForm* m_popup;
    QVariant m_tagFilter;
    bool m_erasable = false;
    // The tip the field gave itself for a value it shows cut.
    QString m_tip;
};

} // namespace velmor
