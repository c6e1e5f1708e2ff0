/*
 * Builds the widgets that the export dialogs share. The field and buttons belong to the parent
 * passed in, while the button row comes back as a loose layout that the caller must add to its
 * own. Connecting the folder button and "Экспорт" is also left to the caller.
 */
#include "ExportDialogParts.h"

#include "platform/os/PathText.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace velmor {

Qt::WindowFlags FixedExportDialogFlags()
{
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowCloseButtonHint;
}

QLineEdit* MakeExportTargetField(QWidget* parent, const QString& name, QAction*& button)
{
    auto* field = new os::PathEdit(parent);
    field->setObjectName(name);
    // Typing is blocked, so the text changes only through code such as setText().
    field->setReadOnly(true);
    button = field->addAction(parent->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    button->setToolTip(QStringLiteral("..."));
    return field;
}

QHBoxLayout* MakeExportButtons(QWidget* parent, QPushButton*& ok, QPushButton*& cancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok = new QPushButton(QStringLiteral("Экспорт"), parent);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    ok->setEnabled(false);
    cancel = new QPushButton(QStringLiteral("Отмена"), parent);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // With a parent that isn't a QDialog the cast gives null and "Отмена" stays unconnected.
    if (auto* dialog = qobject_cast<QDialog*>(parent))
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

} // namespace velmor
