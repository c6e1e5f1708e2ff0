#pragma once

// The address box of the admission and hiring dialogs: the read-only
// address line, the text button that copies the other address and the
// ellipsis button of the address editor.

#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmor {

class TAssociativeArray;
class TEditAddressForm;

class TAddressBox : public QWidget
{
    Q_OBJECT

public:
    TAddressBox(const QString& name, const QString& copyCaption, QWidget* parent);

    QLineEdit* Edit = nullptr;
    QPushButton* CopyButton = nullptr;
    QToolButton* EditButton = nullptr;

    // The box over its record, the other box of the pair and the dialog's
    // address editor: the ellipsis edits the address, the copy button and
    // Down copy the other's, an erase key clears the box's own value (its
    // parts stay).
    void Bind(TAssociativeArray& row, TAddressBox& other, TEditAddressForm& editor);
    // The address editor over the row's address; on OK the box shows its text.
    void EditAddress();
    // The other row's address copied into this row and the other box's
    // text into this box.
    void CopyOtherAddress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAssociativeArray* m_row = nullptr;
    TAddressBox* m_other = nullptr;
    TEditAddressForm* m_editor = nullptr;
};

// The actual and the registration address boxes bound to each other.
void BindAddressBoxes(TAddressBox& fact, TAssociativeArray& factRow, TAddressBox& reg, TAssociativeArray& regRow,
                      TEditAddressForm& editor);

} // namespace velmor
