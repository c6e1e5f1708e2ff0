/*
 * A cross-cast tells whether the current prompts offer a multi-file dialog; otherwise their single
 * answer becomes a list, empty when cancelled.
 */
#include "OpenFiles.h"

namespace os {

MultiFilePrompts::~MultiFilePrompts() = default;

QStringList openFiles(const FileRequest& request)
{
    if (auto* multi = dynamic_cast<MultiFilePrompts*>(&prompts()))
        return multi->openFiles(request);
    const QString file = prompts().openFile(request);
    return file.isEmpty() ? QStringList() : QStringList{file};
}

} // namespace os
