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
};

// The address editor over the row's address; on OK the box shows its text.
void EditAddressInBox(TEditAddressForm& editor, TAssociativeArray& row, TAddressBox& box);
// The other row's address copied into this row and the other box's text
// into this box.
void CopyAddressIntoBox(const TAssociativeArray& otherRow, const TAddressBox& otherBox, TAssociativeArray& row,
                        TAddressBox& box);

} // namespace velmor
