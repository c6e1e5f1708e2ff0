#pragma once

#include "Prompts.h"

namespace os {

// The production prompts: real Qt dialogs, modal over the active window, with
// the Russian captions and button texts of the Windows originals.
class QtPrompts : public Prompts
{
public:
    ModalResult message(const MessageRequest& request) override;
    bool password(const QString& caption, const QString& prompt, QString& value,
                  int maxLength = 255) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
    QString openFile(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;
    QString chooseFolder(const QString& caption, const QString& startFolder,
                         QWidget* owner = nullptr) override;
    bool chooseFont(FontRequest& request) override;
};

} // namespace os
