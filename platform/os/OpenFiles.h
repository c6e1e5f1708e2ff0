#pragma once

// The open dialog of several files at once, beside the single-file dialogs
// of Prompts.

#include "Prompts.h"

namespace os {

// Prompts that can also offer several existing files in one dialog.
class MultiFilePrompts
{
public:
    virtual ~MultiFilePrompts();
    // The chosen files in the order chosen; none when cancelled.
    virtual QStringList openFiles(const FileRequest& request) = 0;
};

// Several existing files from the process's prompts; prompts without such a
// dialog offer their single-file one.
QStringList openFiles(const FileRequest& request);

} // namespace os
