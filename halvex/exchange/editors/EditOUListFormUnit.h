#pragma once

// The editor of an institution's short name (parameters tagged
// "OU_SHORTNAME"): a text field that takes a name typed freely or picked
// from the institutions of TOUListPopupForm. Without the connector's dbBin
// it is a plain text field. OK follows a change: a typed character, or a
// pick of another institution. Only the width can be changed; it is kept
// from run to run with the list editor's.

#include "InputMask.h"
#include "ObjectParamEditorFormUnit.h"

namespace velmor {

class PopupEdit;
class TOUListPopupForm;

class TEditOUListForm : public TObjectParamEditorForm
{
    Q_OBJECT

public:
    explicit TEditOUListForm(QWidget* owner = nullptr);
    ~TEditOUListForm() override;

    PopupEdit* edListVal = nullptr;
    TOUListPopupForm* Popup() const { return m_popup; }
    // The short name as loaded or picked; the value differs from the one
    // the dialog opened with.
    const QString& CurrentText() const { return m_text; }
    bool IsChanged() const { return m_changed; }
    // The edit's text as its mask gives it.
    QString EditText() const;

    // A key was released in the edit.
    void edListValKeyUp();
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TOUListPopupForm* m_popup = nullptr;
    InputMask m_mask;
    QString m_text;
    bool m_changed = false;
};

} // namespace velmor
