#pragma once

// The testing database keeps its texts in Windows-1251. A character outside
// it cannot be stored: the answer fields refuse it where it is typed or
// pasted, and the run checks its answers before it is locked.

#include <QString>

class QLineEdit;

// Empty when the database can store the text; otherwise the message that
// names the first character it cannot store.
QString UnstorableTextMessage(const QString& Text);

// The text without the characters the database cannot store.
QString StorableText(const QString& Text);

// The edit refuses a character the database cannot store as soon as it is
// typed, pasted or dropped: that character goes, the rest of the text stays
// with the cursor where it was, and the error box names the character.
void RefuseUnstorableText(QLineEdit* Edit);
