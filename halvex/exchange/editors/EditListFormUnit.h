#pragma once

// The editor of the text and list kinds: 6 (value of a reference list),
// 7 (free text or a list value), 8 (text), 9 (value of a query list kept as
// text) and 13 (object chosen from a query list). One popup edit serves them
// all: the list kinds drop down a TListPopupForm, text is a plain field
// under the parameter's EDIT_MASK. The e-mail client function uses it as a
// text editor. Only the width can be changed; it is kept from run to run.

#include "InputMask.h"
#include "ObjectParamEditorFormUnit.h"

#include <QVariant>

namespace velmor {

class PopupEdit;
class TListPopupForm;

// The identifier check of the parameters tagged SUID, PUID and TUID: twelve
// characters, ten digits and then their sum as a two-digit number.
bool IsValidUid(const QString& text);

class TEditListForm : public TObjectParamEditorForm
{
    Q_OBJECT

public:
    explicit TEditListForm(QWidget* owner = nullptr);
    ~TEditListForm() override;

    PopupEdit* edListVal = nullptr;
    TListPopupForm* Popup() const { return m_popup; }
    const InputMask& Mask() const { return m_mask; }
    // The value shown and its key (Null when none); a value was picked or
    // replaced, so a list value may be accepted.
    const QString& CurrentText() const { return m_text; }
    const QVariant& CurrentKey() const { return m_key; }
    bool IsChosen() const { return m_chosen; }
    // The edit's text as its mask gives it.
    QString EditText() const;

    // The drop-down is about to open / has closed.
    void edListValPropertiesInitPopup();
    void edListValPropertiesCloseUp();
    // The size the form may take instead of the one asked for: the user
    // changes only the width.
    QSize FormCanResize(const QSize& wanted) const;
    void FormShow() override;

protected:
    void LoadValue() override;
    bool StoreValue() override;
    QString GetEditorName() const override;
    bool IsValueValid() override;

private:
    qint64 kind() const;

    TListPopupForm* m_popup = nullptr;
    InputMask m_mask;
    QString m_text;
    QVariant m_key;
    bool m_chosen = false;
};

} // namespace velmor
