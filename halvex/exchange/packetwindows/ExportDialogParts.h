#pragma once

// What the packet export dialog and the mass export window are built of
// alike: a fixed-size dialog frame, the read-only field of the target with
// the folder button at its end, and "Экспорт" beside "Отмена" at the right.

#include <Qt>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace velmor {

// A title with the system menu and the close button; no resizing.
Qt::WindowFlags FixedExportDialogFlags();

// The field shows the chosen target; the button at its end chooses it.
QLineEdit* MakeExportTargetField(QWidget* parent, const QString& name, QAction*& button);

// "Экспорт" is the default button and stays disabled until the dialog is
// ready; "Отмена" rejects the dialog.
QHBoxLayout* MakeExportButtons(QWidget* parent, QPushButton*& ok, QPushButton*& cancel);

} // namespace velmor
