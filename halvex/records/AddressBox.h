#pragma once

// The address box of the admission and hiring dialogs: the read-only
// address line, the text button that copies the other address and the
// ellipsis button of the address editor.

#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmor {

class TAddressBox : public QWidget
{
    Q_OBJECT

public:
    TAddressBox(const QString& name, const QString& copyCaption, QWidget* parent);

    QLineEdit* Edit = nullptr;
    QPushButton* CopyButton = nullptr;
    QToolButton* EditButton = nullptr;
};

} // namespace velmor
