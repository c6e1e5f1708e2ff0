#pragma once

#include <QString>

namespace os {

// A text from outside (a file's name or value) as a message may quote it:
// control characters and the invisible ones that turn or join the text
// around them (a right-to-left override, a zero-width space, a line
// separator) are shown by their codes, "U+202E", so that the message reads
// as written and shows what the text holds.
QString visibleText(const QString& text);

} // namespace os
