#pragma once

// The row of saved filters or field sets above the filter windows: an
// editable box of the saved names (a new name is typed into it) with a
// save and a delete button beside it.

#include <QString>

class QComboBox;
class QHBoxLayout;
class QToolButton;
class QWidget;

namespace velmor {

struct TSavedChoiceRow
{
    QHBoxLayout* layout = nullptr;
    QComboBox* names = nullptr;
    QToolButton* save = nullptr;
    QToolButton* remove = nullptr;
};

// The widgets take the object names given (the tests find them by name).
TSavedChoiceRow MakeSavedChoiceRow(QWidget* parent, const QString& namesName, const QString& saveName,
                                   const QString& removeName);

} // namespace velmor
