#pragma once

// The editor of an institution's subtype (parameters tagged "OU_PODVID"). It
// is made for the institution's kind (the COST of its kind parameter) and
// offers that kind's subtypes in TOUSubtypePopupForm: one, or for one range
// of kinds several. The kind decides the hint, whether the subtype may be
// typed, and whether it is needed at all: for a kind without subtypes the
// field is emptied and locked, and OK removes the stored subtype.

#include "InputMask.h"
#include "ObjectParamEditorFormUnit.h"

#include <memory>

namespace velmor {

class PopupEdit;
class TOUSubtypePopupForm;

class TOUSubtypeEditorForm : public TObjectParamEditorForm
{
    Q_OBJECT

public:
    TOUSubtypeEditorForm(QWidget* owner, int kind);
    ~TOUSubtypeEditorForm() override;
    static std::unique_ptr<TOUSubtypeEditorForm> CreateForKind(QWidget* owner, int kind);

    PopupEdit* EditValue = nullptr;
    TOUSubtypePopupForm* Popup() const { return m_popup; }
    int Kind() const { return m_kind; }
    // The edit drops down by itself when it gets the focus or a key.
    bool DropsDownByItself() const { return m_autoDropDown; }
    // The edit's text as its mask gives it.
    QString EditText() const;

    // The drop-down is about to open / has closed.
    void EditValuePropertiesInitPopup();
    void EditValuePropertiesCloseUp();

protected:
    void LoadValue() override;
    bool StoreValue() override;
    bool IsValueValid() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_kind = 0;
    TOUSubtypePopupForm* m_popup = nullptr;
    InputMask m_mask;
    bool m_autoDropDown = false;
};

} // namespace velmor
