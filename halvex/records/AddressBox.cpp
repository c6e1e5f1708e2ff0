/*
 * Joins a read-only address line to two buttons and works on a record that the box points to but
 * does not own. The line's text changes by three routes: the address editor after OK, a copy from
 * the paired box, and an erase key. The last two change the record along with the text. Bind must
 * come first, since the handlers use its three pointers unchecked.
 */
#include "AddressBox.h"

#include "halvex/exchange/editors/EditAddressFormUnit.h"
#include "halvex/records/movement/PupilAcceptRules.h"

#include <QHBoxLayout>
#include <QKeyEvent>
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

// The buttons are connected here, not in the constructor, so clicks do nothing until the pointers
// are set. Bind once per box: a second call would connect each button again and run its handler
// twice per click. The line's text is left as it was.
void TAddressBox::Bind(TAssociativeArray& row, TAddressBox& other, TEditAddressForm& editor)
{
    m_row = &row;
    m_other = &other;
    m_editor = &editor;
    Edit->installEventFilter(this);
    connect(CopyButton, &QPushButton::clicked, this, &TAddressBox::CopyOtherAddress);
    connect(EditButton, &QToolButton::clicked, this, &TAddressBox::EditAddress);
}

void TAddressBox::EditAddress()
{
    // The paired boxes share one editor, so it is pointed at this box's row before every showing.
    m_editor->SetParameter(m_row);
    if (m_editor->ShowModal() == TObjectParamEditorForm::mrOk)
        Edit->setText(m_editor->GetAddressText());
}

void TAddressBox::CopyOtherAddress()
{
    CopyAddressRow(*m_other->m_row, *m_row);
    Edit->setText(m_other->Edit->text());
}

bool TAddressBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Edit || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The line is read-only and would ignore these keys itself, so the filter handles them and
    // returns true to stop them there.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        Edit->clear();
        EraseAddressValue(*m_row);
        return true;
    }
    if (key == Qt::Key_Down) {
        CopyOtherAddress();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BindAddressBoxes(TAddressBox& fact, TAssociativeArray& factRow, TAddressBox& reg, TAssociativeArray& regRow,
                      TEditAddressForm& editor)
{
    // The first call only stores the address of reg, so it does not matter that reg has no row
    // yet.
    fact.Bind(factRow, reg, editor);
    reg.Bind(regRow, fact, editor);
}

} // namespace velmor
