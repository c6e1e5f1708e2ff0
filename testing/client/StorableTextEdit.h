#pragma once

// An answer field that holds only what the testing database can store.

class QLineEdit;

// The edit refuses a character the database cannot store as soon as it is
// typed, pasted or dropped: that character goes, the rest of the text stays
// with the cursor where it was, and a note under the edit names the
// character. The note takes no keys, so what the pupil types next goes on
// into the edit.
void RefuseUnstorableText(QLineEdit* Edit);
