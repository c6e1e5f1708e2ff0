#pragma once

#include <QByteArrayView>

class QTextCursor;
class QTextDocument;

namespace richtext {

// Rich text as Windows editors write it, read into a QTextDocument. The reader
// never throws: malformed input gives what could be read.
struct RtfReadResult
{
    bool rtf = false;      // the data began as rich text ("{\rtf")
    int pictures = 0;      // pictures placed
    int placeholders = 0;  // pictures shown as a placeholder
};

// Appends at the end of the document; the first paragraph goes into the last
// block when that is empty, else starts a new one.
RtfReadResult appendRtf(QTextDocument *doc, QByteArrayView data);
// Inserts at the cursor (for instance into a table cell); the cursor ends
// behind what was inserted.
RtfReadResult insertRtf(QTextCursor &cursor, QByteArrayView data);

bool looksLikeRtf(QByteArrayView data);

} // namespace richtext
