#pragma once

// The editor of the numeric kinds 1 (integer) and 2 (fractional number): a
// line edit under the parameter's EDIT_MASK, or else a default mask that
// keeps the input numeric. The value stays text; nothing is converted.

#include "InputMask.h"
#include "ObjectParamEditorFormUnit.h"

class QLabel;
class QLineEdit;

namespace velmor {

class TEditIntForm : public TObjectParamEditorForm
{
    Q_OBJECT

public:
    explicit TEditIntForm(QWidget* owner = nullptr);
    ~TEditIntForm() override;

    QLineEdit* EditValue = nullptr;
    // Shown while a whole number's field holds a comma or a point.
    QLabel* lblWholeNumber = nullptr;
    // The mask the edit has now (none before a record is loaded).
    const InputMask& Mask() const { return m_mask; }
    // The edit's value as the mask gives it.
    QString EditText() const;

protected:
    void LoadValue() override;
    bool StoreValue() override;
    QString GetEditorName() const override;
    bool IsValueValid() override;

private:
    // A whole number's field holds a comma or a point its mask refuses.
    bool HoldsRefusedSeparator() const;
    void ShowWholeNumberWarning();

    InputMask m_mask;
    bool m_wholeNumber = false;
};

} // namespace velmor
