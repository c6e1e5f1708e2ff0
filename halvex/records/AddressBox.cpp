#include "AddressBox.h"

#include "EditAddressFormUnit.h"
#include "PupilAcceptRules.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace velmor {

TAddressBox::TAddressBox(const QString& name, const QString& copyCaption, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Edit = new QLineEdit(this);
    Edit->setObjectName(name + QStringLiteral("Edit"));
    Edit->setReadOnly(true);
    CopyButton = new QPushButton(copyCaption, this);
    CopyButton->setObjectName(name + QStringLiteral("Copy"));
    CopyButton->setAutoDefault(false);
    EditButton = new QToolButton(this);
    EditButton->setObjectName(name + QStringLiteral("Ellipsis"));
    EditButton->setText(QStringLiteral("…"));
    layout->addWidget(Edit, 1);
    layout->addWidget(CopyButton);
    layout->addWidget(EditButton);
    setFocusProxy(Edit);
}

void EditAddressInBox(TEditAddressForm& editor, TAssociativeArray& row, TAddressBox& box)
{
    editor.SetParameter(&row);
    if (editor.ShowModal() == TObjectParamEditorForm::mrOk)
        box.Edit->setText(editor.GetAddressText());
}

void CopyAddressIntoBox(const TAssociativeArray& otherRow, const TAddressBox& otherBox, TAssociativeArray& row,
                        TAddressBox& box)
{
    CopyAddressRow(otherRow, row);
    box.Edit->setText(otherBox.Edit->text());
}

} // namespace velmor
