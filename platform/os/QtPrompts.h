#pragma once

#include "OpenFiles.h"
#include "Prompts.h"

#include <QStyledItemDelegate>

class QFileDialog;

namespace os {

// The production prompts: real Qt dialogs, modal over the active window, with
// the Russian captions and button texts of the Windows originals.
class QtPrompts : public Prompts, public MultiFilePrompts
{
public:
    ModalResult message(const MessageRequest& request) override;
    bool password(const QString& caption, const QString& prompt, QString& value,
                  int maxLength = 255) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
    QString openFile(const FileRequest& request) override;
    QStringList openFiles(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;
    QString chooseFolder(const QString& caption, const QString& startFolder,
                         QWidget* owner = nullptr) override;
    bool chooseFont(FontRequest& request) override;
};

// Qt's file dialogs write sizes and dates in the process's locale, which is
// C under LANG=C.UTF-8 ("69 bytes"); this delegate of their file list writes
// them in the suite's locale like every other text.
class FileListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The text of a size or date cell of a file system model; none for
    // every other cell (Qt's own then stands).
    QString localText(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Gives a file dialog of ours the suite's locale and the file list above.
void localizeFileDialog(QFileDialog& dialog);

} // namespace os
