/*
 * Builds the controls for picking, saving and removing a named record: an editable combo box that
 * takes the spare width, followed by two tool buttons. The widgets are children of the given
 * parent, but the layout is created without one, so the caller has to install it. No signals are
 * connected here.
 */
#include "SavedChoiceRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>

namespace velmor {

namespace {

QToolButton* rowButton(QWidget* parent, const QString& name, const QString& text, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

} // namespace

TSavedChoiceRow MakeSavedChoiceRow(QWidget* parent, const QString& namesName, const QString& saveName,
                                   const QString& removeName)
{
    TSavedChoiceRow row;
    row.layout = new QHBoxLayout;
    row.names = new QComboBox(parent);
    row.names->setObjectName(namesName);
    row.names->setEditable(true);
    // Otherwise pressing Enter would add the typed text to the list as an entry.
    row.names->setInsertPolicy(QComboBox::NoInsert);
    row.names->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row.save = rowButton(parent, saveName, QStringLiteral("+"), QStringLiteral("Сохранить"));
    row.remove = rowButton(parent, removeName, QStringLiteral("−"), QStringLiteral("Удалить"));
    row.layout->addWidget(row.names);
    row.layout->addWidget(row.save);
    row.layout->addWidget(row.remove);
    return row;
}

} // namespace velmor
