#pragma once

// The testing database keeps its texts in Windows-1251. A character outside
// it cannot be stored: the answer fields refuse it where it is typed or
// pasted, and the run checks its answers before it is locked.

#include <QString>
#include <QStringList>

// Empty when the database can store the text; otherwise the message that
// names every character it cannot store.
QString UnstorableTextMessage(const QString& Text);

// The text without the characters the database cannot store.
QString StorableText(const QString& Text);

// Each character the database cannot store, once, in the order of the text
// (a character beyond the basic plane is one, not its two halves).
QStringList UnstorableCharacters(const QString& Text);

// The text as it is stored when it must be: "?" in place of each character
// the database cannot store.
QString StoredText(const QString& Text);
